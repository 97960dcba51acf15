#pragma once
// A multipart/form-data body. File parts are streamed from disk while the request is sent (never
// read into memory); the transport writes the boundary and sets "Content-Type: multipart/form-data;
// boundary=...".
#include "TovikSDK/TovikExport.h"
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovik::platform {

class TOVIK_EXPORT MultipartFormData {
public:
    struct Part {
        std::string name;                         // form name
        std::optional<std::filesystem::path> file;  // streamed from disk when set
        std::string data;                         // the bytes of a data part
        std::optional<std::string> fileName;
        std::optional<std::string> mimeType;
    };

    // Adds a part streamed from `file`. Answers false (and adds nothing) when the file cannot be
    // opened for reading or is not a regular file.
    bool appendPartWithFileURL(const std::filesystem::path& file, const std::string& name,
                               const std::string& fileName, const std::string& mimeType);
    void appendPartWithFormData(const std::string& data, const std::string& name);

    const std::vector<Part>& parts() const { return parts_; }

private:
    std::vector<Part> parts_;
};

}  // namespace tovik::platform

/*
 * Collects the parts of a form body in the order they are added. A file part stores only its path,
 * so the contents are not captured here.
 */
#include "platform/net/MultipartFormData.h"

#include <fstream>
#include <system_error>

namespace tovik::platform {

bool MultipartFormData::appendPartWithFileURL(const std::filesystem::path& file, const std::string& name,
                                              const std::string& fileName, const std::string& mimeType) {
    std::error_code ec;
    // With the error_code overload, a missing file or failed lookup gives false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // Opened only to prove the file is readable.
    std::ifstream probe(file, std::ios::binary);
    if (!probe) return false;
    Part part;
    part.name = name;
    part.file = file;
    part.fileName = fileName;
    part.mimeType = mimeType;
    parts_.push_back(std::move(part));
    return true;
}

void MultipartFormData::appendPartWithFormData(const std::string& data, const std::string& name) {
    Part part;
    part.name = name;
    part.data = data;
    parts_.push_back(std::move(part));
}

}  // namespace tovik::platform

/*
 * Carries failures between the media classes as shared pointers built by `make`; an export that
 * completes stores null instead, so test the pointer before reading its code.
 */
#pragma once
// The error the media services report: a domain, a code and a human-readable description.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <string>

namespace tovik::platform {

inline constexpr const char* kMediaErrorDomain = "TovikPlatformMediaErrorDomain";

struct TOVIK_EXPORT MediaError {
    // Unscoped, so enumerators convert implicitly to the plain int that `code` and `make` take.
    enum Code : int {
        Unknown = -11800,
        FileAlreadyExists = -11823,
        InvalidArgument = -11801,
        DecodeFailed = -11821,
        EncodeFailed = -11834,
        OperationNotAllowed = -11862,
        Cancelled = -11819,
        NoDataToExport = -11838,
    };

    std::string domain = kMediaErrorDomain;
    int code = Unknown;
    std::string localizedDescription;

    // Leaves `domain` at its default; only the code and text vary.
    static std::shared_ptr<MediaError> make(int code, std::string description) {
        auto e = std::make_shared<MediaError>();
        e->code = code;
        e->localizedDescription = std::move(description);
        return e;
    }
};

}  // namespace tovik::platform

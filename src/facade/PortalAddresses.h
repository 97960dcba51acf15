#pragma once
// The web portal's base addresses (no closing slash), build-time settings of CMakeLists.txt
// (TOVIK_PORTAL_PRODUCTION_URL, TOVIK_PORTAL_DEVELOPMENT_URL).
#if !defined(TOVIK_PORTAL_PRODUCTION_URL) || !defined(TOVIK_PORTAL_DEVELOPMENT_URL)
#error "the portal addresses are build-time settings"
#endif

namespace tovik {

inline constexpr const char* kPortalProductionBaseUrl = TOVIK_PORTAL_PRODUCTION_URL;
inline constexpr const char* kPortalDevelopmentBaseUrl = TOVIK_PORTAL_DEVELOPMENT_URL;

}  // namespace tovik

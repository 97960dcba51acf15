#pragma once
// The web portal's base addresses (no closing slash), set at build time:
//   -DTOVIK_PORTAL_PRODUCTION_URL="\"https://...\"" -DTOVIK_PORTAL_DEVELOPMENT_URL="\"https://...\""
#ifndef TOVIK_PORTAL_PRODUCTION_URL
#define TOVIK_PORTAL_PRODUCTION_URL "https://app.tovik.com"
#endif
#ifndef TOVIK_PORTAL_DEVELOPMENT_URL
#define TOVIK_PORTAL_DEVELOPMENT_URL "https://app-dev.tovik.com"
#endif

namespace tovik {

inline constexpr const char* kPortalProductionBaseUrl = TOVIK_PORTAL_PRODUCTION_URL;
inline constexpr const char* kPortalDevelopmentBaseUrl = TOVIK_PORTAL_DEVELOPMENT_URL;

}  // namespace tovik

#pragma once
// The framework's version string and number.
extern "C" {
extern const double TovikSDKVersionNumber;
extern const unsigned char TovikSDKVersionString[];
}

#include "TovikSDK/TovikVersion.h"

extern "C" {
// Build number of the framework; the version the uploads report is Tovik::tovikSDKVersionString().
const double TovikSDKVersionNumber = 530;
const unsigned char TovikSDKVersionString[] = "@(#)PROGRAM:TovikSDK  PROJECT:TovikSDK-530\n";
}

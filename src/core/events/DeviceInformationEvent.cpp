#include "core/events/DeviceInformationEvent.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/support/DeviceFacts.h"
#include "platform/ui/Screen.h"

namespace tovik {

namespace {
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "%.f" prints no decimals, so 390.0 gives "390"; 400 bytes hold even the largest double, which
// has 309 digits.
std::string wholePoints(double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.f", value);
    return buffer;
}
}  // namespace

std::shared_ptr<platform::Codable> DeviceInformationEvent::decode(platform::KeyedUnarchiver& coder) {
    auto event = std::make_shared<DeviceInformationEvent>();
    event->decodeBase(coder);
    return event;
}

void DeviceInformationEvent::populate() {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        const DeviceFacts facts = DeviceFacts::current();
        std::optional<std::string> model;
        // The description wins over the plain model and either is lowercased, so "iPad Air"
        // becomes "ipad air", passes the prefix test below and counts as a Tablet. With neither,
        // the type is Smartphone and the model "iphone".
        if (facts.modelDescription && !facts.modelDescription->empty()) {
            model = lowercased(*facts.modelDescription);
        } else if (facts.model) {
            model = lowercased(*facts.model);
        }
        deviceType_ = (model && model->rfind("ipad", 0) == 0) ? "Tablet" : "Smartphone";
        deviceFamily_ = "Apple";
        std::string shownModel = model ? *model : "iphone";
        if (facts.isSimulator) shownModel += " simulator";
        deviceModel_ = shownModel;
        osName_ = facts.systemName ? *facts.systemName : "iOS";
        osVersion_ = *osName_ + " " + facts.systemVersion.value_or("");
        std::shared_ptr<platform::Screen> screen = platform::Screen::mainScreen();
        if (screen) {
            const platform::Rect bounds = screen->bounds();
            screenWidth_ = wholePoints(bounds.size.width);
            screenHeight_ = wholePoints(bounds.size.height);
        } else {
            screenWidth_ = "0";
            screenHeight_ = "0";
        }
    } catch (...) {
        // Keeps the texts filled so far.
    }
}

std::optional<nlohmann::json> DeviceInformationEvent::jsonPayload() {
    // Runs before the lock below because it takes the same non-recursive mutex. If it fails on a
    // fresh event, some texts stay unset and require() raises, which leaves asJsonDictionary()
    // with an empty object.
    populate();
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json d = payloadWithType();
    d["dt"] = require(deviceType_, "dt");
    d["df"] = require(deviceFamily_, "df");
    d["dm"] = require(deviceModel_, "dm");
    d["on"] = require(osName_, "on");
    d["ov"] = require(osVersion_, "ov");
    d["sw"] = require(screenWidth_, "sw");
    d["sh"] = require(screenHeight_, "sh");
    return d;
}

// The getters return a copy made under the lock, and "" before the first populate().
#define TOVIK_DEVICE_TEXT(getter, field)                       \
    std::string DeviceInformationEvent::getter() const {       \
        std::lock_guard<std::mutex> lock(mutex_);              \
        return field.value_or("");                             \
    }
TOVIK_DEVICE_TEXT(deviceType, deviceType_)
TOVIK_DEVICE_TEXT(deviceFamily, deviceFamily_)
TOVIK_DEVICE_TEXT(deviceModel, deviceModel_)
TOVIK_DEVICE_TEXT(osName, osName_)
TOVIK_DEVICE_TEXT(osVersion, osVersion_)
TOVIK_DEVICE_TEXT(screenWidth, screenWidth_)
TOVIK_DEVICE_TEXT(screenHeight, screenHeight_)
#undef TOVIK_DEVICE_TEXT

}  // namespace tovik

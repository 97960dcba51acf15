#include "core/support/DeviceFacts.h"

#include <mutex>

#include "platform/ui/Device.h"
#include "platform/ui/DeviceModelLookup.h"

namespace tovik {

namespace {
std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<DeviceFacts()>& provider() {
    static std::function<DeviceFacts()> installed;
    return installed;
}

std::optional<std::string> presentText(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The running device as the platform reports it; the model description comes from the device-model
// lookup of its hardware identifier.
DeviceFacts platformDeviceFacts() {
    const platform::Device& device = platform::Device::currentDevice();
    DeviceFacts facts;
    facts.model = presentText(device.model());
    facts.modelDescription = platform::DeviceModelLookup::shortModelDescription(device.hardwareIdentifier());
    facts.systemName = presentText(device.systemName());
    facts.systemVersion = presentText(device.systemVersion());
    facts.isSimulator = device.isSimulator();
    return facts;
}
}  // namespace

DeviceFacts DeviceFacts::current() {
    std::function<DeviceFacts()> installed;
    {
        std::lock_guard<std::mutex> lock(providerMutex());
        installed = provider();
    }
    return installed ? installed() : platformDeviceFacts();
}

void DeviceFacts::setProvider(std::function<DeviceFacts()> newProvider) {
    std::lock_guard<std::mutex> lock(providerMutex());
    provider() = std::move(newProvider);
}

}  // namespace tovik

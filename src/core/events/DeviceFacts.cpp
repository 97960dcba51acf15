#include "core/events/DeviceFacts.h"

#include <mutex>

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

DeviceFacts platformDeviceFacts() {
    // Until the platform layer offers the device, the library reports a phone of the default kind.
    DeviceFacts facts;
    facts.model = "iPhone";
    facts.systemName = "iOS";
    facts.systemVersion = "17.0";
    facts.isSimulator = true;  // the stand-in platform runs the app as the simulator does
    return facts;
}
}  // namespace

DeviceFacts DeviceFacts::current() {
    // Copied under the lock and called after it is released, so a provider that itself calls
    // setProvider() does not deadlock.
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

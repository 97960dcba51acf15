/*
 * Holds one process-wide set of device facts that callers read and overwrite, one mutex guarding
 * every field. Each getter returns a copy made under the lock, so a string already handed out is
 * unaffected by a later set. The constructor fills the fields through reset(), so the first caller
 * already sees the defaults.
 */
#include "platform/ui/Device.h"

namespace tovik::platform {

Device& Device::currentDevice() {
    // Created on first use and not deleted, so the reference stays valid even during static
    // destruction.
    static Device* d = new Device();
    return *d;
}

#define TOVIK_DEVICE_FIELD(getter, setter, field)       \
    std::string Device::getter() const {                \
        std::lock_guard lock(mutex_);                   \
        return field;                                   \
    }                                                   \
    void Device::setter(std::string v) {                \
        std::lock_guard lock(mutex_);                   \
        field = std::move(v);                           \
    }

TOVIK_DEVICE_FIELD(name, setName, name_)
TOVIK_DEVICE_FIELD(model, setModel, model_)
TOVIK_DEVICE_FIELD(systemName, setSystemName, systemName_)
TOVIK_DEVICE_FIELD(systemVersion, setSystemVersion, systemVersion_)
TOVIK_DEVICE_FIELD(hardwareIdentifier, setHardwareIdentifier, hardware_)
TOVIK_DEVICE_FIELD(identifierForVendor, setIdentifierForVendor, vendorId_)
#undef TOVIK_DEVICE_FIELD

bool Device::isSimulator() const {
    std::lock_guard lock(mutex_);
    return simulator_;
}

void Device::setSimulator(bool v) {
    std::lock_guard lock(mutex_);
    simulator_ = v;
}

void Device::reset() {
    // One lock covers all the assignments. The mutex is not recursive, so calling a setter from
    // here would deadlock.
    std::lock_guard lock(mutex_);
    name_ = "iPhone";
    model_ = "iPhone";
    systemName_ = "iOS";
    systemVersion_ = "17.4";
    hardware_ = "iPhone15,2";
    vendorId_ = "6C0B5F8E-7A1D-4E57-9E1B-3C2F6D2A9B10";
    simulator_ = false;
}

}  // namespace tovik::platform

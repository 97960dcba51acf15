#pragma once
// The device: name, model, system name and version, hardware identifier and simulator flag, all
// settable by the host and tests. Thread-safe.
#include "TovikSDK/TovikExport.h"
#include <mutex>
#include <string>

namespace tovik::platform {

class TOVIK_EXPORT Device {
public:
    static Device& currentDevice();

    std::string name() const;
    std::string model() const;
    std::string systemName() const;
    std::string systemVersion() const;
    // The machine identifier ("iPhone15,2"; on a simulator the simulated model's).
    std::string hardwareIdentifier() const;
    bool isSimulator() const;
    std::string identifierForVendor() const;

    void setName(std::string v);
    void setModel(std::string v);
    void setSystemName(std::string v);
    void setSystemVersion(std::string v);
    void setHardwareIdentifier(std::string v);
    void setSimulator(bool v);
    void setIdentifierForVendor(std::string v);
    // Back to the defaults.
    void reset();

private:
    Device() { reset(); }
    mutable std::mutex mutex_;
    std::string name_, model_, systemName_, systemVersion_, hardware_, vendorId_;
    bool simulator_ = false;
};

}  // namespace tovik::platform

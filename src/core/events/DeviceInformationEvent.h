#pragma once
#include <mutex>

#include "core/events/AbstractEvent.h"

namespace tovik {

// The device and screen the session runs on. The texts are read afresh at every serialisation, so an
// event restored from an archive reports the device it is uploaded from.
class DeviceInformationEvent : public AbstractEvent {
public:
    using AbstractEvent::AbstractEvent;

    EventType eventType() const override { return EventType::DeviceInformation; }
    std::string archiveClassName() const override { return "DeviceInformationEvent"; }
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    // Fills the seven texts from the current device and main screen.
    void populate();

    std::string deviceType() const;
    std::string deviceFamily() const;
    std::string deviceModel() const;
    std::string osName() const;
    std::string osVersion() const;
    std::string screenWidth() const;
    std::string screenHeight() const;

protected:
    std::optional<nlohmann::json> jsonPayload() override;
    bool payloadHasEffects() const override { return true; }  // populate() reads the device afresh

private:
    mutable std::mutex mutex_;  // populate may run on an upload queue while another reads
    std::optional<std::string> deviceType_, deviceFamily_, deviceModel_, osName_, osVersion_, screenWidth_,
        screenHeight_;
};

}  // namespace tovik

#pragma once
// The local services of the demo: an in-process devserver on loopback, with the library's service
// host names mapped to it and its certificate placed in the library's certificate bundle, so the
// library talks to it exactly as it would to the real services.
#include <filesystem>
#include <memory>
#include <string>

#include "devserver/DevServer.h"
#include "devserver/EventCollectionService.h"
#include "devserver/FeedbackService.h"

namespace demo {

class DemoServices {
public:
    DemoServices(std::filesystem::path workDir, std::string accessToken, std::filesystem::path configFile);
    ~DemoServices();

    bool start();
    tovik::devserver::DevServer& server() { return *server_; }
    tovik::devserver::EventCollectionService& events() { return *events_; }
    // The feedback forms of examples/demo/forms and what was answered to them.
    tovik::devserver::FeedbackService& feedback() { return *feedback_; }
    const std::filesystem::path& workDir() const { return work_; }
    std::filesystem::path recordDir() const { return work_ / "records"; }

private:
    std::filesystem::path work_;
    std::string token_;
    std::filesystem::path configFile_;
    std::unique_ptr<tovik::devserver::DevServer> server_;
    std::shared_ptr<tovik::devserver::EventCollectionService> events_;
    std::shared_ptr<tovik::devserver::FeedbackService> feedback_;
};

}  // namespace demo

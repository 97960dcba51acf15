// The replay address and the metadata of the current session, and the completions waiting for them.
#include "facade/TovikPrivate.h"

#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "facade/CurrentSessionMetadataCallback.h"
#include "facade/CurrentSessionReplayUrlCallback.h"
#include "facade/PortalAddresses.h"
#include "platform/foundation/ProcessInfo.h"

namespace tovik {

namespace {

std::optional<std::string> presentSiteId() {
    auto site = SDKConfigManager::sharedInstance().siteId();
    if (!site || site->empty()) return std::nullopt;
    return site;
}

}  // namespace

bool TovikPrivate::canUploadSessionReplay() const {
    try {
        if (platform::ProcessInfo::processInfo().isLowPowerModeEnabled()) return false;
        auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
        if (!configuration || !configuration->replayConfig) return false;
        return configuration->replayConfig->canUploadSessionsInCurrentNetwork();
    } catch (...) {
        return false;
    }
}

std::string TovikPrivate::urlForCurrentSessionReplay() const {
    try {
        auto session = SessionManager::sharedManager().currentSession();
        if (!session) return "";
        auto site = presentSiteId();
        if (!site) return "";
        if (!canUploadSessionReplay()) return "recording disabled";
        const std::string base =
            SDKConfigManager::sharedInstance().isDev() ? kPortalDevelopmentBaseUrl : kPortalProductionBaseUrl;
        return base + "/auth/mobile/replay/playback?q=" + *site + ":" + session->sessionId();
    } catch (...) {
        return "";
    }
}

std::optional<TovikPrivate::SessionMetadata> TovikPrivate::metadataForCurrentSession() const {
    try {
        auto session = SessionManager::sharedManager().currentSession();
        if (!session) return std::nullopt;
        auto site = presentSiteId();
        if (!site) return std::nullopt;
        SessionMetadata metadata;
        metadata["siteId"] = *site;
        if (!session->sessionId().empty()) metadata["sessionId"] = session->sessionId();
        if (!session->userId().empty()) metadata["userId"] = session->userId();
        metadata["recording"] = canUploadSessionReplay() ? "enabled" : "disabled";
        return metadata;
    } catch (...) {
        return std::nullopt;
    }
}

void TovikPrivate::urlForCurrentSessionReplayWithCompletion(CurrentSessionReplayUrlCompletion completion) {
    if (!completion) return;
    {
        std::lock_guard<std::mutex> lock(callbacksMutex_);
        currentSessionReplayUrlCallbacks_.push_back(std::make_shared<CurrentSessionReplayUrlCallback>(std::move(completion)));
    }
    notifyCurrentSessionReplayUrlAvailableIfNeeded();
}

void TovikPrivate::metadataForCurrentSessionWithCompletion(CurrentSessionMetadataCompletion completion) {
    if (!completion) return;
    {
        std::lock_guard<std::mutex> lock(callbacksMutex_);
        currentSessionMetadataCallbacks_.push_back(std::make_shared<CurrentSessionMetadataCallback>(std::move(completion)));
    }
    notifySessionMetadataAvailableIfNeeded();
}

void TovikPrivate::notifyCurrentSessionReplayUrlAvailableIfNeeded() {
    const std::string url = urlForCurrentSessionReplay();
    if (!url.empty()) {
        // Taken out of the list before any is called: a completion may register another one (which
        // then finds the answer at once) without changing the list being walked.
        std::vector<std::shared_ptr<CurrentSessionReplayUrlCallback>> waiting;
        {
            std::lock_guard<std::mutex> lock(callbacksMutex_);
            waiting.swap(currentSessionReplayUrlCallbacks_);
        }
        for (const auto& holder : waiting) {
            try {
                if (holder && holder->currentSessionReplayCompletionHandler()) holder->currentSessionReplayCompletionHandler()(url);
            } catch (...) {
            }
        }
    }
    notifySessionMetadataAvailableIfNeeded();
}

void TovikPrivate::notifySessionMetadataAvailableIfNeeded() {
    const auto metadata = metadataForCurrentSession();
    if (!metadata) return;
    std::vector<std::shared_ptr<CurrentSessionMetadataCallback>> waiting;
    {
        std::lock_guard<std::mutex> lock(callbacksMutex_);
        waiting.swap(currentSessionMetadataCallbacks_);
    }
    for (const auto& holder : waiting) {
        try {
            if (holder && holder->currentSessionMetadataCompletionHandler()) holder->currentSessionMetadataCompletionHandler()(*metadata);
        } catch (...) {
        }
    }
}

}  // namespace tovik

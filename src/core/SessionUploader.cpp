#include "core/SessionUploader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/CertificatePinningHelper.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/Guarded.h"
#include "core/JWTSigner.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/SessionQueue.h"
#include "core/config/ConfigurationModel.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Exception.h"
#include "platform/logging/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "TovikSDK/Tovik.h"

namespace tovik {

namespace {

auto logger() { return platform::Log::logger(); }

SessionUploader::Environment defaultEnvironment() {
    SessionUploader::Environment env;
    // The lambdas reach the shared managers when they are called, so making an environment does
    // not construct them. That matters because the uploader's own constructor builds one.
    env.facadeInitialized = [] { return Tovik::mainInstance().initialized(); };
    env.siteId = [] { return SDKConfigManager::sharedInstance().siteId(); };
    env.authToken = [] { return SDKConfigManager::sharedInstance().authToken(); };
    env.sdkVersion = [] { return SDKConfigManager::sdkVersion(); };
    env.currentConfiguration = [] { return SDKConfigManager::sharedInstance().currentConfiguration(); };
    env.queuedSessions = [] { return SessionManager::sharedManager().peekConcurrentSessions(); };
    env.removeFromQueue = [](const SessionPtr& session) { SessionManager::sharedManager().removeFromQueue(session); };
    env.currentSession = [] { return SessionManager::sharedManager().currentSession(); };
    env.uploadEventPacket = [](std::function<void()> work, std::function<void()> completion) {
        EventManager::sharedManager().uploadEventPacket(std::move(work), std::move(completion));
    };
    return env;
}

template <class F>
void fillIfEmpty(F& member, const F& fallback) {
    if (!member) member = fallback;
}

bool presentAndNotEmpty(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

SessionUploader& SessionUploader::sharedUploader() {
    // Never destroyed: timers and request completions may reach it while the process exits.
    static SessionUploader* instance = new SessionUploader();
    return *instance;
}

// The environment has to be in place before the timer is set up, since that call reads the
// configuration through it. If the configuration is absent or does not permit a start, the
// uploader exists without a timer until initializeEventUploadTimer is called again.
SessionUploader::SessionUploader() : environment_(defaultEnvironment()) { initializeEventUploadTimer(); }

// ---- environment ---------------------------------------------------------------------------------

void SessionUploader::setEnvironment(Environment environment) {
    // A partial environment is completed from the defaults, so the code that calls the members
    // need not test them. The filling is done before the lock, which then covers just the
    // assignment.
    const Environment fallback = defaultEnvironment();
    fillIfEmpty(environment.facadeInitialized, fallback.facadeInitialized);
    fillIfEmpty(environment.siteId, fallback.siteId);
    fillIfEmpty(environment.authToken, fallback.authToken);
    fillIfEmpty(environment.sdkVersion, fallback.sdkVersion);
    fillIfEmpty(environment.currentConfiguration, fallback.currentConfiguration);
    fillIfEmpty(environment.queuedSessions, fallback.queuedSessions);
    fillIfEmpty(environment.removeFromQueue, fallback.removeFromQueue);
    fillIfEmpty(environment.currentSession, fallback.currentSession);
    fillIfEmpty(environment.uploadEventPacket, fallback.uploadEventPacket);
    std::lock_guard lock(environmentMutex_);
    environment_ = std::move(environment);
}

// Hands out a copy so that callbacks run outside the mutex: one that asks for the environment
// again, or replaces it, does not wait for its own caller.
SessionUploader::Environment SessionUploader::environment() const {
    std::lock_guard lock(environmentMutex_);
    return environment_;
}

void SessionUploader::resetForTesting() {
    stopEventUploadInterval();
    {
        std::lock_guard lock(urlMutex_);
        urlStrings_.clear();
    }
    {
        std::lock_guard lock(claimMutex_);
        backoff_ = Backoff{};
        records_.clear();
        turns_.clear();
        pass_ = 0;
    }
    slotWanted_.store(false);
    mostRequestsInFlight_.store(0);
    requestTimeoutSeconds_.store(kDefaultRequestTimeoutSeconds);
    std::lock_guard lock(environmentMutex_);
    environment_ = defaultEnvironment();
}

void SessionUploader::forgetFailuresForRelaunch() {
    std::lock_guard lock(claimMutex_);
    backoff_ = Backoff{};
    records_.clear();
    turns_.clear();
}

// ---- the timer -----------------------------------------------------------------------------------

void SessionUploader::initializeEventUploadTimer() {
    guarded("initializeEventUploadTimer", [&] {
        // The old timer goes before the configuration is examined, so a call made after uploads
        // were switched off leaves none running.
        stopEventUploadInterval();
        const auto configuration = environment().currentConfiguration();
        if (!configuration || !configuration->canStartUBA()) return;

        double interval = configuration->behaviorConfig
                              ? static_cast<double>(configuration->behaviorConfig->eventUploadInterval)
                              : 0.0;
        // The negated comparison also catches an interval that is not a number, which a plain test
        // for zero or less would let through.
        if (!(interval > 0.0)) {
            // A timer of no interval would fire on every turn of the main run loop.
            logger()->warn("Event upload interval {} s is not positive; using {} s", interval,
                           kMinimumUploadIntervalSeconds);
            interval = kMinimumUploadIntervalSeconds;
        }
        // The callback captures this without owning it, which fits the shared uploader because
        // that one is not destroyed.
        auto timer = platform::Timer::scheduledTimer(interval, true,
                                                     [this](platform::Timer&) { eventUploadIntervalAction(); });
        std::lock_guard lock(timerMutex_);
        // Another thread may have started one meanwhile: keep only the newest.
        if (sessionUploadTimer_) sessionUploadTimer_->invalidate();
        sessionUploadTimer_ = std::move(timer);
    });
}

// The pointer is taken out under the lock and the timer invalidated after it, so timerMutex_ is
// not held during a call into the timer. May be called repeatedly or without a timer, and also
// from the timer's own action.
void SessionUploader::stopEventUploadInterval() {
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard lock(timerMutex_);
        timer = std::move(sessionUploadTimer_);
        sessionUploadTimer_.reset();
    }
    if (timer) timer->invalidate();
}

bool SessionUploader::stopped() const {
    std::lock_guard lock(timerMutex_);
    return sessionUploadTimer_ == nullptr;
}

void SessionUploader::eventUploadIntervalAction() {
    guarded("eventUploadIntervalAction", [&] {
        const Environment env = environment();
        if (!env.facadeInitialized()) {
            stopEventUploadInterval();
            return;
        }
        if (!platform::Reachability::shared().isReachable()) {
            logger()->warn("No network connection");
            return;
        }
        {
            std::lock_guard lock(claimMutex_);
            ++pass_;
            // Records of batches no pass walks any more (delivered elsewhere, dropped, their session
            // gone) are let go, so that the records stay as many as the pending batches.
            std::erase_if(records_, [&](const auto& entry) {
                const bool stale = entry.second.batch.expired() || entry.second.seenInPass + 2 < pass_;
                if (stale) turns_.erase(entry.second.turn);
                return stale;
            });
        }
        for (const auto& session : env.queuedSessions()) {
            if (!session) continue;
            const bool empty = session->isEventsEmpty();
            if (session->finished() && empty) {
                env.removeFromQueue(session);
            } else if (!empty) {
                uploadSessionNow(session);
            }
        }
    });
}

// ---- choosing the queue --------------------------------------------------------------------------

void SessionUploader::uploadSessionNow(const SessionPtr& session) {
    // Hops to the main queue, since the choice depends on the application state. While active, the
    // work goes through the event manager; otherwise it goes straight to a background queue. The
    // session is captured by value and so stays alive across both hops, and a null one is dropped
    // later by uploadEventData.
    platform::DispatchQueue::main()->async([this, session] {
        guarded("uploadSessionNow", [&] {
            if (platform::Application::shared().applicationState() == platform::ApplicationState::Active) {
                environment().uploadEventPacket([this, session] { uploadEventData(session); }, [] {});
            } else {
                platform::DispatchQueue::global(platform::QualityOfService::Default)->async([this, session] {
                    uploadEventData(session);
                });
            }
        });
    });
}

// ---- the road of the batches ---------------------------------------------------------------------

bool SessionUploader::canUploadData() {
    const auto configuration = environment().currentConfiguration();
    return configuration && configuration->isBaseConfigurationEnabled() && configuration->isValidConfiguration();
}

// The gate in front of posting: null means that nothing may be sent now. The configuration is
// fetched again after canUploadData has looked at it and may have changed in between, so callers
// test the result.
std::shared_ptr<ConfigurationModel> SessionUploader::roadConfiguration() {
    const Environment env = environment();
    if (!env.facadeInitialized()) return nullptr;
    if (!presentAndNotEmpty(env.siteId()) || !presentAndNotEmpty(env.authToken())) return nullptr;
    if (!canUploadData()) return nullptr;
    return env.currentConfiguration();
}

void SessionUploader::uploadEventData(const SessionPtr& session) {
    guarded("uploadEventData", [&] {
        const auto configuration = roadConfiguration();
        if (!configuration || !session || !session->eventMessage()) return;

        session->enqueueEventMessage();
        // Each pass adds a batch: while the collector takes none, the oldest go beyond the cap.
        SessionQueue::limitUndeliveredBatches(environment().queuedSessions(), SessionQueue::undeliveredBatchesCap());
        postPendingBatches(session, configuration);
    });
}

namespace {

// The upload interval as the timer uses it (seconds, at least the minimum).
double uploadInterval(const ConfigurationModel& configuration) {
    const double interval =
        configuration.behaviorConfig ? static_cast<double>(configuration.behaviorConfig->eventUploadInterval) : 0.0;
    // The floor also covers a missing behaviorConfig, whose 0 would otherwise make the retry wait
    // zero, however often it was doubled.
    return interval >= SessionUploader::kMinimumUploadIntervalSeconds ? interval
                                                                      : SessionUploader::kMinimumUploadIntervalSeconds;
}

}  // namespace

// Goes through the batches in the order the session lists them. Batches the collector has accepted
// are taken out here rather than in the completion, so a delivered batch stays in the session
// until the next pass.
void SessionUploader::postPendingBatches(const SessionPtr& session,
                                         const std::shared_ptr<ConfigurationModel>& configuration) {
    for (const auto& batch : session->eventMessages()) {
        if (!batch) continue;
        if (batch->uploaded()) {
            session->dequeueEventMessage(batch);
            continue;
        }
        const Claim claimed = claim(batch, platform::Clock::uptime());
        // Leaving the whole loop, not just this batch, is what keeps a later batch from overtaking
        // this one when a slot becomes free midway. NotNow is different: a batch waiting after a
        // failure does not hold up the ones behind it.
        if (claimed == Claim::NoSlot) return;      // the end of a request posts it (queue order kept)
        if (claimed == Claim::NotNow) continue;    // being posted, or waiting after a failure
        post(session, batch, configuration);
    }
}

void SessionUploader::postBatchesWaitingForASlot() {
    // The exchange lets one of several requests ending together do the pass and makes the others
    // return at once. If that pass runs out of slots again, claim sets the flag anew for the next
    // request that ends.
    if (!slotWanted_.exchange(false)) return;
    guarded("postBatchesWaitingForASlot", [&] {
        const auto configuration = roadConfiguration();
        if (!configuration) return;
        for (const auto& session : environment().queuedSessions()) {
            if (session) postPendingBatches(session, configuration);
        }
    });
}

SessionUploader::BatchRecord& SessionUploader::recordOf(const EventMessagePtr& batch) {
    auto found = records_.find(batch.get());
    if (found != records_.end() && found->second.batch.lock() == batch) return found->second;
    // A record of a freed batch at the same address belongs to no one.
    if (found != records_.end()) forgetRecord(batch.get());
    BatchRecord& record = records_[batch.get()];
    record.batch = batch;
    record.turn = nextTurn_++;
    turns_.emplace(record.turn, batch.get());
    return record;
}

void SessionUploader::forgetRecord(const EventMessage* batch) {
    const auto found = records_.find(batch);
    if (found == records_.end()) return;
    turns_.erase(found->second.turn);
    records_.erase(found);
}

bool SessionUploader::waitingAfterRefusal(const BatchRecord& record, double now) const {
    // A pass up to a tenth of an interval early (timer and queue latency) counts as on time.
    return record.refusals > 0 && now + 0.1 * record.interval < record.notBefore;
}

bool SessionUploader::hasTheTurn(const EventMessage* batch, double now) {
    for (auto it = turns_.begin(); it != turns_.end();) {
        const EventMessage* candidate = it->second;
        if (candidate == batch) return true;
        const auto found = records_.find(candidate);
        const auto alive = found == records_.end() ? nullptr : found->second.batch.lock();
        // Freed, delivered, or no longer walked (its session left the queue, or the cap dropped it).
        if (!alive || alive->uploaded() || found->second.seenInPass + 1 < pass_) {
            if (found != records_.end()) records_.erase(found);
            it = turns_.erase(it);
            continue;
        }
        if (inFlight_.count(candidate) == 0 && !waitingAfterRefusal(found->second, now)) return false;
        ++it;
    }
    return true;
}

double SessionUploader::retryWait(int failures, double interval) {
    const double doubled = interval * std::ldexp(1.0, std::min(failures - 1, 30));
    return std::min(doubled, std::max(interval, kMaximumRetryWaitSeconds));
}

bool SessionUploader::isRefusalOfTheBatch(int statusCode) {
    return statusCode >= 400 && statusCode < 500 && statusCode != 408 && statusCode != 429;
}

int SessionUploader::refusalsOfBatch(const EventMessagePtr& batch) const {
    std::lock_guard lock(claimMutex_);
    const auto found = records_.find(batch.get());
    if (found == records_.end() || found->second.batch.lock() != batch) return 0;
    return found->second.refusals;
}

SessionUploader::Claim SessionUploader::claim(const EventMessagePtr& batch, double now) {
    std::lock_guard lock(claimMutex_);
    if (batch->uploaded() || inFlight_.count(batch.get()) != 0) return Claim::NotNow;
    BatchRecord& record = recordOf(batch);
    record.seenInPass = pass_;
    if (waitingAfterRefusal(record, now)) return Claim::NotNow;
    if (backoff_.failures > 0) {
        // The collector is failing: one try at a time, only once the wait has passed, and it goes to
        // the batch whose turn it is, so that no batch takes every try.
        if (!inFlight_.empty()) return Claim::NotNow;
        if (now + 0.1 * backoff_.interval < backoff_.notBefore) return Claim::NotNow;
        if (!hasTheTurn(batch.get(), now)) return Claim::NotNow;
    }
    if (inFlight_.size() >= kMaximumRequestsInFlight) {
        slotWanted_.store(true);
        return Claim::NoSlot;
    }
    if (batch->uploading()) {
        // No request of this process holds it: a mark left by an earlier run.
        logger()->info("Event batch of session {} was marked as uploading by an earlier run; sending it again",
                       batch->sessionId());
        batch->setUploading(false);
    }
    if (!batch->beginUploading()) return Claim::NotNow;
    // Tried now: the back of the turn.
    turns_.erase(record.turn);
    record.turn = nextTurn_++;
    turns_.emplace(record.turn, batch.get());
    inFlight_.insert(batch.get());
    if (inFlight_.size() > mostRequestsInFlight_.load()) mostRequestsInFlight_.store(inFlight_.size());
    return Claim::Claimed;
}

void SessionUploader::release(const EventMessagePtr& batch, Outcome outcome, double triedAt, double interval) {
    std::lock_guard lock(claimMutex_);
    if (outcome == Outcome::Delivered) {
        forgetRecord(batch.get());
        batch->setUploaded(true);
        // An archive that follows the queue is written again, so a kill now does not send it twice.
        SessionManager::sharedManager().batchAccepted();
        // The collector answers again: the backoff ends, and what waited for it goes now, in order.
        if (backoff_.failures > 0) slotWanted_.store(true);
        backoff_ = Backoff{};
    } else if (outcome == Outcome::Refused) {
        batch->setUploading(false);
        // This batch alone waits; the collector itself answers, so the others go on as they were.
        BatchRecord& record = recordOf(batch);
        record.seenInPass = std::max(record.seenInPass, pass_);
        ++record.refusals;
        record.interval = interval;
        record.notBefore = triedAt + retryWait(record.refusals, interval);
    } else {
        batch->setUploading(false);
        // Requests that were already out when an earlier one failed add no step of their own: the
        // doubling counts the tries the backoff let through.
        if (outcome == Outcome::Failed &&
            (backoff_.failures == 0 || triedAt > backoff_.lastFailedTry)) {
            ++backoff_.failures;
            backoff_.interval = interval;
            backoff_.lastFailedTry = triedAt;
            backoff_.notBefore = triedAt + retryWait(backoff_.failures, interval);
        }
    }
    inFlight_.erase(batch.get());
}

int SessionUploader::consecutiveFailures() const {
    std::lock_guard lock(claimMutex_);
    return backoff_.failures;
}

void SessionUploader::post(const SessionPtr& session, const EventMessagePtr& batch,
                           const std::shared_ptr<ConfigurationModel>& configuration) {
    // Until the request is started, any way out of here leaves the batch pending again (no post was
    // tried, so it does not wait).
    bool started = false;
    struct ReleaseUnlessStarted {
        SessionUploader* self;
        const EventMessagePtr& batch;
        const bool& started;
        ~ReleaseUnlessStarted() {
            if (!started) self->release(batch, Outcome::NotTried, 0, 0);
        }
    } releaseGuard{this, batch, started};
    const double triedAt = platform::Clock::uptime();
    const double interval = uploadInterval(*configuration);

    // A message without a packet (events that could not be written at all) is posted all the same, so
    // that such a batch never keeps its session in the queue.
    const wire::Message message = protobufMessageWithSession(session, batch);
    std::string body;
    if (!message.SerializeToString(&body)) {
        logger()->error("Event batch of session {} not sent: the message cannot be encoded", batch->sessionId());
        return;
    }
    const auto& address = configuration->baseConfig ? configuration->baseConfig->eventTrackingUri : std::nullopt;
    if (!address || address->empty()) return;

    platform::HttpRequest request;
    request.method = "POST";
    request.url = *address;
    request.headers = {{"Content-Type", kContentType},
                       {"Authorization", jsonWebToken()},
                       {"Content-Length", std::to_string(body.size())}};
    request.body = std::move(body);
    request.timeoutSeconds = requestTimeoutSeconds_.load();
    request.serverTrustEvaluator = [this](const platform::ServerTrustChallenge& challenge) {
        return evaluateServerTrust(challenge);
    };
    {
        std::lock_guard lock(urlMutex_);
        urlStrings_.insert(*address);
    }

    requestsInFlight_.fetch_add(1);
    requestsStarted_.fetch_add(1);
    started = true;
    // The completion holds the batch, never the request's handle: the client releases the handle when
    // the request ends.
    platform::HttpClient::shared().send(
        std::move(request),
        [this, batch, triedAt, interval](const platform::HttpResponse& response,
                                         const std::optional<platform::NetError>& error) {
            Outcome outcome = Outcome::Failed;
            if (error) {
                logger()->error("error: {}", error->localizedDescription());
            } else if (response.statusCode == 202) {
                outcome = Outcome::Delivered;
            } else if (isRefusalOfTheBatch(response.statusCode)) {
                outcome = Outcome::Refused;
                logger()->warn("Event batch of session {} refused with status {}; it alone will be sent again later",
                               batch->sessionId(), response.statusCode);
            } else {
                logger()->warn("Event batch of session {} answered with status {}; it will be sent again",
                               batch->sessionId(), response.statusCode);
            }
            release(batch, outcome, triedAt, interval);
            // Still counted as in flight while it hands its slot on, so that whoever waits for the
            // requests to end also waits for the ones it starts.
            postBatchesWaitingForASlot();
            requestsInFlight_.fetch_sub(1);
        },
        platform::DispatchQueue::global(platform::QualityOfService::Default));
}

wire::Message SessionUploader::protobufMessageWithSession(const SessionPtr& session,
                                                          const EventMessagePtr& eventMessage) {
    wire::Message message;
    if (!session || !eventMessage) return message;
    // Placed ahead of the reading of eventsSet() below, so that the added event is part of this
    // packet.
    if (!session->crashed()) eventMessage->addDeviceInfoEvent();

    message.set_cid(eventMessage->siteId());
    message.set_sid(eventMessage->sessionId());
    message.set_uid(eventMessage->userId());
    auto* context = message.mutable_context();
    context->set_ln("iOS");
    context->set_lv(environment().sdkVersion());

    nlohmann::json events = nlohmann::json::array();
    try {
        // The ordering must come before the set is read, since the packet lists the events in the
        // order eventsSet() returns. A null event becomes an empty object, so the array keeps one
        // element per event.
        eventMessage->setOrderwise();
        const std::vector<AbstractEventPtr> ordered = eventMessage->eventsSet();
        events.get_ref<nlohmann::json::array_t&>().reserve(ordered.size());
        for (const auto& event : ordered) {
            events.push_back(event ? event->asJsonDictionary() : nlohmann::json::object());
        }
    } catch (const std::exception& exception) {
        // What was collected so far is sent.
        logger()->debug("Ordering the events of session {} ended: {}", eventMessage->sessionId(), exception.what());
    }

    std::string data;
    try {
        // Compact, object keys sorted; a text that is not UTF-8 gets U+FFFD for each invalid sequence,
        // so that one bad title or property value cannot make the whole batch unwritable.
        data = events.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception& exception) {
        logger()->error("error : {}", exception.what());
        return message;
    }
    // The packet is added after the text has been written, so a failed dump returns a message with
    // its header fields but no packet.
    auto* packet = message.add_packet();
    packet->set_vid(message.sid());
    packet->set_ts(eventMessage->timeStamp());
    packet->set_status(0);
    // Taken before the data is moved away. It counts bytes of the UTF-8 text, not characters, so a
    // single accented letter such as é counts as 2.
    packet->set_size(static_cast<std::int32_t>(data.size()));
    packet->set_data(std::move(data));
    return message;
}

// ---- the token -----------------------------------------------------------------------------------

std::string SessionUploader::jsonWebTokenFor(const std::string& siteId, const std::string& authToken,
                                             double nowMilliseconds) {
    // An unusable input gives an empty token. The finite test matters for the next step, because
    // converting an infinite or undefined double to an integer is undefined behaviour.
    if (siteId.empty() || authToken.empty() || !std::isfinite(nowMilliseconds)) return {};
    // The clock is in milliseconds and iat in whole seconds: 1700000000500 becomes 1700000000.5,
    // the offset is subtracted and the fraction is cut off.
    const auto issuedAt = static_cast<std::int64_t>(std::trunc(nowMilliseconds / 1000.0 - kIssuedAtOffsetSeconds));
    return JWTSigner::sign({{"iss", siteId}, {"iat", issuedAt}}, authToken);
}

std::string SessionUploader::jsonWebToken() {
    const Environment env = environment();
    const auto siteId = env.siteId();
    const auto authToken = env.authToken();
    if (!presentAndNotEmpty(siteId) || !presentAndNotEmpty(authToken)) return {};
    return jsonWebTokenFor(*siteId, *authToken, DateUtilities::getCurrentTimeStamp());
}

// ---- the trust check -----------------------------------------------------------------------------

std::string SessionUploader::pinningBaseAddress(const std::string& url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return url;
    const auto pathStart = url.find_first_of("/?#", schemeEnd + 3);
    const std::string origin = url.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));

    std::vector<std::string> segments;
    std::size_t from = 0;
    while (from < path.size()) {
        const auto slash = path.find('/', from);
        const auto end = slash == std::string::npos ? path.size() : slash;
        // Empty pieces from a leading, trailing or doubled slash are dropped, so "/a//b/" counts
        // as two components.
        if (end > from) segments.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    for (int i = 0; i < 2; ++i) {
        // Removing a component from the root climbs above it, as the platform's URLs do.
        if (segments.empty() || segments.back() == "..") {
            segments.emplace_back("..");
        } else {
            segments.pop_back();
        }
    }
    std::string out = origin + "/";
    for (const auto& segment : segments) out += segment + "/";
    return out;
}

bool SessionUploader::evaluateServerTrust(const platform::ServerTrustChallenge& challenge) const {
    // Pinning comes on top of the system's verdict and does not replace it. An empty leaf
    // certificate is refused up front, so it cannot match empty pinned data.
    if (!challenge.systemTrusted || challenge.leafCertificate.empty()) return false;
    std::set<std::string> addresses;
    {
        std::lock_guard lock(urlMutex_);
        // Works on a copy so that the certificate lookups run without urlMutex_, which post needs
        // to record its address.
        addresses = urlStrings_;
    }
    for (const auto& address : addresses) {
        const auto pinned = CertificatePinningHelper::certificateDataForUrl(pinningBaseAddress(address));
        // The pinned data must equal the leaf certificate byte for byte, and one matching address
        // is enough. An address without pinned data matches nothing, so if none has any, the
        // connection is refused.
        if (pinned && *pinned == challenge.leafCertificate) return true;
    }
    return false;
}

std::set<std::string> SessionUploader::urlStrings() const {
    std::lock_guard lock(urlMutex_);
    return urlStrings_;
}

}  // namespace tovik

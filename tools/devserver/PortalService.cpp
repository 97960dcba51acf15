/*
 * Runs an embedded WebSocket server that devices connect to with a site and a signed token in the
 * URL, and records what they send. An upgrade request is checked and recorded by onUpgrade; the
 * socket that follows is matched to that record, and its messages go to onFrame, which stores them
 * and answers registrations. Server callbacks and callers share the connections, frames, sockets
 * and settings under mutex_, which is released before the code sends, closes, decides or stops the
 * server. With a record folder, connections and frames are also appended as JSON lines and
 * pictures are written beside them.
 */
#include "devserver/PortalService.h"

#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include "core/JWTSigner.h"
#include "devserver/ServerCertificate.h"
#include "platform/foundation/JSONSerialization.h"
#include "platform/net/EmbeddedServer.h"

namespace tovik::devserver {

namespace fs = std::filesystem;

namespace {

// Turns each %XX into its byte, so "my%20site" gives "my site". On a malformed escape ok becomes
// false and the text decoded so far is returned, so callers must look at ok before using the
// result.
std::string percentDecoded(const std::string& text, bool& ok) {
    std::string out;
    ok = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%41" i + 2 is 2 and the size 3, which passes,
        // while "%4" is refused. The digit check also keeps std::stoi from throwing.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            ok = false;
            return out;
        }
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// Standard Base64 with line breaks (CR LF) between lines; none when it is not that.
std::optional<std::vector<std::uint8_t>> decodeBase64Lines(const std::string& text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') compact += c;
    if (compact.empty() || compact.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out(compact.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(compact.data()), static_cast<int>(compact.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the zero bytes that padding stands for, so they are taken off here:
    // "TWE=" decodes to 3 bytes with one '=', which leaves the 2 real ones.
    std::size_t padding = 0;
    if (compact.size() >= 1 && compact.back() == '=') ++padding;
    if (compact.size() >= 2 && compact[compact.size() - 2] == '=') ++padding;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// Reads the size from the header chunk without decoding the image. 24 bytes are enough: 8 of
// signature, 4 of chunk length, 4 of chunk type, then width at 16 and height at 20, both
// big-endian. The outputs are written only on success.
bool pngSize(const std::vector<std::uint8_t>& png, std::uint32_t& width, std::uint32_t& height) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 24 || !std::equal(signature, signature + 8, png.begin())) return false;
    if (std::string(png.begin() + 12, png.begin() + 16) != "IHDR") return false;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) | (std::uint32_t(png[at + 2]) << 8) |
               std::uint32_t(png[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return true;
}

// Wall time since the Unix epoch, the scale of a token's "exp" claim; a steady clock could not be
// compared with it.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Seeding from the clock makes separate runs start their generated codes at different points.
PortalService::PortalService()
    : codeState_(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {}

// The server's handlers capture this, so the server has to stop before the members go away.
PortalService::~PortalService() { stopListening(); }

void PortalService::setSiteId(std::string siteId) {
    std::lock_guard lock(mutex_);
    siteId_ = std::move(siteId);
}

void PortalService::setTokenKey(std::optional<std::string> key) {
    std::lock_guard lock(mutex_);
    tokenKey_ = std::move(key);
}

void PortalService::setConfirmationCode(std::string code) {
    std::lock_guard lock(mutex_);
    nextConfirmationCode_ = std::move(code);
}

std::vector<std::string> PortalService::issuedConfirmationCodes() const {
    std::lock_guard lock(mutex_);
    return issuedCodes_;
}

// Takes no lock itself: the caller holds mutex_, as onFrame does. A code preset with
// setConfirmationCode serves one registration, then generated codes resume.
std::string PortalService::issueConfirmationCode() {
    std::string code = std::move(nextConfirmationCode_);
    nextConfirmationCode_.clear();
    // Repeats until the code differs from the last one issued, so a preset code equal to that one
    // is dropped for a generated one. Only neighbours are compared; an older code may come back.
    while (code.empty() || (!issuedCodes_.empty() && code == issuedCodes_.back())) {
        // A 64-bit mix of a running state: six digits that differ from registration to registration.
        codeState_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = codeState_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The remainder is 0 to 899999, so the code runs from 100000 to 999999 and has six digits
        // without padding.
        code = std::to_string(100000 + z % 900000);
    }
    issuedCodes_.push_back(code);
    return code;
}

void PortalService::setTimeLimit(double seconds) {
    std::lock_guard lock(mutex_);
    timeLimit_ = seconds;
}

void PortalService::setPublicAddress(std::string host, std::uint16_t port) {
    std::lock_guard lock(mutex_);
    publicHost_ = std::move(host);
    publicPort_ = port;
}

std::string PortalService::publicHostAndPort() const {
    std::lock_guard lock(mutex_);
    return publicHost_ + ":" + std::to_string(publicPort_);
}

// The local address actually bound, unlike publicHostAndPort, which repeats what was configured.
// The port is 0 while no server is held.
std::string PortalService::overrideTarget() const { return "127.0.0.1:" + std::to_string(port()); }

// Returns true without applying the arguments when already listening. The time limit is read here,
// so a later setTimeLimit counts from the next start.
bool PortalService::startListening(const ServerCertificate& certificate, const fs::path& recordDir) {
    if (isListening()) return true;
    platform::EmbeddedServer::Options options;
    options.certificatePem = certificate.certificatePem();
    options.privateKeyPem = certificate.privateKeyPem();
    options.threadName = "tovik.portal";
    {
        std::lock_guard lock(mutex_);
        options.timeLimitSeconds = timeLimit_;
        recordDir_ = recordDir.empty() ? fs::path() : recordDir / "portal";
    }
    if (!recordDir.empty()) {
        // With an error code, a folder that cannot be created does not throw and does not keep the
        // server from starting.
        std::error_code ec;
        fs::create_directories(recordDir / "portal", ec);
    }
    auto server = std::make_unique<platform::EmbeddedServer>(options);
    server->upgradeHandler = [this](const platform::EmbeddedServer::Request& request,
                                    platform::EmbeddedServer::UpgradeDecision decide) { onUpgrade(request.target, decide); };
    server->socketHandler = [this](const std::shared_ptr<platform::EmbeddedWebSocket>& socket,
                                   const platform::EmbeddedServer::Request& request) {
        std::uint64_t id = 0;
        {
            std::lock_guard lock(mutex_);
            // Finds the record onUpgrade made for this socket, newest first, because a device that
            // reconnects with the same token has the same target as its earlier records. Ids
            // already in sockets_ are passed over; id stays 0 when no record matches.
            for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
                bool bound = false;
                for (auto& [sid, weak] : sockets_) bound = bound || sid == it->id;
                if (it->accepted && it->target == request.target && !bound) {
                    id = it->id;
                    break;
                }
            }
            sockets_.emplace_back(id, socket);
        }
        // The callback is stored in the socket, so a shared pointer captured here would make the
        // socket own itself and never be freed.
        std::weak_ptr<platform::EmbeddedWebSocket> weak = socket;
        socket->onMessage = [this, id, weak](const std::string& text) {
            if (auto s = weak.lock()) onFrame(id, s, text);
        };
    };
    if (!server->start()) return false;
    std::lock_guard lock(mutex_);
    server_ = std::move(server);
    return true;
}

// Takes the server out under the lock but stops it after release, so that a handler waiting for
// mutex_ can still finish. Without a server it does nothing, so repeated calls are harmless.
void PortalService::stopListening() {
    std::unique_ptr<platform::EmbeddedServer> server;
    {
        std::lock_guard lock(mutex_);
        server = std::move(server_);
        sockets_.clear();
    }
    if (server) server->stop();
}

bool PortalService::isListening() const {
    std::lock_guard lock(mutex_);
    return server_ && server_->isRunning();
}

std::uint16_t PortalService::port() const {
    std::lock_guard lock(mutex_);
    return server_ ? server_->port() : 0;
}

void PortalService::onUpgrade(const std::string& target, std::function<void(bool)> decide) {
    PortalConnection connection;
    connection.target = target;
    std::string siteId, key;
    {
        std::lock_guard lock(mutex_);
        connection.id = nextConnection_++;
        siteId = siteId_;
        // Without a token key, tokens are verified with the site identifier itself.
        key = tokenKey_.value_or(siteId_);
    }
    // "/<site identifier>/token=<JWT>"
    const std::string prefix = "/token=";
    // For "/my%20site/token=abc" the search from 1 finds the slash at 10, so the site segment is
    // the 9 characters before it and the token is "abc".
    auto slash = target.find('/', 1);
    if (target.empty() || target[0] != '/' || slash == std::string::npos ||
        target.compare(slash, prefix.size(), prefix) != 0) {
        connection.error = "the target is not /<site>/token=<token>";
    } else {
        bool decoded = false;
        connection.siteId = percentDecoded(target.substr(1, slash - 1), decoded);
        connection.token = target.substr(slash + prefix.size());
        // The first check that fails gives the error. The claims are set by the verification in
        // the third condition, so the issuer and expiry tests may rely on them.
        if (!decoded) {
            connection.error = "the site segment is not percent-encoded";
        } else if (connection.siteId != siteId) {
            connection.error = "unknown site";
        } else if (!(connection.tokenClaims = JWTSigner::verify(connection.token, key))) {
            connection.error = "the token does not verify";
        } else if (connection.tokenClaims->value("iss", std::string()) != siteId) {
            // Indexing adds a null "exp" when the claim is absent, which is not a number, so a
            // token without an expiry is refused like an expired one.
            connection.error = "the token's issuer is not the site";
        } else if (!(*connection.tokenClaims)["exp"].is_number() || (*connection.tokenClaims)["exp"].get<double>() <= nowSeconds()) {
            connection.error = "the token has expired";
        }
    }
    connection.accepted = connection.error.empty();
    // Copied out because the connection is moved into the list before the decision is given.
    const bool accepted = connection.accepted;
    {
        std::lock_guard lock(mutex_);
        if (!recordDir_.empty()) {
            nlohmann::json line = {{"connection", connection.id},
                                   {"siteId", connection.siteId},
                                   {"accepted", accepted},
                                   {"error", connection.error},
                                   {"claims", connection.tokenClaims.value_or(nullptr)}};
            std::ofstream(recordDir_ / "connections.jsonl", std::ios::app) << line.dump() << '\n';
        }
        connections_.push_back(std::move(connection));
    }
    // Comes after the record is stored, since the socket handler looks for it in connections_ once
    // the upgrade goes through.
    decide(accepted);
}

void PortalService::onFrame(std::uint64_t connection, const std::shared_ptr<platform::EmbeddedWebSocket>& socket,
                            const std::string& text) {
    PortalFrame frame;
    frame.connection = connection;
    frame.text = text;
    // Text that is not a JSON object is still recorded as a frame, only without a message.
    auto parsed = platform::JSONSerialization::JSONObjectWithData(text).value_or(nullptr);
    if (parsed.is_object()) {
        frame.message = parsed;
        if (parsed.contains("type") && parsed["type"].is_string()) frame.type = parsed["type"].get<std::string>();
    }
    // The type is read from the message alone, so a match here means the message is set. A picture
    // is kept only if it decodes and has a readable PNG header; otherwise the frame stays without
    // one.
    if (frame.type == "define-event" && frame.message->contains("image") && (*frame.message)["image"].is_string()) {
        if (auto png = decodeBase64Lines((*frame.message)["image"].get<std::string>())) {
            if (pngSize(*png, frame.pictureWidth, frame.pictureHeight)) frame.picture = std::move(*png);
        }
    }
    std::string code;
    {
        std::lock_guard lock(mutex_);
        frame.sequence = nextFrame_++;
        // Issued under the same lock as the sequence number, so codes are issued in the order of
        // their registration frames.
        if (frame.type == "register-device") code = issueConfirmationCode();
        if (!frame.picture.empty() && !recordDir_.empty()) {
            frame.pictureFile = recordDir_ / ("define-event-" + std::to_string(++pictures_) + ".png");
            std::ofstream out(frame.pictureFile, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(frame.picture.data()), static_cast<std::streamsize>(frame.picture.size()));
        }
        if (!recordDir_.empty()) {
            nlohmann::json line = {{"sequence", frame.sequence}, {"connection", connection}, {"type", frame.type}};
            if (frame.message) {
                auto message = *frame.message;
                // The image is replaced by its length to keep the lines short. The length is that
                // of the dumped JSON value, quotes and escapes included: "abcd" counts as 6.
                if (message.contains("image")) message["image"] = "<" + std::to_string(message["image"].dump().size()) + " characters>";
                line["message"] = message;
            }
            if (!frame.pictureFile.empty()) line["pictureFile"] = frame.pictureFile.string();
            std::ofstream(recordDir_ / "frames.jsonl", std::ios::app) << line.dump() << '\n';
        }
        frames_.push_back(frame);
    }
    // The answers go out after the frame is stored, so a client that has its code can already be
    // found in frames(). The status message precedes the code.
    if (frame.type == "register-device") {
        socket->send(nlohmann::json({{"type", "status"}, {"status", "Registered"}}).dump());
        socket->send(nlohmann::json({{"type", "connect"}, {"confirmationCode", code}}).dump());
    }
}

// Collects strong references under the lock and sends after releasing it, which keeps each socket
// alive for the send. Returns how many sends succeeded, which can be fewer than the sockets that
// were open.
std::size_t PortalService::sendToDevices(const nlohmann::json& message) {
    std::vector<std::shared_ptr<platform::EmbeddedWebSocket>> open;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, weak] : sockets_)
            if (auto s = weak.lock(); s && s->isOpen()) open.push_back(s);
    }
    std::size_t sent = 0;
    for (auto& s : open) sent += s->send(message.dump()) ? 1 : 0;
    return sent;
}

void PortalService::closeDevices(int code, const std::string& reason) {
    std::vector<std::shared_ptr<platform::EmbeddedWebSocket>> open;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, weak] : sockets_)
            if (auto s = weak.lock(); s && s->isOpen()) open.push_back(s);
    }
    for (auto& s : open) s->close(code, reason);
}

std::size_t PortalService::openDeviceCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Entries of closed sockets stay in the list until stopListening, so its size would count too
    // many.
    for (auto& [id, weak] : sockets_)
        if (auto s = weak.lock(); s && s->isOpen()) ++n;
    return n;
}

std::vector<PortalConnection> PortalService::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<PortalFrame> PortalService::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<PortalFrame> PortalService::framesOfType(const std::string& type) const {
    std::lock_guard lock(mutex_);
    std::vector<PortalFrame> out;
    for (const auto& f : frames_)
        if (f.type == type) out.push_back(f);
    return out;
}

std::size_t PortalService::frameCount() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

// Sockets, issued codes and the running numbers are kept: open devices stay connected, and new
// frames continue the sequence instead of starting again.
void PortalService::clearRecords() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    connections_.clear();
}

nlohmann::json PortalService::status() const {
    std::lock_guard lock(mutex_);
    std::size_t accepted = 0;
    for (const auto& c : connections_) accepted += c.accepted ? 1 : 0;
    nlohmann::json byType = nlohmann::json::object();
    // A type seen for the first time starts from 0, so two "register-device" frames give 1 and
    // then 2.
    for (const auto& f : frames_) byType[f.type] = byType.value(f.type, 0) + 1;
    return {{"connections", connections_.size()}, {"accepted", accepted}, {"frames", frames_.size()}, {"byType", byType}};
}

}  // namespace tovik::devserver

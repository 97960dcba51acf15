/*
 * Runs TLS WebSocket connections on one shared I/O thread, with a thin WebSocket handle in front
 * of a shared Impl that does the work. Public calls set atomics and post jobs to that thread;
 * there the connection goes through start, onResolve, onConnect, onTlsHandshake and onHandshake,
 * each step launching the next. After the upgrade, a read loop and a write pump run side by side.
 * Results go to the delegate through deliver() on the main queue. The `finished` flag ends a
 * connection once, so handlers that complete late find it set and stop.
 */
#include "platform/net/WebSocket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/logging/Log.h"
#include "platform/net/NetworkSettings.h"

namespace tovik::platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(30);

// The one I/O thread of every WebSocket connection of the process. It is stopped and joined at
// exit, before OpenSSL's own clean-up runs (registered after OpenSSL's, so it runs first): a
// handshake in flight must not meet a library that is being torn down.
class IoThread {
public:
    static IoThread& shared() {
        // Allocated once and not deleted, so the exit hook and late callers still find a live
        // object during static destruction.
        static IoThread* thread = new IoThread();
        return *thread;
    }
    asio::io_context& context() { return context_; }

private:
    IoThread() : guard_(asio::make_work_guard(context_)) {
        OPENSSL_init_ssl(0, nullptr);
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "tovik.websocket");
            // An exception from a handler leaves run(), so the loop enters it again and the other
            // connections go on. The work guard keeps run() from returning when idle; a normal
            // return means the context was stopped.
            for (;;) {
                try {
                    context_.run();
                    return;
                } catch (const std::exception& e) {
                    Log::logger()->error("WebSocket I/O thread: {}", e.what());
                }
            }
        });
        std::atexit([] {
            auto& self = IoThread::shared();
            self.context_.stop();
            // If exit() is called on the I/O thread itself, joining would make the thread wait for
            // itself.
            if (self.thread_.joinable() && self.thread_.get_id() != std::this_thread::get_id()) self.thread_.join();
        });
    }
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

bool isIpAddress(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// "host:port" -> parts; the port must be a number from 1 to 65535.
bool splitHostPort(const std::string& text, std::string& host, std::string& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    for (char c : port)
        if (c < '0' || c > '9') return false;
    // The length is tested first, so stoi sees at most five digits and cannot overflow: "65535"
    // passes, "65536" fails the range and "123456" fails the length.
    return port.size() <= 5 && std::stoi(port) >= 1 && std::stoi(port) <= 65535;
}

}  // namespace

// Pending handlers hold a shared_ptr to this object, so it can outlive its WebSocket until the
// last operation completes.
struct WebSocket::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(asio::io_context& io) : io(io), resolver(io), sslContext(ssl::context::tls_client) {}

    asio::io_context& io;
    tcp::resolver resolver;
    ssl::context sslContext;
    // Empty until start() has configured sslContext, because the TLS session takes its
    // verification mode from the context when it is created.
    std::optional<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> stream;
    beast::flat_buffer buffer;

    // Weak, since the WebSocket owns the Impl: a strong pointer back would keep both alive for
    // good.
    std::weak_ptr<WebSocket> owner;
    std::string host, target, redacted;
    std::uint16_t port = 0;
    bool parsed = false;

    // These three are atomic because callers on other threads use them as well as the I/O thread.
    std::atomic<int> state{static_cast<int>(WebSocketReadyState::Connecting)};
    std::atomic<bool> userClosed{false};
    std::atomic<bool> started{false};

    // I/O thread only.
    std::deque<std::string> outbox;
    bool opened = false;
    bool writing = false;
    bool closeRequested = false;
    bool closeSent = false;
    bool finished = false;
    websocket::close_reason closeReason;

    void setState(WebSocketReadyState s) { state.store(static_cast<int>(s)); }

    // The checks run on the main queue at delivery time, not when the event occurs, so a close()
    // made in between still silences it. The locked pointers keep both the socket and its delegate
    // alive until the call returns, even if the callback drops the last outside reference.
    void deliver(std::function<void(WebSocket&, WebSocketDelegate&)> call) {
        DispatchQueue::main()->async([self = shared_from_this(), call = std::move(call)] {
            if (self->userClosed.load()) return;
            auto webSocket = self->owner.lock();
            if (!webSocket) return;
            auto delegate = webSocket->delegate.lock();
            if (!delegate) return;
            call(*webSocket, *delegate);
        });
    }

    void fail(long code, const std::string& description) {
        if (finished) return;
        // Set before the transport is shut down: closing the socket completes pending operations
        // with errors, and their handlers must not report a second failure.
        finished = true;
        setState(WebSocketReadyState::Closed);
        shutdownTransport();
        if (!userClosed.load()) Log::logger()->warn("WebSocket {} failed: {}", redacted, description);
        NetError error;
        error.domain = kURLErrorDomain;
        error.code = code;
        error.description = description;
        deliver([error](WebSocket& ws, WebSocketDelegate& d) { d.webSocketDidFailWithError(ws, error); });
    }

    void closedByPeer(int code, const std::string& reason, bool clean) {
        if (finished) return;
        finished = true;
        setState(WebSocketReadyState::Closed);
        shutdownTransport();
        deliver([code, reason, clean](WebSocket& ws, WebSocketDelegate& d) { d.webSocketDidClose(ws, code, reason, clean); });
    }

    // Cancelling the lookup and closing the socket makes outstanding operations complete with an
    // error, which releases the references their handlers hold. The stream may not exist yet if
    // start() failed early.
    void shutdownTransport() {
        resolver.cancel();
        if (stream) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(*stream).socket().close(ignored);
        }
    }

    void start() {
        if (!parsed) return fail(URLErrorUnsupportedURL, "unsupported URL");
        boost::system::error_code ec;
        sslContext.set_default_verify_paths(ec);
        if (auto anchor = NetworkSettings::shared().extraTrustAnchorFile()) {
            std::error_code exists;
            // A missing anchor file is skipped silently and an unreadable one is only logged; the
            // connection then goes on with the system roots.
            if (std::filesystem::exists(*anchor, exists)) {
                sslContext.load_verify_file(anchor->string(), ec);
                if (ec) Log::logger()->warn("WebSocket: the extra trust anchor could not be read: {}", ec.message());
            }
        }
        sslContext.set_verify_mode(ssl::verify_peer);
        stream.emplace(io, sslContext);
        SSL* handle = stream->next_layer().native_handle();
        // An address literal is matched against the certificate's IP entries and sends no SNI,
        // which is defined for names only. For a name, partial wildcards such as "w*.example.com"
        // do not match.
        if (isIpAddress(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), host.c_str());
        } else {
            SSL_set_tlsext_host_name(handle, host.c_str());
            SSL_set_hostflags(handle, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            SSL_set1_host(handle, host.c_str());
        }

        std::string connectHost = host, connectPort = std::to_string(port);
        if (auto target = NetworkSettings::shared().overrideFor(host, port)) {
            if (!splitHostPort(*target, connectHost, connectPort))
                return fail(URLErrorCannotFindHost, "A server with the specified hostname could not be found.");
        }
        resolver.async_resolve(connectHost, connectPort,
                               [self = shared_from_this()](boost::system::error_code ec, tcp::resolver::results_type results) {
                                   self->onResolve(ec, std::move(results));
                               });
    }

    void onResolve(boost::system::error_code ec, tcp::resolver::results_type results) {
        if (finished) return;
        if (ec) return fail(URLErrorCannotFindHost, "A server with the specified hostname could not be found.");
        // One deadline spans both the TCP connect and the TLS handshake, as it is not renewed in
        // onConnect(). The name lookup before it is not covered.
        beast::get_lowest_layer(*stream).expires_after(kConnectTimeout);
        beast::get_lowest_layer(*stream).async_connect(
            results, [self = shared_from_this()](boost::system::error_code ec, const tcp::endpoint&) { self->onConnect(ec); });
    }

    void onConnect(boost::system::error_code ec) {
        if (finished) return;
        if (ec == beast::error::timeout) return fail(URLErrorTimedOut, "The request timed out.");
        if (ec) return fail(URLErrorCannotConnectToHost, "Could not connect to the server.");
        stream->next_layer().async_handshake(ssl::stream_base::client,
                                             [self = shared_from_this()](boost::system::error_code ec) { self->onTlsHandshake(ec); });
    }

    void onTlsHandshake(boost::system::error_code ec) {
        if (finished) return;
        if (ec) {
            // The verification result separates a rejected certificate from other TLS failures, so
            // the delegate gets a different error code for each.
            long verify = SSL_get_verify_result(stream->next_layer().native_handle());
            if (verify != X509_V_OK)
                return fail(URLErrorServerCertificateUntrusted,
                            std::string("The certificate for this server is invalid (") +
                                X509_verify_cert_error_string(verify) + ").");
            return fail(URLErrorSecureConnectionFailed, "An SSL error has occurred and a secure connection to the server cannot be made.");
        }
        // The connect deadline must be lifted here, or it would later cut the established
        // connection. From now on the WebSocket layer applies its own timeouts.
        beast::get_lowest_layer(*stream).expires_never();
        stream->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        stream->read_message_max(kMaximumMessageSize);
        // The callback is stored in the stream, which belongs to this object, so a strong capture
        // would form a cycle and leak the connection.
        stream->control_callback([weak = weak_from_this()](websocket::frame_type kind, beast::string_view) {
            auto self = weak.lock();
            if (self && kind == websocket::frame_type::pong)
                self->deliver([](WebSocket& ws, WebSocketDelegate& d) { d.webSocketDidReceivePong(ws); });
        });
        // The default port is left out, as HTTP expects: "example.com" for 443, "example.com:8443"
        // for 8443.
        const std::string hostHeader = port == 443 ? host : host + ":" + std::to_string(port);
        stream->async_handshake(hostHeader, target, [self = shared_from_this()](boost::system::error_code ec) { self->onHandshake(ec); });
    }

    void onHandshake(boost::system::error_code ec) {
        if (finished) return;
        if (ec) return fail(URLErrorBadServerResponse, "The server refused the WebSocket upgrade (" + ec.message() + ").");
        opened = true;
        setState(WebSocketReadyState::Open);
        // Queued before the first read starts, so the delegate hears of the opening before any
        // message. The pump() below then sends the frames that were queued while connecting.
        deliver([](WebSocket& ws, WebSocketDelegate& d) { d.webSocketDidOpen(ws); });
        read();
        pump();
    }

    void read() {
        stream->async_read(buffer, [self = shared_from_this()](boost::system::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(boost::system::error_code ec) {
        if (finished) return;
        if (ec == websocket::error::closed) {
            const auto reason = stream->reason();
            return closedByPeer(static_cast<int>(reason.code), std::string(reason.reason.c_str()), true);
        }
        if (ec) {
            // Once our close frame is on its way, a read error is the expected end and must not
            // count as a failure.
            if (closeSent) return closedByPeer(1000, "", true);
            // The peer vanished without a close frame. 1006 is the code WebSocket reserves for
            // such an abnormal end; it is reported locally and never travels in a frame.
            if (ec == asio::error::eof || ec == ssl::error::stream_truncated || ec == asio::error::connection_reset)
                return closedByPeer(1006, "", false);
            return fail(URLErrorNetworkConnectionLost, "The network connection was lost.");
        }
        // Binary messages are read and discarded. The buffer is emptied for either kind, because
        // the next read appends to what it holds.
        if (stream->got_text()) {
            std::string text = beast::buffers_to_string(buffer.data());
            deliver([text = std::move(text)](WebSocket& ws, WebSocketDelegate& d) { d.webSocketDidReceiveMessage(ws, text); });
        }
        buffer.consume(buffer.size());
        read();
    }

    // Writes the queued frames one at a time, then the close frame when one was asked for.
    void pump() {
        // Only one write may be in flight on the stream, so each completion calls pump() again.
        // With "a" and "b" queued and a close requested, "a" is written and popped, then "b", and
        // only the empty queue lets the close frame out.
        if (!opened || writing || finished || closeSent) return;
        if (outbox.empty()) {
            if (!closeRequested) return;
            closeSent = true;
            setState(WebSocketReadyState::Closing);
            stream->async_close(closeReason, [self = shared_from_this()](boost::system::error_code) {
                self->finished = true;
                self->setState(WebSocketReadyState::Closed);
                self->shutdownTransport();
            });
            return;
        }
        writing = true;
        stream->text(true);
        // The write refers to the string inside the queue without copying it, so the entry is
        // popped only on completion. Appending to a deque leaves references to its elements valid,
        // so send() may add frames meanwhile.
        stream->async_write(asio::buffer(outbox.front()), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
            self->writing = false;
            if (!self->outbox.empty()) self->outbox.pop_front();
            if (ec) return self->fail(URLErrorNetworkConnectionLost, "The network connection was lost.");
            self->pump();
        });
    }

    void requestClose(int code, std::string reason) {
        if (closeRequested) return;
        closeRequested = true;
        closeReason = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
        // Before the upgrade no close frame can be sent, so the attempt is abandoned and frames
        // still queued are dropped.
        if (!opened) {
            finished = true;
            setState(WebSocketReadyState::Closed);
            shutdownTransport();
            return;
        }
        pump();
    }
};

std::shared_ptr<WebSocket> WebSocket::create(std::string url) {
    std::shared_ptr<WebSocket> ws(new WebSocket(std::move(url)));
    // The owner link needs an existing shared_ptr, so it is set here and not in the constructor.
    ws->impl_->owner = ws;
    return ws;
}

WebSocket::WebSocket(std::string url) : url_(std::move(url)) {
    impl_ = std::make_shared<Impl>(IoThread::shared().context());
    // wss://host[:port][/target]; the host is a bare name or IPv4 address.
    const std::string scheme = "wss://";
    if (url_.compare(0, scheme.size(), scheme) == 0) {
        std::string rest = url_.substr(scheme.size());
        auto slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        target_ = slash == std::string::npos ? "/" : rest.substr(slash);
        std::string portText = "443";
        auto colon = authority.rfind(':');
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            authority = authority.substr(0, colon);
        }
        bool portOk = !portText.empty() && portText.size() <= 5;
        for (char c : portText) portOk = portOk && c >= '0' && c <= '9';
        long port = portOk ? std::stol(portText) : 0;
        bool hostOk = !authority.empty();
        // Brackets and '@' are refused, which rules out IPv6 literals and user names. The unsigned
        // type matters, as isalnum is undefined for negative values.
        for (unsigned char c : authority) hostOk = hostOk && (std::isalnum(c) || c == '-' || c == '.');
        bool targetOk = true;
        // Spaces, control characters and non-ASCII bytes are refused, so a target cannot break up
        // the HTTP request line.
        for (unsigned char c : target_) targetOk = targetOk && c > 0x20 && c < 0x7f;
        if (portOk && port >= 1 && port <= 65535 && hostOk && targetOk) {
            host_ = authority;
            port_ = static_cast<std::uint16_t>(port);
            impl_->parsed = true;
        } else {
            target_.clear();
        }
    }
    // The Impl gets its own copies because the I/O thread may use them after the WebSocket is
    // gone.
    impl_->host = host_;
    impl_->port = port_;
    impl_->target = target_;
    impl_->redacted = redactedUrl();
}

WebSocket::~WebSocket() { close(); }

std::string WebSocket::redactedUrl() const {
    if (host_.empty()) return "wss://<unparsable address>";
    return "wss://" + host_ + ":" + std::to_string(port_);
}

void WebSocket::open() {
    if (impl_->started.exchange(true)) return;
    asio::post(impl_->io, [impl = impl_] { impl->start(); });
}

bool WebSocket::send(const std::string& text) {
    // The state may change before the posted job runs, so the job checks again and can still drop
    // the frame: true means accepted, not sent.
    if (impl_->userClosed.load()) return false;
    const auto state = readyState();
    if (state != WebSocketReadyState::Connecting && state != WebSocketReadyState::Open) return false;
    asio::post(impl_->io, [impl = impl_, text] {
        if (impl->finished || impl->closeRequested) return;
        impl->outbox.push_back(text);
        impl->pump();
    });
    return true;
}

void WebSocket::close(int code, const std::string& reason) {
    // The first call wins, and its code and reason are the ones used. If open() was never called
    // there is no transport to end, so only the state changes.
    if (impl_->userClosed.exchange(true)) return;
    if (!impl_->started.load()) {
        impl_->setState(WebSocketReadyState::Closed);
        return;
    }
    asio::post(impl_->io, [impl = impl_, code, reason] { impl->requestClose(code, reason); });
}

WebSocketReadyState WebSocket::readyState() const { return static_cast<WebSocketReadyState>(impl_->state.load()); }

}  // namespace tovik::platform

/*
 * Runs an HTTP and WebSocket server, plain or over TLS, on one background thread that does the
 * socket work. start() copies the handlers, listens and starts the thread; an accepted connection
 * becomes an HttpSession, which reads one request and either answers and closes or hands its
 * stream to a ServerSocket. Calls from other threads are posted to the io_context, so the outbox
 * needs no lock. Pending operations keep their objects alive through shared pointers, while the
 * server's list holds weak ones. stop() or the time limit closes everything, which lets the thread
 * run out of work.
 */
#include "platform/net/EmbeddedServer.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/logging/Log.h"

namespace tovik::platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {
constexpr auto kRequestTimeout = std::chrono::seconds(15);

EmbeddedServer::Request toRequest(const http::request<http::string_body>& req) {
    EmbeddedServer::Request out;
    out.method = std::string(req.method_string());
    out.target = std::string(req.target());
    for (const auto& field : req) {
        std::string name(field.name_string());
        // The cast matters because tolower() is undefined for negative char values.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Keys are lower case, so handlers must look headers up that way. When a field is
        // repeated, the later value replaces the earlier one.
        out.headers[name] = std::string(field.value());
    }
    out.body = req.body();
    out.isUpgrade = websocket::is_upgrade(req);
    return out;
}
}  // namespace

// Anything the server must close when it stops.
struct Closable {
    virtual ~Closable() = default;
    virtual void shutdown() = 0;
};

// Shared because the thread and the pending handlers hold it as well, so it can outlive the
// EmbeddedServer until they are done.
struct EmbeddedServer::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(Options o) : options(std::move(o)), acceptor(io), sslContext(ssl::context::tls_server), timer(io) {}

    Options options;
    // Declared before the acceptor and the timer, which are built on it and have to be destroyed
    // first.
    asio::io_context io;
    tcp::acceptor acceptor;
    ssl::context sslContext;
    bool tls = false;
    asio::steady_timer timer;
    std::thread thread;
    // Set by start() and cleared by stop(). The time limit leaves it alone and sets only shutDown,
    // which is why isRunning() looks at both.
    std::atomic<bool> running{false};
    std::uint16_t port = 0;
    HttpHandler httpHandler;
    UpgradeHandler upgradeHandler;
    SocketHandler socketHandler;
    // I/O thread only.
    std::vector<std::weak_ptr<Closable>> connections;
    std::atomic<bool> shutDown{false};
    // Fulfilled once io.run() has ended, so that stop() can wait with a limit, which a plain
    // join() does not offer.
    std::promise<void> ranOut;

    void track(const std::shared_ptr<Closable>& c) {
        // Dropping expired entries at each addition keeps the list from growing with connections
        // that are long gone.
        std::erase_if(connections, [](const auto& w) { return w.expired(); });
        connections.push_back(c);
    }

    void accept();
    // Has to run on the I/O thread because it touches connections. Both the time limit and stop()
    // lead here, and the exchange lets only the first through.
    void shutdownOnIo() {
        if (shutDown.exchange(true)) return;
        boost::system::error_code ignored;
        timer.cancel();
        acceptor.close(ignored);
        for (auto& weak : connections)
            if (auto c = weak.lock()) c->shutdown();
        connections.clear();
    }
};

template <class Stream>
class ServerSocket : public EmbeddedWebSocket, public Closable, public std::enable_shared_from_this<ServerSocket<Stream>> {
public:
    ServerSocket(std::shared_ptr<EmbeddedServer::Impl> server, Stream&& stream)
        : server_(std::move(server)), ws_(std::move(stream)) {}

    void accept(http::request<http::string_body> request, EmbeddedServer::Request summary) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // A longer message makes the read fail, which ends the socket through finish().
        ws_.read_message_max(EmbeddedServer::kMaximumMessageBytes);
        auto self = this->shared_from_this();
        ws_.async_accept(request, [self, summary = std::move(summary)](boost::system::error_code ec) {
            if (ec) {
                self->closed_ = true;
                return;
            }
            self->open_ = true;
            // Runs before the first read, so the handler can set onMessage and onClose before any
            // message is delivered.
            if (self->server_->socketHandler) self->server_->socketHandler(self, summary);
            self->read();
            self->pump();
        });
    }

    // True means the text was queued, not that it was delivered. The posted part checks again
    // because the socket may have closed in the meantime.
    bool send(const std::string& text) override {
        if (closed_.load() || closing_.load()) return false;
        asio::post(server_->io, [self = this->shared_from_this(), text] {
            if (self->closed_ || self->closeRequested_) return;
            self->outbox_.push_back(text);
            self->pump();
        });
        return true;
    }

    // closing_ is set at once and makes later send() calls fail, while closeRequested_ is set on
    // the I/O thread in posting order. After send("a") and then close(), "a" is therefore queued
    // first and still goes out before the close frame. Only the first call counts.
    void close(int code, const std::string& reason) override {
        if (closing_.exchange(true)) return;
        asio::post(server_->io, [self = this->shared_from_this(), code, reason] {
            self->closeRequested_ = true;
            self->reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
            self->pump();
        });
    }

    bool isOpen() const override { return open_.load() && !closed_.load() && !closing_.load(); }

    // closed_ is set before the socket is closed, so when the pending read then fails, its
    // finish() returns at once and no close callback runs.
    void shutdown() override {
        closing_ = true;
        finish(false);
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    // The stream's idle and ping timer would keep the I/O thread busy after the end: turned off.
    void disarm() {
        ws_.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
    }

    void read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
            if (ec) {
                // Only a close frame from the peer supplies a code and a reason; any other failure
                // is reported as 1006 with an empty reason.
                const bool byPeer = ec == websocket::error::closed;
                const auto reason = self->ws_.reason();
                self->finish(!self->closeSent_, byPeer ? static_cast<int>(reason.code) : 1006,
                             byPeer ? std::string(reason.reason.c_str()) : std::string());
                return;
            }
            // Binary messages are read and dropped.
            if (self->ws_.got_text() && self->onMessage && !self->closed_) {
                auto text = beast::buffers_to_string(self->buffer_.data());
                self->onMessage(text);
            }
            self->buffer_.consume(self->buffer_.size());
            if (!self->closed_) self->read();
        });
    }

    // Starts the next write if none is running, since the stream allows only one at a time; each
    // completed write calls it again. The close frame goes out only when the outbox is empty, and
    // nothing is written after it.
    void pump() {
        if (!open_ || writing_ || closed_ || closeSent_) return;
        if (outbox_.empty()) {
            if (!closeRequested_) return;
            closeSent_ = true;
            // Nothing to do here: the pending read sees the end of the connection and calls
            // finish().
            ws_.async_close(reason_, [self = this->shared_from_this()](boost::system::error_code) {});
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(outbox_.front()), [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
            self->writing_ = false;
            if (!self->outbox_.empty()) self->outbox_.pop_front();
            if (ec) return self->finish(!self->closeSent_, 1006, "");
            self->pump();
        });
    }

    // The socket is closed for good; the close callback runs when the end was not ours.
    void finish(bool tell, int code = 1006, const std::string& reason = "") {
        // A failed read and a failed write can both get here, but only the first does the work, so
        // the callback runs at most once.
        if (closed_.exchange(true)) return;
        disarm();
        outbox_.clear();
        // Moved out before the members are cleared, so it can still be called. Clearing them
        // releases whatever they captured, which could include a reference to this socket.
        auto callback = std::move(onClose);
        onMessage = nullptr;
        onClose = nullptr;
        if (tell && !closing_.load() && callback) callback(code, reason);
    }

    std::shared_ptr<EmbeddedServer::Impl> server_;
    websocket::stream<Stream> ws_;
    beast::flat_buffer buffer_;
    // A deque's push_back leaves existing elements in place, so queueing more text does not
    // disturb the string being written.
    std::deque<std::string> outbox_;
    websocket::close_reason reason_;
    bool writing_ = false;
    bool closeRequested_ = false;
    bool closeSent_ = false;
    std::atomic<bool> open_{false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> closed_{false};
};

// Handles one connection for the length of one request. Only its pending operation or an undecided
// upgrade keeps it alive, so it goes away, and its socket with it, when neither is left.
template <class Stream>
class HttpSession : public Closable, public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(std::shared_ptr<EmbeddedServer::Impl> server, Stream&& stream)
        : server_(std::move(server)), stream_(std::move(stream)) {}

    void run() {
        // One deadline covers the TLS handshake, the request and the answer; it is not renewed
        // between them.
        beast::get_lowest_layer(stream_).expires_after(kRequestTimeout);
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](boost::system::error_code ec) {
                if (!ec) self->read();
            });
        } else {
            read();
        }
    }

    void shutdown() override {
        boost::system::error_code ignored;
        beast::get_lowest_layer(stream_).socket().close(ignored);
    }

private:
    void read() {
        parser_.emplace();
        // A larger body makes the read fail, and the connection then ends without an answer.
        parser_->body_limit(EmbeddedServer::kMaximumRequestBytes);
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
            if (ec) return;
            self->handle(self->parser_->release());
        });
    }

    void handle(http::request<http::string_body> request) {
        auto summary = toRequest(request);
        if (summary.isUpgrade) {
            // Shared by all copies of the decision, so that only the first call has an effect.
            auto decided = std::make_shared<std::atomic<bool>>(false);
            auto self = this->shared_from_this();
            auto request_ = std::make_shared<http::request<http::string_body>>(std::move(request));
            // May be called later and from any thread, because the work is posted to the I/O
            // thread. It holds the session, so a handler that drops it without calling it lets the
            // connection close.
            EmbeddedServer::UpgradeDecision decide = [self, decided, request_, summary](bool accept) {
                if (decided->exchange(true)) return;
                asio::post(self->server_->io, [self, request_, summary, accept] {
                    if (self->server_->shutDown) return;
                    if (!accept) return self->answer(EmbeddedServer::Response{403, "text/plain", "Forbidden"}, request_->version());
                    // The request deadline must not cut off a long-lived socket; the WebSocket
                    // stream brings its own timeouts.
                    beast::get_lowest_layer(self->stream_).expires_never();
                    auto socket = std::make_shared<ServerSocket<Stream>>(self->server_, std::move(self->stream_));
                    // Tracked before the handshake, so that a shutdown can also close a socket
                    // that is still opening.
                    self->server_->track(socket);
                    socket->accept(std::move(*request_), summary);
                });
            };
            if (server_->upgradeHandler)
                server_->upgradeHandler(summary, std::move(decide));
            else
                decide(true);
            return;
        }
        EmbeddedServer::Response response;
        // Runs on the I/O thread, so a slow handler holds up every other connection. Without a
        // handler the default Response is sent.
        if (server_->httpHandler) response = server_->httpHandler(summary);
        answer(response, request.version());
    }

    void answer(const EmbeddedServer::Response& response, unsigned version) {
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(response.status), version);
        res->set(http::field::content_type, response.contentType);
        res->set(http::field::connection, "close");
        res->body() = response.body;
        // Sets Content-Length from the body, so it has to come after the body is filled in.
        res->prepare_payload();
        // The handler holds res because the message must stay alive until the write has finished.
        http::async_write(stream_, *res, [self = this->shared_from_this(), res](boost::system::error_code, std::size_t) {
            self->shutdown();
        });
    }

    std::shared_ptr<EmbeddedServer::Impl> server_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

void EmbeddedServer::Impl::accept() {
    acceptor.async_accept([self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
        if (self->shutDown) return;
        if (!ec) {
            if (self->tls) {
                auto session = std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
                    self, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), self->sslContext));
                self->track(session);
                session->run();
            } else {
                auto session = std::make_shared<HttpSession<beast::tcp_stream>>(self, beast::tcp_stream(std::move(socket)));
                self->track(session);
                session->run();
            }
        }
        // Listens again even after a failed accept, so one error does not stop the server. After a
        // shutdown the check at the top ends the chain.
        self->accept();
    });
}

EmbeddedServer::EmbeddedServer(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {}

EmbeddedServer::~EmbeddedServer() { stop(); }

bool EmbeddedServer::start() {
    if (impl_->running) return true;
    if (impl_->shutDown) return false;  // a stopped server does not start again
    auto& impl = *impl_;
    // Copied once here, so handlers assigned after start() have no effect.
    impl.httpHandler = httpHandler;
    impl.upgradeHandler = upgradeHandler;
    impl.socketHandler = socketHandler;
    boost::system::error_code ec;
    if (impl.options.certificatePem && impl.options.privateKeyPem) {
        impl.sslContext.use_certificate_chain(asio::buffer(*impl.options.certificatePem), ec);
        if (!ec) impl.sslContext.use_private_key(asio::buffer(*impl.options.privateKeyPem), ssl::context::pem, ec);
        if (ec) {
            Log::logger()->warn("Embedded server: unusable TLS material: {}", ec.message());
            return false;
        }
        impl.tls = true;
    }
    auto address = asio::ip::make_address(impl.options.bindAddress, ec);
    if (ec) return false;
    tcp::endpoint endpoint(address, impl.options.port);
    impl.acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl.acceptor.bind(endpoint, ec);
    if (!ec) impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        Log::logger()->warn("Embedded server: cannot listen on {}:{}: {}", impl.options.bindAddress, impl.options.port, ec.message());
        boost::system::error_code ignored;
        impl.acceptor.close(ignored);
        return false;
    }
    // Asked from the socket rather than the options: with port 0 the system picks a free one.
    impl.port = impl.acceptor.local_endpoint().port();
    // Must come before the thread starts, because io.run() returns at once when it has no work.
    impl.accept();
    if (impl.options.timeLimitSeconds) {
        impl.timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(*impl.options.timeLimitSeconds)));
        impl.timer.async_wait([self = impl_](boost::system::error_code ec) {
            // An error here means shutdownOnIo() cancelled the timer.
            if (ec) return;
            Log::logger()->info("Embedded server on port {}: time limit reached, stopping", self->port);
            self->shutdownOnIo();
        });
    }
    impl.running = true;
    impl.thread = std::thread([self = impl_] {
        // Linux limits thread names to 15 characters plus the terminator and refuses longer ones.
        pthread_setname_np(pthread_self(), self->options.threadName.substr(0, 15).c_str());
        try {
            self->io.run();
        } catch (const std::exception& e) {
            Log::logger()->error("Embedded server thread: {}", e.what());
        }
        // Reached after an exception too, so stop() does not wait out its limit for a thread that
        // has already ended.
        self->ranOut.set_value();
    });
    return true;
}

void EmbeddedServer::stop() {
    // Lets one caller through, as the promise gives out its future only once. It must not be
    // called from the I/O thread, which it waits for and joins. After the time limit has fired it
    // still passes, finds the promise fulfilled and joins the finished thread.
    if (!impl_->running.exchange(false)) return;
    // Closing the listener and the connections aborts every pending operation, so the thread runs
    // out of work and ends; a connection that does not let go within 5 s is cut off.
    auto ended = impl_->ranOut.get_future();
    asio::post(impl_->io, [self = impl_] { self->shutdownOnIo(); });
    if (ended.wait_for(std::chrono::seconds(5)) != std::future_status::ready) impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool EmbeddedServer::isRunning() const { return impl_->running.load() && !impl_->shutDown; }

std::uint16_t EmbeddedServer::port() const { return impl_->port; }

}  // namespace tovik::platform

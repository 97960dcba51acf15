/*
 * Turns each request into a curl easy handle and runs the handles on one detached worker thread
 * around a curl multi handle. The calling thread builds and configures a Transfer, queues it under
 * a mutex and wakes the worker, which starts it, polls it for cancellation and collects its
 * result. While curl performs, C callbacks gather headers and body and take the trust decision
 * during the TLS handshake, leaving flags on the Transfer that later decide which error is
 * reported. Success, setup failure, cancellation and transport failure all leave through the same
 * delivery step, which frees the curl handle before it queues the completion.
 */
#include "platform/net/HttpClient.h"

#include "platform/dispatch/BackgroundActivity.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/logging/Log.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/PercentEncoding.h"

namespace tovik::platform {

namespace {

// An answer larger than this is refused (a misbehaving server must not exhaust memory).
constexpr std::size_t kMaxBodyBytes = 64u * 1024u * 1024u;

// Everything one request owns while it is in flight. curl and OpenSSL hold raw pointers to this
// object and to its strings, buffers and lists, so it lives on the heap behind a unique_ptr and
// must not change address once it has been prepared. Moving the unique_ptr between the queues is
// fine, because the object itself stays put.
struct Transfer {
    HttpRequest request;
    HttpClient::Completion completion;
    std::shared_ptr<DispatchQueue> queue;
    std::shared_ptr<HttpTask> task;
    // Keeps manual-clock pumps from moving simulated time past this request: it ends only once the
    // completion has been queued.
    BackgroundActivity activity;

    // All four stay null until prepare() reaches them, so a Transfer abandoned halfway through
    // preparation can still be destroyed.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* connectTo = nullptr;
    curl_mime* mime = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    std::string host;
    int port = 443;
    bool isIpLiteral = false;
    std::optional<std::filesystem::path> anchorFile;
    // Set inside the callbacks, where the cause is known. curl afterwards reports just a general
    // TLS or write error, so errorFor() looks at these two flags before the curl code.
    bool trustRefused = false;
    bool bodyTooLarge = false;
    std::optional<NetError> setupError;

    // Filled piece by piece by onHeader and onBody; the worker empties its status, headers and
    // body again when the transfer fails, so a partial answer does not reach the completion.
    HttpResponse response;

    // The easy handle goes first because it still refers to the lists and the mime tree. The
    // worker must have removed it from the multi handle before this runs.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (connectTo) curl_slist_free_all(connectTo);
        if (mime) curl_mime_free(mime);
    }
};

// DER bytes of a certificate. A null certificate or a failed encoding gives an empty result, which
// verifyServerTrust treats as a refusal when it concerns the leaf.
CertificateData derOf(X509* cert) {
    CertificateData out;
    if (!cert) return out;
    // The first call, with a null output, just returns the length. The second writes the bytes and
    // advances the pointer it is given, hence the separate p.
    int len = i2d_X509(cert, nullptr);
    if (len <= 0) return out;
    out.resize(static_cast<std::size_t>(len));
    unsigned char* p = out.data();
    i2d_X509(cert, &p);
    return out;
}

// Replaces the chain verification of the handshake: computes the system verdict (system roots plus
// the extra anchor, host name included) and lets the request's evaluator decide. Refusing here
// aborts the handshake, so the server never gets a byte of the request.
int verifyServerTrust(X509_STORE_CTX* storeCtx, void* arg) {
    // Runs on the network thread in the middle of the handshake, so a slow evaluator holds up
    // every other running transfer.
    auto* transfer = static_cast<Transfer*>(arg);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(storeCtx);
    if (transfer->isIpLiteral) {
        X509_VERIFY_PARAM_set1_ip_asc(param, transfer->host.c_str());
    } else {
        // A wildcard must fill a whole label: "*.example.com" can match, "w*.example.com" cannot.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, transfer->host.c_str(), 0);
    }
    // A negative verdict does not end the handshake here; it is passed to the evaluator, which may
    // still accept, for example a certificate it knows by itself.
    const bool systemTrusted = X509_verify_cert(storeCtx) == 1;

    ServerTrustChallenge challenge;
    challenge.host = transfer->host;
    challenge.port = transfer->port;
    X509* leaf = X509_STORE_CTX_get0_cert(storeCtx);
    challenge.leafCertificate = derOf(leaf);
    challenge.systemTrusted = systemTrusted;
    if (systemTrusted) {
        // After a successful verification this is the chain that was built, from the leaf up to
        // the trust anchor.
        STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(storeCtx);
        for (int i = 0; chain && i < sk_X509_num(chain); ++i) challenge.certificateChain.push_back(derOf(sk_X509_value(chain, i)));
    } else {
        challenge.systemVerdictDescription = X509_verify_cert_error_string(X509_STORE_CTX_get_error(storeCtx));
        challenge.certificateChain.push_back(challenge.leafCertificate);
        // Without a verified chain the evaluator gets what the server sent. The sent list contains
        // the leaf too, so it is skipped by pointer; the leaf stays first and appears once in
        // either branch.
        STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(storeCtx);
        for (int i = 0; sent && i < sk_X509_num(sent); ++i) {
            X509* cert = sk_X509_value(sent, i);
            if (cert != leaf) challenge.certificateChain.push_back(derOf(cert));
        }
    }

    bool accepted = false;
    if (challenge.leafCertificate.empty()) {
        accepted = false;
    } else if (transfer->request.serverTrustEvaluator) {
        // The caller is C code in OpenSSL, which an exception must not unwind through. A throwing
        // evaluator therefore counts as a refusal.
        try {
            accepted = transfer->request.serverTrustEvaluator(challenge);
        } catch (...) {
            accepted = false;
        }
    } else {
        accepted = systemTrusted;
    }
    if (accepted) {
        // Verification may have left an error in the context although the evaluator accepted. curl
        // reads the stored verify result after the handshake, so it has to be reset to OK.
        X509_STORE_CTX_set_error(storeCtx, X509_V_OK);
        return 1;
    }
    transfer->trustRefused = true;
    // When the system verdict was positive the context still says OK, so a refusal by the
    // evaluator needs an error code of its own. Otherwise the code from X509_verify_cert is kept.
    if (systemTrusted) X509_STORE_CTX_set_error(storeCtx, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

// curl calls this with the fresh SSL_CTX before the handshake. The extra anchor is added to the
// roots already in the store, and it has to be there before verifyServerTrust runs the system
// check.
CURLcode onSslContext(CURL*, void* sslContext, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    if (transfer->anchorFile) {
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        if (store) X509_STORE_load_file(store, transfer->anchorFile->c_str());
    }
    SSL_CTX_set_cert_verify_callback(ctx, verifyServerTrust, transfer);
    return CURLE_OK;
}

// Body callback; curl may call it many times per answer. The limit is the request's own maximum
// when that is set and below kMaxBodyBytes. With a maximum of 1000 and 900 bytes stored, a chunk
// of 100 is still accepted, while one of 101 sets bodyTooLarge and ends the transfer.
size_t onBody(char* data, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t bytes = size * count;
    const std::size_t own = transfer->request.maxResponseBytes;
    const std::size_t limit = own > 0 && own < kMaxBodyBytes ? own : kMaxBodyBytes;
    if (transfer->response.body.size() + bytes > limit) {
        transfer->bodyTooLarge = true;
        return 0;  // aborts the transfer
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

// Strips blanks and line ends from both ends; a text made of nothing else becomes empty.
std::string trimmed(std::string text) {
    const char* ws = " \t\r\n";
    auto b = text.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

// curl passes one complete header line per call, including status lines and the blank line that
// ends the block. Returning anything other than the byte count would abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->response.headers.clear();  // a new answer (interim 1xx answers are dropped)
        return bytes;
    }
    auto colon = line.find(':');
    if (colon != std::string::npos && colon > 0)
        transfer->response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    return bytes;
}

NetError urlError(long code, std::string description) {
    NetError e;
    e.domain = kURLErrorDomain;
    e.code = code;
    e.description = std::move(description);
    return e;
}

// Maps a failed transfer to a NetError. The order matters: the flags set by the callbacks are more
// exact than the curl code, which for an oversized body would be a plain write error and end up in
// the default case.
NetError errorFor(CURLcode code, const Transfer& t) {
    if (t.trustRefused) return urlError(URLErrorServerCertificateUntrusted, "The certificate for this server is invalid.");
    if (t.bodyTooLarge) return urlError(URLErrorDataLengthExceedsMaximum, "The resource exceeds the maximum size.");
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return urlError(URLErrorTimedOut, "The request timed out.");
        case CURLE_COULDNT_RESOLVE_HOST:
            return urlError(URLErrorCannotFindHost, "A server with the specified hostname could not be found.");
        case CURLE_COULDNT_CONNECT: return urlError(URLErrorCannotConnectToHost, "Could not connect to the server.");
        case CURLE_PEER_FAILED_VERIFICATION:
            return urlError(URLErrorServerCertificateUntrusted, "The certificate for this server is invalid.");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return urlError(URLErrorSecureConnectionFailed,
                            "An SSL error has occurred and a secure connection to the server cannot be made.");
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return urlError(URLErrorNetworkConnectionLost, "The network connection was lost.");
        // The upload source could not be read while sending, for instance a multipart file that
        // disappeared after prepare() had accepted it.
        case CURLE_READ_ERROR: return urlError(URLErrorFileDoesNotExist, "The file to upload could not be read.");
        case CURLE_URL_MALFORMAT: return urlError(URLErrorBadURL, "unsupported URL");
        case CURLE_UNSUPPORTED_PROTOCOL: return urlError(URLErrorUnsupportedURL, "unsupported URL");
        case CURLE_WEIRD_SERVER_REPLY: return urlError(URLErrorBadServerResponse, "The server returned a bad response.");
        default: {
            // The error buffer holds curl's detailed message when there is one; it starts out
            // empty, and then the generic text for the code is used.
            std::string detail = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
            return urlError(URLErrorUnknown, "The request failed: " + detail);
        }
    }
}

// Characters that may not appear in an address as such (spaces, controls, non-ASCII bytes and a few
// delimiters) are percent-encoded; everything else, existing "%XX" escapes included, is kept.
std::string encodingInvalidCharacters(const std::string& url) {
    static const PercentEncodingSet kValidInAddress = PercentEncodingSet::visibleASCII().removing("\"<>\\^`{|}");
    return percentEncoded(url, kValidInAddress);
}

// Case-insensitive comparison of header names. The lengths are compared first, so a mere prefix
// such as "Content" does not match "Content-Length".
bool sameField(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && ::strncasecmp(a.c_str(), b, a.size()) == 0;
}

}  // namespace

std::string HttpClient::redactedAddress(const std::string& url) {
    CURLU* u = curl_url();
    std::string out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        curl_url_get(u, CURLUPART_PORT, &port, 0);
        curl_url_get(u, CURLUPART_PATH, &path, 0);
        out = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + (port ? std::string(":") + port : "") +
              (path ? path : "");
        // Strings from curl_url_get belong to the caller and must go back through curl_free; it
        // accepts null for parts that were absent.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
    } else {
        out = "<invalid address>";
    }
    curl_url_cleanup(u);
    return out;
}

// State shared by the callers of send() and the worker. The mutex guards just `incoming`;
// `running` belongs to the worker and needs no lock. Once the worker runs, other threads may use
// `multi` only for curl_multi_wakeup, the one multi call curl allows from another thread.
struct HttpClient::Impl {
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::list<std::unique_ptr<Transfer>> running;
    std::atomic<std::size_t> active{0};
    std::atomic<std::uint64_t> nextId{1};
    std::thread worker;

    // The single exit for every request, run on the worker. It takes what the completion needs out
    // of the Transfer, marks the task finished and destroys the Transfer before queueing. An easy
    // handle that was added to the multi handle must already have been removed.
    void deliver(std::unique_ptr<Transfer> t, std::optional<NetError> error) {
        auto completion = std::move(t->completion);
        auto queue = t->queue ? t->queue : DispatchQueue::main();
        auto response = std::move(t->response);
        // Moved out so that it survives t.reset(). It ends after async(), which keeps simulated
        // time from passing the request before its completion is in the queue.
        BackgroundActivity activity = std::move(t->activity);
        t->task->markFinished();
        t.reset();  // the curl handle is released as soon as the request ends
        active.fetch_sub(1);
        if (completion) {
            queue->async([completion = std::move(completion), response = std::move(response),
                          error = std::move(error)]() { completion(response, error); });
        }
        activity.end();
    }

    // Prepares the curl handle. Returns an error when the request cannot be sent at all.
    std::optional<NetError> prepare(Transfer& t) {
        // Runs on the thread that called send(). The encoded address replaces the original, so
        // parsing, sending and logging all see the same text.
        t.request.url = encodingInvalidCharacters(t.request.url);
        CURLU* u = curl_url();
        if (curl_url_set(u, CURLUPART_URL, t.request.url.c_str(), 0) != CURLUE_OK) {
            curl_url_cleanup(u);
            return urlError(URLErrorBadURL, "unsupported URL");
        }
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        std::string schemeText = scheme ? scheme : "";
        t.host = host ? host : "";
        t.port = port ? std::atoi(port) : 0;
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_url_cleanup(u);
        if (schemeText != "https" && schemeText != "http") return urlError(URLErrorUnsupportedURL, "unsupported URL");
        // A request that names a trust rule must not go out in the clear, where no rule can apply.
        if (schemeText == "http" && t.request.serverTrustEvaluator)
            return urlError(URLErrorSecureConnectionFailed, "A secure connection is required for this request.");
        if (!t.host.empty() && t.host.front() == '[' && t.host.back() == ']') {
            t.host = t.host.substr(1, t.host.size() - 2);
            t.isIpLiteral = true;
        } else {
            in_addr v4{};
            t.isIpLiteral = ::inet_pton(AF_INET, t.host.c_str(), &v4) == 1;
        }

        t.easy = curl_easy_init();
        if (!t.easy) return urlError(URLErrorUnknown, "The request could not be created.");
        CURL* e = t.easy;
        // curl copies string options such as the address, but keeps the raw pointers given for the
        // error buffer, callback data, lists and post body. Those all point into the Transfer.
        curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        // Keeps curl from using signals for timeouts, which would affect the whole multithreaded
        // process.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // One connection and one full handshake per request: the trust decision is never inherited.
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        // FRESH_CONNECT stops this request from taking an existing connection; FORBID_REUSE closes
        // its own afterwards, so that no later request finds it.
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        // No CA store is cached between transfers, so an anchor that onSslContext adds does not
        // carry over into another request's store.
        curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
        const double timeout = t.request.timeoutSeconds > 0 ? t.request.timeoutSeconds : 60.0;
        // curl wants whole milliseconds: 2.5 seconds become 2500.
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000.0));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

        auto& settings = NetworkSettings::shared();
        t.anchorFile = settings.extraTrustAnchorFile();
        if (auto target = settings.overrideFor(t.host, t.port)) {
            std::string entry = t.host + ":" + std::to_string(t.port) + ":" + *target;
            t.connectTo = curl_slist_append(nullptr, entry.c_str());
            curl_easy_setopt(e, CURLOPT_CONNECT_TO, t.connectTo);
        }

        bool hasExpect = false;
        for (const auto& [name, value] : t.request.headers) {
            // curl always writes the correct length of the body it sends.
            if (sameField(name, "Content-Length")) continue;
            if (sameField(name, "Expect")) hasExpect = true;
            // In curl's header syntax "Name:" removes a header, while "Name;" sends it with an
            // empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            t.headerList = curl_slist_append(t.headerList, line.c_str());
        }
        // Unless the request sets the field itself, this suppresses curl's automatic "Expect:
        // 100-continue", which can delay an upload while curl waits for the interim answer.
        if (!hasExpect) t.headerList = curl_slist_append(t.headerList, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

        const std::string& method = t.request.method;
        if (t.request.multipart) {
            t.mime = curl_mime_init(e);
            for (const auto& part : t.request.multipart->parts()) {
                curl_mimepart* p = curl_mime_addpart(t.mime);
                curl_mime_name(p, part.name.c_str());
                if (part.file) {
                    // Just the path is attached here and the content is read while sending. A file
                    // that is already unreadable is reported now, before anything is sent.
                    if (curl_mime_filedata(p, part.file->c_str()) != CURLE_OK)
                        return urlError(URLErrorFileDoesNotExist, "The file to upload could not be read.");
                } else {
                    curl_mime_data(p, part.data.data(), part.data.size());
                }
                // Must follow curl_mime_filedata, which sets the file name to the base name of the
                // path; an explicit name replaces it.
                if (part.fileName) curl_mime_filename(p, part.fileName->c_str());
                if (part.mimeType) curl_mime_type(p, part.mimeType->c_str());
            }
            curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
            // A mime body implies POST. CUSTOMREQUEST replaces the verb alone, so a PUT still
            // sends the same multipart body.
            if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            // A POST takes this branch even with an empty body and then goes out with length 0.
            // Other methods, such as DELETE, send a body only when there is one.
            if (method == "POST" || !t.request.body.empty()) {
                // With an explicit size the body may contain zero bytes; curl would otherwise
                // measure it with strlen. POSTFIELDS does not copy, so request.body must stay
                // unchanged until the transfer ends.
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
            }
            if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        return std::nullopt;
    }

    // The worker loop: take over new requests, drop cancelled ones, let curl work, deliver what
    // has finished, then wait.
    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            {
                std::lock_guard lock(mutex);
                // Swapping keeps the lock short; callers of send() do not wait while requests are
                // being started or delivered.
                added.swap(incoming);
            }
            for (auto& t : added) {
                if (t->setupError) {
                    auto err = t->setupError;
                    deliver(std::move(t), err);
                    continue;
                }
                // Cancelled before it was started, so no connection is opened.
                if (t->task->isCancelled()) {
                    deliver(std::move(t), urlError(URLErrorCancelled, "cancelled"));
                    continue;
                }
                if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                    deliver(std::move(t), urlError(URLErrorUnknown, "The request could not be started."));
                    continue;
                }
                Log::logger()->debug("request {} {}", t->request.method, redactedAddress(t->request.url));
                running.push_back(std::move(t));
            }

            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->task->isCancelled()) {
                    curl_multi_remove_handle(multi, (*it)->easy);
                    auto t = std::move(*it);
                    it = running.erase(it);
                    deliver(std::move(t), urlError(URLErrorCancelled, "cancelled"));
                } else {
                    ++it;
                }
            }

            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            // `msg` points into memory that curl_multi_remove_handle invalidates, so handle and
            // result are copied out first.
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                CURLcode result = msg->data.result;
                curl_multi_remove_handle(multi, easy);
                for (auto it = running.begin(); it != running.end(); ++it) {
                    if ((*it)->easy != easy) continue;
                    auto t = std::move(*it);
                    running.erase(it);
                    long status = 0;
                    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                    char* effective = nullptr;
                    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
                    // The effective address is owned by the easy handle and has to be copied
                    // before deliver() frees it.
                    t->response.url = effective ? effective : t->request.url;
                    std::optional<NetError> error;
                    if (result == CURLE_OK) {
                        t->response.statusCode = status;
                    } else {
                        error = errorFor(result, *t);
                        Log::logger()->debug("request {} {} failed: {} ({})", t->request.method,
                                             redactedAddress(t->request.url), error->description,
                                             curl_easy_strerror(result));
                        t->response.statusCode = 0;
                        t->response.headers.clear();
                        t->response.body.clear();
                    }
                    deliver(std::move(t), std::move(error));
                    // The erased iterator is invalid from here on, and a handle belongs to exactly
                    // one Transfer.
                    break;
                }
            }
            // Returns early on socket activity or on the wakeup from send(). A cancellation is
            // picked up by polling, so the wait is capped at 50 ms while transfers run; an idle
            // worker wakes once a second.
            curl_multi_poll(multi, nullptr, 0, running.empty() ? 1000 : 50, nullptr);
        }
    }
};

// Allocated and deliberately not deleted: the detached worker uses this object for as long as the
// process runs, so no static destructor may take it away during exit.
HttpClient& HttpClient::shared() {
    static HttpClient* client = new HttpClient();
    return *client;
}

// The order matters: curl's global setup comes before any other curl call, and the multi handle
// must exist before the thread that uses it.
HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
    impl_->worker = std::thread([this] { impl_->run(); });
    impl_->worker.detach();
}

HttpClient::~HttpClient() = default;

// Returns a task in every case. An address that cannot be sent is also reported through the worker
// and the queue, so the completion is not called from inside send().
std::shared_ptr<HttpTask> HttpClient::send(HttpRequest request, Completion completion,
                                           std::shared_ptr<DispatchQueue> queue) {
    auto t = std::make_unique<Transfer>();
    t->task = std::make_shared<HttpTask>(impl_->nextId.fetch_add(1));
    t->request = std::move(request);
    t->completion = std::move(completion);
    t->queue = std::move(queue);
    t->setupError = impl_->prepare(*t);
    // Kept aside because the Transfer moves to the worker below and may already be destroyed when
    // send() returns.
    auto task = t->task;
    // Counted before the Transfer becomes visible to the worker; otherwise deliver() could
    // decrement first and wrap the unsigned counter.
    impl_->active.fetch_add(1);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(impl_->multi);
    return task;
}

// A snapshot that may be outdated on return. Requests that failed in preparation count until they
// are delivered, and zero does not mean that the queued completions have run.
std::size_t HttpClient::activeRequestCount() const { return impl_->active.load(); }

}  // namespace tovik::platform

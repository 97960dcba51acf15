// tovik-devserver: the local stand-in of the library's services.
//   --port N             listen on 127.0.0.1:N (default: an ephemeral port)
//   --record-dir DIR     append every request to DIR/requests.jsonl
//   --cert-bundle-dir DIR write <host>.der for every host into DIR
//   --cert-source-dir DIR use DIR/cert.pem and DIR/key.pem instead of generating a certificate
//   --trust-anchor FILE  where to write the certificate PEM (the extra trust anchor)
//   --config-file FILE   the configuration document answered by /appconfig
//   --time-limit SECONDS stop after this long (default 300)
//   --access-token TOKEN the key event batches must be signed with (event collection)
//   --forms-dir DIR      feedback form documents, one <form id>.json each
//   --site-id ID         the site whose event marker tokens the portal's device browser accepts
// The replay upload service (POST /v1/upload) is always there; with --record-dir it keeps each MP4 it
// accepts in DIR/replays/ and a line per upload in DIR/replays/uploads.jsonl.
// Prints the port on the first line of standard output.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "devserver/DevServer.h"
#include "devserver/EventCollectionService.h"
#include "devserver/FeedbackService.h"
#include "devserver/PortalService.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

int usage() {
    std::cerr << "usage: tovik-devserver [--port N] [--record-dir DIR] [--cert-bundle-dir DIR] [--cert-source-dir DIR]"
                 " [--trust-anchor FILE] [--config-file FILE] [--access-token TOKEN] [--forms-dir DIR] [--site-id ID]"
                 " [--time-limit SECONDS]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    tovik::devserver::DevServerOptions options;
    double timeLimit = 300;
    std::string accessToken;
    std::string formsDir;
    std::string siteId;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        char* end = nullptr;
        if (flag == "--port") {
            long port = std::strtol(value.c_str(), &end, 10);
            if (*end || port < 0 || port > 65535) return usage();
            options.port = static_cast<std::uint16_t>(port);
        } else if (flag == "--record-dir") {
            options.recordDir = value;
        } else if (flag == "--cert-bundle-dir") {
            options.certBundleDir = value;
        } else if (flag == "--cert-source-dir") {
            options.certSourceDir = value;
        } else if (flag == "--trust-anchor") {
            options.trustAnchorFile = value;
        } else if (flag == "--config-file") {
            options.configFile = value;
        } else if (flag == "--forms-dir") {
            formsDir = value;
        } else if (flag == "--site-id") {
            siteId = value;
        } else if (flag == "--access-token") {
            accessToken = value;
        } else if (flag == "--time-limit") {
            timeLimit = std::strtod(value.c_str(), &end);
            if (*end || !(timeLimit > 0)) return usage();
        } else {
            return usage();
        }
    }

    tovik::devserver::DevServer server(options);
    server.addService(std::make_shared<tovik::devserver::EventCollectionService>(accessToken, options.recordDir));
    server.addService(std::make_shared<tovik::devserver::FeedbackService>(formsDir, options.recordDir));
    server.portal().setSiteId(siteId);
    server.portal().setTimeLimit(timeLimit);
    if (!server.start()) {
        std::cerr << "tovik-devserver: could not start\n";
        return 1;
    }
    std::cout << server.port() << std::endl;
    std::cerr << "tovik-devserver: listening on 127.0.0.1:" << server.port() << ", trust anchor "
              << server.trustAnchorFile().string() << ", hosts:";
    for (const auto& host : server.hosts()) std::cerr << ' ' << host;
    std::cerr << "; portal device browser " << server.portal().publicHostAndPort() << " on "
              << server.portal().overrideTarget() << std::endl;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimit);
    while (!gStop && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    std::cerr << "tovik-devserver: stopped after " << server.requestCount() << " requests" << std::endl;
    return 0;
}

/*
 * Lists the IPv4 address of each interface, or the replacement list when one is set. The mutex
 * guards only that replacement; the system query runs after it is released.
 */
#include "platform/net/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <mutex>

namespace tovik::platform {

namespace {
std::mutex gMutex;
std::optional<std::vector<std::pair<std::string, std::string>>> gOverride;
}  // namespace

std::vector<std::pair<std::string, std::string>> NetworkInterfaces::ipv4Addresses() {
    {
        std::lock_guard lock(gMutex);
        // An empty list still counts as a replacement; only nullopt falls through to the system.
        if (gOverride) return *gOverride;
    }
    std::vector<std::pair<std::string, std::string>> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry may carry no address, so the null check must come before the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) out.emplace_back(entry->ifa_name, text);
    }
    ::freeifaddrs(list);
    return out;
}

void NetworkInterfaces::setAddressesForTesting(std::optional<std::vector<std::pair<std::string, std::string>>> addresses) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(addresses);
}

}  // namespace tovik::platform

#include "TovikSDK/Tovik.h"

namespace tovik {

Tovik& Tovik::mainInstance() {
    // Never destroyed: hooks and background queues may still reach it while the process exits.
    static Tovik* instance = new Tovik();
    return *instance;
}

Tovik::Tovik() = default;
Tovik::~Tovik() = default;

void Tovik::sendSessionInternalProperties(const std::map<std::string, std::string>& properties) {
    // Filled in by the internal-properties road.
}

}  // namespace tovik

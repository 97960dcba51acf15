// The configuration service's answer, as the fetch reads it: parsed by the shared JSON reader, mapped,
// and its gates asked.
#include "core/config/ConfigurationModel.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/JSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::fuzz::setUpOnce();
    auto parsed = tovik::platform::JSONSerialization::JSONObjectWithData(tovik::fuzz::text(data, size));
    if (!parsed) return 0;
    auto configuration = tovik::ConfigurationModel::initWithDictionary(*parsed);
    if (!configuration) return 0;
    configuration->setSampling();
    (void)configuration->isValidConfiguration();
    (void)configuration->isBaseConfigurationEnabled();
    (void)configuration->canStartUBA();
    return 0;
}

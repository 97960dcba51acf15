#pragma once
// Base of every recorded event. Full definition lands with the event model.
#include <cstdint>
#include <memory>
#include <string>

namespace tovik {

class AbstractEvent;
using AbstractEventPtr = std::shared_ptr<AbstractEvent>;

}  // namespace tovik

#pragma once
// One recording session of one anonymous user.
#include <memory>
#include <string>

namespace tovik {

class Session;

}  // namespace tovik

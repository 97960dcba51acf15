#pragma once
// The public facade of the library. The host app calls Tovik::initialize(...) once at launch.
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovik {

class Tovik {
public:
    // The process-wide instance, created on first use and never destroyed.
    static Tovik& mainInstance();

    // Status dictionaries (string keys, string values) that components report; each becomes an
    // internal-property event of the current session.
    void sendSessionInternalProperties(const std::map<std::string, std::string>& properties);

    Tovik(const Tovik&) = delete;
    Tovik& operator=(const Tovik&) = delete;

private:
    Tovik();
    ~Tovik();
};

}  // namespace tovik

#pragma once
// A runtime class: a name, a superclass and a table of the methods it implements itself. Classes are
// registered once with the Runtime and live for the whole process, so `Class*` handles stay valid.
#include "TovikSDK/TovikExport.h"
#include <map>
#include <memory>
#include <string>

#include "platform/runtime/Implementation.h"

namespace tovik::platform {

class Class;

// One entry of a class's method table. The pointer stays valid for the life of the process.
struct TOVIK_EXPORT Method {
    std::string selector;
    Class* owner = nullptr;
    Implementation implementation;  // guarded by the runtime's lock; read it through Runtime
};

class TOVIK_EXPORT Class {
public:
    Class(std::string name, Class* superclass) : name_(std::move(name)), superclass_(superclass) {}
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    const std::string& name() const { return name_; }
    Class* superclass() const { return superclass_; }
    // True when this class is `other` or inherits from it.
    bool isSubclassOfClass(const Class* other) const;

private:
    friend class Runtime;
    std::string name_;
    Class* superclass_;
    std::map<std::string, std::unique_ptr<Method>> methods_;  // guarded by the runtime's lock
};

}  // namespace tovik::platform

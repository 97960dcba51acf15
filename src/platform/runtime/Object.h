#pragma once
// The root of the platform's objects: a runtime class, class-name queries, the platform's debugging
// description and identity by address. Objects shared across the library live in std::shared_ptr.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <string>

namespace tovik::platform {

class Class;

class TOVIK_EXPORT Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The root class, registered as "NSObject".
    static Class* staticClass();

    Class* getClass() const { return class_; }
    // Changes the runtime class, e.g. to a subclass registered by a test ("UIKeyboardLayoutStar" as a
    // subclass of "UIView"). Method lookups follow the new class; the C++ type is unchanged.
    void setClass(Class* cls);
    std::string className() const;

    bool isKindOfClass(const Class* cls) const;
    bool isKindOfClass(const std::string& className) const;
    bool isMemberOfClass(const Class* cls) const;
    bool isMemberOfClass(const std::string& className) const;
    bool respondsToSelector(const std::string& selector) const;

    // "<ClassName: 0x...>"; subclasses add their properties after the address, separated by "; ".
    virtual std::string description() const;
    // "0x..." of this object's address.
    std::string addressText() const;
    bool isEqual(const Object* other) const { return this == other; }

    template <class T>
    std::shared_ptr<T> sharedAs() { return std::dynamic_pointer_cast<T>(shared_from_this()); }
    template <class T>
    std::shared_ptr<const T> sharedAs() const { return std::dynamic_pointer_cast<const T>(shared_from_this()); }

protected:
    // "<ClassName: 0x...; " + extra + ">" (extra omitted when empty).
    std::string describe(const std::string& extra) const;

private:
    Class* class_;
};

}  // namespace tovik::platform

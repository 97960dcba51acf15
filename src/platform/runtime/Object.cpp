/*
 * Gives each object a runtime class pointer, which starts at the root class and can be replaced
 * through setClass(). Kind, selector and description queries read that pointer, so they answer for
 * the runtime class, not the C++ type.
 */
#include "platform/runtime/Object.h"

#include <cstdio>

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* Object::staticClass() {
    // The static local registers the root class once, on first use; its null superclass ends
    // inheritance walks.
    static Class* cls = Runtime::registerClass("NSObject", static_cast<Class*>(nullptr));
    return cls;
}

Object::Object() : class_(staticClass()) {}

void Object::setClass(Class* cls) {
    if (cls) class_ = cls;
}

std::string Object::className() const { return class_ ? class_->name() : std::string(); }

bool Object::isKindOfClass(const Class* cls) const { return cls && class_ && class_->isSubclassOfClass(cls); }

bool Object::isKindOfClass(const std::string& name) const { return isKindOfClass(Runtime::classNamed(name)); }

bool Object::isMemberOfClass(const Class* cls) const { return cls && class_ == cls; }

// Compares names directly, without a registry lookup, and ignores superclasses.
bool Object::isMemberOfClass(const std::string& name) const { return class_ && class_->name() == name; }

bool Object::respondsToSelector(const std::string& selector) const {
    return Runtime::respondsToSelector(class_, selector);
}

std::string Object::addressText() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return buf;
}

std::string Object::describe(const std::string& extra) const {
    // With extra "x=1" the result has the form "<NSObject: address; x=1>"; an empty extra omits
    // the semicolon.
    std::string s = "<" + className() + ": " + addressText();
    if (!extra.empty()) s += "; " + extra;
    return s + ">";
}

std::string Object::description() const { return describe(""); }

}  // namespace tovik::platform

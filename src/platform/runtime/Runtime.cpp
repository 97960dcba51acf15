/*
 * Keeps a process-wide table of classes by name and, in each class, a table of methods by
 * selector; a lookup walks from a class up through its superclasses until it finds an entry.
 * Classes and methods sit behind unique_ptr, so the raw pointers handed out stay valid when a map
 * rehashes. Readers take the lock shared and writers take it exclusively. The mutex isn't
 * recursive, so a function here that needs two locked steps lets go of it in between.
 * Implementations are copied out under the lock and called after its release.
 */
#include "platform/runtime/Runtime.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/Exception.h"

namespace tovik::platform {

namespace {
struct Registry {
    std::unordered_map<std::string, std::unique_ptr<Class>> classes;
};
Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: handles stay valid during static teardown
    return *r;
}
}  // namespace

std::shared_mutex& Runtime::lock() {
    static std::shared_mutex* m = new std::shared_mutex;
    return *m;
}

// A null receiver shows as "?" before the selector and as "nil" at the end of the
// unrecognized-selector text. The type-mismatch text gives class and selector but not the
// instance.
void Implementation::raiseBadCall(Object* self, const std::string& selector, bool typeMismatch) {
    std::string receiver = self ? self->description() : std::string("nil");
    Exception::raise(kInvalidArgumentException,
                     typeMismatch ? "-[" + (self ? self->className() : std::string("?")) + " " + selector +
                                        "]: implementation called with other argument types"
                                  : "-[" + (self ? self->className() : std::string("?")) + " " + selector +
                                        "]: unrecognized selector sent to instance " + receiver);
}

Class* Runtime::registerClass(const std::string& name, Class* superclass) {
    std::unique_lock guard(lock());
    auto& classes = registry().classes;
    auto it = classes.find(name);
    if (it != classes.end()) {
        if (it->second->superclass() != superclass)
            std::fprintf(stderr, "runtime: class %s is already registered with another superclass\n", name.c_str());
        return it->second.get();
    }
    auto cls = std::make_unique<Class>(name, superclass);
    // Taken before the move below, which leaves `cls` empty.
    Class* raw = cls.get();
    classes.emplace(name, std::move(cls));
    return raw;
}

Class* Runtime::registerClass(const std::string& name, const std::string& superclassName) {
    // The lock is free between this lookup and the registration. That is harmless because no
    // function here removes a class, so `super` can't go stale.
    Class* super = classNamed(superclassName);
    if (!super) return nullptr;
    return registerClass(name, super);
}

Class* Runtime::classNamed(const std::string& name) {
    std::shared_lock guard(lock());
    auto& classes = registry().classes;
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second.get();
}

std::vector<std::string> Runtime::registeredClassNames() {
    std::shared_lock guard(lock());
    std::vector<std::string> names;
    // Hash-map order: unspecified, and it can change as classes are added.
    for (auto& [name, cls] : registry().classes) names.push_back(name);
    return names;
}

Method* Runtime::instanceMethod(Class* cls, const std::string& selector) {
    std::shared_lock guard(lock());
    // The nearest entry wins. The Method returned may belong to a superclass, and changing it then
    // affects every class that inherits it.
    for (Class* c = cls; c; c = c->superclass_) {
        auto it = c->methods_.find(selector);
        if (it != c->methods_.end()) return it->second.get();
    }
    return nullptr;
}

bool Runtime::hasOwnMethod(Class* cls, const std::string& selector) {
    if (!cls) return false;
    std::shared_lock guard(lock());
    return cls->methods_.count(selector) != 0;
}

bool Runtime::addMethod(Class* cls, const std::string& selector, Implementation imp) {
    if (!cls) return false;
    std::unique_lock guard(lock());
    if (cls->methods_.count(selector)) return false;
    auto m = std::make_unique<Method>();
    m->selector = selector;
    m->owner = cls;
    m->implementation = std::move(imp);
    cls->methods_.emplace(selector, std::move(m));
    return true;
}

Implementation Runtime::replaceMethod(Class* cls, const std::string& selector, Implementation imp) {
    if (!cls) return {};
    std::unique_lock guard(lock());
    auto it = cls->methods_.find(selector);
    if (it != cls->methods_.end()) {
        // The entry is changed in place, so Method pointers obtained earlier lead to the new
        // implementation.
        Implementation old = std::move(it->second->implementation);
        it->second->implementation = std::move(imp);
        return old;
    }
    // From here on `cls` shadows whatever it inherited. The empty result doesn't mean the selector
    // was unanswered before: a superclass may still hold an implementation.
    auto m = std::make_unique<Method>();
    m->selector = selector;
    m->owner = cls;
    m->implementation = std::move(imp);
    cls->methods_.emplace(selector, std::move(m));
    return {};
}

void Runtime::exchangeImplementations(Method* a, Method* b) {
    if (!a || !b || a == b) return;
    std::unique_lock guard(lock());
    // Only the implementations move; selector and owner stay. After exchanging A and B, sending
    // A's selector runs what B had.
    std::swap(a->implementation, b->implementation);
}

Implementation Runtime::getImplementation(const Method* m) {
    if (!m) return {};
    std::shared_lock guard(lock());
    return m->implementation;
}

Implementation Runtime::setImplementation(Method* m, Implementation imp) {
    if (!m) return {};
    std::unique_lock guard(lock());
    Implementation old = std::move(m->implementation);
    m->implementation = std::move(imp);
    return old;
}

// Same walk as instanceMethod, but it returns a copy made under the lock, so a later replacement
// doesn't alter a call already under way.
Implementation Runtime::lookup(Class* cls, const std::string& selector) {
    std::shared_lock guard(lock());
    for (Class* c = cls; c; c = c->superclass_) {
        auto it = c->methods_.find(selector);
        if (it != c->methods_.end()) return it->second->implementation;
    }
    return {};
}

Implementation Runtime::lookupOrRaise(Class* cls, Object* self, const std::string& selector) {
    Implementation imp = lookup(cls, selector);
    // Also catches a null receiver: send passes a null class for it, the walk finds nothing, and
    // the message names "nil" and 0x0.
    if (!imp) {
        std::string name = self ? self->className() : std::string("nil");
        Exception::raise(kInvalidArgumentException,
                         "-[" + name + " " + selector + "]: unrecognized selector sent to instance " +
                             (self ? self->addressText() : std::string("0x0")));
    }
    return imp;
}

}  // namespace tovik::platform

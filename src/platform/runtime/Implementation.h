#pragma once
// A type-erased method implementation: a callable taking the receiver and the selector's arguments.
// Copies share the same callable, so reading an implementation out of a method table is cheap.
#include "TovikSDK/TovikExport.h"
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace tovik::platform {

class Object;

class TOVIK_EXPORT Implementation {
public:
    Implementation() = default;

    // Wraps `fn`, which receives the receiver and the arguments of the selector, e.g.
    // Implementation::make<bool>([](Object* self, bool animated) { ... }) for "viewWillAppear:".
    template <class... Args, class F>
    static Implementation make(F&& fn) {
        Implementation imp;
        imp.fn_ = std::make_shared<const std::any>(std::function<void(Object*, Args...)>(std::forward<F>(fn)));
        return imp;
    }

    bool isValid() const { return fn_ != nullptr; }
    explicit operator bool() const { return isValid(); }
    // Identity of the wrapped callable (two copies of one implementation compare equal).
    bool operator==(const Implementation& other) const { return fn_ == other.fn_; }

    // True when the implementation takes exactly these argument types.
    template <class... Args>
    bool accepts() const {
        return fn_ && fn_->type() == typeid(std::function<void(Object*, Args...)>);
    }

    // Calls the implementation. Raises the platform's invalid-argument exception when it is empty or
    // takes other argument types than those given.
    template <class... Args>
    void call(Object* self, const std::string& selector, Args... args) const {
        using Fn = std::function<void(Object*, Args...)>;
        const Fn* fn = fn_ ? std::any_cast<Fn>(fn_.get()) : nullptr;
        if (!fn || !*fn) raiseBadCall(self, selector, fn_ != nullptr);
        (*fn)(self, args...);
    }

private:
    [[noreturn]] static void raiseBadCall(Object* self, const std::string& selector, bool typeMismatch);
    std::shared_ptr<const std::any> fn_;
};

}  // namespace tovik::platform

#pragma once
// Key-value observing for plain model objects: whoever changes an observed property announces it
// with didChangeValueForKey(object, keyPath) (the model classes are plain data holders, so the
// announcement is explicit), and every observation of that object and key path runs its handler
// on the announcing thread. Announcing the same value again runs the handlers again.
//
// A KVOController owns observations for one observer: each lasts until it is removed, the
// controller is destroyed, or the observed object is freed (an observation never runs for an object
// that is gone, nor for another object that later lives at the same address). Handlers run outside
// the registry's lock, so a handler may add or remove observations.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovik::platform {

class TOVIK_EXPORT KeyValueObserving {
public:
    // Runs the handlers observing `keyPath` of `object`.
    static void didChangeValueForKey(const void* object, const std::string& keyPath);
    // Sets a member and announces it: setValue(model, "markedAsInvalid", &Model::markedAsInvalid, true).
    template <class T, class V, class U>
    static void setValue(const std::shared_ptr<T>& object, const std::string& keyPath, V T::*member, U&& value) {
        if (!object) return;
        (*object).*member = std::forward<U>(value);
        didChangeValueForKey(object.get(), keyPath);
    }
    // Observations alive (tests).
    static std::size_t observationCount();
};

class TOVIK_EXPORT KVOController {
public:
    using Handler = std::function<void()>;
    enum Options : unsigned { New = 1, Initial = 4 };

    KVOController() = default;
    ~KVOController();
    KVOController(const KVOController&) = delete;
    KVOController& operator=(const KVOController&) = delete;

    // With Initial the handler also runs once at once (on this thread).
    void observe(const std::shared_ptr<void>& object, const std::string& keyPath, unsigned options, Handler handler);
    void unobserve(const void* object, const std::string& keyPath);
    void unobserveAll();

private:
    std::vector<std::uint64_t> ids_;
};

}  // namespace tovik::platform

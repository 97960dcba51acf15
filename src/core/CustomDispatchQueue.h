#pragma once
// A one-shot background queue: each call makes a new concurrent queue of background quality of
// service (on the platform's bounded thread pool, not a thread of its own) and runs `work` and then
// `completion` there. Either may be empty. Nothing waits for it.
#include <functional>
#include <string>

namespace tovik {

class CustomDispatchQueue {
public:
    // The queue is labelled with the ASCII form of `label` (unlabelled when it holds other characters).
    static void dispatchQueueLabel(const std::string& label, std::function<void()> work,
                                   std::function<void()> completion);
};

}  // namespace tovik

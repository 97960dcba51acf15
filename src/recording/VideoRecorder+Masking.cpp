// The masking registry of the recording controller and its automatic rules.
//
// The registry is fed by the host app (mark and unmark through the facade) and by the automatic pass
// that runs at every layout: whole views of configured classes, and single text fields that look
// sensitive (placeholder, secure entry, content type, a long run of digits). The frame recorder's mask
// pass, the tap handler and the masking preview read it.
//
// Views belong to the main thread, so the sets change only there; a call from another thread is moved
// to the main queue. The sets hold their views weakly (keyed by address, checked on every use), so the
// registry never keeps a view alive nor touches one that has gone away; a short mutex lets a reader on
// another thread take a consistent snapshot.
#include "recording/VideoRecorder.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/SDKConfigManager.h"
#include "core/config/ConfigurationModel.h"
#include "core/config/ReplayConfigurationModel.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "recording/ReactNativeInputClasses.h"

namespace tovik {

namespace {

using platform::Class;
using platform::View;

std::shared_ptr<ReplayConfigurationModel> currentReplayConfig() {
    auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
    return configuration ? configuration->replayConfig : nullptr;
}

void appendReactNativeInputClasses(std::vector<const Class*>& classes) {
    for (const char* name : kReactNativeInputClasses)
        if (const Class* cls = platform::Runtime::classNamed(name)) classes.push_back(cls);
}

bool contains(const std::vector<const Class*>& classes, const Class* cls) {
    return std::find(classes.begin(), classes.end(), cls) != classes.end();
}

// Whether `set` holds this very view (an entry left by a view that has gone away does not count, even
// when a new view now lives at its address).
bool holds(const std::unordered_map<const View*, std::weak_ptr<View>>& set, const View* view) {
    auto it = set.find(view);
    return it != set.end() && it->second.lock().get() == view;
}

void prune(std::unordered_map<const View*, std::weak_ptr<View>>& set) {
    for (auto it = set.begin(); it != set.end();) it = it->second.expired() ? set.erase(it) : std::next(it);
}

std::vector<std::shared_ptr<View>> members(std::unordered_map<const View*, std::weak_ptr<View>>& set) {
    prune(set);
    std::vector<std::shared_ptr<View>> views;
    views.reserve(set.size());
    for (const auto& [address, weak] : set)
        if (auto view = weak.lock()) views.push_back(std::move(view));
    return views;
}

// The text in lower case, as the platform lower-cases (every script, not only ASCII).
std::string lowercased(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
    return out;
}

// The platform's length of a string: UTF-16 code units.
std::size_t platformLength(const std::string& text) {
    return static_cast<std::size_t>(icu::UnicodeString::fromUTF8(text).length());
}

bool hasSensitiveContentType(const platform::TextField& field) {
    if (!field.textContentType()) return false;
    for (const char* type : {platform::kTextContentTypeCreditCardNumber, platform::kTextContentTypeEmailAddress,
                             platform::kTextContentTypePassword, platform::kTextContentTypeUsername,
                             platform::kTextContentTypeNewPassword, platform::kTextContentTypeOneTimeCode}) {
        if (*field.textContentType() == type) return true;
    }
    return false;
}

// The field rules, in their order: the first that matches decides.
bool looksSensitive(const platform::TextField& field) {
    if (field.placeholder()) {
        const std::string placeholder = lowercased(*field.placeholder());
        for (const auto& word : VideoRecorder::maskedPlaceholders())
            if (placeholder.find(word) != std::string::npos) return true;
    }
    if (field.isSecureTextEntry()) return true;
    if (hasSensitiveContentType(field)) return true;
    return VideoRecorder::isDigitRun(field.text());
}

// The field rules apply to text fields of a field class only: a text view is masked through the
// class rules alone.
bool isSensitiveTextField(const std::shared_ptr<View>& view, const std::vector<const Class*>& fieldClasses) {
    if (!contains(fieldClasses, view->getClass())) return false;
    auto* field = dynamic_cast<platform::TextField*>(view.get());
    return field && view->isKindOfClass(platform::TextField::staticClass()) && looksSensitive(*field);
}

}  // namespace

// ---- the two sets -----------------------------------------------------------------------------------

void VideoRecorder::addToMaskedView(const MaskedViewPtr& view) {
    if (!view) return;
    if (!platform::RunLoop::isMainThread()) {
        platform::DispatchQueue::main()->async([this, view] { addToMaskedView(view); });
        return;
    }
    try {
        addToMaskedViewOnMain(view);
    } catch (...) {
    }
}

void VideoRecorder::removeFromMaskedView(const MaskedViewPtr& view) {
    if (!view) return;
    if (!platform::RunLoop::isMainThread()) {
        platform::DispatchQueue::main()->async([this, view] { removeFromMaskedView(view); });
        return;
    }
    try {
        removeFromMaskedViewOnMain(view);
    } catch (...) {
    }
}

void VideoRecorder::addToMaskedViews(const std::vector<MaskedViewPtr>& views) {
    if (!platform::RunLoop::isMainThread()) {
        platform::DispatchQueue::main()->async([this, views] { addToMaskedViews(views); });
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(maskingMutex_);
        for (const auto& view : views)
            if (view) maskableViews_[view.get()] = view;
        for (const auto& view : views)
            if (view) unMaskedViews_.erase(view.get());
    } catch (...) {
    }
}

void VideoRecorder::removeFromMaskedViews(const std::vector<MaskedViewPtr>& views) {
    if (!platform::RunLoop::isMainThread()) {
        platform::DispatchQueue::main()->async([this, views] { removeFromMaskedViews(views); });
        return;
    }
    try {
        for (const auto& view : views)
            if (view) removeFromMaskedViewOnMain(view);
    } catch (...) {
    }
}

void VideoRecorder::addToMaskedViewOnMain(const MaskedViewPtr& view) {
    std::lock_guard<std::mutex> lock(maskingMutex_);
    if (!holds(maskableViews_, view.get())) maskableViews_[view.get()] = view;
    unMaskedViews_.erase(view.get());
}

void VideoRecorder::removeFromMaskedViewOnMain(const MaskedViewPtr& view) {
    std::lock_guard<std::mutex> lock(maskingMutex_);
    maskableViews_.erase(view.get());
    if (!holds(unMaskedViews_, view.get())) unMaskedViews_[view.get()] = view;
}

std::vector<VideoRecorder::MaskedViewPtr> VideoRecorder::maskableViews() {
    try {
        std::lock_guard<std::mutex> lock(maskingMutex_);
        return members(maskableViews_);
    } catch (...) {
        return {};
    }
}

std::vector<VideoRecorder::MaskedViewPtr> VideoRecorder::unMaskedViews() {
    try {
        std::lock_guard<std::mutex> lock(maskingMutex_);
        return members(unMaskedViews_);
    } catch (...) {
        return {};
    }
}

void VideoRecorder::resetMaskingRegistryForTesting() {
    std::lock_guard<std::mutex> lock(maskingMutex_);
    maskableViews_.clear();
    unMaskedViews_.clear();
}

// ---- the rules --------------------------------------------------------------------------------------

std::vector<const platform::Class*> VideoRecorder::defaultMaskableClasses() const {
    std::vector<const Class*> classes;
    try {
        auto replay = currentReplayConfig();
        if (!replay) return classes;
        if (replay->hideWebViews) classes.push_back(platform::WebView::staticClass());
        if (replay->hideAllUserInputFields) {
            classes.push_back(platform::TextField::staticClass());
            classes.push_back(platform::TextView::staticClass());
            appendReactNativeInputClasses(classes);
        }
        if (replay->maskedClasses) {
            for (const auto& name : *replay->maskedClasses)
                if (const Class* cls = platform::Runtime::classNamed(name)) classes.push_back(cls);
        }
    } catch (...) {
        // The list as built so far.
    }
    return classes;
}

std::vector<const platform::Class*> VideoRecorder::textFieldMaskableClasses() const {
    std::vector<const Class*> classes{platform::TextField::staticClass(), platform::TextView::staticClass()};
    appendReactNativeInputClasses(classes);
    return classes;
}

const std::vector<std::string>& VideoRecorder::maskedPlaceholders() {
    static const std::vector<std::string> words{
        "card",     "credit",     "debit",      "exp",      "mm",         "yy",
        "yyyy",     "mm/yy",      "mm/yyyy",    "creditcard", "ccnum",    "ccname",
        "ccnumber", "ccexpiry",   "ccexp",      "ccexpmonth", "ccexpyear", "cccvc",
        "cccvv",    "cctype",     "cvc",        "cvv",      "cccid",      "expiration",
        "paymentnumberinput",     "securitycodeinput",      "user",       "username",
        "user name", "password",  "confirm password",       "email",      "e-mail"};
    return words;
}

bool VideoRecorder::shouldSkipAddClassForView(const MaskedViewPtr& view) const {
    try {
        auto replay = currentReplayConfig();
        if (!view || !replay || !replay->unMaskedViewControllers || replay->unMaskedViewControllers->empty())
            return false;
        std::shared_ptr<platform::Responder> responder = view;
        while (responder && dynamic_cast<View*>(responder.get())) responder = responder->nextResponder();
        auto* controller = dynamic_cast<platform::ViewController*>(responder.get());
        if (!controller) return false;
        for (const auto& name : *replay->unMaskedViewControllers) {
            const Class* cls = platform::Runtime::classNamed(name);
            if (cls && controller->isKindOfClass(cls)) return true;
        }
    } catch (...) {
    }
    return false;
}

bool VideoRecorder::isAllDigits(const std::string& text) {
    if (text.empty()) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return false;
    }
    return true;
}

bool VideoRecorder::isDigitRun(const std::string& text) {
    if (isAllDigits(text)) return platformLength(text) > 9;
    // Digits grouped as people write them ("4111 1111 1111 1111", "4111-1111-..."): one space or dash
    // between two digits, and at most one at the end (a formatter adds it while the next group is
    // typed). Anything else (letters, a plus sign, two separators in a row) is not a run.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    std::size_t digits = 0;
    bool afterSeparator = false;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            ++digits;
            afterSeparator = false;
            continue;
        }
        const bool separator = c == '-' || u_charType(c) == U_SPACE_SEPARATOR || u_charType(c) == U_DASH_PUNCTUATION;
        if (!separator || digits == 0 || afterSeparator) return false;
        afterSeparator = true;
    }
    return digits >= 10;
}

void VideoRecorder::addAllTextFieldsAsMaskableViews() {
    if (!platform::RunLoop::isMainThread()) {
        platform::DispatchQueue::main()->async([this] { addAllTextFieldsAsMaskableViews(); });
        return;
    }
    // Every window on screen, not only the key window: a window laid out before the library started
    // is not laid out again, so this pass is the only one that finds its fields.
    std::vector<std::shared_ptr<platform::Window>> windows;
    try {
        windows = platform::Application::shared().windows();
        if (auto key = platform::Application::shared().keyWindow();
            key && std::find(windows.begin(), windows.end(), key) == windows.end())
            windows.push_back(key);
    } catch (...) {
    }
    for (const auto& window : windows) {
        try {
            if (window && !window->isHidden()) addAllTextFieldsAsMaskableViews(window);
        } catch (...) {
        }
    }
}

void VideoRecorder::addAllTextFieldsAsMaskableViews(const MaskedViewPtr& root) {
    if (!root) return;
    if (!platform::RunLoop::isMainThread()) {
        platform::DispatchQueue::main()->async([this, root] { addAllTextFieldsAsMaskableViews(root); });
        return;
    }
    const std::vector<const Class*> whole = defaultMaskableClasses();
    const std::vector<const Class*> fieldClasses = textFieldMaskableClasses();
    bool maskSubclasses = false;
    try {
        auto replay = currentReplayConfig();
        maskSubclasses = replay && replay->maskSubclasses;
    } catch (...) {
    }
    // A copy: registering or a nested layout may change the subview list while it is walked.
    const std::vector<std::shared_ptr<View>> subviews = root->subviews();
    try {
        for (const auto& subview : subviews) {
            if (!subview) continue;
            const Class* cls = subview->getClass();
            bool registered = false;
            if (contains(whole, cls)) {
                if (!shouldSkipAddClassForView(subview)) {
                    addToMaskedView(subview);
                    registered = true;
                }
            } else if (maskSubclasses) {
                const bool ofMaskedClass = std::any_of(whole.begin(), whole.end(),
                                                       [cls](const Class* c) { return cls->isSubclassOfClass(c); });
                if (ofMaskedClass && !shouldSkipAddClassForView(subview)) {
                    addToMaskedView(subview);
                    registered = true;
                }
            }
            if (!registered && isSensitiveTextField(subview, fieldClasses)) addToMaskedView(subview);
            addAllTextFieldsAsMaskableViews(subview);
        }
    } catch (...) {
        // The rest of this level is abandoned; the levels above go on.
    }
}

void VideoRecorder::addTextFieldAsMaskableViewIfSensitive(const MaskedViewPtr& view) {
    if (!view) return;
    if (!platform::RunLoop::isMainThread()) {
        platform::DispatchQueue::main()->async([this, view] { addTextFieldAsMaskableViewIfSensitive(view); });
        return;
    }
    try {
        if (isSensitiveTextField(view, textFieldMaskableClasses())) addToMaskedView(view);
    } catch (...) {
    }
}

}  // namespace tovik

/*
 * Wraps a text field and passes its edits and its return key on to the delegate. searchTextField
 * makes the field on first use; the setters go through it, while the getters and layout work
 * without a field and never create one.
 */
#include "platform/ui/SearchBar.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/TextField.h"

namespace tovik::platform {

Class* SearchBar::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UISearchBar", View::staticClass());
        // Registered together with the bar's class, which the constructor asks for, so the lookup
        // by name in searchTextField finds it.
        Runtime::registerClass("UISearchBarTextField", TextField::staticClass());
        return c;
    }();
    return cls;
}

SearchBar::SearchBar(Rect frame) : View(frame) { setClass(staticClass()); }

std::shared_ptr<TextField> SearchBar::searchTextField() {
    if (!field_) {
        field_ = std::make_shared<TextField>(bounds().insetBy(8, 10));
        field_->setClass(Runtime::classNamed("UISearchBarTextField"));
        field_->borderStyle = TextBorderStyle::RoundedRect;
        // The bar owns the field and the field keeps these handlers, so a strong pointer would
        // keep both alive for good. shared_from_this needs a bar already held by a shared_ptr, so
        // the field cannot be made in the constructor.
        std::weak_ptr<SearchBar> weak = std::static_pointer_cast<SearchBar>(shared_from_this());
        field_->addTarget(nullptr, "_searchFieldEditingChanged", kControlEventEditingChanged, [weak](Control& c, Event*) {
            auto self = weak.lock();
            if (!self) return;
            if (auto d = self->delegate.lock()) d->searchBarTextDidChange(*self, static_cast<TextField&>(c).text());
        });
        field_->addTarget(nullptr, "_searchFieldReturn", kControlEventEditingDidEndOnExit, [weak](Control&, Event*) {
            auto self = weak.lock();
            if (!self) return;
            if (auto d = self->delegate.lock()) d->searchBarSearchButtonClicked(*self);
        });
        addSubview(field_);
    }
    return field_;
}

std::optional<std::string> SearchBar::text() const {
    // Setting an empty string and setting none therefore read back alike, as none.
    if (!field_ || field_->text().empty()) return std::nullopt;
    return field_->text();
}

void SearchBar::setText(std::optional<std::string> t) { searchTextField()->setText(t.value_or("")); }

std::optional<std::string> SearchBar::placeholder() const { return field_ ? field_->placeholder() : std::nullopt; }

void SearchBar::setPlaceholder(std::optional<std::string> p) { searchTextField()->setPlaceholder(std::move(p)); }

void SearchBar::layoutSubviews() {
    // Keep these insets equal to those in searchTextField, or the field jumps at the first layout.
    if (field_) field_->setFrame(bounds().insetBy(8, 10));
}

}  // namespace tovik::platform

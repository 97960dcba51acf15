#pragma once
// A search field in a bar; its text field is of class "UISearchBarTextField".
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace tovik::platform {

class SearchBar;
class TextField;

class TOVIK_EXPORT SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidChange(SearchBar&, const std::string& text) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
};

class TOVIK_EXPORT SearchBar : public View {
public:
    explicit SearchBar(Rect frame = Rect(0, 0, 390, 56));
    static Class* staticClass();

    // The search text; none when empty.
    std::optional<std::string> text() const;
    void setText(std::optional<std::string> t);
    std::optional<std::string> placeholder() const;
    void setPlaceholder(std::optional<std::string> p);
    std::weak_ptr<SearchBarDelegate> delegate;
    std::shared_ptr<TextField> searchTextField();

    void layoutSubviews() override;

private:
    std::shared_ptr<TextField> field_;
};

}  // namespace tovik::platform

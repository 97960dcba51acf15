#pragma once
// A web view (class name "WKWebView"): the page it was asked to load, its title, and a scroll view
// of class "WKScrollView" holding the content.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace tovik::platform {

class ScrollView;

class TOVIK_EXPORT WebView : public View {
public:
    explicit WebView(Rect frame = Rect());
    static Class* staticClass();

    void loadHTMLString(const std::string& html, std::optional<std::string> baseURL = std::nullopt);
    void loadURL(const std::string& url);
    const std::optional<std::string>& url() const { return url_; }
    const std::string& html() const { return html_; }
    // The text of the page's <title>, none without one.
    std::optional<std::string> title() const;
    std::shared_ptr<ScrollView> scrollView();

    void layoutSubviews() override;

private:
    std::optional<std::string> url_;
    std::string html_;
    std::shared_ptr<ScrollView> scroll_;
};

}  // namespace tovik::platform

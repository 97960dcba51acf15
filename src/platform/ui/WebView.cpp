/*
 * Remembers the page a web view was asked to show, as a URL or an HTML string, and creates its
 * scroll view on the first load or request.
 */
#include "platform/ui/WebView.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/ScrollView.h"

namespace tovik::platform {

Class* WebView::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("WKWebView", View::staticClass());
        Runtime::registerClass("WKScrollView", ScrollView::staticClass());
        return c;
    }();
    return cls;
}

WebView::WebView(Rect frame) : View(frame) { setClass(staticClass()); }

std::shared_ptr<ScrollView> WebView::scrollView() {
    if (!scroll_) {
        scroll_ = std::make_shared<ScrollView>(bounds());
        scroll_->setClass(Runtime::classNamed("WKScrollView"));
        addSubview(scroll_);
    }
    return scroll_;
}

void WebView::loadHTMLString(const std::string& html, std::optional<std::string> baseURL) {
    html_ = html;
    url_ = std::move(baseURL);
    scrollView();
}

void WebView::loadURL(const std::string& url) {
    url_ = url;
    // Dropping the earlier HTML keeps title() from reporting the previous page's title for the new
    // URL.
    html_.clear();
    scrollView();
}

std::optional<std::string> WebView::title() const {
    auto a = html_.find("<title>");
    if (a == std::string::npos) return std::nullopt;
    auto b = html_.find("</title>", a);
    if (b == std::string::npos) return std::nullopt;
    // 7 is the length of "<title>": in "<title>Hi</title>" a is 0 and b is 9, so 2 characters are
    // taken from index 7.
    return html_.substr(a + 7, b - a - 7);
}

void WebView::layoutSubviews() {
    if (scroll_) scroll_->setFrame(Rect(Point{}, bounds().size));
}

}  // namespace tovik::platform

/*
 * Holds the plain values that bar items share; BarButtonItem builds on it with a style and an
 * action. The setters only store what they get and notify nobody, so a bar has to read the values
 * again to show a change.
 */
#pragma once
// Items shown in bars: a title, an image, an enabled flag and a tag.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Object.h"

namespace tovik::platform {

class Image;
class Class;

class TOVIK_EXPORT BarItem : public Object {
public:
    BarItem();
    static Class* staticClass();

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> i) { image_ = std::move(i); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }

    std::string description() const override;

private:
    // No title and an empty title are different values here.
    std::optional<std::string> title_;
    std::shared_ptr<Image> image_;
    bool enabled_ = true;
    long tag_ = 0;
};

}  // namespace tovik::platform

/*
 * Declares a control whose titles, title colours and images are kept in separate maps keyed by
 * control state. The setters take the state as an optional last argument and use the normal state
 * when it is left out, while the label and image view are single objects shared by all states.
 */
#pragma once
// A button: a title label (created with the first title) and an image view, with titles, title
// colours and images per control state.
#include "TovikSDK/TovikExport.h"
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"

namespace tovik::platform {

class Label;
class ImageView;
class Image;

// The values are explicit and skip 6, so a new type must not shift the existing numbers.
enum class ButtonType { Custom = 0, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5, Close = 7 };

class TOVIK_EXPORT Button : public Control {
public:
    explicit Button(Rect frame = Rect(), ButtonType type = ButtonType::System);
    static Class* staticClass();
    static std::shared_ptr<Button> buttonWithType(ButtonType type);

    ButtonType buttonType() const { return type_; }
    void setTitle(std::optional<std::string> title, ControlState state = kControlStateNormal);
    std::optional<std::string> titleForState(ControlState state) const;
    std::optional<std::string> currentTitle() const;
    void setTitleColor(Color color, ControlState state = kControlStateNormal);
    void setImage(std::shared_ptr<Image> image, ControlState state = kControlStateNormal);
    std::shared_ptr<Image> imageForState(ControlState state) const;

    // Null until a title was set.
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    // These three setters are virtual in the base, so a change made through a Control reference
    // also arrives here.
    void setHighlighted(bool h) override;
    void setSelected(bool s) override;
    void setEnabled(bool e) override;
    void layoutSubviews() override;
    Size intrinsicContentSize() const override;

private:
    void updateForState();
    ButtonType type_;
    // A state without an entry differs from a state whose stored title is nullopt.
    std::map<ControlState, std::optional<std::string>> titles_;
    std::map<ControlState, Color> titleColors_;
    std::map<ControlState, std::shared_ptr<Image>> images_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

}  // namespace tovik::platform

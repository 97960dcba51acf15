#pragma once
// A line (or lines) of text. Labels take no touches by default. Their description holds the text as
// "text = '...'".
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace tovik::platform {

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

class TOVIK_EXPORT Label : public View {
public:
    explicit Label(Rect frame = Rect());
    static Class* staticClass();

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text);
    Font font = Font::systemFont(17);
    Color textColor = Color::blackColor();
    TextAlignment textAlignment = TextAlignment::Natural;
    long numberOfLines = 1;

    // More than one line (numberOfLines 0 or above 1) wraps the text at spaces to the width.
    std::vector<std::string> linesForWidth(double width) const;
    double heightForWidth(double width) const;

    Size intrinsicContentSize() const override;
    void drawContent(GraphicsContext& context) override;

protected:
    void describeProperties(std::vector<std::string>& parts) const override;

private:
    std::optional<std::string> text_;
};

}  // namespace tovik::platform

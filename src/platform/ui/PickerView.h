#pragma once
// Spinning wheels of rows in components. A person's pick is played with pickRow, which selects the
// row and tells the delegate, or with a tap: the selected row sits in the middle, the others above
// and below it kRowHeight apart, and a tap on a row picks it.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace tovik::platform {

class PickerView;

class TOVIK_EXPORT PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(PickerView&) = 0;
    virtual long pickerViewNumberOfRowsInComponent(PickerView&, long component) = 0;
};

class TOVIK_EXPORT PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<std::string> pickerViewTitleForRow(PickerView&, long row, long component) { return std::nullopt; }
    virtual void pickerViewDidSelectRow(PickerView&, long row, long component) {}
};

class TOVIK_EXPORT PickerView : public View {
public:
    explicit PickerView(Rect frame = Rect(0, 0, 320, 216));
    static Class* staticClass();

    std::weak_ptr<PickerViewDataSource> dataSource;
    std::weak_ptr<PickerViewDelegate> delegate;

    long numberOfComponents() const;
    long numberOfRowsInComponent(long component) const;
    // -1 when the component does not exist.
    long selectedRowInComponent(long component) const;
    // Programmatic: no delegate call. Out-of-range rows are ignored.
    void selectRow(long row, long component, bool animated = false);
    // As a person's pick: selects and calls the delegate.
    void pickRow(long row, long component);
    void reloadAllComponents();

    static constexpr double kRowHeight = 36;
    static constexpr double kTitleInset = 8;  // between a wheel's edges and its titles
    // Where `row` of `component` is drawn (this view's coordinates).
    Point pointForRow(long row, long component) const;

    void drawContent(GraphicsContext& context) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;

private:
    std::vector<long> selected_;
};

}  // namespace tovik::platform

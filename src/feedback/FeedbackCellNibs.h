#pragma once
// The form's cell layouts, one per reuse identifier (the class name): what registering the cells'
// nibs with a table does, and the height each layout takes for a question at a width (the table's
// automatic row height).
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovik::platform {
class TableView;
class TableViewCell;
}  // namespace tovik::platform

namespace tovik {

class FeedbackQuestionsModel;

class FeedbackCellNibs {
public:
    // The 14 identifiers, in registration order.
    static const std::vector<std::string>& identifiers();
    // A new cell of the identifier, made as its layout would be (awakeFromNib not yet run); null for
    // an unknown identifier.
    static std::shared_ptr<platform::TableViewCell> makeCell(const std::string& identifier);
    // Registers every layout with `table` under its identifier.
    static void registerNibs(platform::TableView& table);
    static double heightForRow(const std::string& identifier, const FeedbackQuestionsModel& question, double width);
};

}  // namespace tovik

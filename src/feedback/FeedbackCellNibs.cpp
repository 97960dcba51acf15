/*
 * Ties each cell identifier to a factory and a height rule, both taken from the cell's own class.
 * registerNibs() walks the ordered identifier list and gives the table a factory for each name,
 * while makeCell() and heightForRow() look the name up in a map. The list and the map must name
 * the same cells.
 */
#include "feedback/FeedbackCellNibs.h"

#include <map>

#include "feedback/FeedbackFormDropDownCell.h"
#include "feedback/FeedbackFormEmailCell.h"
#include "feedback/FeedbackFormImageCell.h"
#include "feedback/FeedbackFormLongTextCell.h"
#include "feedback/FeedbackFormMultiSelectCell.h"
#include "feedback/FeedbackFormNumberRatingCell.h"
#include "feedback/FeedbackFormPoweredByTovikCell.h"
#include "feedback/FeedbackFormRequiredFieldsCell.h"
#include "feedback/FeedbackFormSingleSelectCell.h"
#include "feedback/FeedbackFormStarRateCell.h"
#include "feedback/FeedbackFormSubTitleCell.h"
#include "feedback/FeedbackFormSubmitCell.h"
#include "feedback/FeedbackFormThankYouCell.h"
#include "feedback/FeedbackFormTitleCell.h"
#include "platform/ui/TableView.h"

namespace tovik {

namespace {

// What the map keeps per identifier: functions, not cells, so one entry can serve any number of
// rows.
struct Nib {
    std::function<std::shared_ptr<platform::TableViewCell>()> make;
    std::function<double(const FeedbackQuestionsModel&, double)> height;
};

// `Cell` needs a default constructor and a static heightForQuestion(question, width); a class
// without either fails to compile here.
template <class Cell>
Nib nibOf() {
    return {[] { return std::make_shared<Cell>(); },
            [](const FeedbackQuestionsModel& q, double width) { return Cell::heightForQuestion(q, width); }};
}

const std::map<std::string, Nib>& nibs() {
    // Filled on the first lookup and unchanged afterwards, so iterators into it stay valid.
    static const std::map<std::string, Nib> table = {
        {"FeedbackFormImageCell", nibOf<FeedbackFormImageCell>()},
        {"FeedbackFormTitleCell", nibOf<FeedbackFormTitleCell>()},
        {"FeedbackFormSubTitleCell", nibOf<FeedbackFormSubTitleCell>()},
        {"FeedbackFormStarRateCell", nibOf<FeedbackFormStarRateCell>()},
        {"FeedbackFormDropDownCell", nibOf<FeedbackFormDropDownCell>()},
        {"FeedbackFormPoweredByTovikCell", nibOf<FeedbackFormPoweredByTovikCell>()},
        {"FeedbackFormSubmitCell", nibOf<FeedbackFormSubmitCell>()},
        {"FeedbackFormLongTextCell", nibOf<FeedbackFormLongTextCell>()},
        {"FeedbackFormEmailCell", nibOf<FeedbackFormEmailCell>()},
        {"FeedbackFormNumberRatingCell", nibOf<FeedbackFormNumberRatingCell>()},
        {"FeedbackFormSingleSelectCell", nibOf<FeedbackFormSingleSelectCell>()},
        {"FeedbackFormMultiSelectCell", nibOf<FeedbackFormMultiSelectCell>()},
        {"FeedbackFormThankYouCell", nibOf<FeedbackFormThankYouCell>()},
        {"FeedbackFormRequiredFieldsCell", nibOf<FeedbackFormRequiredFieldsCell>()},
    };
    return table;
}

}  // namespace

// Kept apart from the map because std::map would give the names in alphabetical order. A new cell
// needs an entry in both: without one here it is never registered, and without one in the map
// makeCell() returns null for it.
const std::vector<std::string>& FeedbackCellNibs::identifiers() {
    static const std::vector<std::string> ids = {
        "FeedbackFormImageCell",        "FeedbackFormTitleCell",          "FeedbackFormSubTitleCell",
        "FeedbackFormStarRateCell",     "FeedbackFormDropDownCell",       "FeedbackFormPoweredByTovikCell",
        "FeedbackFormSubmitCell",       "FeedbackFormLongTextCell",       "FeedbackFormEmailCell",
        "FeedbackFormNumberRatingCell", "FeedbackFormSingleSelectCell",   "FeedbackFormMultiSelectCell",
        "FeedbackFormThankYouCell",     "FeedbackFormRequiredFieldsCell"};
    return ids;
}

std::shared_ptr<platform::TableViewCell> FeedbackCellNibs::makeCell(const std::string& identifier) {
    auto it = nibs().find(identifier);
    return it == nibs().end() ? nullptr : it->second.make();
}

void FeedbackCellNibs::registerNibs(platform::TableView& table) {
    // The factory holds its own copy of the identifier, as the table may call it after this loop
    // has ended.
    for (const auto& id : identifiers()) table.registerCell(id, [id] { return makeCell(id); });
}

double FeedbackCellNibs::heightForRow(const std::string& identifier, const FeedbackQuestionsModel& question, double width) {
    auto it = nibs().find(identifier);
    // An unknown identifier gets a fixed height of 80 instead of an error.
    return it == nibs().end() ? 80 : it->second.height(question, width);
}

}  // namespace tovik

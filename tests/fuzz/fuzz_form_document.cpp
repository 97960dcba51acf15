// A feedback form as the fetch receives it: the scrambled answer body is unscrambled and decoded, and
// the text mapped; the same bytes are also mapped as a decoded form text directly.
#include "core/config/ModelMapper.h"
#include "feedback/FeedbackDataModel.h"
#include "feedback/FeedbackPayloadCodec.h"
#include "fuzz/FuzzSupport.h"

namespace {

void walk(const std::shared_ptr<tovik::FeedbackDataModel>& form) {
    if (!form || !form->fb) return;
    std::size_t n = 0;
    if (form->fb->questions)
        for (const auto& q : *form->fb->questions) n += q && q->answers ? q->answers->size() : 0;
    if (form->fb->topics)
        for (const auto& t : *form->fb->topics) n += t && t->questions ? t->questions->size() : 0;
    if (form->fb->formConfig) n += form->fb->formConfig->backgroundColor.value_or("").size();
    (void)n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::fuzz::setUpOnce();
    const auto bytes = tovik::fuzz::text(data, size);
    tovik::ModelMapper::QuietScope quiet;
    walk(tovik::FeedbackDataModel::initWithString(bytes));
    if (auto decoded = tovik::FeedbackPayloadCodec::decodeFormDocument(bytes))
        walk(tovik::FeedbackDataModel::initWithString(*decoded));
    return 0;
}

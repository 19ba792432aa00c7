#include "shell/commands/unsaved_commands.hpp"

#include "runtime/app.hpp"
#include "shell/core/context.hpp"

#include <algorithm>

namespace dorvex::shell {
std::string bounded_text(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // Back off over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) {
        --end;
    }
    text.resize(end);
    return text;
}

CommandOutcome shell_set_unsaved(ShellContext& context, runtime::App&, const runtime::Invocation& call,
                                 Arguments& args) {
    // "dialog" may be absent or null, both meaning false.
    const bool answers_itself = args.flag("dialog").value_or(false);
    // Over-long registrations are cut, not refused: a refused one would leave the window unguarded.
    auto& given = args.texts("items");
    std::vector<std::string> items;
    items.reserve(std::min(given.size(), max_unsaved_items));
    for (auto& item : given) {
        if (items.size() == max_unsaved_items) {
            break;
        }
        items.push_back(bounded_text(std::move(item), max_unsaved_item_bytes));
    }
    context.unsaved.set(call.label, bounded_text(args.text("question"), max_unsaved_question_bytes),
                        std::move(items), answers_itself);
    return json(nullptr);
}

CommandOutcome shell_close_answer(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                  Arguments& args) {
    // An answer always ends whatever is pending, but it closes a window only when that window was
    // asked: a page cannot close itself past its own unsaved work by answering unasked.
    const auto pending = context.unsaved.take_pending();
    if (args.flag("close") == true && pending && pending->label == call.label) {
        (void)app.destroy(call.label);
    }
    return json(nullptr);
}

CommandOutcome shell_unsaved_items(ShellContext& context, runtime::App&, const runtime::Invocation&,
                                   Arguments&) {
    const std::vector<std::string> labels{"main", "elements"};
    json items = json::array();
    for (auto& item : context.unsaved.unsaved_items(labels)) {
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace dorvex::shell

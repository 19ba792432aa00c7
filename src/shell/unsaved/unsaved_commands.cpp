#include "shell/unsaved/unsaved_commands.hpp"

#include "runtime/app.hpp"
#include "shell/app/context.hpp"
#include "shell/app/product.hpp"

#include <algorithm>

namespace dorvex::shell {
namespace {

// The platform clock; tests give their own to step over the page's answer time.
monotonic_time monotonic_now(const ShellContext& context) {
    return context.services.clock.monotonic_now();
}

runtime::Decision on_close_requested(ShellContext& context, runtime::App& app, const std::string& label) {
    auto step = context.unsaved.close_requested(label, monotonic_now(context));
    switch (step.action) {
    case CloseAction::close:
        return runtime::Decision::allow;
    case CloseAction::swallow:
        return runtime::Decision::block;
    case CloseAction::ask_page: {
        json payload = json::array();
        for (auto& item : step.items) {
            payload.push_back(std::move(item));
        }
        // A page that cannot hear the question cannot answer it: the next close request starts over.
        if (!app.emit(label, "shell:unsaved-close", payload)) {
            context.unsaved.clear_pending();
        }
        return runtime::Decision::block;
    }
    case CloseAction::ask_user:
        app.ask_yes_no(label, {product_name(), std::move(step.message)},
                       [&context, &app, label](runtime::YesNoAnswer answer) {
                           context.unsaved.clear_pending();
                           if (answer == runtime::YesNoAnswer::yes) {
                               (void)app.destroy(label);
                           }
                       });
        return runtime::Decision::block;
    }
    return runtime::Decision::allow;
}

} // namespace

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

CommandOutcome shell_set_unsaved(ShellContext& context, runtime::App&, const runtime::Invocation& call) {
    // The command table has checked the types; "dialog" may be absent or null, both meaning false.
    const auto dialog = call.args.find("dialog");
    const bool answers_itself = dialog != call.args.end() && dialog->is_boolean() && dialog->get<bool>();
    // Over-long registrations are cut, not refused: a refused one would leave the window unguarded.
    const auto& given = call.args.at("items");
    std::vector<std::string> items;
    items.reserve(std::min(given.size(), max_unsaved_items));
    for (const auto& item : given) {
        if (items.size() == max_unsaved_items) {
            break;
        }
        items.push_back(bounded_text(item.get<std::string>(), max_unsaved_item_bytes));
    }
    context.unsaved.set(call.label,
                        bounded_text(call.args.at("question").get<std::string>(), max_unsaved_question_bytes),
                        std::move(items), answers_itself);
    return json(nullptr);
}

CommandOutcome shell_close_answer(ShellContext& context, runtime::App& app, const runtime::Invocation& call) {
    // An answer always ends whatever is pending, but it closes a window only when that window was
    // asked: a page cannot close itself past its own unsaved work by answering unasked.
    const auto pending = context.unsaved.take_pending();
    if (call.args.at("close").get<bool>() && pending && pending->label == call.label) {
        (void)app.destroy(call.label);
    }
    return json(nullptr);
}

CommandOutcome shell_unsaved_items(ShellContext& context, runtime::App&, const runtime::Invocation&) {
    const std::vector<std::string> labels{"main", "elements"};
    json items = json::array();
    for (auto& item : context.unsaved.unsaved_items(labels)) {
        items.push_back(std::move(item));
    }
    return items;
}

runtime::Decision on_window_event(ShellContext& context, runtime::App& app,
                                  const runtime::WindowEvent& event) {
    if (event.kind == runtime::WindowEvent::Kind::close_requested) {
        return on_close_requested(context, app, event.label);
    }
    context.unsaved.forget_webview(event.label);
    if (event.label == "main") {
        app.exit(0);
    }
    return runtime::Decision::allow;
}

} // namespace dorvex::shell

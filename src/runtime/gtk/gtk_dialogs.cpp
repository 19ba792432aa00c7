// The native Yes/No question and the save dialog. Both run on the window thread without blocking it
// (no nested loop, no gtk_dialog_run); their answers arrive through callbacks.

#include "gtk_backend.hpp"
#include "runtime/dialogs.hpp"
#include "runtime/dropped_error.hpp"

#include <filesystem>
#include <set>

namespace dorvex::runtime::gtk {
namespace {

namespace fs = std::filesystem;

struct Question {
    std::move_only_function<void(YesNoAnswer)> answered;

    void answer(YesNoAnswer value) {
        auto callback = std::move(answered);
        answered = nullptr;
        if (callback) {
            try {
                callback(value);
            } catch (...) {
                report_dropped_error("the answer to a question");
            }
        }
    }
};

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* question = static_cast<Question*>(data);
    // Escape and the window's close button count as No, as does anything but Yes.
    question->answer(response == GTK_RESPONSE_YES ? YesNoAnswer::yes : YesNoAnswer::no);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void free_question(gpointer data, GClosure*) {
    auto* question = static_cast<Question*>(data);
    // A dialog that went without an answer (its window was destroyed) answers No.
    question->answer(YesNoAnswer::no);
    delete question;
}

// Whether the final component of a path carries an extension: not "..", and a dot that is not its
// first character.
bool has_extension(const fs::path& path) {
    const auto name = path.filename().string();
    if (name == "..") {
        return false;
    }
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0;
}

struct SaveDialog {
    SaveDialogOptions options;
    std::move_only_function<void(SaveDialogResult)> chosen;
    GtkWindow* owner = nullptr;
    GtkFileChooserNative* chooser = nullptr;
    std::string current_name;
    std::string current_folder;
};

// Open save dialogs, so that ending the loop can cancel them and free the threads waiting on them.
std::set<SaveDialog*>& open_dialogs() {
    static std::set<SaveDialog*> dialogs;
    return dialogs;
}

void open_chooser(SaveDialog* dialog);

void finish(SaveDialog* dialog, SaveDialogResult result) {
    open_dialogs().erase(dialog);
    if (dialog->owner != nullptr) {
        g_object_remove_weak_pointer(G_OBJECT(dialog->owner), reinterpret_cast<gpointer*>(&dialog->owner));
    }
    auto chosen = std::move(dialog->chosen);
    delete dialog;
    if (chosen) {
        try {
            chosen(std::move(result));
        } catch (...) {
            report_dropped_error("the answer to a save dialog");
        }
    }
}

void on_replace_answer(SaveDialog* dialog, const fs::path& path, YesNoAnswer answer) {
    if (answer == YesNoAnswer::yes) {
        finish(dialog, path.string());
        return;
    }
    // As with the dialog's own overwrite prompt, No goes back to choosing a name.
    dialog->current_name = path.filename().string();
    dialog->current_folder = path.parent_path().string();
    open_chooser(dialog);
}

void on_save_response(GtkNativeDialog* native, gint response, gpointer data) {
    auto* dialog = static_cast<SaveDialog*>(data);
    SaveDialogResult result;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
            // GLib's file-name encoding is the system's own bytes here, which the platform takes as is.
            result = std::string(name);
            g_free(name);
        }
    }
    dialog->chooser = nullptr;
    g_object_unref(native);
    if (!result) {
        finish(dialog, std::nullopt);
        return;
    }
    fs::path path(*result);
    if (dialog->options.default_extension.empty() || has_extension(path)) {
        finish(dialog, path.string()); // the chooser itself confirmed replacing an existing file
        return;
    }
    // The name was typed without an extension: the default one is added, and since the chooser
    // only confirmed the name as typed, replacing an existing file is confirmed here.
    path += "." + dialog->options.default_extension;
    std::error_code ignored;
    if (!fs::exists(path, ignored)) {
        finish(dialog, path.string());
        return;
    }
    YesNoQuestion question{"Confirm Save As", "A file named \"" + path.filename().string() +
                                                  "\" already exists. Do you want to replace it?"};
    show_yes_no(dialog->owner, question,
                [dialog, path](YesNoAnswer answer) { on_replace_answer(dialog, path, answer); });
}

} // namespace

std::string file_filter_pattern(const std::string& pattern) {
    // "*.*" means every file where it comes from; here it would hide every name without a dot.
    if (pattern == "*.*" || pattern == "*") {
        return "*";
    }
    // GTK's patterns match letter case exactly, so "*.pdf" would hide REPORT.PDF: each letter
    // becomes a bracket of both its cases. Characters that mean something in a pattern are bracketed
    // alone so that they match only themselves.
    if (pattern.size() < 2 || pattern.compare(0, 2, "*.") != 0 ||
        !g_utf8_validate(pattern.c_str(), -1, nullptr)) {
        return pattern;
    }
    std::string out = "*.";
    for (const char* at = pattern.c_str() + 2; *at != '\0'; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        const gunichar lower = g_unichar_tolower(c);
        const gunichar upper = g_unichar_toupper(c);
        auto append = [&out](gunichar u) {
            char encoded[8] = {};
            out.append(encoded, static_cast<std::size_t>(g_unichar_to_utf8(u, encoded)));
        };
        if (lower != upper || c == '*' || c == '?' || c == '[' || c == '\\' || c == ']') {
            out += '[';
            append(lower);
            if (upper != lower) {
                append(upper);
            }
            out += ']';
        } else {
            append(c);
        }
    }
    return out;
}

namespace {

void open_chooser(SaveDialog* dialog) {
    auto* chooser =
        gtk_file_chooser_native_new("Save As", dialog->owner, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    dialog->chooser = chooser;
    auto* files = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    for (const auto& filter : dialog->options.filters) {
        auto* native_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(native_filter, filter.name.c_str());
        for (const auto& pattern : filter.patterns) {
            gtk_file_filter_add_pattern(native_filter, file_filter_pattern(pattern).c_str());
        }
        gtk_file_chooser_add_filter(files, native_filter);
    }
    if (!dialog->current_folder.empty()) {
        gtk_file_chooser_set_current_folder(files, dialog->current_folder.c_str());
    }
    gtk_file_chooser_set_current_name(files, dialog->current_name.c_str());
    g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), dialog);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

void show_yes_no(GtkWindow* owner, const YesNoQuestion& question,
                 std::move_only_function<void(YesNoAnswer)> answered) {
    auto* dialog = gtk_message_dialog_new(
        owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s", question.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    if (auto* no = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO)) {
        gtk_widget_grab_focus(no);
    }
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_question_response),
                          new Question{std::move(answered)}, free_question, GConnectFlags{});
    gtk_widget_show(dialog);
}

void show_save_dialog(GtkWindow* owner, SaveDialogOptions options,
                      std::move_only_function<void(SaveDialogResult)> chosen) {
    auto* dialog = new SaveDialog{std::move(options), std::move(chosen), owner, nullptr, {}, {}};
    dialog->current_name = dialog->options.suggested_name;
    if (owner != nullptr) {
        // The owner may go while the dialog is open; later dialogs then open without one.
        g_object_add_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(&dialog->owner));
    }
    open_dialogs().insert(dialog);
    open_chooser(dialog);
}

void cancel_open_dialogs() {
    auto dialogs = open_dialogs();
    for (auto* dialog : dialogs) {
        if (dialog->chooser != nullptr) {
            g_signal_handlers_disconnect_by_data(dialog->chooser, dialog);
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog->chooser));
            g_object_unref(dialog->chooser);
            dialog->chooser = nullptr;
        }
        finish(dialog, std::nullopt);
    }
}

} // namespace dorvex::runtime::gtk

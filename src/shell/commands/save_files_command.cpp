#include "shell/commands/save_files_command.hpp"

#include "platform/services.hpp"
#include "runtime/app.hpp"
#include "shell/core/context.hpp"
#include "shell/files/file_items.hpp"
#include "shell/files/save_dialog_options.hpp"

namespace dorvex::shell {
namespace {

CommandOutcome save_failed() {
    return std::unexpected(command_error(code_save_failed));
}

CommandOutcome save_each(const platform::Services& services, runtime::App& app,
                         const runtime::Invocation& call, const std::vector<FileItem>& items) {
    json saved = json::array();
    for (const auto& item : items) {
        // Each file's content is checked before its dialog, so the user is never asked where to put
        // something that cannot be written. Files already saved stay; later ones are not offered.
        const auto bytes = decode_canonical_base64(item.data);
        if (!bytes) {
            return save_failed();
        }
        const auto chosen = app.save_dialog(call.label, save_dialog_options(item.name));
        // A dialog that could not be shown counts as cancelled, like one the user closed.
        const auto target = chosen ? *chosen : std::nullopt;
        if (!target) {
            continue;
        }
        // Written beside the target and renamed over it: a full disk or a dropped share leaves the
        // user's earlier file as it was instead of empty.
        if (!services.user_files.write_file(*target, *bytes)) {
            return save_failed();
        }
        saved.push_back(saved_file_name(*target, item.name));
    }
    return saved;
}

} // namespace

// Runs on the pool for blocking work: each dialog is waited for there, never on the window thread.
CommandOutcome shell_save_files(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                Arguments& args) {
    if (!context.save_jobs.begin(call.label)) {
        return save_failed();
    }
    // A scope guard of this function alone, never copied or moved.
    struct EndJob { // NOLINT(cppcoreguidelines-special-member-functions)
        SaveJobs& jobs;
        const std::string& label;
        ~EndJob() { jobs.end(label); }
    } end_job{context.save_jobs, call.label};
    // A job that breaks off (no memory for a large file, for one) has not saved what was asked.
    try {
        return save_each(context.services, app, call, args.files("files"));
    } catch (...) {
        return save_failed();
    }
}

} // namespace dorvex::shell

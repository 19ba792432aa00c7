#include "shell/files/save_files_command.hpp"

#include "runtime/app.hpp"
#include "shell/files/file_items.hpp"
#include "shell/files/save_dialog_options.hpp"

#include <cstdio>
#include <memory>

namespace dorvex::shell {
namespace {

struct CloseFile {
    void operator()(std::FILE* file) const { (void)std::fclose(file); }
};

// Creates the file or replaces its whole content. The close is checked too: a full disk often
// shows only when the last buffered bytes are flushed.
bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return false;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return false;
    }
    return std::fclose(file.release()) == 0;
}

CommandOutcome save_failed() {
    return std::unexpected(command_error(code_save_failed));
}

CommandOutcome save_each(runtime::App& app, const runtime::Invocation& call) {
    const auto found = call.args.find("files");
    const auto items = found != call.args.end() ? file_items_from(*found) : std::nullopt;
    if (!items) {
        return save_failed();
    }
    json saved = json::array();
    for (const auto& item : *items) {
        // Each file's content is checked before its dialog, so the user is never asked where to put
        // something that cannot be written. Files already saved stay; later ones are not offered.
        const auto bytes = decode_canonical_base64(item.data);
        if (!bytes) {
            return save_failed();
        }
        const auto chosen = app.save_dialog(call.label, save_dialog_options(item.name));
        // A dialog that could not be shown counts as cancelled, like one the user closed.
        if (!chosen || !chosen->has_value()) {
            continue;
        }
        if (!write_file(**chosen, *bytes)) {
            return save_failed();
        }
        saved.push_back(saved_file_name(**chosen, item.name));
    }
    return saved;
}

} // namespace

// Runs on the pool for blocking work: each dialog is waited for there, never on the window thread.
CommandOutcome shell_save_files(ShellContext&, runtime::App& app, const runtime::Invocation& call) {
    // A job that breaks off (no memory for a large file, for one) has not saved what was asked.
    try {
        return save_each(app, call);
    } catch (...) {
        return save_failed();
    }
}

} // namespace dorvex::shell

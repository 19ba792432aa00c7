// Everything a page sends to the shell goes through the bridge's message handler: the access check,
// the decoding of the message and of each command's arguments, and the command itself. The shell is
// assembled over the testing backend as the program assembles it; the first byte of the input picks
// the sender (window, origin, frame) and the state of the windows, the rest is the message body.
// Every message must be answered exactly once, without a throw, and nothing a sender is not allowed
// to call may succeed.

#include "base/json_limits.hpp"
#include "fake_clock.hpp"
#include "fuzz_support.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/app/startup.hpp"
#include "shell/core/context.hpp"
#include "temp_services.hpp"

#include <array>

namespace {

// A refused port on the loopback address: commands that reach for the server fail at once.
constexpr const char* server_setting = "https://127.0.0.1:1";
constexpr const char* server_page = "https://127.0.0.1:1/app";

constexpr std::array<const char*, 3> labels = {"main", "elements", "nobody"};
constexpr std::array<const char*, 6> origins = {
    server_setting, "dorvex://localhost", "http://dorvex.localhost", "https://evil.example", "null", ""};

bool is_server_command(std::string_view command) {
    return command == "shell_save_files" || command == "shell_show_sign_in" ||
           command == "shell_set_unsaved" || command == "shell_close_answer" ||
           command == "shell_unsaved_items";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const std::string body(dorvex::fuzzing::as_text(data + 1, size - 1));
    const std::string label = labels[(selector & 3u) % labels.size()];
    const std::string origin = origins[((selector >> 2u) & 7u) % origins.size()];
    const bool top_frame = (selector & 0x20u) == 0;

    dorvex::shell::testing::FakeClock clock;
    const dorvex::testing::NoDataServices services;
    dorvex::shell::ShellContext context{.services = services.view(clock)};
    context.config.server_origin_setting = server_setting;
    // No update channel: the update task ends at once without reaching for any server.
    context.config.settings_document = "{}";
    auto app = dorvex::runtime::testing::make_test_app();
    (void)dorvex::shell::assemble(context, *app);
    fuzz_require(dorvex::shell::setup(context, *app));
    app->pump();
    if ((selector & 0x40u) != 0)
        app->load("main", server_page);
    if ((selector & 0x80u) != 0)
        (void)app->open_window("main", {.url = std::string(server_page) + "/elements"});

    const auto answer = app->send(label, origin, body, top_frame);
    fuzz_require(answer.value != dorvex::json("test: no answer within the time-out"));
    if (!answer.ok)
        return 0;

    fuzz_require(top_frame && label != "nobody");
    const auto message = dorvex::parse_json(body, {.max_bytes = body.size(), .max_depth = 32});
    fuzz_require(message && message->is_object());
    const auto command = message->find("cmd");
    if (command != message->end() && command->is_string() && is_server_command(command->get<std::string>())) {
        fuzz_require(origin == server_setting);
    }
    return 0;
}

// A later start hands its arguments and working folder over through a local socket. The running
// instance reads whatever arrives there; what it takes out must be what such a message says, and must
// read back the same when written again.

#include "base/json.hpp"
#include "fuzz_support.hpp"
#include "platform/hand_over_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = dorvex::fuzzing::as_text(data, size);
    const auto received = dorvex::platform::parse_hand_over(text);

    std::size_t carried = received.cwd.size();
    for (const auto& arg : received.args)
        carried += arg.size();
    fuzz_require(carried <= size);

    dorvex::json again;
    again["args"] = received.args;
    again["cwd"] = received.cwd;
    const auto reread = dorvex::platform::parse_hand_over(again.dump());
    fuzz_require(reread.args == received.args && reread.cwd == received.cwd);
    return 0;
}

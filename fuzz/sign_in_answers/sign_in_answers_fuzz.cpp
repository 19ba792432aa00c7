// The server's answers during a sign-in: the challenge (a nonce) and the login (a ticket, or the
// server's refusal code). A status and a body from the input are judged both ways; a ticket or a
// nonce is only ever taken from an answer whose status allows it.

#include "fuzz_support.hpp"
#include "platform/http_client.hpp"
#include "shell/commands/signin_commands.hpp"
#include "shell/signin/sign_in.hpp"

#include <charconv>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the status, the rest the body: "200\n{...}".
    const auto text = dorvex::fuzzing::as_text(data, size);
    const auto line_end = text.find('\n');
    const auto status_text = text.substr(0, line_end);
    dorvex::platform::HttpResponse answer;
    if (std::from_chars(status_text.data(), status_text.data() + status_text.size(), answer.status).ec !=
        std::errc{}) {
        return 0;
    }
    answer.body = line_end == std::string_view::npos ? std::string() : std::string(text.substr(line_end + 1));

    const bool refused = answer.status >= 400 && answer.status <= 599;
    const auto nonce = dorvex::shell::judge_challenge_answer(answer);
    if (nonce) {
        fuzz_require(!refused);
    } else {
        fuzz_require(dorvex::shell::page_error(nonce.error()).code == dorvex::shell::code_server_unreachable);
    }

    const auto ticket = dorvex::shell::judge_login_answer(answer);
    if (ticket) {
        fuzz_require(answer.status >= 200 && answer.status <= 299);
    } else {
        const auto page = dorvex::shell::page_error(ticket.error());
        fuzz_require(!page.code.empty() || answer.body.find("\"code\"") != std::string::npos);
        fuzz_require(page.params.empty());
    }
    return 0;
}

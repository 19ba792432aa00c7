// The development server's administration reads the state file (or the committed seed) and a command
// line with a new password on standard input. The input holds the state document, the command words
// (separated by spaces) and the line for standard input, separated by lines of "--". A document the
// server accepts must read back the same after being written; every command ends with an exit
// status and leaves a state file that the server can read again.

#include "base/json_limits.hpp"
#include "devserver/admin.hpp"
#include "devserver/directory.hpp"
#include "devserver/state_file.hpp"
#include "fuzz_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using dorvex::fuzzing::work_folder;

std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvex::devserver;
    dorvex::fuzzing::Fields fields(dorvex::fuzzing::as_text(data, size));
    const auto document_text = fields.next();
    const auto command = words_of(fields.next());
    const auto standard_input = fields.rest();

    const auto document = dorvex::parse_json(document_text);
    if (!document)
        return 0;
    const auto hasher = [](std::string_view password) -> dorvex::result<std::string> {
        return "hash:" + std::string(password);
    };
    (void)directory_from_seed(*document, 1'800'000'000, hasher);
    const auto directory = directory_from_json(*document);
    if (!directory)
        return 0;
    const auto written = to_json(*directory);
    const auto again = directory_from_json(written);
    fuzz_require(again && to_json(*again) == written);

    const fs::path& folder = work_folder();
    fuzz_require(write_private_file(folder / "state.json", written.dump(2)).has_value());
    std::istringstream in{std::string(standard_input)};
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_admin(command, folder, minimum_cost(), in, out, err);
    fuzz_require(status >= 0 && status <= 2);
    const auto after = read_json_file(folder / "state.json");
    fuzz_require(after && directory_from_json(*after).has_value());
    return 0;
}

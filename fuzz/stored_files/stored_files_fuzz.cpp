// The shell's own files in the data folder are read back at every start, and a damaged disk, another
// program or an older version may have left anything in them. Each input is read as every one of
// them: the saved login (its plain form, and as a sealed login.dat file), the declined-update record
// and device.key. What the saved login and the declined record accept must read back the same after
// being written again; device.key always yields a usable key.

#include "fuzz_support.hpp"
#include "platform/posix_services.hpp"
#include "shell/signin/device_key.hpp"
#include "shell/signin/saved_login.hpp"
#include "shell/update/declined_update.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using dorvex::fuzzing::work_folder;

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvex::shell;
    const auto text = dorvex::fuzzing::as_text(data, size);
    const fs::path& folder = work_folder();
    static auto protection = dorvex::platform::make_data_protection(folder / "user.key");
    static auto files = dorvex::platform::make_file_store(folder / "data");
    static auto user_files = dorvex::platform::make_user_files();
    static auto clock = dorvex::platform::make_system_clock();
    const dorvex::platform::Services services{*protection, *files, *user_files, *clock};
    const fs::path data_folder = folder / "data";
    fs::create_directories(data_folder);

    // The saved login: plain, then sealed as the program writes it, then the file as it lies on disk.
    const auto login = decode_saved_login(text);
    if (login) {
        const auto again = decode_saved_login(encode_saved_login(*login));
        fuzz_require(again && again->username == login->username && again->password == login->password);
    }
    const fs::path login_file = data_folder / saved_login_file;
    if (auto sealed = protection->protect(dorvex::fuzzing::as_bytes(text))) {
        write_file(login_file, dorvex::fuzzing::as_text(sealed->data(), sealed->size()));
        const auto read = read_saved_login(services);
        fuzz_require(read.has_value() == login.has_value());
        if (read)
            fuzz_require(read->username == login->username && read->password == login->password);
    }
    write_file(login_file, text);
    (void)read_saved_login(services);

    // The declined-update record.
    if (const auto declined = parse_declined(text)) {
        const auto again = parse_declined(serialize_declined(*declined));
        fuzz_require(again && again->version == declined->version && again->at == declined->at);
    }

    // device.key: whatever it holds, the sign-in gets a key (a new one when the stored one is unusable).
    write_file(data_folder / device_key_file, text);
    fuzz_require(load_device_key(services).has_value());
    return 0;
}

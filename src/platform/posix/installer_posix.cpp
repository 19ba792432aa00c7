#include "platform/installer.hpp"

#include "platform/install_kind.hpp"
#include "platform/program_start.hpp"
#include "posix_io.hpp"
#include "spawn_detached.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvex::platform {
namespace {

// Reading and checking a package of some hundred megabytes takes seconds; a check still running
// after this long is stuck.
constexpr std::chrono::seconds installer_check_limit{120};

// Removes what a failed start left: the package file and its private folder.
struct TempPackage {
    std::string folder;
    std::string file;
    bool keep = false;
    TempPackage() = default;
    TempPackage(const TempPackage&) = delete;
    TempPackage& operator=(const TempPackage&) = delete;
    ~TempPackage() {
        if (keep) {
            return;
        }
        if (!file.empty()) {
            ::unlink(file.c_str());
        }
        if (!folder.empty()) {
            ::rmdir(folder.c_str());
        }
    }
};

result<> write_package(const std::string& path, std::span<const std::uint8_t> package) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        return fail(errc::io, posix::errno_text("cannot create the installer file", errno));
    }
    if (auto written = posix::write_all(fd, package, path); !written) {
        ::close(fd);
        return written;
    }
    // The mode given to open() passes through the umask; the installer must be executable whatever
    // the umask says.
    if (::fchmod(fd, 0700) != 0) {
        const int saved = errno;
        ::close(fd);
        return fail(errc::io, posix::errno_text("cannot make the installer executable", saved));
    }
    if (::close(fd) != 0) {
        return fail(errc::io, posix::errno_text("cannot write the installer file", errno));
    }
    return {};
}

} // namespace

UpdateTarget update_target() {
    return UpdateTarget{.target = "linux", .arch = "x86_64", .bundle_type = "run"};
}

std::string_view installer_extension() {
    return ".run";
}

InstallKind install_kind() {
    const auto program = own_program_path();
    return program.empty() ? InstallKind::unmarked : install_kind_of(program);
}

result<> start_installer(std::span<const std::uint8_t> package, std::string_view name_stem,
                         const std::vector<std::string>& forwarded) {
    if (name_stem.empty() || name_stem.find('/') != std::string_view::npos || name_stem.starts_with('.')) {
        return fail(errc::invalid_argument, "bad installer name");
    }
    // The shell would read anything else as a script and fail somewhere in it, after this process
    // has already ended; a package that is no script is refused here instead.
    if (package.size() < 2 || package[0] != '#' || package[1] != '!') {
        return fail(errc::invalid_argument, "the package is no installer script");
    }
    std::string pattern = (posix::temporary_folder() / "dorvex-update-XXXXXX").string();
    // mkdtemp creates the folder with mode 0700: nobody else can swap the package before it runs.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fail(errc::io, posix::errno_text("cannot create a private folder for the installer", errno));
    }
    TempPackage temp;
    temp.folder = pattern;
    temp.file = pattern + "/" + std::string(name_stem) + std::string(installer_extension());
    if (auto written = write_package(temp.file, package); !written) {
        return written;
    }

    // What can fail without the program's own files (libraries, an install folder that cannot run
    // programs, a full disk, a damaged package) is tried now, while this process still runs and can
    // go on; the installer then starts from the file that passed.
    const auto checked =
        posix::run_and_wait("/bin/sh", {"/bin/sh", temp.file, "--check"}, installer_check_limit);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    if (*checked != 0) {
        return fail(errc::refused, "the installer's check failed with status " + std::to_string(*checked));
    }

    // The installer is a shell script archive, started through the shell rather than executed
    // itself: a temporary folder mounted noexec would otherwise refuse every update. Detached, so
    // that the installer outlives this process and its terminal.
    std::vector<std::string> args = {"/bin/sh", temp.file, "--passive", "--update", "--restart", "--args"};
    args.insert(args.end(), forwarded.begin(), forwarded.end());
    const int status = posix::spawn_detached("/bin/sh", args);
    if (status != 0) {
        return fail(errc::io, posix::errno_text("cannot start the installer", status));
    }
    // The installer runs from the folder; it is its to remove.
    temp.keep = true;
    return {};
}

std::vector<std::string> own_arguments() {
    std::string all;
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[4096];
    while (true) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        all.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    if (!args.empty()) {
        args.erase(args.begin());
    }
    return args;
}

// The installer removes its own folder in update mode, however the install ends.
void remove_leftover_installers() noexcept {}

} // namespace dorvex::platform

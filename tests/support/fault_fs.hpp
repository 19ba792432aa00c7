#pragma once

// Real file-system faults for tests: a tiny tmpfs that can be filled or made read-only, and a child
// process that runs as another user. Both need root; without it the tests that use them skip.

#include "temp_folder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dorvex::testing {

// A user id that is not ours. No account is needed: a forked child switches to it directly.
inline constexpr uid_t other_uid = 65534;
inline constexpr gid_t other_gid = 65534;

inline bool running_as_root() {
    return ::geteuid() == 0;
}

// A tmpfs of a few dozen kilobytes mounted on a fresh folder, unmounted at the end.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t kilobytes = 64) {
        m_root = m_temp / "fs";
        std::filesystem::create_directory(m_root);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0700";
        m_mounted = ::mount("tmpfs", m_root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            ::umount2(m_root.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }

    // Takes every free block, down to the last one, with a file of its own.
    void fill() const {
        const int fd = ::open((m_root / ".filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::vector<char> block(4096, 'f');
        std::size_t size = block.size();
        while (size > 0) {
            if (::write(fd, block.data(), size) < 0) {
                if (errno != ENOSPC) {
                    break;
                }
                size /= 2; // the last, partly free block
            }
        }
        ::close(fd);
    }
    // Everything on it stays readable; nothing can be written any more, not even by root.
    bool make_read_only() const {
        return ::mount(nullptr, m_root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    TempFolder m_temp;
    std::filesystem::path m_root;
    bool m_mounted = false;
};

// Runs `work` in a child process as the other user and returns its exit status (-1 when the child
// could not switch). Permission checks then hold as for any ordinary user.
inline int run_as_other_user(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(other_gid, other_gid, other_gid) != 0 ||
            ::setresuid(other_uid, other_uid, other_uid) != 0) {
            ::_exit(255);
        }
        int status = 254;
        try {
            status = work();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace dorvex::testing

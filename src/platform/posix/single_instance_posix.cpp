#include "platform/single_instance.hpp"

#include "base/json.hpp"
#include "platform/hand_over_message.hpp"
#include "posix_io.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace dorvex::platform {
namespace {

constexpr std::size_t max_message = max_hand_over_message;

class fd_guard {
public:
    explicit fd_guard(int fd = -1) : m_fd(fd) {}
    ~fd_guard() { reset(); }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A folder for the lock and the socket must be this user's alone: in a folder others can write to,
// another user could take the names first and receive what a later start hands over.
// The session's own folder may be reached through a link the session set up; the fallback under
// the shared temporary folder may not, since anyone can plant links there.
enum class links { followed, refused };
result<> check_own_private_folder(const std::filesystem::path& dir, links through) {
    struct stat info = {};
    if ((through == links::followed ? ::stat(dir.c_str(), &info) : ::lstat(dir.c_str(), &info)) != 0) {
        const int error = errno;
        return fail(errc::io, posix::errno_text("cannot use " + dir.string(), error));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        return fail(errc::refused, dir.string() + " is not a private folder of this user");
    }
    return {};
}

// The per-user, per-session folder for the lock and the socket.
result<std::filesystem::path> runtime_folder() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir == '/') {
        if (auto trusted = check_own_private_folder(dir, links::followed); !trusted) {
            return std::unexpected(trusted.error());
        }
        return std::filesystem::path(dir);
    }
    // No session folder: a private folder of this user under the temporary folder.
    std::filesystem::path dir = posix::temporary_folder() / ("dorvex-" + std::to_string(::getuid()));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        return fail(errc::io, posix::errno_text("cannot create " + dir.string(), error));
    }
    if (auto trusted = check_own_private_folder(dir, links::refused); !trusted) {
        return std::unexpected(trusted.error());
    }
    return dir;
}

// Whether the peer at the other end of a local socket runs as this user.
bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto text = path.string();
    if (text.size() >= sizeof(address.sun_path)) {
        return fail(errc::invalid_argument, "socket path too long");
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const auto written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads until the peer shuts down its side, within a size limit and a deadline.
std::optional<std::string> read_all(int fd, std::chrono::milliseconds timeout) {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        const auto got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return data;
        data.append(buffer, static_cast<std::size_t>(got));
        if (data.size() > max_message)
            return std::nullopt;
    }
}

class PosixSingleInstance final : public SingleInstance {
public:
    PosixSingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path,
                        hand_over_handler handler)
        : m_lock(lock_fd), m_listen(listen_fd), m_socket_path(std::move(socket_path)),
          m_handler(std::move(handler)) {
        if (::pipe2(m_wake, O_CLOEXEC) != 0) {
            m_wake[0] = m_wake[1] = -1;
        }
        m_thread = std::thread([this] { serve(); });
    }
    // The serving thread holds `this`: the object stays where it was made.
    PosixSingleInstance(const PosixSingleInstance&) = delete;
    PosixSingleInstance& operator=(const PosixSingleInstance&) = delete;

    ~PosixSingleInstance() override {
        if (m_wake[1] >= 0) {
            const char stop = 'x';
            (void)!::write(m_wake[1], &stop, 1);
        }
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_wake) {
            if (fd >= 0)
                ::close(fd);
        }
        ::unlink(m_socket_path.c_str());
        // Closing the lock file releases the lock.
    }

private:
    void serve() {
        while (!m_stopping) {
            pollfd waiting[2] = {{m_listen.get(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            const int ready = ::poll(waiting, m_wake[0] >= 0 ? 2 : 1, m_wake[0] >= 0 ? -1 : 200);
            if (ready < 0 && errno != EINTR)
                return;
            if (m_stopping || (waiting[1].revents & POLLIN) != 0)
                return;
            if ((waiting[0].revents & POLLIN) == 0)
                continue;
            fd_guard peer(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (peer.get() < 0)
                continue;
            // Only the same user may hand over (the folder is private, but check the peer anyway).
            if (!peer_is_this_user(peer.get())) {
                continue;
            }
            auto text = read_all(peer.get(), std::chrono::seconds(2));
            if (!text)
                continue;
            HandOver received = parse_hand_over(*text);
            (void)write_all(peer.get(), "ok");
            if (m_handler) {
                try {
                    m_handler(std::move(received));
                } catch (...) {
                    // The later start has its answer already; this one goes on serving the next.
                    std::fputs("dorvex: a hand-over from a later start was dropped\n", stderr);
                }
            }
        }
    }

    fd_guard m_lock;
    fd_guard m_listen;
    std::filesystem::path m_socket_path;
    hand_over_handler m_handler;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// Hands over to the running instance; retries briefly while it is still starting to listen.
result<> hand_over(const std::filesystem::path& socket_path, const HandOver& self) {
    auto address = socket_address(socket_path);
    if (!address)
        return std::unexpected(address.error());
    const auto text = hand_over_message(self);
    for (int attempt = 0; attempt < 50; ++attempt) {
        fd_guard peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (peer.get() < 0)
            return fail(errc::io, posix::errno_text("cannot open a local socket", errno));
        if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
            // Our arguments and working folder go only to an instance of this user.
            if (!peer_is_this_user(peer.get())) {
                return fail(errc::refused, socket_path.string() + " is served by another user");
            }
            if (!write_all(peer.get(), text))
                return fail(errc::io, "hand-over not sent");
            ::shutdown(peer.get(), SHUT_WR);
            // Wait until the running instance has taken the hand-over.
            (void)read_all(peer.get(), std::chrono::seconds(5));
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fail(errc::network, "the running instance does not answer");
}

} // namespace

result<std::unique_ptr<SingleInstance>>
SingleInstance::start(std::string_view identifier, const HandOver& self, hand_over_handler on_hand_over) {
    auto folder = runtime_folder();
    if (!folder)
        return std::unexpected(folder.error());
    const auto lock_path = *folder / (std::string(identifier) + ".lock");
    const auto socket_path = *folder / (std::string(identifier) + ".sock");

    fd_guard lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) {
        // A link planted at the lock's name is someone else's doing, not a missing lock.
        const int error = errno;
        return fail(error == ELOOP ? errc::refused : errc::io,
                    posix::errno_text("cannot open the instance lock", error));
    }
    struct stat lock_info = {};
    if (::fstat(lock.get(), &lock_info) != 0 || !S_ISREG(lock_info.st_mode) ||
        lock_info.st_uid != ::getuid()) {
        return fail(errc::refused, lock_path.string() + " is not a lock file of this user");
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return fail(errc::io, posix::errno_text("cannot take the instance lock", errno));
        // Another instance runs. Whether or not it could be told, this start ends here, unless what
        // answers is not ours at all: that must be seen, not taken for a running instance.
        if (auto told = hand_over(socket_path, self); !told && told.error().code == errc::refused) {
            return std::unexpected(told.error());
        }
        return std::unique_ptr<SingleInstance>();
    }
    // We hold the lock, so a socket file left behind is stale.
    ::unlink(socket_path.c_str());
    auto address = socket_address(socket_path);
    if (!address)
        return std::unexpected(address.error());
    fd_guard listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(listener.get(), 8) != 0) {
        return fail(errc::io, posix::errno_text("cannot listen for later starts", errno));
    }
    ::chmod(socket_path.c_str(), 0600);
    return std::unique_ptr<SingleInstance>(
        new PosixSingleInstance(lock.release(), listener.release(), socket_path, std::move(on_hand_over)));
}

} // namespace dorvex::platform

// Soak of the two file writers under SIGKILL: a child replaces a file again and again (alternating two
// contents of different sizes) and is killed at a random moment; the file must then hold one of the
// two contents whole. Not a test: it takes about a minute and prints its figures.
// Run: build/<dir>/bench/write_soak [rounds] [folder]   (rounds per writer, default 1000)

#include "files.hpp"
#include "platform/posix_services.hpp"
#include "platform/services.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace dorvex;
using dorvex::testing::read_text;
using writer = result<> (*)(const std::filesystem::path&, std::span<const std::uint8_t>);

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Outcome {
    int intact = 0;
    int old_content = 0;
    int new_content = 0;
    std::size_t temporaries_left = 0;
};

Outcome soak(const char* name, writer write, const std::filesystem::path& folder, int rounds) {
    const auto target = folder / name;
    std::string old_text(256 * 1024, 'o');
    std::string new_text(384 * 1024, 'n');
    old_text.front() = '<';
    new_text.back() = '>';
    (void)write(target, bytes_of(old_text));

    // Kill points spread over about four writes' time, so that they land before, during and after
    // the rename.
    const auto started = std::chrono::steady_clock::now();
    (void)write(target, bytes_of(old_text));
    const auto one =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay(0, std::max<long>(4 * one.count(), 200));

    Outcome outcome;
    for (int round = 0; round < rounds; ++round) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) {
                (void)write(target, bytes_of(new_text));
                (void)write(target, bytes_of(old_text));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string seen = read_text(target);
        if (seen == old_text) {
            ++outcome.intact;
            ++outcome.old_content;
        } else if (seen == new_text) {
            ++outcome.intact;
            ++outcome.new_content;
        } else {
            std::printf("%s: round %d found a torn file of %zu bytes\n", name, round, seen.size());
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto file = entry.path().filename().string();
        outcome.temporaries_left += file.rfind(std::string(".") + name + ".", 0) == 0 ? 1 : 0;
    }
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::filesystem::path folder;
    if (argc > 2) {
        folder = argv[2];
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvex-soak-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        folder = pattern;
    }
    const std::pair<const char*, writer> writers[] = {
        {"store_file", &platform::store_file_atomically},
        {"saved_file", &platform::write_user_file},
    };
    bool all_intact = true;
    for (const auto& [name, write] : writers) {
        const auto outcome = soak(name, write, folder, rounds);
        std::printf(
            "%-10s %d of %d intact after SIGKILL (old %d, new %d); %zu temporaries left by killed writers\n",
            name, outcome.intact, rounds, outcome.old_content, outcome.new_content, outcome.temporaries_left);
        all_intact = all_intact && outcome.intact == rounds;
    }
    if (argc <= 2) {
        std::filesystem::remove_all(folder);
    }
    return all_intact ? 0 : 1;
}

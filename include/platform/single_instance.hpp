#pragma once

#include "base/result.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::platform {

// What a second start hands over to the running instance.
struct HandOver {
    std::vector<std::string> args; // the program path first
    std::string cwd;
    // The desktop's token that lets the running instance raise its window for this start
    // (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11); empty when it gave none.
    std::string activation_token;
};

// At most one instance per user session. The first start holds a lock named from the application
// identifier in the user's runtime folder and listens on a local socket beside it; a later start
// hands over its arguments and working folder there and is told to end. Instances of other users or
// sessions use other folders and never see each other.
class SingleInstance {
public:
    using hand_over_handler = std::function<void(HandOver)>;

    // Becomes the first instance (and calls `on_hand_over` on a thread of its own for each later
    // start), or hands `self` over to the running one and returns nullptr: the caller then ends.
    [[nodiscard]] static result<std::unique_ptr<SingleInstance>>
    start(std::string_view identifier, const HandOver& self, hand_over_handler on_hand_over);

    // Releases the lock and the socket, so that a later start is a first instance again.
    virtual ~SingleInstance() = default;

protected:
    SingleInstance() = default;
};

} // namespace dorvex::platform

// How much of a display is drawn again, and how often: the page-cost benchmark runs this beside a
// program to see what each of its redraws covers. It asks the X server to report every rectangle
// drawn anywhere on the display (the damage extension, on the root window) for a number of seconds,
// and prints one JSON line:
//
//   {"redraws_per_s": 14.8, "mpx_per_s": 29.1, "px_per_redraw": 1966080, "largest_px": 2073600,
//    "whole_screen_share": 0.93}
//
// A redraw is a burst of rectangles with no gap of 4 ms or more in it: the web view copies each
// update of the page to the window in one go. "whole_screen_share" is the share of redraws whose
// rectangles together cover at least nine tenths of the screen.
//
//   redraw_meter SECONDS        (on the display named by DISPLAY)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <X11/extensions/Xdamage.h>
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Totals {
    long long area = 0;
    long long largest = 0;
    long redraws = 0;
    long whole_screen = 0;
};

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: redraw_meter SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "redraw_meter: cannot open the display\n");
        return 1;
    }
    int event_base = 0;
    int error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        std::fprintf(stderr, "redraw_meter: the display has no damage extension\n");
        XCloseDisplay(display);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const long long screen_area = static_cast<long long>(DisplayWidth(display, DefaultScreen(display))) *
                                  DisplayHeight(display, DefaultScreen(display));
    const Damage damage = XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);

    Totals totals;
    long long burst_area = 0;
    bool in_burst = false;
    auto last_event = Clock::now();
    const auto gap = std::chrono::milliseconds(4);
    const auto close_burst = [&] {
        if (!in_burst)
            return;
        totals.redraws += 1;
        if (burst_area * 10 >= screen_area * 9)
            totals.whole_screen += 1;
        in_burst = false;
        burst_area = 0;
    };

    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (Clock::now() < end) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != event_base + XDamageNotify)
                continue;
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const long long area = static_cast<long long>(notify.area.width) * notify.area.height;
            const auto now = Clock::now();
            if (in_burst && now - last_event >= gap)
                close_burst();
            in_burst = true;
            burst_area += area;
            totals.area += area;
            if (area > totals.largest)
                totals.largest = area;
            last_event = now;
        }
        if (in_burst && Clock::now() - last_event >= gap)
            close_burst();
        connection.revents = 0;
        poll(&connection, 1, 2);
    }
    close_burst();
    XDamageDestroy(display, damage);
    XCloseDisplay(display);

    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "{\"redraws_per_s\": %.2f, \"mpx_per_s\": %.3f, \"px_per_redraw\": %lld, \"largest_px\": %lld, "
        "\"whole_screen_share\": %.3f}\n",
        static_cast<double>(totals.redraws) / elapsed, static_cast<double>(totals.area) / elapsed / 1e6,
        totals.redraws > 0 ? totals.area / totals.redraws : 0LL, totals.largest,
        totals.redraws > 0 ? static_cast<double>(totals.whole_screen) / static_cast<double>(totals.redraws)
                           : 0.0);
    return 0;
}

// A frameless window as a person handles it: its edges and corners dragged with the pointer through
// the window manager, its drag region double-clicked. The pointer is moved with xdotool from another
// thread while the window thread keeps running.

#include "gtk_resize_edges.hpp"
#include "gtk_test_support.hpp"

#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <string>

namespace dorvex::runtime::gtk::testing {
namespace {

// A page whose top 40 pixels are a drag region and which counts the presses it gets.
constexpr const char* page = R"(<!doctype html><body style="margin:0">
<div data-drag-region style="height:40px;background:#333"></div>
<script>window.presses = 0; addEventListener("mousedown", () => { window.presses += 1; }, true);</script>)";

std::future<int> pointer(const std::string& actions) {
    return std::async(std::launch::async,
                      [actions] { return std::system(("xdotool " + actions + " >/dev/null 2>&1").c_str()); });
}

struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class GtkWindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xdotool >/dev/null") != 0) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        app = make_app();
        ASSERT_NE(app, nullptr);
        app->set_assets([](std::string_view) -> std::optional<Asset> { return Asset{page, "text/html"}; });
        ASSERT_TRUE(app->add_capability(
            {"local",
             {"main"},
             PageScope::local,
             {},
             {"core:default", "core:window:allow-toggle-maximize", "core:window:allow-start-dragging"}}));
        ASSERT_TRUE(app->create_window({.label = "main",
                                        .url = "dorvex://localhost/index.html",
                                        .title = "Frameless",
                                        .inner_size = {600, 400},
                                        .position = Point{200, 150},
                                        .decorated = false}));
        ASSERT_TRUE(wait_for_page(*app, "main", "dorvex://localhost/index.html"));
        main = window(*app, "main");
        ASSERT_TRUE(
            pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main->native_window())) != FALSE; }));
        pump_for(300ms); // the window manager places it
    }

    Frame frame() const {
        Frame out;
        auto* surface = gtk_widget_get_window(GTK_WIDGET(main->native_window()));
        gdk_window_get_origin(surface, &out.x, &out.y);
        out.width = gdk_window_get_width(surface);
        out.height = gdk_window_get_height(surface);
        return out;
    }
    // Presses at (x, y) on the screen, moves by (dx, dy) and lets go; true once the window's size
    // is what `done` wants.
    bool drag(int x, int y, int dx, int dy, const std::function<bool(const Frame&)>& done) {
        auto moved =
            pointer("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                    " sleep 0.2 mousedown 1 " + "sleep 0.2 mousemove --sync " + std::to_string(x + dx / 2) +
                    " " + std::to_string(y + dy / 2) + " sleep 0.1 mousemove --sync " +
                    std::to_string(x + dx) + " " + std::to_string(y + dy) + " sleep 0.2 mouseup 1");
        const bool ok =
            pump_until([&] { return moved.wait_for(0s) == std::future_status::ready && done(frame()); }, 10s);
        pump_until([&] { return moved.wait_for(0s) == std::future_status::ready; }, 10s);
        return ok && moved.get() == 0;
    }
    int presses() {
        const auto count = evaluate(*app, "main", "return window.presses;");
        return count && count->is_number_integer() ? count->get<int>() : -1;
    }

    std::unique_ptr<GtkApp> app;
    GtkWebviewWindow* main = nullptr;
};

TEST_F(GtkWindowFrame, EdgesAndCornersResizeTheWindowUnlessItIsMaximized) {
    auto before = frame();
    ASSERT_GT(before.width, 0);
    // The right edge: wider, as tall as before.
    ASSERT_TRUE(drag(before.x + before.width - 2, before.y + before.height / 2, 120, 0,
                     [&](const Frame& now) { return now.width >= before.width + 100; }))
        << frame().width << " from " << before.width;
    EXPECT_LE(std::abs(frame().width - (before.width + 120)), 4);
    EXPECT_EQ(frame().height, before.height);

    // The bottom left corner: wider and taller, the right edge staying where it is.
    before = frame();
    ASSERT_TRUE(drag(
        before.x + 1, before.y + before.height - 1, -80, 90,
        [&](const Frame& now) { return now.width >= before.width + 60 && now.height >= before.height + 70; }))
        << frame().width << "x" << frame().height;
    EXPECT_LE(std::abs(frame().x + frame().width - (before.x + before.width)), 4);
    EXPECT_EQ(presses(), 0); // the border's presses are the window manager's, not the page's

    // Maximized, the page reaches the screen's edge and gets the press there.
    ASSERT_TRUE(main->toggle_maximize());
    ASSERT_TRUE(pump_until([&] { return main->is_maximized(); }, 5s));
    pump_for(300ms);
    const auto full = frame();
    auto clicked = pointer("mousemove --sync " + std::to_string(full.x + full.width - 1) + " " +
                           std::to_string(full.y + full.height / 2) + " click 1");
    ASSERT_TRUE(pump_until([&] { return clicked.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_EQ(clicked.get(), 0);
    EXPECT_TRUE(pump_until([&] { return presses() == 1; }, 5s)) << presses();
    pump_for(300ms);
    EXPECT_EQ(frame().width, full.width);
}

TEST_F(GtkWindowFrame, TheDragRegionMovesTheWindowAndADoubleClickMaximizesAndRestores) {
    // Held and moved, the window follows the pointer.
    const auto before = frame();
    ASSERT_TRUE(drag(before.x + before.width / 2, before.y + 20, 90, 60,
                     [&](const Frame& now) { return now.x >= before.x + 80 && now.y >= before.y + 50; }))
        << frame().x << "," << frame().y << " from " << before.x << "," << before.y;
    EXPECT_EQ(frame().width, before.width);
    pump_for(300ms);

    // A click that is not held moves nothing, so the second click of a double click reaches the page.
    const auto at = [&] {
        const auto now = frame();
        // Not where the drag let go: a pointer already there would not move, and xdotool's wait for
        // the move would never end.
        return std::to_string(now.x + now.width / 3) + " " + std::to_string(now.y + 20);
    };
    auto clicks = pointer("mousemove --sync " + at() + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(pump_until([&] { return main->is_maximized(); }, 10s));
    pump_until([&] { return clicks.wait_for(0s) == std::future_status::ready; }, 10s);
    EXPECT_EQ(clicks.get(), 0);
    pump_for(500ms);
    clicks = pointer("mousemove --sync " + at() + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(pump_until([&] { return !main->is_maximized(); }, 10s));
    pump_until([&] { return clicks.wait_for(0s) == std::future_status::ready; }, 10s);
    EXPECT_EQ(clicks.get(), 0);
}

// Which edge a point of a 300 x 200 window's border is, corners reaching along both their edges.
TEST(GtkResizeEdges, ThePointsOfTheBorderAndTheirEdges) {
    struct Case {
        double x;
        double y;
        std::optional<GdkWindowEdge> edge;
    };
    const Case cases[] = {
        {150, 100, std::nullopt}, // inside
        {4, 100, std::nullopt},   // just inside the left border
        {0, 100, GDK_WINDOW_EDGE_WEST},
        {299, 100, GDK_WINDOW_EDGE_EAST},
        {150, 0, GDK_WINDOW_EDGE_NORTH},
        {150, 199, GDK_WINDOW_EDGE_SOUTH},
        {0, 0, GDK_WINDOW_EDGE_NORTH_WEST},
        {15, 1, GDK_WINDOW_EDGE_NORTH_WEST},
        {16, 1, GDK_WINDOW_EDGE_NORTH},
        {1, 15, GDK_WINDOW_EDGE_NORTH_WEST},
        {299, 0, GDK_WINDOW_EDGE_NORTH_EAST},
        {298, 190, GDK_WINDOW_EDGE_SOUTH_EAST},
        {10, 198, GDK_WINDOW_EDGE_SOUTH_WEST},
        {-1, 100, std::nullopt},
        {300, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resize_edge_at(c.x, c.y, 300, 200), c.edge) << c.x << "," << c.y;
    }
}

} // namespace
} // namespace dorvex::runtime::gtk::testing

// Tooltips, headless: shown once the pointer has rested TOOLTIP_DELAY on a
// control, by a timer that is the only thing to wake the loop; gone when the
// pointer leaves or presses; clicks unchanged; texts that follow the icon.
#include <chrono>
#include <memory>
#include <thread>

#include "fixture.h"

namespace tktest {
namespace {

using tk::Vec2;
using Clock = std::chrono::steady_clock;

class TooltipTest : public ToolkitTest {
protected:
    TooltipTest() {
        scan->setTooltip("Look for KOLT-4 ports again");
        connect->setTooltip(tk::Icon::Confirm, "Connect to the chosen port");
        connect->setTooltip(tk::Icon::Cancel, "Disconnect");
        auto row = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{plain, scan, connect});
        auto grid = std::make_shared<tk::TextGrid>("a panel wide enough for every tooltip\n\n\n\n\n\n\n\n\n\n\n");
        win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row, grid}));
        app->frame();
    }

    // Rests the pointer on p until the pending timer is due, then draws.
    void restUntilDue() {
        const auto due = app->nextTimerDue();
        ASSERT_TRUE(due.has_value()) << "no timer pending";
        std::this_thread::sleep_until(*due + std::chrono::milliseconds(1));
        app->frame();
    }

    int taps = 0;
    std::shared_ptr<tk::Button> plain = std::make_shared<tk::Button>("Go", nullptr);
    std::shared_ptr<tk::Button> scan = std::make_shared<tk::Button>(tk::Icon::Search, [this] { ++taps; });
    std::shared_ptr<tk::Button> connect = std::make_shared<tk::Button>(tk::Icon::Confirm, nullptr);
};

TEST_F(TooltipTest, ShowsAfterTheDelayAndGoesWhenThePointerLeaves) {
    EXPECT_FALSE(app->nextTimerDue()) << "nothing pending while the pointer is away";
    const auto before = Clock::now();
    app->setPointer(centre(*scan), false);
    app->frame();
    const auto after = Clock::now();
    EXPECT_EQ(win->tooltipText(), "");
    const auto due = app->nextTimerDue();
    ASSERT_TRUE(due.has_value());
    EXPECT_GE(*due, before + tk::TOOLTIP_DELAY);
    EXPECT_LE(*due, after + tk::TOOLTIP_DELAY);

    restUntilDue();
    EXPECT_EQ(win->tooltipText(), "Look for KOLT-4 ports again");
    // Nothing more to wake the loop while the pointer rests.
    EXPECT_FALSE(app->nextTimerDue());
    // Drawn below the pointer, inside the window, in the theme's colours.
    const Vec2 p = win->tooltipPosition(), s = win->tooltipSize();
    EXPECT_GT(p.y, centre(*scan).y);
    EXPECT_LE(p.x + s.x, win->size().x);
    EXPECT_GE(s.x, tk::textWidth("Look for KOLT-4 ports again"));
    EXPECT_TRUE(drawnWith(tk::palette(tk::Theme::Light).text));

    // Onto the panel: gone at once, nothing pending.
    app->setPointer({centre(*scan).x, win->size().y - 2}, false);
    app->frame();
    EXPECT_EQ(win->tooltipText(), "");
    EXPECT_FALSE(app->nextTimerDue());
}

TEST_F(TooltipTest, OnlyControlsWithATextArmTheTimer) {
    for (Vec2 p : {centre(*plain), Vec2{2, 2}, Vec2{win->size().x / 2, win->size().y - 2}}) {
        app->setPointer(p, false);
        app->frame();
        EXPECT_FALSE(app->nextTimerDue()) << p.x << "," << p.y;
    }
    // Moving on before the delay: the first never shows, the second starts afresh.
    app->setPointer(centre(*scan), false);
    app->frame();
    app->setPointer(centre(*connect), false);
    app->frame();
    restUntilDue();
    EXPECT_EQ(win->tooltipText(), "Connect to the chosen port");
}

TEST_F(TooltipTest, TheTextFollowsTheIcon) {
    EXPECT_EQ(connect->tooltip(), "Connect to the chosen port");
    connect->setIcon(tk::Icon::Cancel);
    EXPECT_EQ(connect->tooltip(), "Disconnect");
    connect->setIcon(tk::Icon::Search);  // no text for this icon, nor a plain one
    EXPECT_EQ(connect->tooltip(), "");
    connect->setTooltip("Any other");
    EXPECT_EQ(connect->tooltip(), "Any other");
    connect->setIcon(tk::Icon::Cancel);
    EXPECT_EQ(connect->tooltip(), "Disconnect");
}

TEST_F(TooltipTest, AClickStillClicksAndHidesTheTooltip) {
    app->setPointer(centre(*scan), false);
    app->frame();
    restUntilDue();
    ASSERT_NE(win->tooltipText(), "");
    click(centre(*scan));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(win->tooltipText(), "");
    EXPECT_FALSE(app->nextTimerDue()) << "not again while the pointer stays";

    // A press before the delay cancels it; a click shows the same as before.
    app->setPointer(centre(*connect), false);
    app->frame();
    ASSERT_TRUE(app->nextTimerDue());
    click(centre(*scan));
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(app->nextTimerDue());
}

TEST_F(TooltipTest, AMenuOrADialogTakesItAway) {
    app->setPointer(centre(*scan), false);
    app->frame();
    restUntilDue();
    ASSERT_NE(win->tooltipText(), "");
    win->showPopupMenu(std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Item", {}}}), {0, win->size().y});
    app->frame();
    EXPECT_EQ(win->tooltipText(), "");
    win->clickOutsidePopup();
    win->showInformation("Cannot connect", "the port is busy");
    app->frame();
    EXPECT_EQ(win->tooltipText(), "");
    EXPECT_FALSE(app->nextTimerDue());
}

TEST_F(TooltipTest, ItStaysInsideTheWindow) {
    // At the right edge of the rightmost control: little room right of the pointer.
    const Vec2 at{connect->position().x + connect->size().x - 2, centre(*connect).y};
    app->setPointer(at, false);
    app->frame();
    restUntilDue();
    const Vec2 p = win->tooltipPosition(), s = win->tooltipSize();
    ASSERT_LT(s.x, win->size().x);
    EXPECT_LT(p.x, at.x);
    // Four units clear of the edges, where it would read as cut off.
    EXPECT_LE(p.x + s.x, win->size().x - tk::px(4));
    EXPECT_GE(p.x, tk::px(4));
    EXPECT_LE(p.y + s.y, win->size().y - tk::px(4));
}

// A path wider than the window breaks into lines that fit, at its
// separators, and loses nothing.
TEST_F(TooltipTest, ALongPathBreaksIntoLinesInsideTheWindow) {
    const std::string path = "/dev/serial/by-id/usb-STMicroelectronics_KOLT-4_0123456789AB-if00-port0-extra12";
    ASSERT_EQ(path.size(), 79u);
    scan->setTooltip(path);
    for (float contentScale : {1.0f, 2.0f}) {
        tk::setContentScale(contentScale);
        app->setPointer({0, 0}, false);
        app->frame();
        app->setPointer(centre(*scan), false);
        app->frame();
        restUntilDue();
        const std::vector<std::string> lines = win->tooltipLines();
        ASSERT_GT(lines.size(), 1u) << "the window is narrower than the path";
        std::string joined;
        for (const std::string& l : lines) {
            joined += l;
            EXPECT_LE(tk::textWidth(l), win->size().x - 2 * tk::px(4) - 2 * tk::px(4)) << l;
        }
        EXPECT_EQ(joined, path);
        EXPECT_NE(std::string("/-_").find(lines.front().back()), std::string::npos)
            << "broken after a separator: " << lines.front();
        const Vec2 p = win->tooltipPosition(), s = win->tooltipSize();
        EXPECT_GE(p.x, tk::px(4));
        EXPECT_LE(p.x + s.x, win->size().x - tk::px(4));
    }
}

}  // namespace
}  // namespace tktest

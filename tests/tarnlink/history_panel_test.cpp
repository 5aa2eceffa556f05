// The panel's history as a part of its own, without the window: its keys,
// the wheel over its grid, the copy, the dim text from before a loss, and the
// redraw it asks of whoever holds it.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "prefs/prefs.h"
#include "tarnlink/panel_history.h"

namespace tarnlink {
namespace {

class HistoryPanelTest : public ::testing::Test {
protected:
    // No journal folder: this run's replies alone, so no reader thread starts.
    HistoryPanelTest() : panel(app, grid, {}, "run", [this] { redraw(); }) {
        grid.place({0, 0}, {200, 100});
        panel.follow("/dev/ttyACM0", "KOLT-1");
        const journal::Clock::time_point t0 = journal::Clock::now();
        panel.show("first", t0);
        panel.show("second", t0 + std::chrono::seconds(1));
        panel.show("third", t0 + std::chrono::seconds(2));
        redraws = 0;
    }

    // As the window redraws: the panel, then whatever it draws beside it.
    void redraw() {
        ++redraws;
        panel.draw();
    }

    tk::App app{APP_ID};
    tk::TextGrid grid;
    int redraws = 0;
    HistoryPanel panel;
};

// Each key in turn from the latest reply: whether it was taken, what the
// grid shows after it, and whether the holder was asked to redraw.
struct KeyStep {
    tk::Shortcut key;
    bool taken;
    const char* shown;
    bool redrawn;
};

TEST_F(HistoryPanelTest, KeysStepThroughTheRepliesAndAskForARedrawOnlyWhenTheyMove) {
    const KeyStep steps[] = {
        {tk::Shortcut::End, false, "third", false},  // already at the latest
        {tk::Shortcut::PageUp, true, "second", true},  {tk::Shortcut::PageUp, true, "first", true},
        {tk::Shortcut::PageUp, false, "first", false},  // nothing is older
        {tk::Shortcut::Home, false, "first", false},    // the trend's keys
        {tk::Shortcut::Save, false, "first", false},   {tk::Shortcut::PageDown, true, "second", true},
        {tk::Shortcut::Escape, true, "third", true},   {tk::Shortcut::PageDown, false, "third", false},
    };
    for (const KeyStep& s : steps) {
        SCOPED_TRACE(std::string("after the step to ") + s.shown);
        const int before = redraws;
        EXPECT_EQ(panel.key(s.key), s.taken);
        EXPECT_EQ(grid.text(), s.shown);
        EXPECT_EQ(redraws - before, s.redrawn ? 1 : 0);
        EXPECT_EQ(panel.indicator().empty(), std::string(s.shown) == "third") << panel.indicator();
    }
}

TEST_F(HistoryPanelTest, TheWheelStepsOnlyOverTheGrid) {
    panel.wheel({50, 150}, 1);  // below the grid
    EXPECT_EQ(grid.text(), "third");
    EXPECT_EQ(redraws, 0);
    panel.wheel({50, 50}, 2);  // two steps away from the user: two back
    EXPECT_EQ(grid.text(), "first");
    panel.wheel({50, 50}, -0.2f);  // a small turn is still one step
    EXPECT_EQ(grid.text(), "second");
    EXPECT_EQ(redraws, 2);
}

TEST_F(HistoryPanelTest, CopyTakesWhatTheGridShows) {
    ASSERT_TRUE(panel.key(tk::Shortcut::PageUp));
    EXPECT_TRUE(panel.key(tk::Shortcut::Copy));
    EXPECT_EQ(app.clipboard(), "second\n");
}

TEST_F(HistoryPanelTest, TextFromBeforeALossIsDimUntilTheNextReply) {
    panel.markPast();
    panel.draw();
    EXPECT_TRUE(grid.dim());
    EXPECT_TRUE(panel.livePast());
    // An earlier reply shown is told by the indicator, not dimmed.
    ASSERT_TRUE(panel.key(tk::Shortcut::PageUp));
    EXPECT_FALSE(grid.dim());
    ASSERT_TRUE(panel.key(tk::Shortcut::End));
    EXPECT_TRUE(grid.dim());
    panel.show("fourth", journal::Clock::now() + std::chrono::seconds(3));
    EXPECT_FALSE(grid.dim());
    EXPECT_EQ(grid.text(), "fourth");
}

TEST_F(HistoryPanelTest, ATextThatIsNoReplyIsNotSteppedBackTo) {
    panel.showNoReply("test sent");
    EXPECT_EQ(grid.text(), "test sent");
    ASSERT_TRUE(panel.key(tk::Shortcut::PageUp));
    EXPECT_EQ(grid.text(), "third");
    ASSERT_TRUE(panel.key(tk::Shortcut::End));
    EXPECT_EQ(grid.text(), "test sent");
}

}  // namespace
}  // namespace tarnlink

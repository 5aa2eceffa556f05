// The program's shortcuts, the mouse wheel, the dim status line and the
// clipboard, headless.
#include <memory>

#include "fixture.h"

namespace tktest {
namespace {

using tk::Shortcut;
using tk::Vec2;

// Both handlers only record what reaches the program, so a test reads delivery, order and blocking
// from got and wheeled, which start empty for each test.
class ShortcutsTest : public ToolkitTest {
protected:
    ShortcutsTest() {
        button = std::make_shared<tk::Button>("Go", [] {});
        // One line of text and eleven line breaks make twelve rows; the status line test compares
        // against this same string, so change both together.
        grid = std::make_shared<tk::TextGrid>("twelve rows of a panel, wide enough\n\n\n\n\n\n\n\n\n\n\n");
        win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{button, grid}));
        // The true returned here is what win->shortcut() hands back, which lets a test tell a
        // handled shortcut from one held back.
        win->setShortcuts([this](Shortcut s) {
            got.push_back(s);
            return true;
        });
        win->setWheel([this](Vec2 at, float steps) { wheeled.emplace_back(at, steps); });
        app->frame();
    }
    std::shared_ptr<tk::Button> button;
    std::shared_ptr<tk::TextGrid> grid;
    std::vector<Shortcut> got;
    std::vector<std::pair<Vec2, float>> wheeled;
};

TEST_F(ShortcutsTest, ReachTheProgramWhereverTheFocusIsButNotPastADialog) {
    EXPECT_EQ(win->focused(), nullptr);
    EXPECT_TRUE(win->shortcut(Shortcut::PageUp));
    win->pressKey(tk::Key::Tab);
    ASSERT_EQ(win->focused(), button.get());
    EXPECT_TRUE(win->shortcut(Shortcut::Copy));
    EXPECT_EQ(got, (std::vector<Shortcut>{Shortcut::PageUp, Shortcut::Copy}));

    // While the dialog is open neither handler is called: got stays at the two entries from before
    // and wheeled stays empty, until OK lets End through.
    win->showInformation("Cannot connect", "the port is busy");
    EXPECT_FALSE(win->shortcut(Shortcut::End));
    win->wheel(centre(*grid), 1);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(wheeled.empty());
    win->pressDialogOk();
    EXPECT_TRUE(win->shortcut(Shortcut::End));
    EXPECT_EQ(got.back(), Shortcut::End);

    // A window that was given no handler reports the shortcut as not handled.
    tk::Window& bare = app->newWindow("no handler");
    EXPECT_FALSE(bare.shortcut(Shortcut::PageDown));
}

TEST_F(ShortcutsTest, TheWheelSaysWhereAndWhichWay) {
    win->wheel(centre(*grid), 1);
    win->wheel(centre(*button), -2);
    win->wheel(centre(*grid), 0);  // a sideways turn
    // Three turns but two records, as zero steps never reach the handler. An assertion that stops
    // the test guards the indexing below.
    ASSERT_EQ(wheeled.size(), 2u);
    EXPECT_TRUE(grid->contains(wheeled[0].first));
    EXPECT_EQ(wheeled[0].second, 1);
    EXPECT_TRUE(button->contains(wheeled[1].first));
    EXPECT_EQ(wheeled[1].second, -2);

    win->showPopupMenu(std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Theme", [] {}}}), {10, 10});
    win->wheel(centre(*grid), 1);
    EXPECT_EQ(wheeled.size(), 2u) << "an open menu takes the wheel";
}

TEST_F(ShortcutsTest, TheStatusLineIsDrawnInTheDimColourOnlyWhileSet) {
    for (const tk::Theme theme : {tk::Theme::Light, tk::Theme::Dark}) {
        app->setTheme(theme);
        const tk::Color dim = tk::palette(theme).placeholder;
        // Clears the text left by the Light pass, so that the dim colour found after the next
        // frame can only come from the new status line.
        win->setStatusLine("");
        app->frame();
        EXPECT_FALSE(drawnWith(dim));
        win->setStatusLine("12:01:05 \xC2\xB7 3 of 27 \xC2\xB7 End for the latest");
        app->frame();
        EXPECT_TRUE(drawnWith(dim));
        EXPECT_EQ(grid->text(), "twelve rows of a panel, wide enough\n\n\n\n\n\n\n\n\n\n\n") << "the panel's rows stay";
    }
}

TEST_F(ShortcutsTest, TheClipboardKeepsTheTextWithoutAWindow) {
    // The clipboard starts empty, and the round trip goes through app alone.
    EXPECT_EQ(app->clipboard(), "");
    app->setClipboard("15.12.2026 10:04:09:  25.1 C");
    EXPECT_EQ(app->clipboard(), "15.12.2026 10:04:09:  25.1 C");
}

}  // namespace
}  // namespace tktest

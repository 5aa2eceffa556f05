// Keyboard use, headless: Tab order and the focus ring, Space and Enter on
// the focused control, Up, Down, Enter and Esc in an open menu, Esc, Enter and
// Space on a dialog, and the menu closing when the window loses the focus.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "fixture.h"
#include "toolkit/raster.h"

namespace tktest {
namespace {

using tk::Key;
using tk::Vec2;

// Opens its menu where it is activated, as the program's "+" button does.
class KeyboardTest : public ToolkitTest {
protected:
    KeyboardTest() {
        menu = std::make_shared<tk::Menu>(
            std::vector<tk::MenuItem>{{"Temperature", [this] { ran.push_back("Temperature"); }},
                                      {"Show log", [this] { ran.push_back("Show log"); }},
                                      {"Theme", [this] { ran.push_back("Theme"); }}});
        plus = std::make_shared<tk::MenuButton>("+", menu);
        plus->setWindow(win);
        ports = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/a", "/dev/b"},
                                             [this](const std::string& p) { ran.push_back("pick " + p); });
        go = std::make_shared<tk::Button>(tk::Icon::Confirm, [this] { ran.push_back("go"); });
        // An indicator light first, which Tab passes over.
        light = std::make_shared<tk::Button>(tk::Icon::RadioEmpty, nullptr);
        light->setFocusable(false);
        auto row = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{light, plus, ports, go});
        auto grid = std::make_shared<tk::TextGrid>("a grid wide enough for menus and dialogs\n\n\n\n\n\n\n\n\n\n\n");
        win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row, grid}));
        app->frame();
    }

    std::vector<std::string> ran;
    std::shared_ptr<tk::Menu> menu;
    std::shared_ptr<tk::MenuButton> plus;
    std::shared_ptr<tk::Select> ports;
    std::shared_ptr<tk::Button> go;
    std::shared_ptr<tk::Button> light;
};

TEST_F(KeyboardTest, TabMovesTheFocusThroughTheControlsAndAroundTheEnds) {
    EXPECT_EQ(win->focused(), nullptr);
    struct Step {
        bool shift;
        tk::Widget* then;
    };
    const std::vector<Step> steps = {
        {false, plus.get()}, {false, ports.get()}, {false, go.get()},  {false, plus.get()},  // around the end
        {true, go.get()},    {true, ports.get()},  {true, plus.get()},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(win->pressKey(Key::Tab, steps[i].shift));
        EXPECT_EQ(win->focused(), steps[i].then) << "step " << i;
    }
    // A click takes the focus away; then Shift+Tab enters at the far end.
    click(centre(*go));
    EXPECT_EQ(win->focused(), nullptr);
    win->pressKey(Key::Tab, true);
    EXPECT_EQ(win->focused(), go.get());
    EXPECT_TRUE(ran.size() == 1 && ran[0] == "go") << "the click still ran the button";
}

TEST_F(KeyboardTest, SpaceOrEnterPressesTheFocusedControl) {
    // Nothing focused: nothing happens.
    EXPECT_FALSE(win->pressKey(Key::Space));
    EXPECT_FALSE(win->pressKey(Key::Enter));
    win->pressKey(Key::Tab, true);  // the confirm button
    EXPECT_TRUE(win->pressKey(Key::Space));
    EXPECT_TRUE(win->pressKey(Key::Enter));
    EXPECT_EQ(ran, (std::vector<std::string>{"go", "go"}));
    // Up, Down and Esc mean nothing without a menu.
    for (Key k : {Key::Up, Key::Down, Key::Escape}) EXPECT_FALSE(win->pressKey(k));
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(KeyboardTest, UpDownAndEnterChooseInAMenuOpenedFromTheKeyboard) {
    win->pressKey(Key::Tab);
    ASSERT_EQ(win->focused(), plus.get());
    win->pressKey(Key::Space);
    ASSERT_TRUE(win->popupOpen());
    // Below the button, its first item current.
    EXPECT_EQ(win->popupPosition(), (Vec2{plus->position().x, plus->position().y + plus->size().y}));
    EXPECT_EQ(win->popupCurrent(), 0);
    struct Step {
        Key key;
        int current;
    };
    for (const Step s :
         {Step{Key::Down, 1}, Step{Key::Down, 2}, Step{Key::Down, 0}, Step{Key::Up, 2}, Step{Key::Up, 1}}) {
        EXPECT_TRUE(win->pressKey(s.key));
        EXPECT_EQ(win->popupCurrent(), s.current);
    }
    // Tab stays inside an open menu.
    EXPECT_FALSE(win->pressKey(Key::Tab));
    EXPECT_EQ(win->focused(), plus.get());
    EXPECT_TRUE(win->pressKey(Key::Enter));
    EXPECT_FALSE(win->popupOpen());
    EXPECT_EQ(ran, (std::vector<std::string>{"Show log"}));
    EXPECT_EQ(win->focused(), plus.get()) << "the focus stays where the menu was opened";

    // Esc closes it and runs nothing.
    win->pressKey(Key::Enter);
    ASSERT_TRUE(win->popupOpen());
    EXPECT_TRUE(win->pressKey(Key::Escape));
    EXPECT_FALSE(win->popupOpen());
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(KeyboardTest, ASelectListOpensWithItsPickCurrent) {
    ports->pick("/dev/b");
    ran.clear();
    win->pressKey(Key::Tab);
    win->pressKey(Key::Tab);
    ASSERT_EQ(win->focused(), ports.get());
    win->pressKey(Key::Enter);
    ASSERT_EQ(win->popupLabels(), (std::vector<std::string>{"/dev/a", "/dev/b"}));
    EXPECT_EQ(win->popupCurrent(), 1);
    win->pressKey(Key::Up);
    win->pressKey(Key::Space);
    EXPECT_EQ(ran, (std::vector<std::string>{"pick /dev/a"}));
}

TEST_F(KeyboardTest, ThePointerMakesTheItemUnderItCurrent) {
    win->showPopupMenu(menu, {0, 0});
    app->frame();
    EXPECT_EQ(win->popupCurrent(), -1);
    app->setPointer(centre(win->popupItemPosition(2), win->popupItemSize()), false);
    app->frame();
    EXPECT_EQ(win->popupCurrent(), 2);
    win->pressKey(Key::Up);
    app->frame();  // the resting pointer leaves the keyboard's choice alone
    EXPECT_EQ(win->popupCurrent(), 1);
    app->setPointer({win->size().x - 1, win->size().y - 1}, false);
    app->frame();
    EXPECT_EQ(win->popupCurrent(), -1);
    EXPECT_FALSE(win->pressKey(Key::Enter)) << "nothing current, nothing picked";
    EXPECT_TRUE(ran.empty());
}

TEST_F(KeyboardTest, EscEnterOrSpaceCloseADialogAndNothingBeneathIsReached) {
    win->pressKey(Key::Tab, true);  // the confirm button, beneath the dialogs
    for (Key k : {Key::Escape, Key::Enter, Key::Space}) {
        win->showInformation("Cannot connect", "the port is busy");
        for (Key other : {Key::Tab, Key::Up, Key::Down}) EXPECT_FALSE(win->pressKey(other));
        EXPECT_TRUE(win->pressKey(k));
        EXPECT_FALSE(win->dialogOpen());
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(win->focused(), go.get());

    // One key closes one dialog of a stack.
    win->showInformation("First", "one");
    win->showInformation("Second", "two");
    win->pressKey(Key::Escape);
    EXPECT_EQ(win->dialogTitle(), "First");
}

TEST_F(KeyboardTest, LosingTheFocusClosesAnOpenMenu) {
    win->showPopupMenu(menu, {0, 0});
    win->focusLost();
    EXPECT_FALSE(win->popupOpen());
    EXPECT_TRUE(ran.empty());
    win->focusLost();  // nothing open: harmless
}

TEST_F(KeyboardTest, TheFocusRingIsDrawnInTheTextColourInBothThemes) {
    // A button with neither icon nor text: only the ring can be in the text colour.
    auto blank = std::make_shared<tk::Button>(std::string(), nullptr);
    win->setContent(blank);
    for (tk::Theme t : {tk::Theme::Light, tk::Theme::Dark}) {
        app->setTheme(t);
        app->setPointer({-10, -10}, true);  // a click away from everything clears the focus
        app->frame();
        app->setPointer({-10, -10}, false);
        app->frame();
        EXPECT_FALSE(drawnWith(tk::palette(t).text));
        win->pressKey(Key::Tab);
        app->frame();
        EXPECT_TRUE(drawnWith(tk::palette(t).text)) << int(t);
    }
}

// The contrast of two colours as WCAG computes it, from their relative luminance.
double contrast(tk::Color a, tk::Color b) {
    auto channel = [](std::uint8_t v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](tk::Color c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b); };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The item the keyboard lights in an open menu, as drawn: clearly apart from
// the menu's background in both themes; and the menu with its shadow whole
// inside the window.
TEST_F(KeyboardTest, AMenusKeyboardHighlightStandsOutAndTheMenuStaysWhole) {
    for (tk::Theme t : {tk::Theme::Light, tk::Theme::Dark}) {
        SCOPED_TRACE(t == tk::Theme::Light ? "light" : "dark");
        app->setTheme(t);
        win->pressKey(Key::Tab);
        ASSERT_EQ(win->focused(), plus.get());
        win->pressKey(Key::Space);
        app->frame();
        ASSERT_TRUE(win->popupOpen());

        const int w = static_cast<int>(win->size().x), h = static_cast<int>(win->size().y);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
        tk::Canvas canvas{pixels.data(), w, h, static_cast<std::size_t>(w), tk::PixelFormat{}};
        tk::clearCanvas(canvas, tk::Color{0, 0, 0, 255});
        ASSERT_NE(ImGui::GetDrawData(), nullptr);
        tk::rasterise(*ImGui::GetDrawData(), canvas);
        auto at = [&](tk::Vec2 p) {
            return tk::unpackPixel(canvas.format, pixels[static_cast<std::size_t>(int(p.y) * w + int(p.x))]);
        };
        const float rowHeight = win->popupItemPosition(1).y - win->popupItemPosition(0).y;
        const tk::Vec2 first = win->popupItemPosition(0), second = win->popupItemPosition(1);
        const tk::Color lit = at({first.x + 2, first.y + rowHeight / 2});
        const tk::Color plain = at({second.x + 2, second.y + rowHeight / 2});
        EXPECT_EQ(plain.r, tk::palette(t).background.r);
        EXPECT_GE(contrast(lit, plain), 3.0) << int(lit.r) << " on " << int(plain.r);

        const tk::Vec2 p = win->popupPosition(), s = win->popupSize();
        EXPECT_GE(p.x, 1);
        EXPECT_GE(p.y, 1);
        EXPECT_LE(p.x + s.x, win->size().x - 1);
        EXPECT_LE(p.y + s.y, win->size().y - 3) << "room for the shadow below";
        win->pressKey(Key::Escape);
        app->setPointer({-10, -10}, true);  // a click away from everything clears the focus
        app->frame();
        app->setPointer({-10, -10}, false);
        app->frame();
    }
}

TEST_F(KeyboardTest, ReplacedContentDropsTheFocus) {
    win->pressKey(Key::Tab);
    ASSERT_NE(win->focused(), nullptr);
    win->setContent(std::make_shared<tk::TextGrid>("no controls"));
    EXPECT_EQ(win->focused(), nullptr);
    win->pressKey(Key::Tab);
    EXPECT_EQ(win->focused(), nullptr);
    EXPECT_FALSE(win->pressKey(Key::Space));
}

}  // namespace
}  // namespace tktest

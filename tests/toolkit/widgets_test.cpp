// Widget behaviour driven headlessly: select lists, buttons and their click
// hook, pop-up menus, modal dialogs and theme switches. Clicks go through the
// same input path as a real window (App::frame with a pointer).
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "fixture.h"

namespace tktest {
namespace {

using tk::Vec2;

TEST_F(ToolkitTest, SelectPlaceholderAndPickCallbackOnEveryPick) {
    std::vector<std::string> picks;
    tk::Select s({"/dev/a", "/dev/b"}, [&](const std::string& p) { picks.push_back(p); });
    EXPECT_EQ(s.placeholder(), "(Select one)");
    EXPECT_EQ(s.selected(), "");
    EXPECT_EQ(s.shownText(), "(Select one)");

    EXPECT_TRUE(s.pick("/dev/b"));
    EXPECT_TRUE(s.pick("/dev/b"));  // the same one again still calls back
    EXPECT_TRUE(s.pick("/dev/a"));
    EXPECT_EQ(picks, (std::vector<std::string>{"/dev/b", "/dev/b", "/dev/a"}));
    EXPECT_EQ(s.shownText(), "/dev/a");

    EXPECT_FALSE(s.pick("/dev/nowhere"));
    EXPECT_EQ(picks.size(), 3u);
    EXPECT_EQ(s.selected(), "/dev/a");
}

TEST_F(ToolkitTest, SelectPlaceholderAndOptionsCanBeReplaced) {
    tk::Select s({"/dev/a"}, nullptr);
    s.setPlaceholder("/dev/remembered");
    EXPECT_EQ(s.shownText(), "/dev/remembered");
    s.setPlaceholder("");  // an empty placeholder set on purpose stays empty
    EXPECT_EQ(s.shownText(), "");
    s.pick("/dev/a");
    s.setOptions({"/dev/c"});
    EXPECT_EQ(s.selected(), "/dev/a");  // the pick stays, options apply from the next opening
    EXPECT_EQ(s.options(), (std::vector<std::string>{"/dev/c"}));
}

// The face is dim only while it is a hint: not where it names what is in
// use (the connected port), nor for a pick, which would look disabled so.
TEST_F(ToolkitTest, SelectFaceIsDimOnlyForAHint) {
    using Look = tk::Select::Look;
    struct Case {
        const char* name;
        std::function<void(tk::Select&)> set;
        bool dim;
    };
    const std::vector<Case> cases = {
        {"nothing set", [](tk::Select&) {}, true},
        {"a hint", [](tk::Select& s) { s.setPlaceholder("/dev/b (absent)"); }, true},
        {"a face", [](tk::Select& s) { s.setPlaceholder("/dev/b", Look::Face); }, false},
        {"a face, then a hint again",
         [](tk::Select& s) {
             s.setPlaceholder("/dev/b", Look::Face);
             s.setPlaceholder(s.placeholder());
         },
         true},
        {"a pick", [](tk::Select& s) { s.pick("/dev/a"); }, false},
        {"a pick over a hint",
         [](tk::Select& s) {
             s.setPlaceholder("/dev/b (absent)");
             s.pick("/dev/a");
         },
         false},
    };
    const tk::Color dim = tk::palette(tk::Theme::Light).placeholder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/a"}, nullptr);
        c.set(*s);
        win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{s}));
        app->frame();
        EXPECT_EQ(s->faceDim(), c.dim);
        EXPECT_EQ(drawnWith(dim), c.dim) << "the face's colour as drawn";
    }
}

TEST_F(ToolkitTest, SelectOpensItsOptionsBelowAndAClickPicks) {
    std::vector<std::string> picks;
    auto s = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/a", "/dev/b"},
                                          [&](const std::string& p) { picks.push_back(p); });
    auto grid = std::make_shared<tk::TextGrid>(std::string(11, '\n'));
    win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{s, grid}));
    app->frame();

    click(centre(*s));
    ASSERT_TRUE(win->popupOpen());
    EXPECT_EQ(win->popupLabels(), (std::vector<std::string>{"/dev/a", "/dev/b"}));
    EXPECT_EQ(win->popupPosition(), (Vec2{s->position().x, s->position().y + s->size().y}));
    EXPECT_GE(win->popupSize().x, s->size().x);

    // Options replaced while open show from the next opening only.
    s->setOptions({"/dev/c"});
    EXPECT_EQ(win->popupLabels().size(), 2u);
    click(centre(win->popupItemPosition(1), win->popupItemSize()));
    EXPECT_FALSE(win->popupOpen());
    EXPECT_EQ(picks, (std::vector<std::string>{"/dev/b"}));

    click(centre(*s));
    EXPECT_EQ(win->popupLabels(), (std::vector<std::string>{"/dev/c"}));
}

TEST_F(ToolkitTest, ButtonsRunTheirActionOnAClickReleasedOverThem) {
    int taps = 0;
    auto b = std::make_shared<tk::Button>("Go", [&] { ++taps; });
    auto other = std::make_shared<tk::Button>(tk::Icon::Search, nullptr);
    win->setContent(std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{b, other}));
    app->frame();

    click(centre(*b));
    EXPECT_EQ(taps, 1);
    b->tap();
    EXPECT_EQ(taps, 2);

    // The frame that runs a handler asks for one more, to draw what it changed;
    // frames without a click do not.
    app->setPointer(centre(*b), true);
    EXPECT_FALSE(app->frame());
    app->setPointer(centre(*b), false);
    EXPECT_TRUE(app->frame());
    EXPECT_EQ(taps, 3);
    EXPECT_FALSE(app->frame());

    // Pressed on the button but released elsewhere: no click.
    app->setPointer(centre(*b), true);
    app->frame();
    app->setPointer(centre(*other), false);
    app->frame();
    EXPECT_EQ(taps, 3);
    // Pressed elsewhere, released on it: no click either.
    app->setPointer(centre(*other), true);
    app->frame();
    app->setPointer(centre(*b), false);
    app->frame();
    EXPECT_EQ(taps, 3);
}

TEST_F(ToolkitTest, IconIsReplaceableAndDrawnInTheTextColour) {
    auto b = std::make_shared<tk::Button>(tk::Icon::Confirm, nullptr);
    win->setContent(b);
    b->setIcon(tk::Icon::Cancel);
    EXPECT_EQ(b->icon(), tk::Icon::Cancel);
    app->frame();
    EXPECT_TRUE(drawnWith(tk::palette(tk::Theme::Light).text));
}

TEST_F(ToolkitTest, MenuButtonOpensItsMenuWhereItIsClicked) {
    std::vector<std::string> ran;
    auto menu = std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{
        {"Temperature", [&] { ran.push_back("Temperature"); }}, {"Theme", [&] { ran.push_back("Theme"); }}});
    auto b = std::make_shared<tk::MenuButton>("+", menu);
    b->setWindow(win);
    std::vector<Vec2> opened;
    b->onOpened([&](Vec2 at) { opened.push_back(at); });
    EXPECT_FALSE(b->pressedLook());
    auto grid = std::make_shared<tk::TextGrid>("a wide enough grid to hold the menu\n\n\n\n\n\n\n\n\n\n\n");
    win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{b, grid}));
    app->frame();

    // Pointer positions are whole pixels.
    const Vec2 at{std::floor(b->position().x) + 3, std::floor(b->position().y) + 5};
    click(at);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], at);
    ASSERT_TRUE(win->popupOpen());
    EXPECT_EQ(win->popupPosition(), at);

    click(centre(win->popupItemPosition(1), win->popupItemSize()));
    EXPECT_EQ(ran, (std::vector<std::string>{"Theme"}));
    EXPECT_FALSE(win->popupOpen());
}

TEST_F(ToolkitTest, AClickOutsideTheMenuOnlyClosesIt) {
    int ran = 0, buttonTaps = 0;
    auto b = std::make_shared<tk::Button>("Button", [&] { ++buttonTaps; });
    auto grid = std::make_shared<tk::TextGrid>("wide enough for the menu\n\n\n\n\n\n\n\n\n\n\n");
    win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{b, grid}));
    app->frame();
    win->showPopupMenu(std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Item", [&] { ++ran; }}}),
                       {win->size().x - 5, win->size().y - 5});
    // The button lies outside the menu, which was pushed to the bottom right.
    ASSERT_FALSE(b->contains(win->popupPosition()));
    click(centre(*b));
    EXPECT_FALSE(win->popupOpen());
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(buttonTaps, 0);
    click(centre(*b));  // now it reaches the button
    EXPECT_EQ(buttonTaps, 1);

    // The headless calls behave alike.
    win->showPopupMenu(std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Item", [&] { ++ran; }}}), {0, 0});
    win->clickOutsidePopup();
    EXPECT_FALSE(win->popupOpen());
    EXPECT_FALSE(win->pickPopupItem(0));
    EXPECT_EQ(ran, 0);
}

// A menu with more items than the window has room for at the usual row
// height tightens its rows to fit, with its shadow, and clicks still land
// on the item under the pointer; a short menu keeps the usual rows.
TEST_F(ToolkitTest, ATallMenuTightensItsRowsToFitTheWindow) {
    // Twelve rows, as the program's panel.
    win->setContent(std::make_shared<tk::TextGrid>("a grid wide enough for the menu" + std::string(11, '\n')));
    app->frame();
    std::vector<std::string> ran;
    std::vector<tk::MenuItem> items;
    for (int i = 0; i < 10; ++i) {
        const std::string label = "Item " + std::to_string(i);
        items.push_back({label, [&ran, label] { ran.push_back(label); }});
    }
    const float d = std::max(1.0f, std::round(tk::px(1)));

    win->showPopupMenu(std::make_shared<tk::Menu>(std::vector<tk::MenuItem>(items.begin(), items.begin() + 2)), {0, 0});
    const float usual = win->popupItemSize().y;
    ASSERT_GT(10 * usual, win->size().y) << "the case needs a menu taller than the window";

    win->showPopupMenu(std::make_shared<tk::Menu>(items), {10, 10});
    const Vec2 w = win->size();
    EXPECT_LT(win->popupItemSize().y, usual);
    EXPECT_GE(win->popupItemSize().y, tk::px(14)) << "the labels, 14 units high, still fit their rows";
    EXPECT_GE(win->popupPosition().y, d);
    EXPECT_LE(win->popupPosition().y + win->popupSize().y, w.y - 3 * d);
    click(centre(win->popupItemPosition(9), win->popupItemSize()));
    EXPECT_EQ(ran, (std::vector<std::string>{"Item 9"}));
}

TEST_F(ToolkitTest, PopupIsMovedLeftAndUpToStayInside) {
    win->setContent(std::make_shared<tk::TextGrid>("a grid wide enough for the menu\n\n\n\n\n\n\n\n\n\n\n"));
    const auto menu = std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Temperature", {}}, {"Show log", {}}});
    win->showPopupMenu(menu, {0, 0});
    const Vec2 m = win->popupSize(), w = win->size();
    ASSERT_LT(m.x, w.x);
    ASSERT_LT(m.y, w.y);

    // With room for its shadow (d on the sides and above, 3d below), so its
    // border is never cut off at the window's edge.
    const float d = std::max(1.0f, std::round(tk::px(1)));
    struct Case {
        const char* name;
        Vec2 at, expected;
    };
    const std::vector<Case> cases = {
        {"inside", {10, 20}, {10, 20}},
        {"exactly fits", {w.x - m.x - d, w.y - m.y - 3 * d}, {w.x - m.x - d, w.y - m.y - 3 * d}},
        {"right edge", {w.x - 1, 20}, {w.x - m.x - d, 20}},
        {"bottom edge", {10, w.y - 1}, {10, w.y - m.y - 3 * d}},
        {"bottom-right corner", {w.x, w.y}, {w.x - m.x - d, w.y - m.y - 3 * d}},
        {"beyond the window", {w.x + 500, w.y + 500}, {w.x - m.x - d, w.y - m.y - 3 * d}},
        {"before the window", {-30, -40}, {d, d}},
    };
    for (const auto& c : cases) {
        win->showPopupMenu(menu, c.at);
        EXPECT_EQ(win->popupPosition(), c.expected) << c.name;
    }

    // A menu larger than the window stays at the top-left corner.
    std::vector<tk::MenuItem> many(40, tk::MenuItem{"item", {}});
    win->showPopupMenu(std::make_shared<tk::Menu>(many), {50, 50});
    EXPECT_EQ(win->popupPosition().y, d);
}

TEST_F(ToolkitTest, MenuItemActionMayOpenAnotherMenu) {
    win->setContent(std::make_shared<tk::TextGrid>("wide enough for the menu\n\n\n\n\n\n\n\n\n\n\n"));
    auto inner = std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Inner", {}}});
    auto outer = std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Outer", [&] {
                                                                           win->showPopupMenu(inner, {1, 1});
                                                                       }}});
    win->showPopupMenu(outer, {0, 0});
    EXPECT_TRUE(win->pickPopupItem(0));
    ASSERT_TRUE(win->popupOpen());
    EXPECT_EQ(win->popupLabels(), (std::vector<std::string>{"Inner"}));
}

TEST_F(ToolkitTest, DialogClosesOnlyOnOk) {
    int taps = 0;
    auto b = std::make_shared<tk::Button>("Beneath", [&] { ++taps; });
    win->setContent(std::make_shared<tk::VBox>(
        std::vector<tk::WidgetPtr>{b, std::make_shared<tk::TextGrid>(std::string(11, '\n'))}));
    app->frame();
    win->showInformation("Cannot connect", "/dev/ttyACM0: no such device");
    ASSERT_TRUE(win->dialogOpen());
    EXPECT_EQ(win->dialogTitle(), "Cannot connect");
    EXPECT_EQ(win->dialogMessage(), "/dev/ttyACM0: no such device");

    // Clicks on the content beneath, on the dialog's body and outside it do nothing.
    const Vec2 body{win->dialogPosition().x + 3, win->dialogPosition().y + 3};
    for (Vec2 p : {centre(*b), body, Vec2{1, 1}, Vec2{win->size().x - 1, win->size().y - 1}}) click(p);
    EXPECT_TRUE(win->dialogOpen());
    EXPECT_EQ(taps, 0);

    // A menu cannot be reached through it either.
    win->showPopupMenu(std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Item", [&] { ++taps; }}}), {0, 0});
    click(centre(win->popupItemPosition(0), win->popupItemSize()));
    EXPECT_EQ(taps, 0);
    win->clickOutsidePopup();

    click(centre(win->dialogOkPosition(), win->dialogOkSize()));
    EXPECT_FALSE(win->dialogOpen());
    click(centre(*b));
    EXPECT_EQ(taps, 1);
}

TEST_F(ToolkitTest, DialogsStackAndOkClosesTheTopOne) {
    win->showInformation("First", "one");
    win->showInformation("Second", "two");
    EXPECT_EQ(win->dialogTitle(), "Second");
    win->pressDialogOk();
    EXPECT_EQ(win->dialogTitle(), "First");
    win->pressDialogOk();
    EXPECT_FALSE(win->dialogOpen());
    win->pressDialogOk();  // nothing left: harmless
    EXPECT_EQ(win->dialogTitle(), "");
}

// A dialog whose news is no longer true is closed by its id, wherever it
// stands in the stack; an id already closed (by OK) closes nothing.
TEST_F(ToolkitTest, ADialogIsClosedByItsIdAndTheOthersStay) {
    const tk::Window::DialogId first = win->showInformation("First", "one");
    const tk::Window::DialogId second = win->showInformation("Second", "two");
    EXPECT_NE(first, second);
    win->closeDialog(first);
    EXPECT_EQ(win->dialogTitle(), "Second");
    win->pressDialogOk();
    EXPECT_FALSE(win->dialogOpen());
    const tk::Window::DialogId third = win->showInformation("Third", "three");
    win->closeDialog(second);  // closed by OK already
    EXPECT_EQ(win->dialogTitle(), "Third");
    win->closeDialog(third);
    EXPECT_FALSE(win->dialogOpen());
}

TEST_F(ToolkitTest, PalettesHoldTheTableValues) {
    using C = tk::Color;
    const tk::Palette& l = tk::palette(tk::Theme::Light);
    const tk::Palette& d = tk::palette(tk::Theme::Dark);
    EXPECT_EQ(l.background, (C{0xF5, 0xF5, 0xF5, 0xFF}));
    EXPECT_EQ(d.background, (C{0x42, 0x42, 0x42, 0xFF}));
    EXPECT_EQ(l.button, (C{0xD9, 0xD9, 0xD9, 0xFF}));
    EXPECT_EQ(d.button, (C{0x21, 0x21, 0x21, 0xFF}));
    EXPECT_EQ(l.text, (C{0x21, 0x21, 0x21, 0xFF}));
    EXPECT_EQ(d.text, (C{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(l.placeholder, (C{0x88, 0x88, 0x88, 0xFF}));
    EXPECT_EQ(d.placeholder, (C{0xB2, 0xB2, 0xB2, 0xFF}));
    EXPECT_EQ(l.hover, (C{0xE7, 0xE7, 0xE7, 0xFF}));
    EXPECT_EQ(d.hover, (C{0x31, 0x31, 0x31, 0xFF}));
    EXPECT_EQ(l.shadow, (C{0, 0, 0, 0x33}));
    EXPECT_EQ(d.shadow, (C{0, 0, 0, 0x66}));
}

TEST_F(ToolkitTest, ThemeSwitchRecoloursEverythingInTheNextFrame) {
    auto s = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/a"}, nullptr);
    win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{
        s, std::make_shared<tk::TextGrid>("wide enough for a dialog and a menu\n\n\n\n\n\n\n\n\n\n\n")}));
    win->showPopupMenu(std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"Theme", {}}}), {0, 0});
    win->showInformation("Title", "Message");
    EXPECT_EQ(app->theme(), tk::Theme::Light);

    for (tk::Theme t : {tk::Theme::Dark, tk::Theme::Light, tk::Theme::Dark}) {
        app->setTheme(t);
        EXPECT_EQ(app->theme(), t);
        app->frame();
        const tk::Palette& now = tk::palette(t);
        const tk::Palette& old = tk::palette(t == tk::Theme::Dark ? tk::Theme::Light : tk::Theme::Dark);
        for (tk::Color c : {now.background, now.button, now.text, now.placeholder, now.shadow})
            EXPECT_TRUE(drawnWith(c)) << int(t);
        for (tk::Color c : {old.background, old.button, old.text, old.placeholder, old.shadow}) {
            // Light text and dark buttons share #212121.
            if (c == now.button || c == now.text) continue;
            EXPECT_FALSE(drawnWith(c)) << int(t);
        }
    }
}

TEST_F(ToolkitTest, HoverAndPressedLooks) {
    auto plain = std::make_shared<tk::Button>("Plain", nullptr);
    auto menu = std::make_shared<tk::MenuButton>("+", std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{}));
    menu->setWindow(win);
    win->setContent(std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{plain, menu}));
    const tk::Palette& p = tk::palette(tk::Theme::Light);
    const tk::Color pressed{0xAE, 0xAE, 0xAE, 0xFF};  // #D9D9D9 under black at 0x33
    app->frame();
    EXPECT_FALSE(drawnWith(p.hover));

    app->setPointer(centre(*plain), false);
    app->frame();
    EXPECT_TRUE(drawnWith(p.hover));
    app->setPointer(centre(*plain), true);
    app->frame();
    EXPECT_TRUE(drawnWith(pressed));
    app->setPointer(centre(*plain), false);
    app->frame();

    // A button without a pressed look keeps its hover colour while held.
    app->setPointer(centre(*menu), true);
    app->frame();
    EXPECT_FALSE(drawnWith(pressed));
    EXPECT_TRUE(drawnWith(p.hover));
}

TEST_F(ToolkitTest, TitleAndIconAreHeldWithoutAWindow) {
    EXPECT_EQ(win->title(), "Test");
    win->setTitle("Monitor KOLT-4 (connected)");
    EXPECT_EQ(win->title(), "Monitor KOLT-4 (connected)");

    EXPECT_TRUE(win->setIcon(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(win->iconWidth(), 2);
    EXPECT_EQ(win->iconPixels().size(), 8u);
    // Wrong sizes are refused and keep the icon.
    EXPECT_FALSE(win->setIcon(2, 2, {1, 2, 3, 4}));
    EXPECT_FALSE(win->setIcon(0, 0, {}));
    EXPECT_FALSE(win->setIcon(-1, -4, {1, 2, 3, 4}));
    EXPECT_EQ(win->iconWidth(), 2);
    EXPECT_EQ(win->iconHeight(), 1);

    // Several sizes at once, all kept; one malformed refuses them all.
    EXPECT_TRUE(win->setIcons({{1, 1, {1, 2, 3, 4}}, {2, 2, std::vector<std::uint8_t>(16, 9)}}));
    ASSERT_EQ(win->icons().size(), 2u);
    EXPECT_EQ(win->icons()[1].width, 2);
    EXPECT_FALSE(win->setIcons({{1, 1, {1, 2, 3, 4}}, {2, 2, {1}}}));
    EXPECT_FALSE(win->setIcons({}));
    EXPECT_EQ(win->icons().size(), 2u);
}

}  // namespace
}  // namespace tktest

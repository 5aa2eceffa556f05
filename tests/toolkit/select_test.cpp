// The select list's second group and free entry, the one-line text field it
// opens, and faces shortened in the middle, driven headlessly.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "fixture.h"
#include "toolkit/a11y/node.h"

namespace tktest {
namespace {

using tk::Vec2;

std::string alphas(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\xCE\xB1";
    return s;
}

TEST(ShortenMiddle, KeepsStartAndEndWithinTheLimit) {
    const std::string byId = "/dev/serial/by-id/usb-STMicroelectronics_KOLT-4_0123456789AB-if00-port0-xyz";
    struct Case {
        std::string text;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"/dev/ttyACM0", "/dev/ttyACM0"},
        {std::string(32, 'a'), std::string(32, 'a')},  // at the limit: whole
        {std::string(15, 'a') + "bc" + std::string(16, 'd'),
         std::string(15, 'a') + "\xE2\x80\xA6" + std::string(16, 'd')},
        {byId,
         "/dev/serial/by-\xE2\x80\xA6"
         "B-if00-port0-xyz"},
        // Characters, not bytes: 40 Greek letters of two bytes each.
        {alphas(40), alphas(15) + "\xE2\x80\xA6" + alphas(16)},
    };
    for (const Case& c : cases) EXPECT_EQ(tk::shortenMiddle(c.text), c.want) << c.text;
}

class SelectTest : public ToolkitTest {
protected:
    SelectTest() {
        select = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/ttyACM0"},
                                              [this](const std::string& p) { picks.push_back(p); });
        select->setOtherOptions({{"/dev/ttyS0", ""}, {"/dev/ttyUSB0", "/dev/ttyUSB0  USB 1A86:7523"}});
        select->setFreeEntry("Other path\xE2\x80\xA6", "Path:");
        win->setContent(std::make_shared<tk::VBox>(
            std::vector<tk::WidgetPtr>{select, std::make_shared<tk::TextGrid>(std::string(11, '\n'))}));
        app->frame();
    }
    // Opens the list and clicks its last entry, which asks for a path.
    void askForPath() {
        click(centre(*select));
        ASSERT_TRUE(win->popupOpen());
        click(centre(win->popupItemPosition(win->popupLabels().size() - 1), win->popupItemSize()));
        ASSERT_TRUE(win->fieldOpen());
    }
    std::shared_ptr<tk::Select> select;
    std::vector<std::string> picks;
};

TEST_F(SelectTest, GroupsBelowASeparatorInTheDimColourThenTheFreeEntry) {
    click(centre(*select));
    ASSERT_TRUE(win->popupOpen());
    EXPECT_EQ(win->popupLabels(), (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0  USB 1A86:7523",
                                                            "Other path\xE2\x80\xA6"}));
    const std::vector<bool> dim = {false, true, true, false}, rule = {false, true, false, true};
    for (std::size_t i = 0; i < dim.size(); ++i) {
        EXPECT_EQ(win->popupItemDim(i), dim[i]) << i;
        EXPECT_EQ(win->popupItemRuleAbove(i), rule[i]) << i;
    }
    app->frame();
    EXPECT_TRUE(drawnWith(tk::palette(tk::Theme::Light).placeholder));

    // A port of the second group is picked by its path, not its label.
    click(centre(win->popupItemPosition(2), win->popupItemSize()));
    EXPECT_EQ(picks, (std::vector<std::string>{"/dev/ttyUSB0"}));
    EXPECT_EQ(select->shownText(), "/dev/ttyUSB0");
    EXPECT_TRUE(select->pick("/dev/ttyS0"));

    // Without ports at all the list still offers a path, with no separator.
    select->setOptions({});
    select->setOtherOptions({});
    click(centre(*select));
    EXPECT_EQ(win->popupLabels(), (std::vector<std::string>{"Other path\xE2\x80\xA6"}));
    EXPECT_FALSE(win->popupItemRuleAbove(0));
}

TEST_F(SelectTest, ThePathFieldTakesTypingEnterPicksEscCancels) {
    askForPath();
    EXPECT_EQ(win->fieldPrompt(), "Path:");
    win->typeText("/tmp/kolt");
    win->typeText("4x\n");
    EXPECT_TRUE(win->pressKey(tk::Key::Backspace));
    EXPECT_EQ(win->fieldText(), "/tmp/kolt4");
    // Modal while open: the program's shortcuts and the wheel wait.
    bool shortcutRan = false;
    win->setShortcuts([&](tk::Shortcut) { return shortcutRan = true; });
    EXPECT_FALSE(win->shortcut(tk::Shortcut::End));
    EXPECT_FALSE(shortcutRan);
    EXPECT_TRUE(win->pressKey(tk::Key::Tab));  // held by the field, no focus move
    EXPECT_EQ(win->focused(), nullptr);
    // Inside the window, over the list's place.
    EXPECT_EQ(win->fieldPosition().y, select->position().y);
    EXPECT_LE(win->fieldPosition().x + win->fieldSize().x, win->size().x);
    app->frame();
    EXPECT_TRUE(win->pressKey(tk::Key::Enter));
    EXPECT_FALSE(win->fieldOpen());
    EXPECT_EQ(picks, (std::vector<std::string>{"/tmp/kolt4"}));
    EXPECT_EQ(select->shownText(), "/tmp/kolt4");

    // New content closes the field: its list may be gone.
    askForPath();
    win->setContent(std::make_shared<tk::TextGrid>("x"));
    EXPECT_FALSE(win->fieldOpen());
    win->setContent(std::make_shared<tk::VBox>(
        std::vector<tk::WidgetPtr>{select, std::make_shared<tk::TextGrid>(std::string(11, '\n'))}));
    app->frame();

    // Backspace takes whole characters.
    askForPath();
    win->typeText("/dev/\xCE\xB1\xCE\xB2");
    win->pressKey(tk::Key::Backspace);
    EXPECT_EQ(win->fieldText(), "/dev/\xCE\xB1");

    // Esc, a click outside and an empty Enter pick nothing.
    win->pressKey(tk::Key::Escape);
    EXPECT_FALSE(win->fieldOpen());
    askForPath();
    win->typeText("/dev/x");
    click({win->size().x - 2, win->size().y - 2});
    EXPECT_FALSE(win->fieldOpen());
    askForPath();
    win->pressKey(tk::Key::Enter);
    EXPECT_FALSE(win->fieldOpen());
    EXPECT_EQ(picks.size(), 1u);
    EXPECT_EQ(select->shownText(), "/tmp/kolt4");
}

TEST_F(SelectTest, ALongPathIsShortenedOnTheFaceAndWholeInTheTooltip) {
    EXPECT_EQ(select->tooltip(), "");  // a face shown whole says nothing more
    select->setPlaceholder("/dev/ttyACM0");
    EXPECT_EQ(select->tooltip(), "");
    const std::string path = "/dev/serial/by-id/usb-STMicroelectronics_KOLT-4_0123456789AB-if00";
    const float width = select->minSize().x;
    select->setPlaceholder(path + " (absent)");
    EXPECT_EQ(select->faceText(),
              "/dev/serial/by-\xE2\x80\xA6"
              "AB-if00 (absent)");
    EXPECT_EQ(select->tooltip(), path + " (absent)");
    EXPECT_FLOAT_EQ(select->minSize().x, width);
    askForPath();
    win->typeText(path);
    win->pressKey(tk::Key::Enter);
    EXPECT_EQ(select->faceText(),
              "/dev/serial/by-\xE2\x80\xA6"
              "123456789AB-if00");
    EXPECT_EQ(select->tooltip(), path);
}

// A PC with forty serial ports besides the device's, in a window of the
// program's size: a row of controls over twelve rows of text.
class LongSelectTest : public ToolkitTest {
protected:
    LongSelectTest() {
        select = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/ttyACM0"},
                                              [this](const std::string& p) { picks.push_back(p); });
        std::vector<tk::SelectOption> others;
        for (int i = 0; i < 40; ++i) others.push_back({"/dev/ttyS" + std::to_string(i), ""});
        select->setOtherOptions(others);
        select->setFreeEntry(OTHER, "Path:");
        auto button = [] { return std::make_shared<tk::Button>(tk::Icon::Search, [] {}); };
        win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{
            std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{button(), std::make_shared<tk::Button>("+", [] {}),
                                                                  select, button(), button()}),
            std::make_shared<tk::TextGrid>("15.12.2026 21:40:00:  T = 24.5 C" + std::string(11, '\n'))}));
        app->frame();
    }
    // The label of item i of the opened list: the device's port, ttyS0..39, the free entry.
    static std::string label(std::size_t i) {
        return i == 0 ? "/dev/ttyACM0" : i <= 40 ? "/dev/ttyS" + std::to_string(i - 1) : OTHER;
    }
    void open() {
        click(centre(*select));
        ASSERT_TRUE(win->popupOpen());
        ASSERT_EQ(win->popupLabels().size(), ITEMS);
    }
    // The rows shown lie inside the list, which lies inside the window.
    void expectInside() const {
        const Vec2 w = win->size(), p = win->popupPosition(), s = win->popupSize();
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y + s.y, w.y);
        EXPECT_LE(p.x + s.x, w.x);
        const std::size_t first = win->popupFirstShown(), rows = win->popupRowsShown();
        EXPECT_EQ(win->popupItemPosition(first).y, p.y);
        EXPECT_FLOAT_EQ(win->popupItemPosition(first + rows - 1).y + win->popupItemSize().y, p.y + s.y);
    }
    void click(Vec2 p) { ToolkitTest::click(p); }
    Vec2 rowCentre(std::size_t i) const { return centre(win->popupItemPosition(i), win->popupItemSize()); }

    static constexpr const char* OTHER = "Other path\xE2\x80\xA6";
    static constexpr std::size_t ITEMS = 42;
    std::shared_ptr<tk::Select> select;
    std::vector<std::string> picks;
};

TEST_F(LongSelectTest, TheOpenListStaysInsideTheWindowAndShowsItScrolls) {
    for (const float contentScale : {1.0f, 2.0f}) {
        SCOPED_TRACE(contentScale);
        tk::setContentScale(contentScale);
        app->frame();
        open();
        const std::size_t rows = win->popupRowsShown();
        ASSERT_LT(rows, ITEMS) << "the case needs a list taller than the window";
        EXPECT_GE(rows, 5u);
        EXPECT_EQ(win->popupFirstShown(), 0u);
        expectInside();
        // Rows of the usual height, as a short list's, that the labels fit.
        EXPECT_GE(win->popupItemSize().y, tk::px(14) + 2 * tk::px(3));

        // The thumb: on whole pixels, at the top, as long as the part shown.
        Vec2 at = win->popupThumbPosition(), size = win->popupThumbSize();
        const Vec2 p = win->popupPosition(), s = win->popupSize();
        EXPECT_GT(size.x, 0);
        EXPECT_EQ(at.x, std::round(at.x));
        EXPECT_NEAR(at.y, p.y, 0.5);
        EXPECT_NEAR(size.y, s.y * static_cast<float>(rows) / ITEMS, 1);
        EXPECT_LE(at.x + size.x, p.x + s.x);
        app->frame();
        EXPECT_TRUE(drawnWith(tk::palette(tk::Theme::Light).placeholder));
        // At the end it reaches the list's bottom.
        win->shortcut(tk::Shortcut::End);
        at = win->popupThumbPosition(), size = win->popupThumbSize();
        EXPECT_EQ(win->popupFirstShown(), ITEMS - rows);
        EXPECT_NEAR(at.y + size.y, p.y + s.y, 0.5);
        expectInside();
        win->pressKey(tk::Key::Escape);
    }
}

TEST_F(LongSelectTest, TheWheelScrollsTheListAndAClickPicksTheRowUnderThePointer) {
    std::vector<float> programWheel;
    win->setWheel([&](Vec2, float steps) { programWheel.push_back(steps); });
    open();
    const std::size_t rows = win->popupRowsShown();
    const Vec2 over = rowCentre(2);
    struct Step {
        float steps;
        std::size_t first;  // shown after it
    };
    // Towards the user shows later rows, three a step; a touchpad's halves
    // add up; never past either end.
    const std::vector<Step> table = {{-1, 3}, {-2, 9}, {0.5f, 8}, {0.5f, 6}, {3, 0}, {-100, ITEMS - rows}};
    for (const Step& t : table) {
        win->wheel(over, t.steps);
        EXPECT_EQ(win->popupFirstShown(), t.first) << t.steps;
        // The row that came under the pointer is the current one.
        EXPECT_EQ(win->popupCurrent(), static_cast<int>(t.first + 2)) << t.steps;
        expectInside();
    }
    // Beside the list the wheel does nothing, and the program hears nothing while it is open.
    win->wheel({win->size().x - 1, win->size().y - 1}, 3);
    EXPECT_EQ(win->popupFirstShown(), ITEMS - rows);
    EXPECT_TRUE(programWheel.empty());

    win->wheel(over, 2);  // six rows back
    const std::size_t under = ITEMS - rows - 6 + 2;
    app->setPointer(over, false);
    app->frame();
    EXPECT_EQ(win->popupCurrent(), static_cast<int>(under));
    click(over);
    EXPECT_FALSE(win->popupOpen());
    EXPECT_EQ(picks, (std::vector<std::string>{label(under)}));

    // The last entry is reached with the wheel and asks for a path.
    open();
    win->wheel(over, -100);
    click(rowCentre(ITEMS - 1));
    EXPECT_TRUE(win->fieldOpen());
    EXPECT_EQ(win->fieldPrompt(), "Path:");
}

TEST_F(LongSelectTest, KeysMoveTheCurrentEntryAndKeepItInView) {
    // Opened from the keyboard, as Tab and Space do.
    ASSERT_TRUE(win->pressKey(tk::Key::Tab));
    ASSERT_TRUE(win->pressKey(tk::Key::Tab));
    ASSERT_TRUE(win->pressKey(tk::Key::Tab));
    ASSERT_EQ(win->focused(), select.get());
    ASSERT_TRUE(win->pressKey(tk::Key::Space));
    ASSERT_TRUE(win->popupOpen());
    const std::size_t rows = win->popupRowsShown();
    ASSERT_LT(rows, ITEMS);
    bool programKey = false;
    win->setShortcuts([&](tk::Shortcut) { return programKey = true; });

    struct Press {
        std::optional<tk::Key> key;
        std::optional<tk::Shortcut> shortcut;
        std::size_t times;
        std::size_t current, first;
    };
    const std::vector<Press> table = {
        {tk::Key::Down, {}, rows - 1, rows - 1, 0},  // to the last row shown: nothing moves
        {tk::Key::Down, {}, 1, rows, 1},             // past it: one row up
        {{}, tk::Shortcut::PageDown, 1, 2 * rows, rows + 1},
        {{}, tk::Shortcut::End, 1, ITEMS - 1, ITEMS - rows},
        {tk::Key::Down, {}, 1, 0, 0},  // around to the first
        {tk::Key::Up, {}, 1, ITEMS - 1, ITEMS - rows},
        {{}, tk::Shortcut::PageUp, 1, ITEMS - 1 - rows, ITEMS - 1 - rows},
        {{}, tk::Shortcut::Home, 1, 0, 0},
    };
    for (const Press& p : table) {
        for (std::size_t i = 0; i < p.times; ++i)
            EXPECT_TRUE(p.key ? win->pressKey(*p.key) : win->shortcut(*p.shortcut));
        EXPECT_EQ(win->popupCurrent(), static_cast<int>(p.current)) << p.current;
        EXPECT_EQ(win->popupFirstShown(), p.first) << p.current;
        expectInside();
    }
    EXPECT_FALSE(programKey);

    // Enter on a row scrolled into view picks it.
    win->pressKey(tk::Key::Up);
    win->pressKey(tk::Key::Up);
    EXPECT_TRUE(win->pressKey(tk::Key::Enter));
    EXPECT_EQ(picks, (std::vector<std::string>{label(ITEMS - 2)}));
    // Reopened, the picked option is current and in view.
    open();
    EXPECT_EQ(win->popupCurrent(), static_cast<int>(ITEMS - 2));
    EXPECT_EQ(win->popupFirstShown(), ITEMS - 1 - rows);
    // The free entry from the keyboard.
    win->shortcut(tk::Shortcut::End);
    EXPECT_TRUE(win->pressKey(tk::Key::Enter));
    EXPECT_TRUE(win->fieldOpen());
}

TEST_F(LongSelectTest, ScreenReadersSeeEveryEntryAndWhichOnesShow) {
    open();
    win->shortcut(tk::Shortcut::End);
    const std::size_t first = win->popupFirstShown(), rows = win->popupRowsShown();
    ASSERT_GT(first, 0u);
    std::function<const tk::a11y::Node*(const tk::a11y::Node&)> list = [&](const tk::a11y::Node& n) {
        if (n.role == tk::a11y::Role::Menu) return &n;
        for (const auto& c : n.children)
            if (const auto* f = list(c)) return f;
        return static_cast<const tk::a11y::Node*>(nullptr);
    };
    const tk::a11y::Node tree = win->accessibleTree("test", true);
    const tk::a11y::Node* options = list(tree);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->children.size(), ITEMS);
    for (std::size_t i = 0; i < ITEMS; ++i) {
        const tk::a11y::Node& item = options->children[i];
        EXPECT_EQ(item.name, label(i));
        EXPECT_EQ((item.states & tk::a11y::SHOWING) != 0, i >= first && i < first + rows) << i;
    }
    // One out of view is still picked by its node.
    EXPECT_TRUE(win->accessibleClick(options->children[1].id));
    EXPECT_EQ(picks, (std::vector<std::string>{"/dev/ttyS0"}));
}

// Every menu of a window of the program's size has rows of one height: a
// command menu of ten items, a short menu opened from it, the port list.
TEST_F(LongSelectTest, EveryMenuHasRowsOfOneHeight) {
    for (float contentScale : {1.0f, 2.0f}) {
        SCOPED_TRACE(contentScale);
        tk::setContentScale(contentScale);
        app->frame();
        std::vector<float> rows;
        for (std::size_t n : {10, 5, 1}) {
            SCOPED_TRACE(n);
            win->showPopupMenu(
                std::make_shared<tk::Menu>(std::vector<tk::MenuItem>(n, {"Sample temperature\xE2\x80\xA6", {}})),
                {0, 0});
            rows.push_back(win->popupItemSize().y);
            expectInside();
            win->pressKey(tk::Key::Escape);
        }
        open();
        rows.push_back(win->popupItemSize().y);
        win->pressKey(tk::Key::Escape);
        EXPECT_EQ(rows, std::vector<float>(rows.size(), rows.front()));
        EXPECT_GE(rows.front(), tk::px(14) + 2 * tk::px(1)) << "the labels fit with room above and below";
    }
}

// A list that fits opens as it always did: right below the control, every
// row at a menu's usual height, no thumb.
TEST_F(SelectTest, AShortListOpensBelowTheControlWhole) {
    win->showPopupMenu(std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{{"a", {}}}), {0, 0});
    const float usual = win->popupItemSize().y;
    win->pressKey(tk::Key::Escape);
    click(centre(*select));
    ASSERT_TRUE(win->popupOpen());
    EXPECT_EQ(win->popupPosition(), (Vec2{select->position().x, select->position().y + select->size().y}));
    EXPECT_EQ(win->popupSize().y, 4 * usual);
    EXPECT_EQ(win->popupRowsShown(), 4u);
    EXPECT_EQ(win->popupItemPosition(3).y, win->popupPosition().y + 3 * usual);
    EXPECT_EQ(win->popupThumbSize(), Vec2{});
    win->wheel(centre(win->popupPosition(), win->popupSize()), -1);
    EXPECT_EQ(win->popupFirstShown(), 0u);
}

}  // namespace
}  // namespace tktest

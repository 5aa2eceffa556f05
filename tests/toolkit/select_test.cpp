// The select list's second group and free entry, the one-line text field it
// opens, and faces shortened in the middle, driven headlessly.
#include <memory>

#include "fixture.h"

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
        {std::string(15, 'a') + "bc" + std::string(16, 'd'), std::string(15, 'a') + "\xE2\x80\xA6" + std::string(16, 'd')},
        {byId, "/dev/serial/by-\xE2\x80\xA6" "B-if00-port0-xyz"},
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
    EXPECT_EQ(select->faceText(), "/dev/serial/by-\xE2\x80\xA6" "AB-if00 (absent)");
    EXPECT_EQ(select->tooltip(), path + " (absent)");
    EXPECT_FLOAT_EQ(select->minSize().x, width);
    askForPath();
    win->typeText(path);
    win->pressKey(tk::Key::Enter);
    EXPECT_EQ(select->faceText(), "/dev/serial/by-\xE2\x80\xA6" "123456789AB-if00");
    EXPECT_EQ(select->tooltip(), path);
}

}  // namespace
}  // namespace tktest

// What screen readers see of a window, headless: the snapshot's roles, names
// and states, how it follows focus, picks, icons and dialogs, and "click" on
// its nodes by id, as the accessibility bridge asks for one.
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "toolkit/a11y/node.h"

namespace tktest {
namespace {

namespace a11y = tk::a11y;
using a11y::Node;
using a11y::Role;

// Depth-first, the node itself before its children, and the first match of both role and name
// wins. The result points into the tree passed in, so that tree must outlive it: tests keep the
// snapshot in a local, or use the pointer within the same expression as the temporary.
const Node* find(const Node& n, Role role, const std::string& name) {
    if (n.role == role && n.name == name) return &n;
    for (const auto& c : n.children)
        if (const Node* f = find(c, role, name)) return f;
    return nullptr;
}

// Counts the node passed in as well as everything below it, so a whole snapshot or a single
// subtree can be given.
int count(const Node& n, Role role) {
    int k = n.role == role ? 1 : 0;
    for (const auto& c : n.children) k += count(c, role);
    return k;
}

class A11yTreeTest : public ToolkitTest {
protected:
    // Each callback appends to ran instead of doing real work, so a test can check which actions
    // ran and in what order.
    A11yTreeTest() {
        menu = std::make_shared<tk::Menu>(
            std::vector<tk::MenuItem>{{"Temperature", [this] { ran.push_back("Temperature"); }},
                                      {"Show log", [this] { ran.push_back("Show log"); }}});
        // No action and no focus: the light is there to be read. It still shows up as a clickable
        // push button named by its tooltip, but Tab skips it.
        light = std::make_shared<tk::Button>(tk::Icon::RadioEmpty, nullptr);
        light->setTooltip("Lights when the device answers");
        light->setFocusable(false);
        plus = std::make_shared<tk::MenuButton>("+", menu);
        plus->setWindow(win);
        plus->setTooltip("Commands");
        ports = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/a", "/dev/b"},
                                             [this](const std::string& p) { ran.push_back("pick " + p); });
        ports->setAccessibleName("Port");
        toggle = std::make_shared<tk::Button>(tk::Icon::Confirm, [this] { ran.push_back("toggle"); });
        // One tooltip per icon, and the accessible name follows the icon shown. With Cancel as the
        // toggle's icon, the node reads "Connect" unchecked at first and "Disconnect" checked once
        // the icon is Cancel.
        toggle->setTooltip(tk::Icon::Confirm, "Connect");
        toggle->setTooltip(tk::Icon::Cancel, "Disconnect");
        toggle->setToggle(tk::Icon::Cancel);
        grid = std::make_shared<tk::TextGrid>("12.03.2026 10:00:00:  25.1 C\n");
        grid->setAccessibleName("Replies");
        win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{
            std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{light, plus, ports, toggle}), grid}));
        // Positions and sizes come from the layout, and the first test compares the nodes'
        // rectangles with them, so it has to run before a snapshot is taken.
        win->layout();
    }

    // A new snapshot on each call, returned by value. One taken earlier doesn't change with the
    // widgets, so tests call this again after every step whose effect they check.
    Node tree() const { return win->accessibleTree("Monitor", true); }
    // A click on the node of that role and name, as a screen reader's.
    bool clickOn(Role role, const std::string& name) {
        // Kept in a local because n points into it until the click is done.
        const Node t = tree();
        const Node* n = find(t, role, name);
        EXPECT_NE(n, nullptr) << name;
        // False can mean a missing node or a refused click. A missing node has already failed the
        // expectation above, so a test that expects false here still proves that the node was in
        // the tree and the window refused it.
        return n && win->accessibleClick(n->id);
    }

    std::shared_ptr<tk::Menu> menu;
    std::shared_ptr<tk::Button> light, toggle;
    std::shared_ptr<tk::MenuButton> plus;
    std::shared_ptr<tk::Select> ports;
    std::shared_ptr<tk::TextGrid> grid;
    // What the callbacks reported, oldest first; a pick is logged with the option's value.
    std::vector<std::string> ran;
};

TEST_F(A11yTreeTest, RolesNamesAndStates) {
    const Node t = tree();
    EXPECT_EQ(t.role, Role::Application);
    EXPECT_EQ(t.name, "Monitor");
    ASSERT_EQ(t.children.size(), 1u);
    const Node& frame = t.children[0];
    EXPECT_EQ(frame.role, Role::Frame);
    EXPECT_EQ(frame.name, "Test");
    EXPECT_TRUE(frame.states & a11y::ACTIVE);

    struct Case {
        Role role;
        std::string name;
        bool focusable;
    };
    // Only the light lacks FOCUSABLE. The toggle is expected unchecked under its "Connect" name,
    // and nothing has focus before the first Tab.
    for (const Case& c : std::vector<Case>{{Role::PushButton, "Lights when the device answers", false},
                                           {Role::PushButton, "Commands", true},
                                           {Role::ComboBox, "Port", true},
                                           {Role::ToggleButton, "Connect", true}}) {
        const Node* n = find(t, c.role, c.name);
        ASSERT_NE(n, nullptr) << c.name;
        EXPECT_TRUE(n->clickable) << c.name;
        EXPECT_TRUE(n->states & a11y::ENABLED) << c.name;
        EXPECT_TRUE(n->states & a11y::SHOWING) << c.name;
        EXPECT_EQ((n->states & a11y::FOCUSABLE) != 0, c.focusable) << c.name;
        EXPECT_FALSE(n->states & a11y::FOCUSED) << c.name;
        EXPECT_FALSE(n->states & a11y::CHECKED) << c.name;
    }

    // Where each is drawn, as the layout placed it.
    const Node* commands = find(t, Role::PushButton, "Commands");
    EXPECT_EQ((std::vector<float>{commands->x, commands->y, commands->w, commands->h}),
              (std::vector<float>{plus->position().x, plus->position().y, plus->size().x, plus->size().y}));
    EXPECT_EQ(frame.w, win->size().x);

    const Node* combo = find(t, Role::ComboBox, "Port");
    EXPECT_EQ(combo->description, "(Select one)");
    // The options are in the tree even while the list is closed, under a menu that merely lacks
    // SHOWING. That is why the menu count further down is 1 and not 0.
    ASSERT_EQ(combo->children.size(), 1u);
    const Node& options = combo->children[0];
    EXPECT_EQ(options.role, Role::Menu);
    ASSERT_EQ(options.children.size(), 2u);
    EXPECT_EQ(options.children[1].name, "/dev/b");
    EXPECT_FALSE(options.states & a11y::SHOWING);  // closed

    const Node* panel = find(t, Role::Text, "Replies");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text, "12.03.2026 10:00:00:  25.1 C\n");
    EXPECT_TRUE(panel->liveRegion);
    EXPECT_TRUE(panel->states & a11y::READ_ONLY);
    EXPECT_TRUE(panel->states & a11y::MULTI_LINE);
    EXPECT_FALSE(panel->clickable);
    EXPECT_EQ(count(t, Role::Menu), 1);  // only the list's own: no menu open
    EXPECT_EQ(count(t, Role::Alert), 0);
}

TEST_F(A11yTreeTest, FollowsIconsPicksTextAndFocus) {
    toggle->setIcon(tk::Icon::Cancel);  // connected
    ASSERT_TRUE(ports->pick("/dev/b"));
    grid->setText("newer");
    // The light comes first in the row but can't take focus, so one Tab lands on "Commands".
    ASSERT_TRUE(win->pressKey(tk::Key::Tab));  // passes over the light

    const Node t = tree();
    const Node* on = find(t, Role::ToggleButton, "Disconnect");
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->states & a11y::CHECKED);
    const Node* combo = find(t, Role::ComboBox, "Port");
    EXPECT_EQ(combo->description, "/dev/b");
    // Both options are checked, so that a pick which marked every row, or the wrong one, would
    // fail.
    EXPECT_FALSE(combo->children[0].children[0].states & a11y::SELECTED);
    EXPECT_TRUE(combo->children[0].children[1].states & a11y::SELECTED);
    EXPECT_EQ(find(t, Role::Text, "Replies")->text, "newer");
    EXPECT_TRUE(find(t, Role::PushButton, "Commands")->states & a11y::FOCUSED);
    EXPECT_FALSE(find(t, Role::PushButton, "Lights when the device answers")->states & a11y::FOCUSED);
    // The same widgets keep their ids.
    EXPECT_EQ(find(tree(), Role::ComboBox, "Port")->id, combo->id);
}

// The list's second group and its free entry are there too, in the rows the
// opened list shows, and a click on each does what a click on its row does.
TEST_F(A11yTreeTest, TheListsOtherPortsAndFreeEntryAreItemsToo) {
    // The pair is value, then label: the item is named by the label, while the pick below reports
    // only the value, "/dev/ttyS0".
    ports->setOtherOptions({{"/dev/ttyS0", "/dev/ttyS0  not USB"}});
    ports->setFreeEntry("Other path…", "Path:");
    const Node t = tree();
    const Node* combo = find(t, Role::ComboBox, "Port");
    ASSERT_NE(combo, nullptr);
    std::vector<std::string> names;
    for (const Node& item : combo->children[0].children) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"/dev/a", "/dev/b", "/dev/ttyS0  not USB", "Other path…"}));

    ASSERT_TRUE(clickOn(Role::MenuItem, "/dev/ttyS0  not USB"));
    EXPECT_EQ(ran, std::vector<std::string>{"pick /dev/ttyS0"});
    EXPECT_TRUE(find(tree(), Role::MenuItem, "/dev/ttyS0  not USB")->states & a11y::SELECTED);
    // Unlike the other rows, the free entry picks nothing at once; it opens the window's text
    // field with the prompt set above.
    ASSERT_TRUE(clickOn(Role::MenuItem, "Other path…"));
    EXPECT_TRUE(win->fieldOpen());
    EXPECT_EQ(win->fieldPrompt(), "Path:");
}

TEST_F(A11yTreeTest, ClicksDoWhatClicksDo) {
    ASSERT_TRUE(clickOn(Role::PushButton, "Commands"));
    ASSERT_TRUE(win->popupOpen());
    const Node t = tree();
    // The open pop-up is the last child of the frame, after the content, so back() finds it
    // without confusing it with the port list's own menu.
    ASSERT_EQ(t.children[0].children.back().role, Role::Menu);  // the window's pop-up
    const Node& popup = t.children[0].children.back();
    ASSERT_EQ(popup.children.size(), 2u);
    EXPECT_EQ(popup.children[1].name, "Show log");

    ASSERT_TRUE(clickOn(Role::MenuItem, "Show log"));
    EXPECT_FALSE(win->popupOpen());
    EXPECT_EQ(count(tree(), Role::Menu), 1);

    // The list is still closed here: an option can be clicked by its node without opening the list
    // first.
    ASSERT_TRUE(clickOn(Role::MenuItem, "/dev/a"));  // a port list's option: picked
    ASSERT_TRUE(clickOn(Role::ToggleButton, "Connect"));
    ASSERT_TRUE(clickOn(Role::ComboBox, "Port"));  // opens its options
    EXPECT_TRUE(find(tree(), Role::ComboBox, "Port")->states & a11y::EXPANDED);
    EXPECT_TRUE(find(tree(), Role::ComboBox, "Port")->children[0].states & a11y::SHOWING);
    // Three entries for five clicks: opening the command menu and opening the port list run no
    // callback.
    EXPECT_EQ(ran, (std::vector<std::string>{"Show log", "pick /dev/a", "toggle"}));

    for (const char* id : {"no such node", "popup:0" /* the open list is the port list's */, "popup:", "popup:x"})
        EXPECT_FALSE(win->accessibleClick(id)) << id;
    // An id has to match exactly. With its last character replaced by 9, or with a letter added,
    // it must be refused and not fall back to a similar option; the list has just two.
    const std::string option = find(tree(), Role::MenuItem, "/dev/b")->id;
    EXPECT_FALSE(win->accessibleClick(option.substr(0, option.size() - 1) + "9"));
    EXPECT_FALSE(win->accessibleClick(option + "x"));
}

TEST_F(A11yTreeTest, TheStatusLineIsAStatusBar) {
    // The node exists only while there is text: none at first, one after setting it, none again
    // after the empty string.
    EXPECT_EQ(count(tree(), Role::StatusBar), 0);
    win->setStatusLine("reply 2 of 5");
    const Node t = tree();
    ASSERT_NE(find(t, Role::StatusBar, "reply 2 of 5"), nullptr);
    win->setStatusLine("");
    EXPECT_EQ(count(tree(), Role::StatusBar), 0);
}

TEST_F(A11yTreeTest, TheDialogIsAModalAlert) {
    win->showInformation("Information", "Cannot connect");
    const Node t = tree();
    const Node* alert = find(t, Role::Alert, "Information");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->states & a11y::MODAL);
    // Searched from the alert and not from the root, so the message and the OK button are proved
    // to belong to the dialog.
    ASSERT_NE(find(*alert, Role::Label, "Cannot connect"), nullptr);
    const Node* ok = find(*alert, Role::PushButton, "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->states & a11y::FOCUSED);

    // Behind the dialog nothing answers a click.
    EXPECT_FALSE(clickOn(Role::PushButton, "Commands"));
    // The widgets behind the dialog stay in the tree, as clickOn's own check requires; only their
    // clicks are refused.
    EXPECT_FALSE(clickOn(Role::ToggleButton, "Connect"));
    EXPECT_FALSE(win->popupOpen());
    EXPECT_TRUE(ran.empty());

    ASSERT_TRUE(win->accessibleClick(ok->id));
    EXPECT_FALSE(win->dialogOpen());
    EXPECT_EQ(count(tree(), Role::Alert), 0);
    // ok still points into the old snapshot t, so its id can be read after the dialog has closed,
    // but that id no longer leads to anything clickable.
    EXPECT_FALSE(win->accessibleClick(ok->id));
}

}  // namespace
}  // namespace tktest

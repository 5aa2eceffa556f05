// Our small retained-mode GUI toolkit over Dear ImGui and GLFW, drawn in
// software under X11 or with OpenGL 3.
//
// Widgets are plain objects that hold their state (texts, icons, options,
// placeholder) and are drawn from it every frame, so the same objects work with
// no display at all: tests build content, press buttons, pick options, open
// menus and close dialogs without a window or OpenGL.
//
// Units: the look is defined in toolkit units (text 14, gaps and margins 4,
// inline icons 20) and drawn at scale() pixels per unit: the program's factor
// times the desktop's content scale. Every Vec2 in this API (positions, sizes,
// click points) is in window pixels, i.e. units times scale(); px() converts.
//
// Threads: everything here belongs to the GUI thread (the main thread) except
// App::post, App::postAfter, App::cancelTimer and App::quit, which any thread
// may call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnlink::tk {

// ---------------------------------------------------------------- scale, look

// Process-wide scale factor, set once before the App exists (the program uses
// 1.2). Default 1.0. Values outside [0.5, 4] are clamped.
void setScale(float s);
// The desktop's content scale: 1 at 96 dpi, 2 at 200 % (Xft.dpi 192 under
// X11). App::run takes it once, from the monitor the window opens on, before
// the window is sized; moving the window to another monitor keeps it. On
// macOS it stays 1: sizes are points there. Tests set it directly. Default
// 1.0; values outside [0.5, 4] are clamped.
void setContentScale(float s);
float contentScale();
// Pixels per unit: the factor times the content scale. Fonts are rasterised
// for it, so text stays crisp at every scale.
float scale();
// Toolkit units to window pixels at the current scale.
float px(float units);

// Sizes of the look, in toolkit units.
inline constexpr float TEXT_SIZE = 14;     // both fonts
inline constexpr float PADDING = 4;        // gaps between children, window margins
inline constexpr float ICON_SIZE = 20;     // inline icons
inline constexpr float INNER_PADDING = 8;  // inside buttons, select lists, menus, dialogs
// How long the pointer rests on a control before its tooltip shows.
inline constexpr std::chrono::milliseconds TOOLTIP_DELAY{500};

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

enum class Theme { Light, Dark };

// Stock icons, drawn as vectors at ICON_SIZE in the text colour.
enum class Icon {
    None,
    RadioEmpty,
    RadioFilled,
    Search,
    Confirm /*check mark*/,
    Cancel /*cross*/,
    Info,
    RadioBarred /*a ring crossed by a bar, in the alert colour: no answer*/
};

// The keys the toolkit answers to.
enum class Key { Escape, Enter, Space, Tab, Up, Down, Backspace };

// Keys the program answers wherever the keyboard focus is, once neither a
// dialog nor an open menu took them (Esc closes those first). Copy is Ctrl+C,
// Save is Ctrl+S.
enum class Shortcut { PageUp, PageDown, End, Escape, Copy, Home, Save };

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

struct Palette {
    Color background;   // window, pop-up menus, dialogs
    Color button;       // buttons and select lists
    Color text;         // text and icons
    Color placeholder;  // a select list's placeholder
    Color hover;        // the control or menu item under the pointer
    Color shadow;       // under menus and dialogs, and the veil behind a dialog
    Color alert;        // a state that needs the user's eye (a device that does not answer)
};

// The fixed palettes of the two themes.
const Palette& palette(Theme);

// Width in pixels of a text in the controls' font (DejaVu Sans at TEXT_SIZE)
// at the current scale.
float textWidth(const std::string& utf8);

// The most characters a select list's face shows.
inline constexpr std::size_t FACE_CHARS = 32;
// `utf8` in at most `maxChars` code points: a longer text loses its middle to
// one "…", keeping its start and (one character more of) its end, where
// device names tell devices apart.
std::string shortenMiddle(const std::string& utf8, std::size_t maxChars = FACE_CHARS);

// ---------------------------------------------------------------- widgets

struct Frame;  // one frame being drawn (internal)
class Window;
class Menu;
namespace a11y {
struct Node;
class Bridge;
}  // namespace a11y

class Widget {
public:
    virtual ~Widget();
    // The smallest size the widget can be drawn at, in pixels.
    virtual Vec2 minSize() const = 0;
    // Where the last layout put it, in window coordinates.
    Vec2 position() const { return pos_; }
    Vec2 size() const { return size_; }

    // Internal to the toolkit: layout, hit testing, drawing and activation.
    virtual void place(Vec2 pos, Vec2 size);
    // The deepest interactive widget at a window point, or nullptr.
    virtual Widget* hit(Vec2 p);
    virtual void draw(Frame&) const = 0;
    // A completed click (press and release on it) at window point p.
    virtual void activate(Window&, Vec2) {}
    bool contains(Vec2 p) const;
    // Appends the widgets that take the keyboard focus, in Tab order.
    virtual void focusChain(std::vector<Widget*>&) {}
    // What the widget says when the pointer rests on it; "" for nothing.
    virtual std::string tooltip() const { return {}; }
    // The pointer pressed on it moved from `from` to `to` while held down (a
    // drag, window points). True when that changed what it shows.
    virtual bool drag(Vec2 /*from*/, Vec2 /*to*/) { return false; }
    // The mouse wheel over it (steps > 0 away from the user). True when it
    // took the steps; otherwise the window's wheel handler gets them.
    virtual bool scroll(Vec2 /*at*/, float /*steps*/) { return false; }

    // The name screen readers give it where nothing it shows names it (a
    // button's name is otherwise its tooltip, then its text).
    void setAccessibleName(std::string n) { accessibleName_ = std::move(n); }
    const std::string& accessibleName() const { return accessibleName_; }

protected:
    Vec2 pos_, size_;
    std::string accessibleName_;
};
using WidgetPtr = std::shared_ptr<Widget>;

struct TapEvent {
    Vec2 absolutePosition;  // the click point in window coordinates
};

// A text button or an icon button (or both: icon, then text).
class Button : public Widget {
public:
    Button(std::string text, std::function<void()> onTapped);
    Button(Icon icon, std::function<void()> onTapped);

    void setIcon(Icon);  // replaceable at run time
    Icon icon() const { return icon_; }
    void setText(std::string);
    const std::string& text() const { return text_; }

    // A click on the button; the default runs onTapped. Subclasses replace it.
    virtual void tapped(const TapEvent& e);
    // False for a button that shows no pressed look while held down.
    virtual bool pressedLook() const { return true; }
    // Headless: behaves as a click at windowPos.
    void tap(Vec2 windowPos = {});

    // Said near the pointer once it has rested on the button for
    // TOOLTIP_DELAY, in the theme's colours; "" for nothing. A text for an
    // icon holds while the button shows that icon, before the plain one.
    void setTooltip(std::string);
    void setTooltip(Icon, std::string);
    std::string tooltip() const override;

    // A button that switches something on and off, and is on while it shows
    // the icon `on`: screen readers call it a toggle button and say its state.
    void setToggle(Icon on) { toggleOn_ = on; }
    std::optional<Icon> toggleIcon() const { return toggleOn_; }

    Vec2 minSize() const override;
    Widget* hit(Vec2 p) override;
    void draw(Frame&) const override;
    void activate(Window&, Vec2 p) override;
    // An indicator (a light that only shows a state) is no stop for Tab.
    void setFocusable(bool on) { focusable_ = on; }
    void focusChain(std::vector<Widget*>& out) override {
        if (focusable_) out.push_back(this);
    }

private:
    std::optional<Icon> toggleOn_;
    std::string text_;
    Icon icon_ = Icon::None;
    std::function<void()> onTapped_;
    bool focusable_ = true;
    std::string tooltip_;
    std::vector<std::pair<Icon, std::string>> iconTooltips_;
};

// A text button whose click opens its menu where it happened (from the
// keyboard or a screen reader: at the button), moved left or up to stay
// inside the window. No pressed look and no action of its own.
class MenuButton : public Button {
public:
    MenuButton(std::string text, std::shared_ptr<Menu> menu);

    const std::shared_ptr<Menu>& menu() const { return menu_; }
    // The window that holds it: known from its first keyboard press, or set
    // when it is laid out (a click needs it).
    void setWindow(Window* w) { window_ = w; }
    // Told where the menu opened, in window coordinates.
    void onOpened(std::function<void(Vec2 at)> f) { onOpened_ = std::move(f); }

    void tapped(const TapEvent& e) override;
    bool pressedLook() const override { return false; }
    void activate(Window& w, Vec2 p) override;

private:
    std::shared_ptr<Menu> menu_;
    Window* window_ = nullptr;
    std::function<void(Vec2)> onOpened_;
};

// A drop-down select list; a click opens the options below it. Its face
// shows the picked option or the placeholder shortened to FACE_CHARS
// (shortenMiddle); the opened list and the tooltip show them whole. It is as
// wide as the widest face it can show (any FACE_CHARS digits, or a wider
// face of its texts) plus its arrow, so a new pick does not move what
// stands beside it.
//
// Below its options it may hold a second group, after a separator and in the
// dim colour, and last a free entry that asks for any text in a one-line
// field (Window::askText) and picks it.
struct SelectOption {
    std::string value;  // what a pick passes on and the face shows
    std::string label;  // what the opened list shows; "" for the value
};

class Select : public Widget {
public:
    Select(std::vector<std::string> options, std::function<void(const std::string&)> onChanged);

    // The second group; used from the next opening. Keeps the selection.
    void setOtherOptions(std::vector<SelectOption>);
    const std::vector<SelectOption>& otherOptions() const { return others_; }
    // The free entry's label in the list and the field's prompt; "" for none.
    void setFreeEntry(std::string label, std::string prompt);
    const std::string& freeEntryLabel() const { return freeLabel_; }
    const std::string& freeEntryPrompt() const { return freePrompt_; }
    // The face: shownText() shortened to FACE_CHARS.
    std::string faceText() const;
    // The whole shown text where the face shortened it, else "".
    std::string tooltip() const override;

    // Replaces the options; used from the next opening. Keeps the selection.
    void setOptions(std::vector<std::string>);
    const std::vector<std::string>& options() const { return options_; }
    // Shown while nothing is picked; "(Select one)" until one is set. A hint
    // is dim; a face that is not a hint (the port connected without a pick)
    // is drawn as a picked option is, so it does not look disabled.
    enum class Look { Hint, Face };
    void setPlaceholder(std::string, Look = Look::Hint);
    std::string placeholder() const;
    // Whether the face is drawn dim: a hint shown, nothing picked.
    bool faceDim() const { return selected_.empty() && look_ == Look::Hint; }
    // The picked option, "" while nothing was picked.
    const std::string& selected() const { return selected_; }
    // What the list shows: the picked option, else the placeholder.
    std::string shownText() const;
    // As the user picking an option (of either group): selects it and runs
    // the callback, every time, also for the option already picked. False
    // (and nothing happens) for a text that is not among the options.
    bool pick(const std::string& option);
    // Forgets the pick without the callback: the face shows the placeholder.
    void unpick() { selected_.clear(); }

    Vec2 minSize() const override;
    Widget* hit(Vec2 p) override;
    void draw(Frame&) const override;
    void activate(Window&, Vec2 p) override;  // opens the options below it
    void focusChain(std::vector<Widget*>& out) override { out.push_back(this); }

private:
    friend class Window;
    // A pick from the open list, whose options may have been replaced since.
    void choose(const std::string& option);

    std::vector<std::string> options_;
    std::vector<SelectOption> others_;
    std::string freeLabel_, freePrompt_;
    std::string placeholder_;
    bool placeholderSet_ = false;
    Look look_ = Look::Hint;
    std::string selected_;
    std::function<void(const std::string&)> onChanged_;
};

// A grid of monospaced character cells (DejaVu Sans Mono at TEXT_SIZE, each
// cell the size of 'M'), transparent, as wide as its longest row and as high
// as its rows ("\n" ends a row; the text after the last "\n" is a row too).
class TextGrid : public Widget {
public:
    TextGrid() = default;
    explicit TextGrid(std::string text);
    void setText(std::string);  // replaces the whole text at once
    const std::string& text() const { return text_; }
    // Drawn in the dim colour: what it shows is no longer current.
    void setDim(bool on) { dim_ = on; }
    bool dim() const { return dim_; }
    int rows() const;
    int columns() const;  // code points in the longest row
    Vec2 cellSize() const;

    Vec2 minSize() const override;
    void draw(Frame&) const override;

private:
    std::string text_;
    bool dim_ = false;
};

// Children in order along one axis at their minimum size, PADDING apart,
// stretched across the box; the space left over stays empty after the last child.
class Box : public Widget {
public:
    const std::vector<WidgetPtr>& children() const { return children_; }
    Vec2 minSize() const override;
    void place(Vec2 pos, Vec2 size) override;
    Widget* hit(Vec2 p) override;
    void draw(Frame&) const override;
    void focusChain(std::vector<Widget*>& out) override;

protected:
    Box(std::vector<WidgetPtr> children, bool horizontal);

private:
    std::vector<WidgetPtr> children_;
    bool horizontal_;
};

// Children left to right, as high as the box.
class HBox : public Box {
public:
    explicit HBox(std::vector<WidgetPtr> children) : Box(std::move(children), true) {}
};

// Children top to bottom, as wide as the box.
class VBox : public Box {
public:
    explicit VBox(std::vector<WidgetPtr> children) : Box(std::move(children), false) {}
};

struct MenuItem {
    std::string label;
    std::function<void()> action;
};

class Menu {
public:
    explicit Menu(std::vector<MenuItem> items) : items_(std::move(items)) {}
    const std::vector<MenuItem>& items() const { return items_; }

private:
    std::vector<MenuItem> items_;
};

// ---------------------------------------------------------------- window

class App;

class Window {
public:
    Window(App& app, std::string title);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // Title and icon may be set at any time, also before the window is shown
    // and after the loop has ended; they apply whenever a real window exists.
    void setTitle(std::string);
    const std::string& title() const { return title_; }
    // RGBA pixels, 4 bytes each, row by row. False (icon unchanged) when the
    // size does not match w*h*4 or w or h is not positive.
    bool setIcon(int w, int h, std::vector<uint8_t> rgba);
    // The same icon at several sizes; the desktop picks the one nearest the
    // size it shows. False (icons unchanged) when any one is malformed.
    struct IconImage {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
    };
    bool setIcons(std::vector<IconImage>);
    const std::vector<IconImage>& icons() const { return icons_; }
    int iconWidth() const { return icons_.empty() ? 0 : icons_.front().width; }
    int iconHeight() const { return icons_.empty() ? 0 : icons_.front().height; }
    const std::vector<uint8_t>& iconPixels() const;

    void setContent(WidgetPtr);
    const WidgetPtr& content() const { return content_; }
    // The main window: closing it ends the event loop.
    void setMaster();
    bool isMaster() const { return master_; }
    // Fixed size: the user cannot resize it (the window grows with its content).
    void setFixedSize(bool);
    bool fixedSize() const { return fixedSize_; }

    // The content's minimum size plus a PADDING margin on every side (and room
    // for an open dialog); grows with the content and never shrinks, in units:
    // a change of scale (before the window is shown) scales it along. It
    // never grows past the size limit: content larger than that is clipped
    // at the margin, not widened.
    Vec2 size() const;
    // The most the window may grow to, in pixels: run() sets the screen's
    // work area less the window's frame. {0, 0}: no limit (headless).
    void setSizeLimit(Vec2);
    Vec2 sizeLimit() const { return limit_; }
    // Places the content (and the open menu and dialog) for the current size.
    // Every frame does this; tests call it to read positions.
    void layout();

    // Modal information dialog: title, message, information icon and one "OK"
    // button, which closes it; so does closeDialog, for a dialog whose news
    // is no longer true. A second dialog stacks on the first.
    using DialogId = std::uint64_t;
    DialogId showInformation(std::string title, std::string message);
    // Closes that dialog if it is still open; the others stay.
    void closeDialog(DialogId);
    bool dialogOpen() const { return !dialogs_.empty(); }
    std::string dialogTitle() const;  // of the top dialog, "" when none
    std::string dialogMessage() const;
    Vec2 dialogPosition() const;  // top-left, window coordinates
    Vec2 dialogSize() const;
    Vec2 dialogOkPosition() const;  // the OK button's rectangle
    Vec2 dialogOkSize() const;
    void pressDialogOk();  // headless: as a click on OK

    // Pop-up menu with its top-left corner at windowPos, moved left and up as
    // far as needed to stay inside the window. Replaces an open one.
    void showPopupMenu(std::shared_ptr<Menu>, Vec2 windowPos);
    bool popupOpen() const { return popup_.open; }
    Vec2 popupPosition() const;  // after clamping
    Vec2 popupSize() const;
    std::vector<std::string> popupLabels() const;
    Vec2 popupItemPosition(std::size_t index) const;  // top-left of an item's row
    Vec2 popupItemSize() const;                       // every row is this large
    // Headless: as a click on an item: closes the menu, then runs its action.
    // False when no menu is open or the index is out of range.
    bool pickPopupItem(std::size_t index);
    // Headless: as a click outside the menu: only closes it.
    void clickOutsidePopup();
    // Opens a select list's options below it, as a click on it does.
    void openSelect(Select&);
    // The menu item that Enter picks, highlighted: moved by Up and Down and by
    // the pointer; -1 when none.
    int popupCurrent() const { return popup_.open ? popup_.current : -1; }
    // Of an open select list's items: drawn in the dim colour / with a
    // separator above.
    bool popupItemDim(std::size_t index) const;
    bool popupItemRuleAbove(std::size_t index) const;
    // A select list keeps its usual rows and never reaches past the window:
    // with more options than fit it shows popupRowsShown() of them from
    // popupFirstShown() on, and scrolls. The wheel over it scrolls it (three
    // rows a step); Up, Down, PageUp, PageDown, Home and End move the current
    // item and bring it into view. Rows out of view lie above or below the
    // list (popupItemPosition), where a click does not reach them. A menu
    // shows all its items.
    std::size_t popupFirstShown() const;
    std::size_t popupRowsShown() const;
    // The scroll bar's thumb beside a list that scrolls, in the dim colour:
    // where the rows shown lie among all; a zero size when everything shows.
    Vec2 popupThumbPosition() const;
    Vec2 popupThumbSize() const;

    // A one-line text field over the rectangle at `pos` (at least `size`,
    // kept inside the window), showing `prompt` before the text typed: Enter
    // runs `accept` with a text that is not empty, Esc or a click outside
    // cancels; Backspace deletes a character, Ctrl+V pastes. Modal like a
    // menu: shortcuts, the wheel and the content wait until it closes.
    void askText(std::string prompt, Vec2 pos, Vec2 size, std::function<void(const std::string&)> accept);
    bool fieldOpen() const { return field_.open; }
    const std::string& fieldText() const { return field_.text; }
    const std::string& fieldPrompt() const { return field_.prompt; }
    Vec2 fieldPosition() const;
    Vec2 fieldSize() const;
    // As the user typing (the loop delivers characters and pastes here).
    void typeText(const std::string& utf8);

    // As the user pressing a key in the window (the loop delivers real ones).
    // Layers from the top, as clicks: an open dialog: Esc, Enter or Space close
    // it (Enter and Space as its OK). An open menu: Up and Down move its
    // current item, Enter or Space pick it, Esc closes the menu. Otherwise Tab
    // and Shift+Tab move the keyboard focus through the content's controls
    // and Space or Enter press the focused one, as a click at its lower-left
    // corner (a menu opens there, its first item current). True when the key
    // did something.
    bool pressKey(Key, bool shift = false);
    // The window lost the keyboard focus (the user went to another window):
    // an open menu closes.
    void focusLost();
    // The control with the keyboard focus, ringed in the text colour; nullptr
    // when none. A click anywhere takes the focus away.
    Widget* focused() const;

    // The program's shortcuts: shortcut() is as the user pressing one (the
    // loop delivers real ones); nothing answers while a dialog is open, and
    // an open select list takes PageUp, PageDown, Home and End. True when the
    // handler did something.
    void setShortcuts(std::function<bool(Shortcut)>);
    bool shortcut(Shortcut);
    // The mouse wheel: wheel() is as the user turning it with the pointer at
    // `at`, steps > 0 away from the user; nothing while a dialog or menu is
    // open, except that an open select list under the pointer scrolls. A
    // widget under the pointer that scrolls (a chart) takes it first.
    void setWheel(std::function<void(Vec2 at, float steps)>);
    void wheel(Vec2 at, float steps);
    // One line at the bottom right of the content, in the theme's dim text
    // colour (the placeholder's), over what lies there; "" for none.
    void setStatusLine(std::string);
    const std::string& statusLine() const { return status_; }

    // The tooltip on screen: its text ("" when none) and box. It shows once
    // the pointer has rested TOOLTIP_DELAY on a control that has one (a timer
    // wakes the loop then, and nothing after), below the pointer and inside
    // the window; it goes when the pointer leaves the control, a button is
    // pressed, or a menu or dialog opens.
    std::string tooltipText() const;
    // The text as shown: broken into lines where it is wider than the window.
    std::vector<std::string> tooltipLines() const;
    Vec2 tooltipPosition() const;
    Vec2 tooltipSize() const;

    // Internal to the toolkit.
    App& app() const { return app_; }
    // What assistive technologies see of the window (a11y/tree.cpp): the
    // application node named `appName`, the window with the keyboard focus
    // when `active`.
    a11y::Node accessibleTree(const std::string& appName, bool active) const;
    // A screen reader's "click" on the node with this id: what a click on it
    // does. False when nothing answers (gone, or behind the open dialog).
    bool accessibleClick(const std::string& id);
    // One frame of input (pointer in window coordinates) and drawing. True
    // when a click ran a handler: the frame was drawn from the state before
    // it, so one more frame must show what the handler changed.
    bool frame(Frame&, Vec2 mouse, bool pressed, bool released, bool down);
    void* native() const { return native_; }
    void setNative(void* glfwWindow);

private:
    struct Popup {
        bool open = false;
        int current = -1;                  // the highlighted item
        std::vector<MenuItem> items;       // copied when opened
        Vec2 at;                           // requested corner
        float minWidth = 0;                // a select list's options are at least as wide as it
        const Select* select = nullptr;    // whose options these are, if a select list's
        std::vector<bool> dim, ruleAbove;  // per item; empty for a menu
        std::size_t first = 0;             // a select list's first row shown
        float wheelRest = 0;               // rows of wheel steps not yet scrolled
    };
    struct Dialog {
        std::string title, message;
        DialogId id = 0;
    };
    struct Field {
        bool open = false;
        std::string prompt, text;
        Vec2 at, size;
        std::function<void(const std::string&)> accept;
    };
    struct DialogLayout {
        Vec2 pos, size, iconPos, titlePos, messagePos, okPos, okSize;
        std::vector<std::string> lines;  // the message, wrapped
    };
    enum class Target { None, Content, PopupItem, DialogOk };
    struct Located {
        Target target = Target::None;
        Widget* widget = nullptr;
        std::size_t item = 0;
        bool operator==(const Located&) const = default;
    };

    Located locate(Vec2 p) const;
    void drawPopup(Frame&, const Located& hover, bool down) const;
    void drawDialogs(Frame&, const Located& hover, bool down) const;
    DialogLayout dialogLayout(const Dialog&) const;
    Vec2 dialogBoxSize(const Dialog&) const;
    Vec2 required() const;
    void applyTitle() const;
    void applyIcon() const;
    void closePopup();
    float popupRowHeight() const;
    // Scrolls a select list so that item i shows; nothing for a menu.
    void revealPopupItem(int i);
    void scrollPopup(Vec2 at, float steps);
    bool popupShortcut(Shortcut);
    // Focus (focus.cpp).
    std::vector<Widget*> focusable() const;
    void moveFocus(bool back);
    bool pressFocused();
    void drawFocus(Frame&) const;
    bool menuKey(Key);
    // The text field (text_field.cpp).
    bool fieldKey(Key);
    void closeField();
    void drawField(Frame&) const;
    // Tooltips (tooltip.cpp).
    void trackTooltip(Widget* under, bool pressed);
    void hideTooltip();
    void drawTooltip(Frame&) const;
    void drawStatus(Frame&) const;

    App& app_;
    std::string title_;
    std::vector<IconImage> icons_;
    WidgetPtr content_;
    bool master_ = false;
    bool fixedSize_ = false;
    mutable Vec2 size_;
    mutable float sizeScale_ = 0;  // the scale size_ was grown at
    Vec2 limit_;
    Popup popup_;
    Field field_;
    std::deque<Dialog> dialogs_;
    DialogId lastDialog_ = 0;
    // Pointer state between frames: what the press landed on.
    Target pressTarget_ = Target::None;
    Widget* pressWidget_ = nullptr;
    std::size_t pressItem_ = 0;
    Vec2 lastPointer_{-1, -1};  // where the last frame saw the pointer
    Vec2 dragAt_;               // where the held press was last seen
    Widget* focus_ = nullptr;   // the keyboard focus, somewhere in content_
    struct Tooltip {
        Widget* widget = nullptr;  // the content's control under the pointer
        std::uint64_t timer = 0;   // pending until the tooltip shows
        bool shown = false;
        bool pressed = false;  // a press hides it until the pointer leaves
        Vec2 at;               // the pointer when it showed
    } tip_;
    void* native_ = nullptr;  // GLFWwindow* while a real window exists
    std::function<bool(Shortcut)> shortcuts_;
    std::function<void(Vec2, float)> wheel_;
    std::string status_;
};

// ---------------------------------------------------------------- application

// What keeps a desktop from showing the App's window.
enum class DisplayFailure {
    NoDesktop,   // neither DISPLAY nor WAYLAND_DISPLAY is set
    CannotOpen,  // the display named cannot be reached
    NoOpenGL3,   // the OpenGL path, and the display offers no OpenGL 3.0
};
struct DisplayProblem {
    DisplayFailure kind;
    std::string detail;  // GLFW's error text, if any
};
// A line for standard error naming the problem, without the program's name.
std::string describe(const DisplayProblem&);

struct NativeWindow;  // internal

class App {
public:
    // The App keeps nothing on disk: a program that remembers its theme
    // reads it itself and hands it to setTheme.
    explicit App(std::string appId);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    const std::string& appId() const { return appId_; }
    // The application's name as screen readers say it; the App id until set.
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& name() const { return name_.empty() ? appId_ : name_; }

    // Recolours everything on the next frame, open menus and dialogs included.
    void setTheme(Theme);
    Theme theme() const { return theme_; }

    // The App owns the window; one is enough (run() shows the master window,
    // or the first one when none is master).
    Window& newWindow(std::string title);

    // Any thread: queues a change for the GUI thread and wakes the loop.
    void post(std::function<void()> change);

    using TimerId = std::uint64_t;
    // Any thread: runs `change` on the GUI thread once `delay` has passed;
    // timers run in due order (equal times in posting order). The loop sleeps
    // in a timed wait until the next one is due: no thread is spent on it.
    TimerId postAfter(std::chrono::milliseconds delay, std::function<void()> change);
    // Any thread: a timer that has not run yet never runs, even one due in the
    // batch runPosted is running. Unknown, spent and cancelled ids are ignored.
    void cancelTimer(TimerId);
    // When the next timer is due, if any.
    std::optional<std::chrono::steady_clock::time_point> nextTimerDue() const;

    // GUI thread: applies the changes queued so far, in the order they were
    // posted, then the timers that are due. Returns how many ran. The loop
    // calls it before every frame.
    std::size_t runPosted();

    // Main thread: connects to the desktop and creates the real window,
    // hidden, with what its renderer needs: software drawing under X11, or an
    // OpenGL 3 context (TARNLINK_RENDERER=gl|software chooses). A program
    // calls it before it does anything that should not happen without a
    // window; run() calls it when nobody did. Nothing when ready.
    std::optional<DisplayProblem> openDisplay();

    // Main thread: creates the window hidden, sizes it, shows it centred on
    // the screen and runs the event loop until that window is closed or quit()
    // is called; then the real window is gone and the Window object stays
    // usable. Sleeps while nothing happens: an input event renders two frames,
    // a queued change one. False when no window could be created (no display,
    // no OpenGL 3 on that path) or when the display went away while it ran
    // (the X server ended); the reason goes to standard error in one line.
    bool run();
    // Any thread: ends the loop (a quit before run() makes run() return at once).
    void quit();
    // Main thread, once: each of these signals ends the loop as the window's
    // close button does (run() returns true), also while it sleeps; one that
    // comes before run() makes it return at once. The handler only writes to
    // a pipe; a thread of the App's own reads it and calls quit(). A signal
    // ignored when the program started (nohup) stays ignored.
    void quitOnSignals(std::initializer_list<int> signals);

    // GUI thread: the system clipboard's text, which other programs paste
    // (the window serves it while the loop runs); kept here as well, which is
    // all there is without a real window.
    void setClipboard(std::string);
    const std::string& clipboard() const { return clipboard_; }

    // Runs after every rendered frame, on the GUI thread (tests, benchmarks).
    void setAfterFrame(std::function<void()> f) { afterFrame_ = std::move(f); }
    // Frames rendered so far, by run() and frame(). Any thread may read it.
    uint64_t framesRendered() const { return frames_.load(); }

    // Headless: one frame without a display (posted changes, input, layout,
    // drawing into Dear ImGui's draw lists). The pointer state comes from
    // setPointer. The draw data stays readable until the next frame. True
    // when a click ran a handler and one more frame must show its changes.
    bool frame();
    void setPointer(Vec2 windowPos, bool leftDown);

private:
    // One frame; true when it needs one more (see Window::frame).
    bool renderFrame(bool headless);
    // Starts the accessibility bridge for the shown window (loop.cpp).
    void startAccessibility(NativeWindow&);
    Window* mainWindow();

    std::string appId_;
    std::string name_;
    Theme theme_ = Theme::Light;
    std::deque<Window> windows_;
    std::function<void()> afterFrame_;
    std::atomic<uint64_t> frames_{0};
    void* imgui_ = nullptr;  // ImGuiContext*
    // Headless pointer.
    Vec2 pointer_;
    bool pointerDown_ = false, wasDown_ = false;
    double lastTime_ = 0;
    std::string clipboard_;

    // Hand-off from other threads.
    struct Queue;
    std::unique_ptr<Queue> queue_;
    // The real window and its renderer, from openDisplay() to the end of run().
    std::unique_ptr<NativeWindow> native_;
    // The accessibility bridge, from run() on, where assistive technology
    // may be listening (a11y/bridge.cpp).
    std::unique_ptr<a11y::Bridge> a11y_;
    // The pipe and the thread that turn signals into quit() (quit_signals.cpp).
    struct SignalWatch;
    std::unique_ptr<SignalWatch> signals_;
};

}  // namespace tarnlink::tk

// Sizes and layout rules: scale, gaps, box stretching, select width, grid
// cells, and a window that grows with its content and never shrinks.
#include <cfloat>
#include <cmath>
#include <memory>

#include <imgui_freetype.h>

#include "fixture.h"

namespace tktest {
namespace {

using tk::Vec2;

TEST_F(ToolkitTest, ScaleTurnsUnitsIntoPixels) {
    EXPECT_FLOAT_EQ(tk::px(tk::PADDING), 4.8f);
    EXPECT_FLOAT_EQ(tk::px(tk::ICON_SIZE), 24.0f);
    // No factor outside the sane range gets through.
    tk::setScale(100);
    EXPECT_FLOAT_EQ(tk::scale(), 4.0f);
    tk::setScale(0);
    EXPECT_FLOAT_EQ(tk::scale(), 0.5f);
    tk::setScale(1.2f);
}

TEST_F(ToolkitTest, EverySizeIsScaled) {
    tk::setScale(1.0f);
    const Vec2 icon1 = tk::Button(tk::Icon::Search, {}).minSize();
    const Vec2 text1 = tk::Button("Temperature", {}).minSize();
    const Vec2 grid1 = tk::TextGrid("MMMMMMMMMM\n\n\n\n\n\n\n\n\n").minSize();
    tk::setScale(1.2f);
    const Vec2 icon12 = tk::Button(tk::Icon::Search, {}).minSize();
    const Vec2 text12 = tk::Button("Temperature", {}).minSize();
    const Vec2 grid12 = tk::TextGrid("MMMMMMMMMM\n\n\n\n\n\n\n\n\n").minSize();

    // Icon buttons have no text: exactly (20 + 2 * 8) units square.
    EXPECT_FLOAT_EQ(icon1.x, 36);
    EXPECT_FLOAT_EQ(icon12.x, 36 * 1.2f);
    EXPECT_FLOAT_EQ(icon12.y, icon12.x);
    // Text sizes follow the font, which is hinted to whole pixels: 1.2 within a pixel or two.
    EXPECT_NEAR(text12.x, text1.x * 1.2f, 2);
    EXPECT_NEAR(text12.y, text1.y * 1.2f, 1);
    EXPECT_NEAR(grid12.x, grid1.x * 1.2f, 10);  // ten cells of whole-pixel advance
    EXPECT_NEAR(grid12.y, grid1.y * 1.2f, 1);
}

struct BoxCase {
    bool horizontal;
};

class BoxTest : public ToolkitTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTest, ChildrenAtMinimumSizeGapApartStretchedAcross) {
    const bool h = GetParam().horizontal;
    auto small = std::make_shared<tk::Button>("+", nullptr);
    auto icon = std::make_shared<tk::Button>(tk::Icon::Confirm, nullptr);
    auto grid = std::make_shared<tk::TextGrid>("wide grid text\n\n\n");
    std::vector<tk::WidgetPtr> kids{small, icon, grid};
    tk::WidgetPtr box =
        h ? tk::WidgetPtr(std::make_shared<tk::HBox>(kids)) : tk::WidgetPtr(std::make_shared<tk::VBox>(kids));
    auto along = [h](Vec2 v) { return h ? v.x : v.y; };
    auto across = [h](Vec2 v) { return h ? v.y : v.x; };

    const Vec2 min = box->minSize();
    float sum = 0, widest = 0;
    for (auto& k : kids) sum += along(k->minSize()), widest = std::max(widest, across(k->minSize()));
    EXPECT_FLOAT_EQ(along(min), sum + 2 * 4.8f);
    EXPECT_FLOAT_EQ(across(min), widest);

    // Given more room than it needs, the extra stays empty after the last child.
    const Vec2 origin{10, 20};
    const Vec2 room{min.x + 100, min.y + 100};
    box->place(origin, room);
    float at = along(origin);
    for (auto& k : kids) {
        EXPECT_FLOAT_EQ(along(k->position()), at);
        EXPECT_FLOAT_EQ(along(k->size()), along(k->minSize()));
        EXPECT_FLOAT_EQ(across(k->position()), across(origin));
        EXPECT_FLOAT_EQ(across(k->size()), across(room));
        at += along(k->size()) + 4.8f;
    }
    EXPECT_FLOAT_EQ(along(grid->position()) + along(grid->size()) + 100, along(origin) + along(room));
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxTest, ::testing::Values(BoxCase{true}, BoxCase{false}),
                         [](const auto& i) { return i.param.horizontal ? "HBox" : "VBox"; });

TEST_F(ToolkitTest, EmptyBoxesAndNullChildren) {
    EXPECT_EQ(tk::HBox({}).minSize(), Vec2{});
    tk::VBox v({nullptr, std::make_shared<tk::TextGrid>("x")});
    EXPECT_EQ(v.children().size(), 1u);
}

TEST_F(ToolkitTest, SelectIsAsWideAsItsWidestFacePlusArrow) {
    // Chrome: 8 units of padding either side, a 4-unit gap and the 20-unit arrow.
    const float chrome = tk::px(8 + 4 + 20 + 8);
    // Any face of 32 digits fits from the start, so a later pick or connect
    // moves nothing; a face of its texts that is wider widens it.
    const std::string digits(32, '0');
    const std::string wide(40, 'W');
    struct Case {
        std::vector<std::string> options;
        const char* placeholder;  // nullptr: the default
        std::string widest;       // the face that sets the width
    };
    const std::vector<Case> cases = {
        {{}, nullptr, digits},
        {{"/a"}, nullptr, digits},
        {{"/dev/ttyACM0", "/dev/serial/by-id/usb-STMicroelectronics_KOLT-4_0123456789AB-if00"}, nullptr, digits},
        {{"a", "b"}, "WWWWWWWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWWWWWWW"},
        {{wide}, "ph", wide.substr(0, 15) + "\xE2\x80\xA6" + wide.substr(0, 16)},
    };
    for (const auto& c : cases) {
        tk::Select s(c.options, nullptr);
        if (c.placeholder) s.setPlaceholder(c.placeholder);
        EXPECT_FLOAT_EQ(s.minSize().x, tk::textWidth(c.widest) + chrome) << c.widest;
        EXPECT_FLOAT_EQ(s.minSize().y, tk::px(20 + 2 * 8));
    }
    // A path picked later, however long, leaves the width as it was.
    tk::Select s({"/dev/ttyACM0"}, nullptr);
    const float before = s.minSize().x;
    s.setPlaceholder("/dev/serial/by-id/usb-STMicroelectronics_KOLT-4_0123456789AB-if00-port0-extra");
    EXPECT_FLOAT_EQ(s.minSize().x, before);
}

// The 'M' of DejaVu Sans Mono at 14 * 1.2 px, measured here with an atlas of
// our own from the installed font file.
Vec2 monoM() {
    ImFontAtlas atlas;
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFont* f = atlas.AddFontFromFileTTF("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 14 * 1.2f);
    if (!f) return {};
    atlas.Build();
    const ImVec2 m = f->CalcTextSizeA(14 * 1.2f, FLT_MAX, 0, "M");
    return {m.x, m.y};
}

TEST_F(ToolkitTest, GridCellsAreTheLetterMOfTheMonospacedFont) {
    const Vec2 m = monoM();
    ASSERT_GT(m.x, 0) << "DejaVu Sans Mono not installed";
    EXPECT_EQ(tk::TextGrid().cellSize(), m);

    struct Case {
        std::string text;
        int columns, rows;
    };
    const std::vector<Case> cases = {
        {"", 0, 1},
        {std::string(11, '\n'), 0, 12},  // the panel's empty start
        {"abc\nde", 3, 2},
        {"ab\n\nlongest row\n", 11, 4},
        {"23.5 \xC2\xB0"
         "C",
         7, 1},                // a two-byte character is one cell
        {"x\xFF\xFEy", 4, 1},  // each undecodable byte is a cell of its own
        {"\xE2\x82", 2, 1},    // a cut-off sequence too
    };
    for (const auto& c : cases) {
        tk::TextGrid g(c.text);
        EXPECT_EQ(g.columns(), c.columns) << c.text;
        EXPECT_EQ(g.rows(), c.rows) << c.text;
        EXPECT_EQ(g.minSize(), (Vec2{m.x * c.columns, m.y * c.rows})) << c.text;
    }
}

TEST_F(ToolkitTest, GridDrawsNoBackground) {
    auto grid = std::make_shared<tk::TextGrid>("MMMM\nMMMM");
    win->setContent(grid);
    app->frame();
    // Only the window's background and the text colour appear.
    EXPECT_TRUE(drawnWith(tk::palette(tk::Theme::Light).background));
    EXPECT_TRUE(drawnWith(tk::palette(tk::Theme::Light).text));
    EXPECT_FALSE(drawnWith(tk::palette(tk::Theme::Light).button));
}

// What is no longer current is drawn dim; a light that tells of no answer
// is drawn in the alert colour, never the text colour, in both themes.
TEST_F(ToolkitTest, ADimGridAndTheBarredLightHaveColoursOfTheirOwn) {
    auto grid = std::make_shared<tk::TextGrid>("MMMM\nMMMM");
    auto light = std::make_shared<tk::Button>(tk::Icon::RadioBarred, nullptr);
    for (tk::Theme t : {tk::Theme::Light, tk::Theme::Dark}) {
        SCOPED_TRACE(t == tk::Theme::Light ? "light" : "dark");
        app->setTheme(t);
        grid->setDim(true);
        win->setContent(grid);
        app->frame();
        EXPECT_TRUE(drawnWith(tk::palette(t).placeholder));
        EXPECT_FALSE(drawnWith(tk::palette(t).text));
        grid->setDim(false);
        app->frame();
        EXPECT_TRUE(drawnWith(tk::palette(t).text));

        win->setContent(light);
        app->frame();
        EXPECT_TRUE(drawnWith(tk::palette(t).alert));
        EXPECT_FALSE(drawnWith(tk::palette(t).text));
        light->setIcon(tk::Icon::RadioEmpty);
        app->frame();
        EXPECT_FALSE(drawnWith(tk::palette(t).alert));
        light->setIcon(tk::Icon::RadioBarred);
    }
}

TEST_F(ToolkitTest, AGridOfMoreThan64kVerticesIsDrawn) {
    // 200 rows of 200 glyphs: 160,000 vertices, past 16-bit indices.
    std::string text;
    for (int i = 0; i < 200; ++i) text += std::string(200, 'M') + "\n";
    auto grid = std::make_shared<tk::TextGrid>(text);
    win->setContent(grid);
    app->frame();
    std::size_t vertices = 0;
    const ImDrawData* d = ImGui::GetDrawData();
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->CmdListsCount; ++i) vertices += d->CmdLists[i]->VtxBuffer.Size;
    EXPECT_GE(vertices, 200u * 200u * 4u);
}

TEST_F(ToolkitTest, WindowIsContentPlusMarginsGrowsAndNeverShrinks) {
    auto grid = std::make_shared<tk::TextGrid>(std::string(11, '\n'));
    auto row = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{std::make_shared<tk::Button>("+", nullptr)});
    win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row, grid}));
    const float margins = 2 * 4.8f;

    Vec2 min = win->content()->minSize();
    Vec2 s = win->size();
    EXPECT_EQ(s, (Vec2{std::ceil(min.x + margins), std::ceil(min.y + margins)}));
    win->layout();
    EXPECT_EQ(win->content()->position(), (Vec2{4.8f, 4.8f}));

    grid->setText("a much longer line than before" + std::string(11, '\n'));
    min = win->content()->minSize();
    const Vec2 grown = win->size();
    EXPECT_GT(grown.x, s.x);
    EXPECT_EQ(grown.x, std::ceil(min.x + margins));

    grid->setText(std::string(11, '\n'));
    EXPECT_EQ(win->size(), grown);
    // The content is stretched over the space the window keeps.
    win->layout();
    EXPECT_FLOAT_EQ(win->content()->size().x, grown.x - margins);
}

TEST_F(ToolkitTest, WindowGrowsToHoldADialog) {
    win->setContent(std::make_shared<tk::Button>("+", nullptr));
    const Vec2 before = win->size();
    win->showInformation("Cannot connect", "A message much wider than the little content of this window");
    const Vec2 after = win->size();
    EXPECT_GE(after.x, win->dialogSize().x + 2 * 4.8f);
    EXPECT_GE(after.y, win->dialogSize().y + 2 * 4.8f);
    EXPECT_GT(after.x, before.x);
    // Centred.
    EXPECT_NEAR(win->dialogPosition().x * 2 + win->dialogSize().x, after.x, 1);
}

// A long cause wraps between words, so the dialog (and the window that
// grows to hold it) stays narrow; each line still shows whole.
TEST_F(ToolkitTest, ADialogsLongMessageWraps) {
    win->setContent(std::make_shared<tk::Button>("+", nullptr));
    const std::string cause =
        "no permission to open the port; join the dialout group (sudo usermod -aG dialout $USER, then log in "
        "again) or add a udev rule for 0483:A26A";
    win->showInformation("Information", "Cannot connect");
    const Vec2 oneLine = win->dialogSize();
    win->pressDialogOk();
    win->showInformation("Information", "Cannot connect\nbusy");
    const float lineHeight = win->dialogSize().y - oneLine.y;
    win->pressDialogOk();
    win->showInformation("Information", "Cannot connect\n" + cause);
    const Vec2 wrapped = win->dialogSize();
    EXPECT_GT(tk::textWidth(cause), wrapped.x) << "the test needs a cause wider than a dialog";
    EXPECT_LE(wrapped.x, tk::px(380) + 2 * 2 * tk::px(8) + 1);
    EXPECT_GE(wrapped.y, oneLine.y + 3 * lineHeight - 1) << "the cause takes at least three lines";
    EXPECT_EQ(win->dialogMessage(), "Cannot connect\n" + cause) << "the message itself is kept";
}

TEST_F(ToolkitTest, ButtonWithIconAndTextIsWiderThanEither) {
    tk::Button both("Info", {});
    both.setIcon(tk::Icon::Info);
    const float w = both.minSize().x;
    EXPECT_FLOAT_EQ(w, tk::px(20) + tk::px(4) + tk::textWidth("Info") + 2 * tk::px(8));
}

// The window never grows past its limit (the screen's work area): a panel
// row longer than that is clipped, and the controls keep their places.
TEST_F(ToolkitTest, WindowStopsAtItsLimitAndTheControlsStay) {
    auto select = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/ttyACM0"}, nullptr);
    auto connect = std::make_shared<tk::Button>(tk::Icon::Cancel, nullptr);
    auto grid = std::make_shared<tk::TextGrid>(std::string(11, '\n'));
    auto row = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{select, connect});
    win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row, grid}));
    win->layout();
    const Vec2 before = connect->position();
    const float limit = win->size().x + 100;
    win->setSizeLimit({limit, 2000});

    grid->setText(std::string(400, 'M') + std::string(11, '\n'));
    EXPECT_EQ(win->size().x, limit);
    EXPECT_LT(win->size().y, 2000.0f);
    win->layout();
    EXPECT_EQ(connect->position(), before);
    EXPECT_LE(connect->position().x + connect->size().x, limit);
    // Drawn clipped at the right margin, not past it.
    app->frame();
    const ImDrawData* d = ImGui::GetDrawData();
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->CmdListsCount; ++i)
        for (const ImDrawCmd& c : d->CmdLists[i]->CmdBuffer) EXPECT_LE(c.ClipRect.z, limit);
}

}  // namespace
}  // namespace tktest

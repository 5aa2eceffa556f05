// The desktop's content scale: at 1, 1.5 and 2 every size follows, the layout
// rules hold, and the fonts are rasterised at the final pixel size.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include <imgui_freetype.h>

#include "fixture.h"
#include "toolkit/fonts.h"

namespace tktest {
namespace {

using tk::Vec2;

class ContentScaleTest : public ToolkitTest, public ::testing::WithParamInterface<float> {
protected:
    float k() const { return 1.2f * GetParam(); }  // pixels per unit
};

// A window like the program's: a row of controls above a twelve-row grid.
struct Content {
    std::shared_ptr<tk::Button> icon = std::make_shared<tk::Button>(tk::Icon::Search, nullptr);
    std::shared_ptr<tk::Button> text = std::make_shared<tk::Button>("+", nullptr);
    std::shared_ptr<tk::Select> select =
        std::make_shared<tk::Select>(std::vector<std::string>{"/dev/ttyACM0"}, nullptr);
    std::shared_ptr<tk::TextGrid> grid = std::make_shared<tk::TextGrid>("25.1 C" + std::string(11, '\n'));
    std::shared_ptr<tk::HBox> row = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{icon, text, select});
    tk::WidgetPtr root = std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row, grid});
};

TEST_P(ContentScaleTest, SizesAreUnitsTimesFactorTimesContentScale) {
    tk::setContentScale(GetParam());
    EXPECT_FLOAT_EQ(tk::contentScale(), GetParam());
    EXPECT_FLOAT_EQ(tk::scale(), k());
    EXPECT_FLOAT_EQ(tk::px(tk::PADDING), 4 * k());

    Content c;
    // Sizes made of units alone are exact.
    EXPECT_FLOAT_EQ(c.icon->minSize().x, 36 * k());
    EXPECT_FLOAT_EQ(c.icon->minSize().y, 36 * k());
    EXPECT_FLOAT_EQ(c.select->minSize().y, 36 * k());
    // Room for a face of 32 digits, the widest it shows of its texts here.
    EXPECT_FLOAT_EQ(c.select->minSize().x, tk::textWidth(std::string(32, '0')) + 40 * k());

    // The layout rules hold in units: children PADDING apart, the window the
    // content plus a PADDING margin on every side, the content at the margin.
    win->setContent(c.root);
    win->layout();
    EXPECT_FLOAT_EQ(c.text->position().x, c.icon->position().x + c.icon->size().x + 4 * k());
    EXPECT_FLOAT_EQ(c.grid->position().y, c.row->position().y + c.row->size().y + 4 * k());
    const Vec2 min = c.root->minSize();
    EXPECT_EQ(win->size(), (Vec2{std::ceil(min.x + 8 * k()), std::ceil(min.y + 8 * k())}));
    EXPECT_EQ(c.root->position(), (Vec2{4 * k(), 4 * k()}));
}

// The 'M' of DejaVu Sans Mono at a pixel size, from an atlas of our own built
// from the installed font file.
Vec2 monoM(float pixels) {
    ImFontAtlas atlas;
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFont* f = atlas.AddFontFromFileTTF("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", pixels);
    if (!f) return {};
    atlas.Build();
    const ImVec2 m = f->CalcTextSizeA(pixels, FLT_MAX, 0, "M");
    return {m.x, m.y};
}

TEST_P(ContentScaleTest, FontsAreRasterisedAtTheFinalPixelSize) {
    tk::setContentScale(GetParam());
    const float pixels = 14 * k();
    EXPECT_FLOAT_EQ(tk::fonts().size, pixels);
    const Vec2 m = monoM(pixels);
    ASSERT_GT(m.x, 0) << "DejaVu Sans Mono not installed";
    EXPECT_EQ(tk::TextGrid().cellSize(), m);

    // A frame draws with the atlas of this scale: its glyphs are that size,
    // not stretched from another one.
    win->setContent(std::make_shared<tk::TextGrid>("MMMM"));
    app->frame();
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas, &tk::fonts().atlas);
    ASSERT_FALSE(atlas->Fonts.empty());
    for (const ImFont* f : atlas->Fonts) EXPECT_FLOAT_EQ(f->FontSize, pixels);
}

TEST_P(ContentScaleTest, TextWidthsFollowTheScale) {
    tk::setContentScale(1.0f);
    const float at1 = tk::textWidth("Look for KOLT-4 ports again");
    const Vec2 grid1 = tk::TextGrid("MMMMMMMMMM\n\n\n\n\n\n\n\n\n\n\n").minSize();
    tk::setContentScale(GetParam());
    // Hinted glyphs advance by whole pixels: within a pixel per glyph.
    EXPECT_NEAR(tk::textWidth("Look for KOLT-4 ports again"), at1 * GetParam(), 27);
    const Vec2 grid = tk::TextGrid("MMMMMMMMMM\n\n\n\n\n\n\n\n\n\n\n").minSize();
    EXPECT_NEAR(grid.x, grid1.x * GetParam(), 10);
    EXPECT_NEAR(grid.y, grid1.y * GetParam(), 12);
}

INSTANTIATE_TEST_SUITE_P(Scales, ContentScaleTest, ::testing::Values(1.0f, 1.5f, 2.0f),
                         [](const auto& i) { return "x" + std::to_string(static_cast<int>(i.param * 10)); });

TEST_F(ToolkitTest, AWindowKeepsItsGrownSizeInUnitsWhenTheScaleChanges) {
    auto grid = std::make_shared<tk::TextGrid>("a longer line than the rest" + std::string(11, '\n'));
    win->setContent(grid);
    const Vec2 grown = win->size();
    grid->setText(std::string(11, '\n'));
    ASSERT_EQ(win->size(), grown);  // never shrinks

    // The scale the window opens at: the grown size goes along, in units.
    tk::setContentScale(2.0f);
    EXPECT_EQ(win->size(), (Vec2{std::round(grown.x * 2), std::round(grown.y * 2)}));
    tk::setContentScale(1.0f);
    EXPECT_EQ(win->size(), grown);
}

TEST_F(ToolkitTest, ContentScalesOutsideTheSaneRangeAreRefused) {
    struct Case {
        float given, taken;
    };
    for (const Case c : {Case{0, 1}, Case{-2, 1}, Case{NAN, 1}, Case{0.25f, 0.5f}, Case{9, 4}, Case{1.25f, 1.25f}}) {
        tk::setContentScale(c.given);
        EXPECT_FLOAT_EQ(tk::contentScale(), c.taken) << c.given;
    }
}

}  // namespace
}  // namespace tktest

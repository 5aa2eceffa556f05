// The chart widget headless: drawn into pixels at content scales 1 and 2
// (the export's path), its extremes, markers and gaps land where its axes
// say; the wheel zooms around the pointer, a drag pans, Home shows all, and
// the view follows new readings only while it shows the latest end.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "toolkit/a11y/node.h"
#include "toolkit/chart.h"
#include "toolkit/frame.h"

namespace {

using tktest::ToolkitTest;
namespace tk = tarnlink::tk;

constexpr double T0 = 1'702'555'200;  // 2023-12-14 12:00 UTC

// A V: 20 °C down to 10 at t = 50 s, up to 30 at t = 100 s, one a second.
std::vector<tk::ChartPoint> vee() {
    std::vector<tk::ChartPoint> s;
    for (int i = 0; i <= 100; ++i) s.push_back({T0 + i, i <= 50 ? 20.0 - i / 5.0 : 10.0 + (i - 50) * 0.4});
    return s;
}

struct Image {
    tarnlink::Rgba rgba;
    tk::Color at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba.width) + static_cast<std::size_t>(x)) * 4;
        return {rgba.pixels[i], rgba.pixels[i + 1], rgba.pixels[i + 2], rgba.pixels[i + 3]};
    }
    // The curve's ink (the light theme's text colour, blended at its edges).
    bool ink(int x, int y) const { return at(x, y).r < 0x60; }
};

class ChartPixels : public ToolkitTest, public ::testing::WithParamInterface<float> {
protected:
    // The chart placed as renderImage places it, at the scale under test.
    Image render(tk::Chart& c) {
        tk::setContentScale(GetParam());
        const tk::Vec2 size{tk::px(320), tk::px(180)};
        c.place({0, 0}, size);
        Image img{tk::renderImage(c, size, GetParam(), tk::Theme::Light)};
        EXPECT_EQ(img.rgba.width, static_cast<int>(std::lround(size.x)));
        return img;
    }
    // The topmost and bottommost ink in column x inside the plot.
    static std::pair<int, int> inkSpan(const Image& img, const tk::Chart& c, int x) {
        int top = -1, bottom = -1;
        const int y0 = static_cast<int>(c.plotPosition().y), y1 = static_cast<int>(c.plotPosition().y + c.plotSize().y);
        for (int y = y0; y < y1; ++y)
            if (img.ink(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
        return {top, bottom};
    }
};

TEST_P(ChartPixels, ExtremesLandWhereTheAxesPutThem) {
    tk::Chart c;
    c.setSeries(vee());
    c.setUnit("°C");
    const Image img = render(c);
    const float tolerance = 1 + tk::px(1.5f);
    // The minimum: the curve's lowest ink in its column.
    const auto [minTop, minBottom] = inkSpan(img, c, static_cast<int>(c.xOf(T0 + 50)));
    ASSERT_GE(minBottom, 0);
    EXPECT_NEAR(minBottom, c.yOf(10), tolerance);
    // The maximum at the right end, the first reading at the left.
    const auto [maxTop, maxBottom] = inkSpan(img, c, static_cast<int>(c.xOf(T0 + 100)) - 1);
    EXPECT_NEAR(maxTop, c.yOf(30), tolerance);
    const auto [firstTop, firstBottom] = inkSpan(img, c, static_cast<int>(c.xOf(T0)) + 1);
    EXPECT_NEAR(firstTop, c.yOf(20), tolerance);
    // Between them the plot's width: first and last at its edges.
    EXPECT_FLOAT_EQ(c.xOf(T0), c.plotPosition().x);
    EXPECT_FLOAT_EQ(c.xOf(T0 + 100), c.plotPosition().x + c.plotSize().x);
    // The axis holds the extremes with room to spare.
    EXPECT_GT(c.yOf(10), c.plotPosition().y);
    EXPECT_LT(c.yOf(10), c.plotPosition().y + c.plotSize().y);
    EXPECT_GT(c.yOf(30), c.plotPosition().y);
    const tk::Chart::Summary s = c.summary();
    EXPECT_EQ(s.last, 30);
    EXPECT_EQ(s.min, 10);
    EXPECT_EQ(s.max, 30);
}

TEST_P(ChartPixels, MarkersAtTheirTimesAndGapsLeftEmpty) {
    tk::Chart c;
    auto s = vee();
    // Out of range from 60 s to 80 s: the device said "--".
    for (auto& p : s)
        if (p.t >= T0 + 60 && p.t <= T0 + 80) p.value.reset();
    c.setSeries(s);
    c.setMarkers({{T0 + 25, "Reset test"}, {T0 + 90, "Lost"}});
    const Image img = render(c);
    const tk::Color dim = tk::palette(tk::Theme::Light).placeholder;
    // A marker's line runs down the plot in the dim colour, away from the curve.
    for (double t : {T0 + 25, T0 + 90}) {
        const int x = static_cast<int>(std::floor(c.xOf(t)));
        const int y = static_cast<int>(c.plotPosition().y + c.plotSize().y * 0.9f);
        bool found = false;
        for (int dx = -1; dx <= 1; ++dx) found = found || img.at(x + dx, y) == dim;
        EXPECT_TRUE(found) << "marker at +" << t - T0;
    }
    // No ink where readings were missing, not even at the plot's bottom (0 °C).
    for (double t = T0 + 62; t <= T0 + 78; t += 1) {
        const auto [top, bottom] = inkSpan(img, c, static_cast<int>(c.xOf(t)));
        EXPECT_EQ(top, -1) << "ink at +" << t - T0;
    }
    // ...and ink on either side of the gap.
    EXPECT_GE(inkSpan(img, c, static_cast<int>(c.xOf(T0 + 58))).first, 0);
    EXPECT_GE(inkSpan(img, c, static_cast<int>(c.xOf(T0 + 83))).first, 0);
    // The pointer never picks a missing reading.
    const auto near = c.nearest({c.xOf(T0 + 68), c.plotPosition().y + 5});
    ASSERT_TRUE(near);
    EXPECT_TRUE(near->value);
    EXPECT_EQ(near->t, T0 + 59);
}

// Readings by the ten thousand are drawn from buckets that new readings
// bring up to date: a spike appended at the end lands at its pixel, and the
// summary follows it.
TEST_P(ChartPixels, ASpikeAppendedToManyReadingsLandsAtItsPixel) {
    tk::Chart c;
    std::vector<tk::ChartPoint> s;
    for (int i = 0; i < 50'000; ++i) s.push_back({T0 + i, 20 + (i % 100) / 10.0});  // 20..29.9
    c.setSeries(s);
    Image img = render(c);  // the buckets are built
    EXPECT_EQ(c.summary().max, 29.9);
    for (int i = 50'000; i < 50'300; ++i) c.append({T0 + i, i == 50'200 ? 45.0 : 25.0});
    img = render(c);
    const tk::Chart::Summary sum = c.summary();
    EXPECT_EQ(sum.max, 45);
    EXPECT_EQ(sum.min, 20);
    EXPECT_EQ(sum.last, 25);
    const auto [top, bottom] = inkSpan(img, c, static_cast<int>(c.xOf(T0 + 50'200)));
    EXPECT_NEAR(top, c.yOf(45), 1 + tk::px(1.5f));
    // A reading from the past is sorted in and drawn too.
    c.append({T0 + 10'000.5, 5.0});
    img = render(c);
    EXPECT_EQ(c.summary().min, 5);
    EXPECT_NEAR(inkSpan(img, c, static_cast<int>(c.xOf(T0 + 10'000.5))).second, c.yOf(5), 1 + tk::px(1.5f));
}

// A marker's label stands on a box of the background's colour over the
// curve: a curve that runs through the label's row does not cross its text.
TEST_P(ChartPixels, AMarkersLabelKeepsClearOfTheCurve) {
    tk::Chart c;
    // A zigzag from 5 to 95 every second: a band of ink from top to bottom.
    std::vector<tk::ChartPoint> s;
    for (int i = 0; i <= 100; ++i) s.push_back({T0 + i, i % 2 ? 95.0 : 5.0});
    c.setSeries(s);
    c.setMarkers({{T0 + 30, "Reset test"}});
    const Image img = render(c);
    const float pad = tk::px(tk::PADDING), lh = tk::lineHeight();
    ASSERT_LT(c.yOf(95), c.plotPosition().y + lh / 2) << "the case needs the curve through the label's row";
    const int x0 = static_cast<int>(std::ceil(c.xOf(T0 + 30) + pad / 2));
    const int x1 = static_cast<int>(std::floor(c.xOf(T0 + 30) + pad / 2 + tk::textWidth("Reset test")));
    const int y0 = static_cast<int>(std::ceil(c.plotPosition().y)),
              y1 = static_cast<int>(std::floor(c.plotPosition().y + lh));
    int ink = 0, text = 0;
    const tk::Color dim = tk::palette(tk::Theme::Light).placeholder;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            ink += img.ink(x, y);
            text += img.at(x, y) == dim;
        }
    EXPECT_EQ(ink, 0) << "curve pixels inside the label";
    EXPECT_GT(text, 0) << "the label is drawn";
    // Below the label the curve is drawn as ever.
    EXPECT_GE(inkSpan(img, c, (x0 + x1) / 2).first, y1);
}

// The image the export saves: the chart under a line of caption, drawn as
// it is without one.
TEST_P(ChartPixels, ACaptionStandsAboveTheChartInTheExport) {
    tk::Chart c;
    c.setSeries(vee());
    c.setMarkers({{T0 + 25, "Reset test"}});
    const Image plain = render(c);
    const tk::Vec2 size = c.size();
    const Image captioned{
        tk::renderImage(c, size, GetParam(), tk::Theme::Light, "KOLT-4 A1 at /dev/ttyACM0, 14.12.2023")};
    const int top = tk::captionHeight(GetParam());
    EXPECT_GT(top, static_cast<int>(tk::lineHeight()));
    ASSERT_EQ(captioned.rgba.width, plain.rgba.width);
    ASSERT_EQ(captioned.rgba.height, plain.rgba.height + top);
    int differ = 0;
    for (int y = 0; y < plain.rgba.height; ++y)
        for (int x = 0; x < plain.rgba.width; ++x) differ += !(captioned.at(x, y + top) == plain.at(x, y));
    EXPECT_EQ(differ, 0) << "the chart below the caption as it is alone";
    int inked = 0;
    for (int y = 0; y < top; ++y)
        for (int x = 0; x < plain.rgba.width; ++x) inked += captioned.ink(x, y);
    EXPECT_GT(inked, 0) << "the caption's text";
    // A caption wider than the image gives way in the middle; the chart stays.
    const Image longer{tk::renderImage(c, size, GetParam(), tk::Theme::Light, std::string(400, 'W') + " end")};
    EXPECT_EQ(longer.rgba.height, captioned.rgba.height);
}

INSTANTIATE_TEST_SUITE_P(Scales, ChartPixels, ::testing::Values(1.0f, 2.0f));

class ChartInput : public ToolkitTest {
protected:
    void SetUp() override {
        chart = std::make_shared<tk::Chart>();
        chart->setMinSize({tk::px(400), tk::px(200)});
        chart->setSeries(vee());
        win->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{chart}));
        win->setWheel([this](tk::Vec2, float) { ++windowWheel; });
        app->frame();
    }
    double timeAt(float x) const {
        const auto s = chart->shownSpan();
        return s.from + (x - chart->plotPosition().x) / chart->plotSize().x * (s.to - s.from);
    }
    float plotX(float along) const { return chart->plotPosition().x + along * chart->plotSize().x; }
    float plotY() const { return chart->plotPosition().y + chart->plotSize().y / 2; }

    std::shared_ptr<tk::Chart> chart;
    int windowWheel = 0;
};

TEST_F(ChartInput, TheWheelZoomsAroundThePointerAndHomeShowsAll) {
    ASSERT_TRUE(chart->showsAll());
    for (float along : {0.25f, 0.5f, 0.9f}) {
        SCOPED_TRACE(along);
        chart->showAll();
        const tk::Vec2 at{plotX(along), plotY()};
        const double under = timeAt(at.x);
        win->wheel(at, 2);
        const auto s = chart->shownSpan();
        EXPECT_NEAR(s.to - s.from, 100 * 0.64, 1e-6);
        EXPECT_NEAR(timeAt(at.x), under, 1e-6) << "the time under the pointer stays";
        EXPECT_FALSE(chart->showsAll());
    }
    EXPECT_EQ(windowWheel, 0) << "over the chart the wheel is the chart's";
    // Out past everything is everything again; Home too.
    win->wheel({plotX(0.5f), plotY()}, -1);
    EXPECT_FALSE(chart->showsAll());
    win->wheel({plotX(0.5f), plotY()}, -10);
    EXPECT_TRUE(chart->showsAll());
    win->wheel({plotX(0.5f), plotY()}, 3);
    chart->showAll();
    EXPECT_EQ(chart->shownSpan(), (tk::Chart::Span{T0, T0 + 100}));
    // Zoomed all the way in, the span stays readable.
    win->wheel({plotX(0.5f), plotY()}, 100);
    EXPECT_NEAR(chart->shownSpan().to - chart->shownSpan().from, 10, 1e-6);
}

TEST_F(ChartInput, DraggingPansWithinTheReadings) {
    win->wheel({plotX(0.5f), plotY()}, 4);  // about 41 s around the middle
    const auto before = chart->shownSpan();
    const double perPixel = (before.to - before.from) / chart->plotSize().x;
    // Press, move right by 40 pixels over two frames, release: earlier readings come in.
    const tk::Vec2 p{plotX(0.5f), plotY()};
    app->setPointer(p, false);
    app->frame();
    app->setPointer(p, true);
    app->frame();
    app->setPointer({p.x + 15, p.y}, true);
    app->frame();
    app->setPointer({p.x + 40, p.y}, true);
    app->frame();
    app->setPointer({p.x + 40, p.y}, false);
    app->frame();
    const auto after = chart->shownSpan();
    EXPECT_NEAR(after.from, before.from - 40 * perPixel, 1e-6);
    EXPECT_NEAR(after.to - after.from, before.to - before.from, 1e-6);
    // A long drag stops at the first reading.
    EXPECT_TRUE(chart->drag(p, {p.x + 5000, p.y}));
    EXPECT_DOUBLE_EQ(chart->shownSpan().from, T0);
    EXPECT_FALSE(chart->drag(p, {p.x + 50, p.y})) << "nothing more to the left";
    // A move without a press pans nothing.
    const auto resting = chart->shownSpan();
    app->setPointer({p.x - 100, p.y}, false);
    app->frame();
    EXPECT_EQ(chart->shownSpan(), resting);
}

TEST_F(ChartInput, FollowsNewReadingsOnlyAtTheLatestEnd) {
    // Everything shown: it grows with the readings.
    chart->append({T0 + 101, 31.0});
    EXPECT_EQ(chart->shownSpan(), (tk::Chart::Span{T0, T0 + 101}));
    // Zoomed in at the right end: the same width moves along.
    win->wheel({plotX(1), plotY()}, 3);
    ASSERT_TRUE(chart->following());
    const double width = chart->shownSpan().to - chart->shownSpan().from;
    chart->append({T0 + 105, 32.0});
    EXPECT_DOUBLE_EQ(chart->shownSpan().to, T0 + 105);
    EXPECT_NEAR(chart->shownSpan().to - chart->shownSpan().from, width, 1e-6);
    // Panned back into the past: it stays where the user left it.
    chart->pan(100);
    ASSERT_FALSE(chart->following());
    const auto past = chart->shownSpan();
    chart->append({T0 + 110, 33.0});
    EXPECT_EQ(chart->shownSpan(), past);
    // A late reading is sorted in.
    chart->append({T0 + 100.5, 30.5});
    EXPECT_EQ(chart->series()[101], (tk::ChartPoint{T0 + 100.5, 30.5}));
    EXPECT_TRUE(
        std::is_sorted(chart->series().begin(), chart->series().end(), [](auto& a, auto& b) { return a.t < b.t; }));
}

TEST_F(ChartInput, EverythingHoldsTheMarkersToo) {
    // A test started before the first reading, the link lost after the last.
    chart->setMarkers({{T0 + 103, "Lost"}, {T0 - 5, "Reset test"}});
    EXPECT_EQ(chart->shownSpan(), (tk::Chart::Span{T0 - 5, T0 + 103}));
    EXPECT_EQ(chart->markers().front().label, "Reset test");
    chart->addMarker({T0 + 50, "Power test"});
    EXPECT_EQ(chart->markers()[1].label, "Power test");
    // A new reading after the marker: the view follows it.
    chart->append({T0 + 110, 30.0});
    EXPECT_EQ(chart->shownSpan(), (tk::Chart::Span{T0 - 5, T0 + 110}));
}

// The legend's numbers have the readings' one decimal whatever the value
// axis' step: a zoom or a flat stretch never turns 25.1 into 25.10.
TEST_F(ChartInput, TheLegendKeepsOneNumberFormat) {
    chart->setUnit("°C");
    struct Case {
        const char* name;
        std::vector<tk::ChartPoint> series;
        const char* legend;
    };
    auto make = [](int n, auto value) {
        std::vector<tk::ChartPoint> s;
        for (int i = 0; i < n; ++i) s.push_back({T0 + i, value(i)});
        return s;
    };
    const std::vector<Case> cases = {
        {"constant", make(50, [](int) { return 25.1; }), "Last 25.1 °C    Min 25.1 °C    Max 25.1 °C"},
        {"a tenth apart", make(50, [](int i) { return i % 2 ? 25.2 : 25.1; }),
         "Last 25.2 °C    Min 25.1 °C    Max 25.2 °C"},
        {"wide", make(50, [](int i) { return i * 2.0; }), "Last 98.0 °C    Min 0.0 °C    Max 98.0 °C"},
        {"below zero", make(50, [](int i) { return -3.5 + i * 0.1; }), "Last 1.4 °C    Min -3.5 °C    Max 1.4 °C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart->setSeries(c.series);
        chart->showAll();
        EXPECT_EQ(chart->legend(), c.legend);
    }
    // Zoomed in and out over a slow ramp, the axis' step changes, the format not.
    chart->setSeries(make(2000, [](int i) { return 20 + i * 0.001; }));
    const std::regex oneDecimal(R"(Last \d+\.\d °C    Min \d+\.\d °C    Max \d+\.\d °C)");
    const std::regex said(R"(: last \d+\.\d °C, minimum \d+\.\d °C, maximum \d+\.\d °C$)");
    std::set<double> steps;
    for (int i = 0; i < 12; ++i) {
        win->wheel({plotX(1), plotY()}, 1);
        steps.insert(chart->shownAxis().ticks.step);
        EXPECT_TRUE(std::regex_match(chart->legend(), oneDecimal)) << chart->legend();
        EXPECT_TRUE(std::regex_search(chart->describe(), said)) << chart->describe();
    }
    EXPECT_GT(steps.size(), 2u) << "the case needs the axis to change its step";
    chart->setSeries({});
    EXPECT_EQ(chart->legend(), "") << "no readings: no legend";
}

TEST_F(ChartInput, ThePointerShowsTheNearestReading) {
    const auto near = chart->nearest({chart->xOf(T0 + 42.3), plotY()});
    ASSERT_TRUE(near);
    EXPECT_EQ(*near, vee()[42]);
    EXPECT_FALSE(chart->nearest({chart->position().x + 1, plotY()})) << "left of the plot";
    // Hovered, the chart draws its label on a shadowed box over the plot.
    const tk::Color shadow = tk::palette(tk::Theme::Light).shadow;
    EXPECT_FALSE(drawnWith(shadow));
    app->setPointer({chart->xOf(T0 + 42.3), plotY()}, false);
    app->frame();
    EXPECT_TRUE(drawnWith(shadow));
    // Screen readers get a chart with its span and figures in words.
    chart->setAccessibleName("Temperature trend");
    chart->setUnit("°C");
    const tarnlink::tk::a11y::Node tree = win->accessibleTree("test", true);
    const tarnlink::tk::a11y::Node* node = nullptr;
    for (const auto& frame : tree.children)
        for (const auto& content : frame.children)
            for (const auto& c : content.children)
                if (c.role == tarnlink::tk::a11y::Role::Chart) node = &c;
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, "Temperature trend");
    const std::string said = node->description;
    EXPECT_NE(said.find(" to "), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with(": last 30.0 °C, minimum 10.0 °C, maximum 30.0 °C")) << said;
    // Elsewhere in the window the wheel is the window's.
    win->wheel({1, 1}, 1);
    EXPECT_EQ(windowWheel, 1);
}

}  // namespace

// tk_widgets --chart PNG: the trend chart alone in a window, as the window
// program uses it: a rising ramp of readings every 2 s with a gap, three
// markers, the wheel and drags over it, Home showing everything and Ctrl+S
// saving it as a PNG under a caption line. Prints its geometry, every change
// of the shown span (in seconds from the first reading) and what it saved
// (its size and the caption's height), for the GUI test.
#include "chart_demo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "img/img.h"
#include "say.h"
#include "toolkit/chart.h"

namespace tk = tarnlink::tk;

namespace {

constexpr double T0 = 1'765'800'000;  // 2025-12-15 12:00 UTC

}  // namespace

int runChart(bool dark, const std::string& png) {
    tk::setScale(1.2f);
    tk::App app("tk-widgets");
    app.setTheme(dark ? tk::Theme::Dark : tk::Theme::Light);
    tk::Window& win = app.newWindow("Toolkit chart");
    win.setMaster();
    win.setFixedSize(true);

    auto chart = std::make_shared<tk::Chart>();
    chart->setMinSize({tk::px(480), tk::px(200)});
    chart->setUnit("°C");
    chart->setAccessibleName("Temperature trend");
    std::vector<tk::ChartPoint> ramp;
    for (int i = 0; i <= 300; ++i)
        ramp.push_back({T0 + 2.0 * i, i >= 150 && i < 160 ? std::nullopt : std::optional(20 + i * 0.05)});
    chart->setSeries(std::move(ramp));
    chart->setMarkers({{T0 + 60, "Reset test"}, {T0 + 400, "Lost"}, {T0 + 440, "Returned"}});
    win.setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{chart}));

    win.setShortcuts([&](tk::Shortcut s) {
        if (s == tk::Shortcut::Home) {
            chart->showAll();
            return true;
        }
        if (s != tk::Shortcut::Save) return false;
        const std::string caption = "KOLT-4 DEMO at /dev/demo, 15.12.2025";
        const tarnlink::Rgba image = tk::renderImage(*chart, chart->size(), tk::contentScale(), app.theme(), caption);
        const std::vector<std::uint8_t> bytes = tarnlink::encodePng(image);
        std::ofstream out(png, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (out && !bytes.empty())
            say("saved %s %d %d %d", png.c_str(), image.width, image.height, tk::captionHeight(tk::contentScale()));
        else say("not saved %s", png.c_str());
        return true;
    });

    bool first = true;
    tk::Chart::Span shown{};
    app.setAfterFrame([&] {
        if (first) {
            first = false;
            const tk::Vec2 s = win.size(), p = chart->position(), z = chart->size();
            const tk::Vec2 pp = chart->plotPosition(), ps = chart->plotSize();
            say("window %.0f %.0f", s.x, s.y);
            say("widget chart %.0f %.0f %.0f %.0f", p.x, p.y, z.x, z.y);
            say("plot %.0f %.0f %.0f %.0f", pp.x, pp.y, ps.x, ps.y);
            say("ready");
        }
        if (const tk::Chart::Span now = chart->shownSpan(); !(now == shown)) {
            shown = now;
            say("span %.2f %.2f", now.from - T0, now.to - T0);
        }
    });

    if (!app.run()) {
        std::fprintf(stderr, "tk_widgets: cannot open a window\n");
        return 1;
    }
    std::fflush(stdout);
    std::_Exit(0);
}

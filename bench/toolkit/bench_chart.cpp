// The time to draw one frame of the chart, headless, with 100, 10,000 and
// 1,000,000 readings (one every 2 s, a gap now and then), in a window the
// size of the reply panel:
//  - a new reading arrives and the view follows it (decimation and drawing);
//  - the pointer moves over it and nothing else changes (drawing only);
//  - the frame drawn into pixels by the software rasteriser, as the
//    software path shows it, and the export (pixels and PNG bytes).
// Median and p99 over the frames; no thresholds.
//
//   bench_chart [FRAMES]     (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "img/img.h"
#include "toolkit/chart.h"

namespace tk = tarnlink::tk;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double median, p99;
};

Figures figures(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

template <class F>
Figures timed(int frames, F&& f) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto t0 = Clock::now();
        f(i);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return figures(std::move(us));
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    tk::setScale(1.2f);
    std::printf("chart frame, headless, %d frames each (median / p99, microseconds)\n", frames);
    std::printf("%10s %18s %18s %18s %18s\n", "readings", "new reading", "pointer moved", "+ rasterised",
                "export (PNG)");
    for (int n : {100, 10'000, 1'000'000}) {
        tk::App app("bench-chart");
        tk::Window& win = app.newWindow("bench");
        win.setMaster();
        auto chart = std::make_shared<tk::Chart>();
        // About the twelve-row reply panel's area.
        chart->setMinSize({tk::px(560), tk::px(230)});
        chart->setUnit("°C");
        std::vector<tk::ChartPoint> series;
        series.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(frames));
        const double start = 1'700'000'000;
        for (int i = 0; i < n; ++i)
            series.push_back({start + 2.0 * i, i % 500 == 7 ? std::nullopt : std::optional(20 + (i % 3600) / 100.0)});
        chart->setSeries(std::move(series));
        chart->setMarkers({{start + n * 0.5, "Reset test"}, {start + n * 1.5, "Lost"}});
        win.setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{chart}));
        app.frame();
        const tk::Vec2 middle{chart->position().x + chart->size().x / 2, chart->position().y + chart->size().y / 2};

        double next = start + 2.0 * n;
        const Figures fresh = timed(frames, [&](int i) {
            chart->append({next, 20 + (i % 50) / 10.0});
            next += 2;
            app.frame();
        });
        const Figures moved = timed(frames, [&](int i) {
            app.setPointer({middle.x + static_cast<float>(i % 40), middle.y}, false);
            app.frame();
        });
        const Figures raster = timed(frames / 4, [&](int i) {
            chart->append({next, 20 + (i % 50) / 10.0});
            next += 2;
            const tarnlink::Rgba px = tk::renderImage(*chart, chart->size(), 1.0f, tk::Theme::Light);
            if (px.empty()) std::abort();
        });
        std::size_t pngBytes = 0;
        const Figures exported = timed(10, [&](int) {
            const auto png = tarnlink::encodePng(tk::renderImage(*chart, chart->size(), 1.0f, tk::Theme::Light));
            pngBytes = png.size();
        });
        std::printf("%10d %8.0f / %7.0f %8.0f / %7.0f %8.0f / %7.0f %8.0f / %7.0f\n", n, fresh.median, fresh.p99,
                    moved.median, moved.p99, raster.median, raster.p99, exported.median, exported.p99);
        std::printf("%10s (%zu readings at the end, PNG of %zu bytes)\n", "", chart->series().size(), pngBytes);
    }
    return 0;
}

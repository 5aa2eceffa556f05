// tk_widgets: every toolkit widget in one window, reporting what happens on
// standard output, one line per event, so scripts can drive and check it.
//
//   tk_widgets [--dark] [--t0 NS] [--bench SECONDS] [--frame-time N] [--trace-frames] [--ports N]
//   tk_widgets [--dark] --chart PNG
//
// --t0: CLOCK_REALTIME in ns when the caller started us; the first frame then
//       prints how long it took.
// --bench: idle for SECONDS with a queued change every 3 s from a worker
//       thread, then print the CPU time, frames and changes, and quit.
// --frame-time: after the first frame, queue N changes from a worker, one at a
//       time, each once the last was drawn and shown; print the median and
//       90th percentile of change-to-frame-shown times, and quit.
// --trace-frames: print "frame N" after every rendered frame.
// --ports: N more ports (/dev/ttyS0...) below the port list's own, then
//       "Other path…"; while its list is open every change of what it shows
//       prints "list X Y W H ROW FIRST ROWS CURRENT".
// --chart: the trend chart alone instead (chart_demo.cpp); Ctrl+S saves it as PNG.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chart_demo.h"
#include "cpu_time.h"
#include "say.h"
#include "toolkit/toolkit.h"

namespace tk = tarnlink::tk;

namespace {

// The wall clock, as the caller's --t0 reads it (CLOCK_REALTIME).
long long realtimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<uint8_t> roundIcon(int n) {
    std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = x - n / 2.0f + 0.5f, dy = y - n / 2.0f + 0.5f;
            if (dx * dx + dy * dy > n * n / 4.0f) continue;
            uint8_t* p = &px[(static_cast<size_t>(y) * n + x) * 4];
            p[0] = p[1] = p[2] = 0x80;
            p[3] = 0xFF;
        }
    return px;
}

void printWidget(const char* name, const tk::Widget& w) {
    say("widget %s %.0f %.0f %.0f %.0f", name, w.position().x, w.position().y, w.size().x, w.size().y);
}

}  // namespace

int main(int argc, char** argv) {
    bool dark = false;
    long long t0 = 0;
    int benchSeconds = 0;
    int frameTimes = 0;
    bool traceFrames = false;
    int otherPorts = -1;
    const char* chartPng = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dark")) dark = true;
        else if (!std::strcmp(argv[i], "--t0") && i + 1 < argc) t0 = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--bench") && i + 1 < argc) benchSeconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--frame-time") && i + 1 < argc) frameTimes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--trace-frames")) traceFrames = true;
        else if (!std::strcmp(argv[i], "--ports") && i + 1 < argc) otherPorts = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--chart") && i + 1 < argc) chartPng = argv[++i];
        else {
            std::fprintf(
                stderr,
                "usage: tk_widgets [--dark] [--t0 NS] [--bench SECONDS] [--frame-time N] [--trace-frames] [--ports N]\n"
                "       tk_widgets [--dark] --chart PNG\n");
            return 2;
        }
    }
    if (chartPng) return runChart(dark, chartPng);

    tk::setScale(1.2f);
    tk::App app("tk-widgets");
    app.setTheme(dark ? tk::Theme::Dark : tk::Theme::Light);
    tk::Window& win = app.newWindow("Toolkit widgets");
    win.setMaster();
    win.setFixedSize(true);
    win.setIcon(32, 32, roundIcon(32));

    auto indicator = std::make_shared<tk::Button>(tk::Icon::RadioEmpty, nullptr);
    auto grid = std::make_shared<tk::TextGrid>();
    grid->setText("Monospaced text grid\n  cells the size of M\n\n\n\n\n\n\n\n\n\nlast row");
    auto ports = std::make_shared<tk::Select>(std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB1"},
                                              [](const std::string& s) { say("picked %s", s.c_str()); });
    if (otherPorts >= 0) {
        std::vector<tk::SelectOption> others;
        for (int i = 0; i < otherPorts; ++i) others.push_back({"/dev/ttyS" + std::to_string(i), ""});
        ports->setOtherOptions(std::move(others));
        ports->setFreeEntry("Other path\xE2\x80\xA6", "Path:");
    }
    auto search = std::make_shared<tk::Button>(tk::Icon::Search, [] { say("tapped search"); });
    std::shared_ptr<tk::Button> confirm;
    confirm = std::make_shared<tk::Button>(tk::Icon::Confirm, [&confirm] {
        confirm->setIcon(confirm->icon() == tk::Icon::Confirm ? tk::Icon::Cancel : tk::Icon::Confirm);
        say("tapped confirm %s", confirm->icon() == tk::Icon::Confirm ? "check" : "cross");
    });
    auto info = std::make_shared<tk::Button>("Info", [&win] {
        say("tapped info");
        win.showInformation("Information", "A modal dialog.\nOnly OK closes it.");
        const tk::Vec2 p = win.dialogOkPosition(), s = win.dialogOkSize();
        say("dialog ok %.0f %.0f %.0f %.0f", p.x, p.y, s.x, s.y);
    });
    auto menu = std::make_shared<tk::Menu>(std::vector<tk::MenuItem>{
        {"Light theme", [&app] { app.setTheme(tk::Theme::Light), say("theme light"); }},
        {"Dark theme", [&app] { app.setTheme(tk::Theme::Dark), say("theme dark"); }},
        {"Dialog", [&win] { win.showInformation("Information", "Opened from the menu."); }},
        {"Grow",
         [&win, &grid] {
             grid->setText(grid->text() +
                           "\na row longer than any before it, so the window grows, wider than its port list");
             const tk::Vec2 s = win.size();
             say("window %.0f %.0f", s.x, s.y);
         }},
        {"Quit", [&app] { app.quit(); }},
    });
    auto plus = std::make_shared<tk::MenuButton>("+", menu);
    plus->setWindow(&win);
    plus->onOpened([&win](tk::Vec2 at) {
        say("tapped menu %.0f %.0f", at.x, at.y);
        const tk::Vec2 p = win.popupPosition(), s = win.popupSize();
        say("popup %.0f %.0f %.0f %.0f %.0f", p.x, p.y, s.x, s.y, win.popupItemSize().y);
    });
    search->setTooltip("Search again");
    confirm->setTooltip(tk::Icon::Confirm, "Check");
    confirm->setTooltip(tk::Icon::Cancel, "Cross");

    auto row1 = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{indicator, plus, ports, search, confirm, info});
    auto row2 = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{grid});
    win.setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row1, row2}));

    // Frames shown so far, for --frame-time's worker.
    std::mutex shownM;
    std::condition_variable shownCv;
    uint64_t shown = 0;

    bool first = true;
    std::string lastList;  // what the open port list showed last (--ports)
    app.setAfterFrame([&] {
        if (frameTimes > 0) {
            std::lock_guard lock(shownM);
            ++shown;
            shownCv.notify_all();
        }
        if (traceFrames) say("frame %llu", static_cast<unsigned long long>(app.framesRendered()));
        if (otherPorts >= 0 && win.popupOpen()) {
            const tk::Vec2 p = win.popupPosition(), s = win.popupSize();
            char line[160];
            std::snprintf(line, sizeof line, "list %.0f %.0f %.0f %.0f %.0f %zu %zu %d", p.x, p.y, s.x, s.y,
                          win.popupItemSize().y, win.popupFirstShown(), win.popupRowsShown(), win.popupCurrent());
            if (lastList != line) say("%s", line);
            lastList = line;
        }
        if (!first) return;
        first = false;
        if (t0) say("first-frame-ms %.1f", (realtimeNs() - t0) / 1e6);
        const tk::Vec2 s = win.size();
        say("window %.0f %.0f", s.x, s.y);
        printWidget("indicator", *indicator);
        printWidget("menu", *plus);
        printWidget("ports", *ports);
        printWidget("search", *search);
        printWidget("confirm", *confirm);
        printWidget("info", *info);
        printWidget("grid", *grid);
        say("ready");
    });

    // Benchmark: a worker queues a change in the middle of every 3 s and
    // measures the process's CPU time and the frames over the whole span.
    if (benchSeconds > 0) {
        std::thread([&app, &grid, &indicator, benchSeconds] {
            std::this_thread::sleep_for(std::chrono::seconds(1));  // past start-up
            const double cpuStart = cpuMs();
            const uint64_t framesStart = app.framesRendered();
            const int changes = benchSeconds / 3;
            for (int i = 1; i <= changes; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                app.post([&grid, &indicator, i] {
                    grid->setText("change " + std::to_string(i) + "\n\n\n\n\n\n\n\n\n\n\n");
                    indicator->setIcon(i % 2 ? tk::Icon::RadioFilled : tk::Icon::RadioEmpty);
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            const double cpu = cpuMs() - cpuStart;
            const auto frames = app.framesRendered() - framesStart;
            say("bench seconds %d changes %d frames %llu frames-per-change %.2f cpu-ms %.1f cpu-share %.4f%%",
                changes * 3, changes, static_cast<unsigned long long>(frames), changes ? double(frames) / changes : 0.0,
                cpu, cpu / (changes * 3 * 10.0));
            app.quit();
        }).detach();
    }

    // Frame time: a change queued, drawn and shown, one after another.
    if (frameTimes > 0) {
        std::thread([&, frameTimes] {
            auto waitShown = [&](uint64_t after) {
                std::unique_lock lock(shownM);
                return shownCv.wait_for(lock, std::chrono::seconds(10), [&] { return shown > after; });
            };
            if (!waitShown(0)) std::_Exit(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past start-up
            std::vector<double> ms;
            for (int i = 0; i < frameTimes; ++i) {
                uint64_t before;
                {
                    std::lock_guard lock(shownM);
                    before = shown;
                }
                const auto t0 = std::chrono::steady_clock::now();
                app.post([&grid, i] { grid->setText("frame " + std::to_string(i) + "\n\n\n\n\n\n\n\n\n\n\n"); });
                if (!waitShown(before)) break;
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            std::sort(ms.begin(), ms.end());
            if (!ms.empty())
                say("frame-time n %zu median-ms %.2f p90-ms %.2f", ms.size(), ms[ms.size() / 2],
                    ms[ms.size() * 9 / 10]);
            app.quit();
        }).detach();
    }

    if (!app.run()) {
        std::fprintf(stderr, "tk_widgets: cannot open a window\n");
        return 1;
    }
    say("frames %llu", static_cast<unsigned long long>(app.framesRendered()));
    std::fflush(stdout);
    // A detached worker may still sleep; end at once like the program does.
    std::_Exit(0);
}

// The window built as main builds it, headless, with the simulated device, a
// private preferences file and a scratch folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "recording_sink.h"
#include "scratch_dir.h"
#include "tarnlink/monitor.h"
#include "tarnlink/monitor_probe.h"

namespace tarnlink::test {

namespace fs = std::filesystem;

class MonitorTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        tk::setScale(1.2f);
    }
    void TearDown() override {
        SimFixture::TearDown();
        mon.reset();
        app.reset();
        prefs.reset();
    }

    void writePrefs(const std::string& json) { std::ofstream(dir / "preferences.json") << json; }

    std::string prefsFile() {
        std::ifstream in(dir / "preferences.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The App and the preferences as main makes them, the preferences read
    // from the private file and saved as soon as they change.
    void startApp() {
        app = std::make_unique<tk::App>(APP_ID);
        prefs = std::make_unique<Preferences>(dir / "preferences.json");
        prefs->load();
    }

    // Builds the window as main does, with the simulator as the one device port.
    void build() {
        const std::string path = dev->slavePath();
        build([path] {
            return serial::ListResult{{{path, true, "0483", "A26A", ""}, {"/dev/ttyS0", false, "0000", "0000", ""}},
                                      {}};
        });
    }
    void build(PortLister lister) {
        startApp();
        mon = std::make_unique<Monitor>(*app, *prefs, std::move(lister), nullptr, fs::path(), std::string(), timing);
        mon->layout();
    }

    // The window's controls and panel.
    MonitorProbe probe() { return MonitorProbe(*mon); }

    // Ends the window, its connection's port closed first (bounded): a window
    // built next opens the port at once, and a port still held would be busy.
    void closeMonitor() {
        if (mon) {
            mon->connection().disconnect(DownReason::User);
            EXPECT_TRUE(mon->connection().awaitClosed(std::chrono::seconds(5))) << "the link's thread ends";
        }
        mon.reset();
        app.reset();
        prefs.reset();
    }

    // Applies what the link engines handed over, and the timers that are
    // due, until pred holds.
    template <class Pred>
    bool pumpUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            app->runPosted();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Applies what comes for a while.
    void pumpFor(std::chrono::milliseconds d) {
        pumpUntil([] { return false; }, d);
    }

    // The link's periods in the monitor under test.
    Timing timing{};
    ScratchDir scratch;
    fs::path dir = scratch.path();
    std::unique_ptr<tk::App> app;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Monitor> mon;
};

}  // namespace tarnlink::test

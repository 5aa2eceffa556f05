// The window's journal of a scripted session against the simulator: a table
// of actions, each with the records it must leave, headless, with the
// monitor built as main builds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>

#include "base/hex.h"
#include "journal/folder.h"
#include "journal/reader.h"
#include "journal/record.h"
#include "journal/run_id.h"
#include "monitor_fixture.h"
#include "panel_text/journal_reply.h"
#include "slip/commands.h"
#include "slip/packet.h"
#include "tarnlink/session_journal.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Long enough that keep-alives answered every 100 ms never look silent on a loaded machine.
constexpr auto SILENT_AFTER = 1s;

class SessionJournalTest : public test::MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        link = (dir / "kolt4").string();
        std::string error;
        ASSERT_TRUE(dev->linkAt(link, &error)) << error;
        dev->setSerialNumber("KOLT-1");
        journal::Options o;
        o.folder = dir / "journal";
        o.program = "tarnlink";
        o.prune = false;
        journal = std::make_unique<journal::Journal>(std::move(o));
    }
    void TearDown() override {
        MonitorTest::TearDown();
        observer.reset();
        journal.reset();
    }

    // Built as main builds it: the remembered port (connected once this
    // returns), the journal's observer, the folder followed.
    void start(bool remembered = true) {
        writePrefs(remembered ? "{\"Port\":\"" + link + "\"}\n" : "{}\n");
        startApp();
        observer = std::make_shared<SessionJournal>(*journal);
        mon = std::make_unique<Monitor>(
            *app, *prefs,
            [this] {
                serial::ListResult r;
                if (!dev->hungUp()) r.ports.push_back({dev->linkPath(), true, "0483", "A26A", dev->serialNumber()});
                return r;
            },
            observer, dir / "journal", std::string(), Timing{100ms, 1h, 60ms, SILENT_AFTER});
        mon->layout();
        mon->followDevices({dir.string()});
        if (remembered) {
            EXPECT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
        }
    }

    std::vector<Json> records() {
        EXPECT_TRUE(journal->flush(2s));
        std::vector<Json> all;
        journal::readJournal(dir / "journal", {}, [&](const journal::Entry& e) { all.push_back(e.record); });
        return all;
    }

    // "sent temp", "sent reinit failed", "reply log", "link lost", ...
    static std::string summary(const Json& r) {
        const std::string kind = r.value("kind", "");
        if (kind == "sent") return "sent " + r.value("command", "") + (r.contains("error") ? " failed" : "");
        if (kind == "reply") return "reply " + r.value("name", "");
        return kind + " " + r.value("event", "");
    }

    // A reply kept by an earlier run (its own run id), as its writer appends it.
    void earlierReply(const journal::Device& d, const std::string& line) {
        journal::Reply r;
        r.code = CMD_STOP_TIMER;
        r.name = "stop";
        r.lines = {line};
        const journal::Clock::time_point at = journal::Clock::now();
        std::filesystem::create_directories(dir / "journal");
        std::ofstream(dir / "journal" / journal::dayFileName(journal::localDay(at)), std::ios::binary | std::ios::app)
            << journal::lineOf(journal::replyRecord({"tarnlink", 7, "0123456789abcdef"}, at, d, r));
    }

    void command(const char* name) {
        for (const tk::MenuItem& item : probe().commands().items())
            if (item.label == findCommand(std::string_view(name))->title) return item.action();
        FAIL() << "no menu item for " << name;
    }

    std::string link;
    std::unique_ptr<journal::Journal> journal;
    std::shared_ptr<SessionJournal> observer;
};

struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> want;   // the records it leaves, in order
    std::vector<std::string> maybe;  // records that may come between them, timing permitting
};

// `want` in order within `got`, and everything else in `got` one of `maybe`.
bool leaves(const std::vector<std::string>& got, const Step& step) {
    std::size_t w = 0;
    for (const std::string& g : got) {
        if (w < step.want.size() && g == step.want[w]) ++w;
        else if (std::find(step.maybe.begin(), step.maybe.end(), g) == step.maybe.end()) return false;
    }
    return w == step.want.size();
}

// A damaged frame: a stop timer's answer with its checksum off by one.
Bytes damagedPacket() {
    Bytes pkt = packetOf(pack(Bytes{CMD_STOP_TIMER}, ADDR_CMD));
    ++pkt.back();
    return pkt;
}

TEST_F(SessionJournalTest, AScriptedSessionLeavesItsRecords) {
    const std::vector<Step> steps = {
        {"start with the remembered port", [] {}, {"link connected"}, {}},
        {"temperature", [this] { command("temp"); }, {"sent temp", "reply temp"}, {}},
        {"log", [this] { command("log"); }, {"sent log", "reply log"}, {}},
        {"a damaged frame",
         [this] { ASSERT_TRUE(dev->sendRaw(slipEnc(damagedPacket()))); },
         {"link damaged-frame"},
         {}},
        {"the device goes silent", [this] { dev->setSilent(true); }, {"link silent"}, {}},
        {"and answers again", [this] { dev->setSilent(false); }, {"link answering"}, {}},
        // The command waits for its write timeout; the silence is seen after
        // it. Of the keep-alives refused meanwhile one is told.
        {"a stalled device takes no command",
         [this] {
             ASSERT_TRUE(dev->setStalled(true));
             command("reinit");
         },
         {"sent reinit failed", "link write-timed-out", "link silent"},
         {"link write-timed-out"}},
        {"the stall ends",
         [this] { ASSERT_TRUE(dev->setStalled(false)); },
         {"link answering"},
         {"link write-timed-out"}},
        {"hang-up", [this] { dev->hangUp(); }, {"link lost", "link waiting"}, {}},
        {"return",
         [this] {
             std::string error;
             ASSERT_TRUE(dev->comeBack(&error)) << error;
         },
         {"link reconnected"},
         {}},
        {"reset test", [this] { command("reset"); }, {"sent reset", "link disconnected"}, {"reply reset"}},
        // The simulator's answer to the reset may wait in the terminal for the next connection.
        {"connect", [this] { probe().connectButton().tap(); }, {"link connected"}, {"reply reset"}},
        {"disconnect", [this] { probe().connectButton().tap(); }, {"link disconnected"}, {}},
        {"a port that is not there",
         [this] {
             mon->picked((dir / "gone").string());
             probe().connectButton().tap();
         },
         {"link open-failed"},
         {}},
    };

    start();
    std::size_t seen = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        std::vector<std::string> got;
        auto newRecords = [&] {
            const std::vector<Json> all = records();
            got.clear();
            for (std::size_t i = seen; i < all.size(); ++i) got.push_back(summary(all[i]));
            return leaves(got, step);
        };
        EXPECT_TRUE(pumpUntil(newRecords, 10s)) << "got: " << ::testing::PrintToString(got);
        // A record that is none of these would come soon after.
        pumpFor(200ms);
        EXPECT_TRUE(newRecords()) << "got: " << ::testing::PrintToString(got);
        seen += got.size();
    }

    const std::vector<Json> all = records();
    for (const Json& r : all) {
        EXPECT_EQ(r["program"], "tarnlink");
        EXPECT_EQ(r["pid"], static_cast<long>(::getpid()));
        EXPECT_EQ(r["run"], journal::runId());
    }
    auto find = [&](const std::string& what) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const Json& r) { return summary(r) == what; });
        return it == all.end() ? Json() : *it;
    };
    const Json temp = find("reply temp");
    ASSERT_FALSE(temp.is_null());
    EXPECT_EQ(temp["port"], link);
    EXPECT_EQ(temp["serial"], "KOLT-1");
    EXPECT_TRUE(temp["celsius"].is_number());
    EXPECT_FALSE(temp["lines"].empty());
    EXPECT_TRUE(temp["after_ms"].is_number());
    const Bytes tempPacket = packetOf(pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD));
    EXPECT_EQ(find("sent temp")["frame"], hexOf(tempPacket));
    EXPECT_TRUE(find("reply log")["events"].is_array());
    const Bytes damaged = damagedPacket();
    EXPECT_EQ(find("link damaged-frame")["frame"], hexOf(damaged));
    EXPECT_TRUE(find("link lost")["cause"].is_string());
    EXPECT_EQ(find("link open-failed")["cause"], "the port does not exist");
    EXPECT_EQ(find("link open-failed")["serial"], nullptr);
    EXPECT_EQ(find("link disconnected")["cause"], "after the reset test");
    EXPECT_EQ(find("sent reinit failed")["error"], "write timed out: the device is not taking data");
}

// The panel's history in the window: an earlier run's reply from the
// journal and this run's, stepped through with the keys and the wheel,
// the indicator line, a new reply returning to the latest, Ctrl+C.
TEST_F(SessionJournalTest, ThePanelStepsBackThroughTheRepliesAndCopiesWhatItShows) {
    // A reply kept before this run, by the window too (another run id).
    earlierReply({link, "KOLT-1"}, "an earlier run's reply  ");

    start();
    tk::Window& w = mon->window();
    w.layout();  // as a frame would: the wheel finds the panel where it is drawn
    auto shows = [&](const std::string& text) { return probe().panel().text().find(text) != std::string::npos; };
    command("temp");
    ASSERT_TRUE(pumpUntil([&] { return shows(" C"); }));
    const PanelText temp = probe().panel().text();
    command("stop");
    ASSERT_TRUE(pumpUntil([&] { return shows("Stop"); }));
    EXPECT_EQ(w.statusLine(), "");
    // The earlier run's replies, read since the connection.
    ASSERT_TRUE(pumpUntil([&] { return !probe().history().reading(); }));

    ASSERT_TRUE(w.shortcut(tk::Shortcut::PageUp));
    EXPECT_EQ(probe().panel().text(), temp);
    EXPECT_NE(w.statusLine().find(" \xC2\xB7 1 back \xC2\xB7 End for the latest"), std::string::npos) << w.statusLine();
    // Away from the user, over the panel: one further back, to the earlier run.
    auto inside = [](const tk::Widget& widget) { return tk::Vec2{widget.position().x + 2, widget.position().y + 2}; };
    const tk::Vec2 panel = inside(probe().panel());
    w.wheel(panel, 1);
    EXPECT_TRUE(shows("an earlier run's reply"));
    EXPECT_FALSE(w.shortcut(tk::Shortcut::PageUp)) << "nothing is older";
    ASSERT_TRUE(w.shortcut(tk::Shortcut::Copy));
    EXPECT_EQ(app->clipboard(), "an earlier run's reply\n");
    // The wheel elsewhere does nothing.
    w.wheel(inside(probe().connectButton()), -1);
    EXPECT_TRUE(shows("an earlier run's reply"));
    w.wheel(panel, -1);
    EXPECT_EQ(probe().panel().text(), temp);
    EXPECT_TRUE(w.shortcut(tk::Shortcut::End));
    EXPECT_TRUE(shows("Stop"));
    EXPECT_EQ(w.statusLine(), "");
    EXPECT_FALSE(w.shortcut(tk::Shortcut::Escape)) << "already at the latest";

    // A new reply leaves the history where it is, counted; End shows it.
    ASSERT_TRUE(w.shortcut(tk::Shortcut::PageUp));
    ASSERT_TRUE(w.shortcut(tk::Shortcut::PageUp));
    const PanelText browsed = probe().panel().text();
    command("log");
    ASSERT_TRUE(pumpUntil([&] {
        return w.statusLine().find(" \xC2\xB7 1 newer \xC2\xB7 End for the latest") != std::string::npos;
    })) << w.statusLine();
    EXPECT_EQ(probe().panel().text(), browsed);
    EXPECT_TRUE(w.shortcut(tk::Shortcut::End));
    EXPECT_TRUE(w.statusLine().empty()) << w.statusLine();
    EXPECT_FALSE(shows("Stop"));
    EXPECT_NE(probe().panel().text(), temp);
    ASSERT_TRUE(w.shortcut(tk::Shortcut::Copy));
    EXPECT_EQ(app->clipboard(), copyText(probe().panel().text()));
}

// The remembered port is not there at start-up: its earlier replies can
// still be looked back at.
TEST_F(SessionJournalTest, TheRememberedPortsRepliesBeforeAnyConnection) {
    const std::string gone = (dir / "gone").string();
    earlierReply({gone, std::nullopt}, "from an earlier run");

    writePrefs("{\"Port\":\"" + gone + "\"}\n");
    startApp();
    mon = std::make_unique<Monitor>(
        *app, *prefs, [] { return serial::ListResult{}; }, nullptr, dir / "journal");
    mon->layout();
    tk::Window& w = mon->window();
    ASSERT_TRUE(pumpUntil([&] { return w.dialogOpen(); }));
    ASSERT_FALSE(mon->connection().connected());
    ASSERT_TRUE(w.pressKey(tk::Key::Escape)) << "the Cannot connect dialog";
    ASSERT_TRUE(w.shortcut(tk::Shortcut::PageUp));
    ASSERT_TRUE(pumpUntil([&] { return probe().panel().text().find("from an earlier run") != std::string::npos; }))
        << probe().panel().text();
    EXPECT_NE(w.statusLine().find("1 back"), std::string::npos) << w.statusLine();
}

// The journal is read off the GUI thread, from the connection on: PageUp
// before it came never waits for it (the read here waits for the test), says
// so on the indicator line and is taken once it comes; the read for a port
// left meanwhile is stopped; a reply during the read is there once.
TEST_F(SessionJournalTest, PageUpNeverWaitsForTheJournal) {
    const std::string other = (dir / "other").string();
    earlierReply({link, "KOLT-1"}, "an earlier run's reply");
    earlierReply({other, std::nullopt}, "the other port's");

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> started, stopped;
    bool open = false;
    start(false);
    probe().historyReadsWith([&](const PastQuery& q, const std::function<bool()>& stop) {
        {
            std::unique_lock lock(mutex);
            started.push_back(q.port);
            changed.notify_all();
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (!open && std::chrono::steady_clock::now() < end) {
                if (stop()) {
                    stopped.push_back(q.port);
                    return PastPage{};
                }
                changed.wait_for(lock, 1ms);
            }
        }
        return readPastReplies(q, stop);
    });
    auto waitFor = [&](auto pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, pred);
    };
    tk::Window& w = mon->window();
    auto shows = [&](const std::string& text) { return probe().panel().text().find(text) != std::string::npos; };

    // As at start-up for a remembered port that is not there, then a connection elsewhere.
    probe().historyFollows(other);
    ASSERT_TRUE(waitFor([&] { return started.size() == 1; }));
    mon->picked(link);
    mon->toggleConnection();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    ASSERT_TRUE(waitFor([&] { return started.size() == 2; }));
    EXPECT_EQ(started, (std::vector<std::string>{other, link}));
    EXPECT_EQ(stopped, (std::vector<std::string>{other}));

    command("temp");
    ASSERT_TRUE(pumpUntil([&] { return shows(" C"); }));
    const PanelText temp = probe().panel().text();

    // The read cannot have ended: only the test lets it go.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(w.shortcut(tk::Shortcut::PageUp));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, 1s) << "the handler's work is small; the read would have taken 10 s";
    EXPECT_EQ(w.statusLine(), READING_JOURNAL);
    EXPECT_EQ(probe().panel().text(), temp);
    pumpFor(50ms);
    EXPECT_EQ(w.statusLine(), READING_JOURNAL);

    ASSERT_TRUE(journal->flush(2s));
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    ASSERT_TRUE(pumpUntil([&] { return shows("an earlier run's reply"); })) << probe().panel().text();
    // This run's reply is in the journal too, as this run's: once.
    EXPECT_NE(w.statusLine().find(" \xC2\xB7 1 back \xC2\xB7 "), std::string::npos) << w.statusLine();
    EXPECT_FALSE(w.shortcut(tk::Shortcut::PageUp)) << "nothing is older";
    EXPECT_TRUE(w.shortcut(tk::Shortcut::PageDown));
    EXPECT_TRUE(w.statusLine().empty());
    EXPECT_EQ(probe().panel().text(), temp);
    EXPECT_EQ(started.size(), 2u);
}

// Down, there is no silence to find: the check armed while connected goes
// with the connection, so nothing is left to wake the window.
TEST_F(SessionJournalTest, NoSilenceCheckOutlivesTheConnection) {
    start();
    ASSERT_TRUE(mon->connection().connected());
    ASSERT_TRUE(dev->waitForFrames(2, 1s));
    ASSERT_TRUE(pumpUntil([&] { return app->nextTimerDue().has_value(); })) << "a check is armed while connected";
    probe().connectButton().tap();
    ASSERT_FALSE(mon->connection().connected());
    // The light's last flash may still be due; nothing else is.
    EXPECT_TRUE(pumpUntil([&] { return !app->nextTimerDue(); }, 500ms)) << "a timer outlives the connection";
}

TEST(CopyText, RowsTrimmedAndBlankRowsAtTheEndLeftOut) {
    struct Case {
        PanelText panel;
        std::string copied;
    };
    const Case cases[] = {
        {panelFrom({"15.12.2026 10:04:09:  25.1 C   "}), "15.12.2026 10:04:09:  25.1 C\n"},
        {panelFrom({"a", "", "  b\t"}), "a\n\n  b\n"},
        {panelFrom({}), ""},
        {panelFrom({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}),
         "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(copyText(c.panel), c.copied) << c.panel;
}

}  // namespace
}  // namespace tarnlink

// The window's temperature sampling, headless: the interval chosen from the
// menu, remembered in the preferences, and the link sampling at it.
#include <gtest/gtest.h>

#include <algorithm>

#include "monitor_fixture.h"
#include "slip/packet.h"
#include "tarnlink/sampling.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::MonitorTest;

TEST_F(MonitorTest, TheStoredIntervalIsOneOfTheChoicesElseOff) {
    struct Case {
        const char* file;
        std::chrono::seconds every;
    };
    const Case cases[] = {
        {"{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n", 0s},  // a file from before sampling
        {"{\"Sampling\":\"2\"}\n", 2s},
        {"{\"Sampling\":\"300\"}\n", 300s},
        {"{\"Sampling\":\"Off\"}\n", 0s},
        {"{\"Sampling\":\"7\"}\n", 0s},    // not a choice
        {"{\"Sampling\":\"2 s\"}\n", 0s},  // a label, not a value
        {"{\"Sampling\":60}\n", 0s},       // not a string
    };
    for (const Case& c : cases) {
        writePrefs(c.file);
        Preferences prefs(dir / "preferences.json");
        prefs.load();
        EXPECT_EQ(storedSampling(prefs), c.every) << c.file;
    }
    // Written back as read, and the other keys kept.
    writePrefs("{\"Theme\":\"Dark\"}\n");
    Preferences prefs(dir / "preferences.json");
    prefs.load();
    for (const SamplingChoice& choice : SAMPLING_CHOICES) {
        storeSampling(prefs, choice.every);
        Preferences again(dir / "preferences.json");
        again.load();
        EXPECT_EQ(storedSampling(again), choice.every) << choice.label;
        EXPECT_EQ(again.getString(PREF_THEME), "Dark");
    }
    EXPECT_EQ(prefsFile(), "{\"Sampling\":\"300\",\"Theme\":\"Dark\"}\n");
}

std::size_t tempCommands(const std::vector<sim::RxFrame>& frames) {
    const Bytes t = test::commandPacket(CMD_TEMPERATURE);
    return std::count_if(frames.begin(), frames.end(), [&](const sim::RxFrame& f) { return f.packet == t; });
}

// Opens the interval menu from the "+" menu's item.
void openIntervals(Monitor& m) {
    tk::MenuButton& plus = MonitorProbe(m).menuButton();
    plus.tap(plus.position());
    const std::vector<std::string> labels = m.window().popupLabels();
    const auto item = std::find(labels.begin(), labels.end(), SAMPLING_ITEM);
    ASSERT_NE(item, labels.end());
    ASSERT_TRUE(m.window().pickPopupItem(item - labels.begin()));
    ASSERT_TRUE(m.window().popupOpen());
}

TEST_F(MonitorTest, AnIntervalPickedFromTheMenuSamplesAndIsRemembered) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    mon->startSampling();
    EXPECT_EQ(mon->connection().sampling(), 0s) << "off by default";

    openIntervals(*mon);
    EXPECT_EQ(mon->window().popupLabels(),
              (std::vector<std::string>{"\xE2\x80\xA2 Off", "2 s", "10 s", "1 min", "5 min"}));
    ASSERT_TRUE(mon->window().pickPopupItem(1));
    EXPECT_EQ(mon->connection().sampling(), 2s);
    EXPECT_NE(prefsFile().find("\"Sampling\":\"2\""), std::string::npos) << prefsFile();
    // The first command goes out at once, the next after the interval.
    const auto picked = test::Clock::now();
    ASSERT_TRUE(pumpUntil([&] { return tempCommands(dev->frames()) >= 1; }));
    ASSERT_TRUE(pumpUntil([&] { return tempCommands(dev->frames()) >= 2; }, 8s));
    EXPECT_GE(test::Clock::now() - picked, 1900ms) << "not before the interval";
    EXPECT_EQ(tempCommands(dev->frames()), 2u);

    openIntervals(*mon);
    EXPECT_EQ(mon->window().popupLabels(),
              (std::vector<std::string>{"Off", "\xE2\x80\xA2 2 s", "10 s", "1 min", "5 min"}));

    // The next start samples at the remembered interval.
    closeMonitor();
    const std::size_t before = tempCommands(dev->frames());
    build();
    mon->startSampling();
    EXPECT_EQ(mon->connection().sampling(), 2s);
    ASSERT_TRUE(pumpUntil([&] { return tempCommands(dev->frames()) > before; })) << "from the connection on";

    openIntervals(*mon);
    ASSERT_TRUE(mon->window().pickPopupItem(0));
    EXPECT_EQ(mon->connection().sampling(), 0s);
    EXPECT_NE(prefsFile().find("\"Sampling\":\"Off\""), std::string::npos) << prefsFile();
}

}  // namespace
}  // namespace tarnlink

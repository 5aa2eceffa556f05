// The window's short notice on a clock the test sets: shown for its time,
// then gone; a later one replaces it and has its own time.
#include <gtest/gtest.h>

#include "tarnlink/notice.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using Clock = Notice::Clock;

const Clock::time_point T0 = Clock::time_point(1000s);

struct Step {
    const char* show;  // shown at `at`, or nullptr to only look
    Clock::duration at;
    const char* shown;  // what is shown at `at` then
};

struct NoticeCase {
    const char* name;
    std::vector<Step> steps;
};

class NoticeTest : public testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeTest, ShowsForItsTime) {
    Notice n;
    for (const Step& s : GetParam().steps) {
        if (s.show) {
            EXPECT_EQ(n.show(s.show, T0 + s.at), T0 + s.at + Notice::SHOWN_FOR);
        }
        EXPECT_EQ(n.text(T0 + s.at), s.shown)
            << "at " << std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count();
    }
}

INSTANTIATE_TEST_SUITE_P(Times, NoticeTest,
                         testing::Values(NoticeCase{"NoneYet", {{nullptr, 0s, ""}}},
                                         NoticeCase{"ShownThenGone",
                                                    {{"saved", 0s, "saved"},
                                                     {nullptr, Notice::SHOWN_FOR - 1ms, "saved"},
                                                     {nullptr, Notice::SHOWN_FOR, ""}}},
                                         NoticeCase{"TheLatestWinsWithItsOwnTime",
                                                    {{"first", 0s, "first"},
                                                     {"second", 4s, "second"},
                                                     {nullptr, Notice::SHOWN_FOR, "second"},
                                                     {nullptr, 4s + Notice::SHOWN_FOR, ""}}},
                                         NoticeCase{
                                             "AgainAfterItWent",
                                             {{"first", 0s, "first"}, {"again", 20s, "again"}, {nullptr, 26s, ""}}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnlink

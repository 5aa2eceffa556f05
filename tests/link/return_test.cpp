// The return rules alone: which port a lost device is taken back at (its
// path trusted only with its identity, and the line that says why a KOLT-4
// present is not taken), and a retry that outlives its wait.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/return_choice.h"
#include "link/return_wait.h"
#include "link/scheduler.h"

namespace tarnlink {
namespace {

// The set flag and the two ids make an entry count as a KOLT-4; the cases spoil them with ttyS0
// (false, 0000) or with product A26B. An empty serial number means the device reports none.
serial::PortInfo kolt4(std::string path, std::string serialNumber = "") {
    return {std::move(path), true, "0483", "A26A", std::move(serialNumber)};
}

// ------------------------------------------------------------ choosing the port

struct ChooseCase {
    const char* name;
    // These cases give the path and serial number; the members they leave out take their defaults.
    LostDevice lost;
    std::vector<serial::PortInfo> ports;
    std::string want;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const ChooseCase& c, std::ostream* os) { *os << c.name; }

class ChooseReturnedTest : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseReturnedTest, PicksOnlyTheSameDevice) {
    // Present files and where they lead; by-id links lead to their node.
    const std::map<std::string, std::string> present = {
        {"/dev/ttyACM1", "/dev/ttyACM1"},
        {"/dev/ttyACM2", "/dev/ttyACM2"},
        {"/dev/serial/by-id/usb-KOLT-4_A1", "/dev/ttyACM1"},
        {"/dev/ttyS0", "/dev/ttyS0"},
    };
    // An empty string means there is no such file, so ttyACM0 and ttyACM5 count as unplugged here
    // even when a lost device was last seen there.
    const PathResolver resolve = [&](const std::string& p) {
        const auto it = present.find(p);
        return it == present.end() ? std::string() : it->second;
    };
    const ChooseCase& c = GetParam();
    EXPECT_EQ(chooseReturned(c.lost, c.ports, resolve), c.want);
}

// A path that exists is not enough: in AnotherDeviceAtThePath ttyACM1 is present but listed with
// B2, so A1 is followed to ttyACM2. ByIdLinkFollowsItsNode resolves the link to ttyACM1, finds A1
// listed there and expects the link itself back, not the node. The case names become part of the
// test names, so they must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseReturnedTest,
    ::testing::Values(
        ChooseCase{"SamePathBack", {"/dev/ttyACM1", "A1"}, {kolt4("/dev/ttyACM1", "A1")}, "/dev/ttyACM1"},
        ChooseCase{"SamePathNotListed", {"/dev/ttyACM2", ""}, {}, "/dev/ttyACM2"},
        ChooseCase{"MovedWithItsSerial", {"/dev/ttyACM0", "A1"}, {kolt4("/dev/ttyACM1", "A1")}, "/dev/ttyACM1"},
        ChooseCase{"AnotherDeviceAtThePath",
                   {"/dev/ttyACM1", "A1"},
                   {kolt4("/dev/ttyACM1", "B2"), kolt4("/dev/ttyACM2", "A1")},
                   "/dev/ttyACM2"},
        ChooseCase{"NotAKolt4AtThePath", {"/dev/ttyS0", "A1"}, {{"/dev/ttyS0", false, "0000", "0000", ""}}, ""},
        ChooseCase{"OnlyAnotherDevice", {"/dev/ttyACM5", "A1"}, {kolt4("/dev/ttyACM1", "B2")}, ""},
        ChooseCase{"ByIdLinkFollowsItsNode",
                   {"/dev/serial/by-id/usb-KOLT-4_A1", "A1"},
                   {kolt4("/dev/ttyACM1", "A1")},
                   "/dev/serial/by-id/usb-KOLT-4_A1"},
        ChooseCase{"NoSerialOneKolt4",
                   {"/dev/ttyACM5", ""},
                   {kolt4("/dev/ttyACM1"), {"/dev/ttyS0", false, "0000", "0000", ""}},
                   "/dev/ttyACM1"},
        ChooseCase{"NoSerialTwoKolt4", {"/dev/ttyACM5", ""}, {kolt4("/dev/ttyACM0"), kolt4("/dev/ttyACM1")}, ""},
        ChooseCase{"NoSerialWrongProduct", {"/dev/ttyACM5", ""}, {{"/dev/ttyACM1", true, "0483", "A26B", ""}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The same choice with the line that says why a KOLT-4 present is not taken.
// USB serial ttyACM numbers follow plug order: without serial numbers a path
// names no device once two are plugged in.
struct ChoiceCase {
    const char* name;
    LostDevice lost;
    std::vector<serial::PortInfo> ports;
    std::string want;
    // Can be empty although nothing is taken: NothingBack and NoSerialLostOnlyKolt4HasOne expect
    // neither a path nor a line.
    std::string refusal;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChooseReturnTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseReturnTest, TrustsAPathOnlyWithTheDevicesIdentity) {
    // /tmp/kolt4 leads to a pseudo-terminal that no case has in its port list, so it has to be
    // taken by its path. ttyACM5 and ttyACM9 are absent.
    const std::map<std::string, std::string> present = {
        {"/dev/ttyACM0", "/dev/ttyACM0"}, {"/dev/ttyACM1", "/dev/ttyACM1"}, {"/dev/ttyS0", "/dev/ttyS0"},
        {"/dev/pts/7", "/dev/pts/7"},     {"/tmp/kolt4", "/dev/pts/7"},
    };
    const PathResolver resolve = [&](const std::string& p) {
        const auto it = present.find(p);
        return it == present.end() ? std::string() : it->second;
    };
    const ChoiceCase& c = GetParam();
    const ReturnChoice got = chooseReturn(c.lost, c.ports, resolve);
    EXPECT_EQ(got.path, c.want);
    EXPECT_EQ(got.refusal, c.refusal);
}

// The two flags after the serial number decide how far a path counts. ttyACM1 listed with B2 is
// not taken for {"", false} but is taken for {"", false, true}; ttyS0, listed without the KOLT-4
// ids, is taken for {"", false}. TwoWithoutSerialsSwapped has its old path present, yet two
// entries without serial numbers cannot be told apart, and their count, 2, opens the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseReturnTest,
    ::testing::Values(
        ChoiceCase{"TwoWithoutSerialsSwapped",
                   {"/dev/ttyACM0", "", true},
                   {kolt4("/dev/ttyACM0"), kolt4("/dev/ttyACM1")},
                   "",
                   "2 KOLT-4 without serial numbers are present; pick one"},
        ChoiceCase{"OneWithoutSerialOnTheLostSerialsPath",
                   {"/dev/ttyACM0", "A1", true},
                   {kolt4("/dev/ttyACM0")},
                   "",
                   "the KOLT-4 at /dev/ttyACM0 has no serial number, not A1"},
        ChoiceCase{"AnotherSerialOnThePath",
                   {"/dev/ttyACM0", "A1", true},
                   {kolt4("/dev/ttyACM0", "B2")},
                   "",
                   "the KOLT-4 at /dev/ttyACM0 has serial number B2, not A1"},
        ChoiceCase{"OneWithoutSerialAlone", {"/dev/ttyACM0", "", true}, {kolt4("/dev/ttyACM0")}, "/dev/ttyACM0", ""},
        ChoiceCase{
            "OneWithoutSerialAloneElsewhere", {"/dev/ttyACM5", "", true}, {kolt4("/dev/ttyACM1")}, "/dev/ttyACM1", ""},
        ChoiceCase{"NoSerialLostOnlyKolt4HasOne", {"/dev/ttyACM5", "", true}, {kolt4("/dev/ttyACM1", "B2")}, "", ""},
        ChoiceCase{"NoSerialOnThePathBesideASerialOne",
                   {"/dev/ttyACM0", "", true},
                   {kolt4("/dev/ttyACM0"), kolt4("/dev/ttyACM1", "B2")},
                   "",
                   ""},
        ChoiceCase{"PseudoTerminalByItsLink",
                   {"/tmp/kolt4", "", false},
                   {kolt4("/dev/ttyACM0"), kolt4("/dev/ttyACM1")},
                   "/tmp/kolt4",
                   ""},
        ChoiceCase{"BuiltInUartByItsPath",
                   {"/dev/ttyS0", "", false},
                   {{"/dev/ttyS0", false, "0000", "0000", ""}},
                   "/dev/ttyS0",
                   ""},
        ChoiceCase{"NoUsbIdentityButAUsbPortThere", {"/dev/ttyACM1", "", false}, {kolt4("/dev/ttyACM1", "B2")}, "", ""},
        ChoiceCase{"NothingBack", {"/dev/ttyACM9", "", true}, {}, "", ""},
        // A port absent since the start has no identity but its path.
        ChoiceCase{"AbsentAtStartAnyDeviceThere",
                   {"/dev/ttyACM1", "", false, true},
                   {kolt4("/dev/ttyACM1", "B2")},
                   "/dev/ttyACM1",
                   ""},
        ChoiceCase{"AbsentAtStartByItsLink", {"/tmp/kolt4", "", false, true}, {}, "/tmp/kolt4", ""},
        ChoiceCase{"AbsentAtStartNotThereYet", {"/dev/ttyACM9", "", false, true}, {kolt4("/dev/ttyACM1")}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the retry timer

// A loop that had already taken a timer for its pass when the cancel came:
// the timer runs although it was cancelled.
class LateCancelLoop : public Scheduler {
public:
    void post(std::function<void()> f) override { taken_.push_back(std::move(f)); }
    // The delay is dropped: the callback waits until runTaken(). The id is the queue's length
    // after the push, so the first timer gets 1.
    TimerId postAfter(std::chrono::milliseconds, std::function<void()> f) override {
        taken_.push_back(std::move(f));
        return taken_.size();
    }
    // Doing nothing leaves the callback in taken_, which is what makes the cancel come too late.
    void cancel(TimerId) override {}
    void runTaken() {
        // The queue is emptied before the first callback runs, so one that posts again fills a
        // fresh taken_ instead of growing the vector being walked.
        for (auto& f : std::exchange(taken_, {})) f();
    }

private:
    std::vector<std::function<void()>> taken_;
};

TEST(ReturnWaitTest, ARetryThatOutlivesItsWaitTouchesNothing) {
    LateCancelLoop loop;
    int retries = 0;
    // Held by pointer so the test can end the wait while the loop, and the callback in it, live
    // on.
    auto wait = std::make_unique<ReturnWait>(loop);
    wait->scheduleRetry([&] { ++retries; });
    wait.reset();
    // The order matters: the wait is destroyed first, then its callback runs. The callback has to
    // find out that the wait is gone without using the destroyed object, and must not call the
    // retry.
    loop.runTaken();
    EXPECT_EQ(retries, 0);
}

}  // namespace
}  // namespace tarnlink

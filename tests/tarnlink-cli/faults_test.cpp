// Each exit status, against a device that misbehaves: silent, stalled, gone
// in the middle, replies split, joined or damaged, a port held elsewhere.
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "serial/serial.h"
#include "slip/packet.h"
#include "stalled_port.h"
#include "version.h"

namespace tarnlink::cli {
namespace {

// The two bytes after 'T' carry the value low byte first: 0x0B * 256 + 0xB8 = 3000.
const Bytes TEMP_REPLY = {'T', 0xB8, 0x0B};  // 3000: 27.0 C

// With these options the simulator answers nothing by itself, so the test alone decides which
// bytes reach the command and when.
sim::SimOptions silent() {
    sim::SimOptions o;
    o.silent = true;
    return o;
}

// Runs `during` once the command's frame has reached the silent simulator.
std::function<void(ChildProcess&)> onceSent(sim::Kolt4Sim& s, std::function<void()> act) {
    // `act` is moved into the hook, but the simulator is held by reference and has to outlive the
    // run. A failed ASSERT here leaves only the hook: `act` is skipped and the test itself goes
    // on.
    return [&s, act = std::move(act)](ChildProcess&) {
        ASSERT_TRUE(s.waitForFrames(1, 5s));
        act();
    };
}

// With --json a failure is also one object on standard output, so a rig that
// reads only that learns what happened; the line on standard error stays.
void expectFailureObject(const CliRun& r, const std::string& reason, const nlohmann::json& command,
                         const nlohmann::json& port) {
    // Guards the r.out[0] below. It returns from this helper only, so a caller's later checks
    // still run.
    ASSERT_EQ(r.out.size(), 1u) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out[0]);
    EXPECT_EQ(j["reason"], reason) << r.out[0];
    // Both expected values are JSON values and not strings, so a caller can pass nullptr where the
    // object must hold null, as for a usage error.
    EXPECT_EQ(j["command"], command) << r.out[0];
    EXPECT_EQ(j["port"], port) << r.out[0];
    ASSERT_TRUE(j["error"].is_string()) << r.out[0];
    // Compares the whole of standard error, so a second line there fails as well.
    EXPECT_EQ(j["error"].get<std::string>() + "\n", r.err) << "the same text as the line";
    EXPECT_TRUE(j["time"].is_string());
}

TEST_F(CliTest, SilentDeviceEndsWithStatusOneAfterTheTimeout) {
    sim->setSilent(true);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        const CliRun r =
            json ? runOnSim({"--json", "temp", "--timeout", "0.3"}) : runOnSim({"temp", "--timeout", "0.3"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, port + ": no reply within 0.3 s\n");
        if (json) expectFailureObject(r, "timeout", "temp", port);
        else EXPECT_TRUE(r.out.empty());
        // The lower bound shows that the command really waited its 0.3 s, the upper one that the
        // option and not some longer wait ended it.
        EXPECT_GE(r.took, 300ms);
        EXPECT_LT(r.took, 5s);
    }
}

// Output stopped on the terminal and its buffer full: the write itself waits,
// and the timeout ends it.
TEST_F(CliTest, StalledWriteEndsWithStatusOne) {
    test::StalledPort stalled(port);
    ASSERT_TRUE(stalled.ok());
    const CliRun r = runOnSim({"log", "--timeout", "0.3"});
    // The stall lasts until the command has ended, so nothing but the timeout can have ended the
    // write.
    stalled.close();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, port + ": the device took no data within 0.3 s\n");
    EXPECT_LT(r.took, 5s);
}

// A device that takes no data for 1.5 s (busy after a reset test): the
// timeout is the user's to set, for the write as for the reply; only a port
// that really goes away is status 4.
TEST_F(CliTest, DeviceThatStallsForAMoment) {
    struct Case {
        const char* name;
        const char* timeout;
        std::function<void(sim::Kolt4Sim&)> during;
        int status;
        // What must follow the port's name on standard error. It is compared as a beginning only,
        // because the hang-up message goes on with a cause that is not fixed here.
        std::string err;
    };
    const Case cases[] = {
        {"TimeoutLongerThanTheStall", "3",
         [](sim::Kolt4Sim& s) {
             // Half of the 3 s timeout: long enough to hold the write up, with another 1.5 s left
             // for the frame and its reply.
             std::this_thread::sleep_for(1500ms);
             s.setStalled(false);
         },
         0, ""},
        {"TimeoutShorterThanTheStall", "0.5", [](sim::Kolt4Sim&) {}, 1, ": the device took no data within 0.5 s\n"},
        {"HangUpDuringTheStall", "3",
         [](sim::Kolt4Sim& s) {
             // Leaves the command time to reach its waiting write, so the port goes during the
             // stall and not before the open.
             std::this_thread::sleep_for(300ms);
             s.hangUp();
         },
         4, ": the device went away: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each case, since the one before may be hung up or still stalled.
        startSim({});
        // Output stopped and the terminal's buffer full, so the frame waits.
        const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The stall has to come before the fill: a simulator that still reads would empty the
        // buffer again.
        ASSERT_TRUE(sim->setStalled(true));
        const std::vector<char> fill(4096, 'x');
        // O_NONBLOCK ends this loop: once the buffer is full, write returns -1 instead of waiting
        // for room that the stalled side never makes.
        while (::write(fd, fill.data(), fill.size()) > 0) {}
        const CliRun r = runOnSim({"temp", "--timeout", c.timeout}, [&](ChildProcess&) { c.during(*sim); });
        ::close(fd);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            ASSERT_EQ(r.out.size(), 1u) << r.err;
            EXPECT_NE(r.out[0].find(" C"), std::string::npos) << r.out[0];
            // The frame could not leave before the stall ended, so a quicker success would mean
            // that the buffer was not full.
            EXPECT_GE(r.took, 1500ms);
        } else {
            // rfind with position 0 tries the start of the text only, so a result of 0 means
            // "begins with".
            EXPECT_EQ(r.err.rfind(port + c.err, 0), 0u) << r.err;
        }
        // Above the longest timeout of 3 s, with room for a slow machine.
        EXPECT_LT(r.took, 8s);
    }
}

TEST_F(CliTest, DeviceGoneDuringTheCommandEndsWithStatusFour) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(sim::Kolt4Sim&)> fault;
        std::string err;
        // The command named in the expected JSON object; empty where standard output must stay
        // empty.
        std::vector<std::string> out;
    };
    // Must outlive `cases`: the InsideTheReply fault holds it by reference.
    const Bytes frame = pack(TEMP_REPLY, ADDR_CMD);
    const Case cases[] = {
        {"WhileWaiting", {"temp"}, [](sim::Kolt4Sim& s) { s.hangUp(); }, ": the device went away: ", {}},
        {"InsideTheReply",
         {"temp"},
         [&frame](sim::Kolt4Sim& s) {
             // Six bytes are a start without the frame's end. The command must report the lost
             // port and neither wait for the rest nor print half a reply.
             s.sendRaw(std::span(frame).first(6));
             s.hangUp();
         },
         ": the device went away: ",
         {}},
        {"ResetBeforeItsAnswer",
         {"reset"},
         [](sim::Kolt4Sim& s) { s.hangUp(); },
         " went away before the device answered: ",
         {}},
        {"PowerBeforeItsAnswerJson",
         {"--json", "power"},
         [](sim::Kolt4Sim& s) { s.hangUp(); },
         " went away before the device answered: ",
         {"power"}},
        {"WhileWaitingJson",
         {"--json", "temp"},
         [](sim::Kolt4Sim& s) { s.hangUp(); },
         ": the device went away: ",
         {"temp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startSim(silent());
        // The inner lambda refers to the loop's `c` and to the current simulator. Both stay in
        // place until runOnSim returns.
        const CliRun r = runOnSim(c.args, onceSent(*sim, [&] { c.fault(*sim); }));
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err.rfind(port + c.err, 0), 0u) << r.err;
        // Guards c.out[0] below: with equal sizes, the loop body runs only where a command is
        // expected.
        ASSERT_EQ(r.out.size(), c.out.size());
        for (const nlohmann::json& j : parsedLines(r.out)) {
            EXPECT_EQ(j["command"], c.out[0]);
            EXPECT_EQ(j["reason"], "gone");
            EXPECT_EQ(j["error"].get<std::string>() + "\n", r.err);
            // The tests that disconnect say whether the device answered.
            if (c.out[0] == "power") {
                EXPECT_EQ(j["answered"], false);
                EXPECT_TRUE(j["gone"].is_string());
            }
        }
    }
}

// A reply in pieces, a reply behind others in one write, and a reply after
// damaged ones: each is found, and nothing but results reaches standard output.
TEST_F(CliTest, RepliesSplitJoinedOrAfterDamage) {
    struct Case {
        const char* name;
        sim::SimOptions options;
        // Called once the command's frame has arrived. It must send everything the command is to
        // read, because the simulator beside it is silent.
        std::function<void(sim::Kolt4Sim&)> reply;  // none: the simulator answers
        // Whether standard error must mention a parser error. It is checked both ways, so an
        // undamaged exchange must not report one.
        bool parserError;
    };
    sim::SimOptions split;
    split.temperature = 3000;
    split.split = true;
    auto frameOf = [](const Bytes& msg) { return pack(msg, ADDR_CMD); };
    const Case cases[] = {
        {"Split", split, nullptr, false},
        {"JoinedBehindOthers", silent(),
         [&](sim::Kolt4Sim& s) {
             // The two other replies stand ahead of the temperature in one buffer, so the command
             // has to pass over both and keep reading what it already holds.
             Bytes all = frameOf({'U'});
             for (const Bytes& f : {frameOf({'S'}), frameOf(TEMP_REPLY)}) all.insert(all.end(), f.begin(), f.end());
             s.sendRaw(all);
         },
         false},
        {"AfterBadChecksumEscapeAndGarbage", silent(),
         [&](sim::Kolt4Sim& s) {
             // A reading of 0 differs from 3000, so if this frame were accepted the 27.0 check
             // below would fail.
             Bytes bad = frameOf({'T', 0x00, 0x00});
             // The last byte is the frame's end mark and the one before it the checksum. Flipping
             // one bit there spoils the sum and leaves the framing whole.
             bad[bad.size() - 2] ^= 0x01;
             // 0xC0 marks a SLIP frame's ends and 0xDB starts an escape, which only 0xDC or 0xDD
             // may complete. Here the end mark follows it instead.
             const Bytes badEscape = {0xC0, 0x00, 0x02, 0xDB, 0xC0};
             s.sendRaw(bad);
             s.sendRaw(badEscape);
             s.sendRaw(sim::Kolt4Sim::GARBAGE);
             // The good reply comes last, so the parser must have recovered from all three kinds
             // of damage to find it.
             s.sendMessage(TEMP_REPLY);
         },
         true},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (json ? " --json" : ""));
            // Started again for text and for JSON, so each run has its own first frame for
            // onceSent to wait for.
            startSim(c.options);
            std::vector<std::string> args{"temp"};
            if (json) args.push_back("--json");
            // A case without `reply` gets no hook, as its simulator answers by itself.
            const CliRun r = runOnSim(args, c.reply ? onceSent(*sim, [&] { c.reply(*sim); }) : nullptr);
            EXPECT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(r.out.size(), 1u);
            if (json) {
                const std::vector<nlohmann::json> objects = parsedLines(r.out);
                EXPECT_EQ(objects[0]["celsius"], 27.0);
            } else {
                EXPECT_TRUE(shownDuring(r.out, TEMP_REPLY, r)) << r.out[0];
            }
            EXPECT_EQ(r.err.find("parser error") != std::string::npos, c.parserError) << r.err;
        }
    }
}

TEST_F(CliTest, PortThatCannotBeOpenedEndsWithStatusThree) {
    // Stays in scope to the end of the test and so keeps the port busy for both runs of the first
    // case.
    const serial::OpenResult held = serial::openPort(port);
    ASSERT_TRUE(held.ok()) << held.status.text;
    struct Case {
        std::string path, why, reason;
    };
    const Case cases[] = {
        {port, "the port is busy (another program holds it)", "busy"},
        {config.path().string() + "/ttyACM99", "the port does not exist", "not-found"},
        {"/dev/null", "not a terminal device", "not-a-port"},
    };
    for (const Case& c : cases) {
        const CliRun text = run({"temp", "--port", c.path});
        EXPECT_EQ(text.status, 3);
        EXPECT_EQ(text.err, "Cannot connect to " + c.path + ": " + c.why + "\n");
        EXPECT_TRUE(text.out.empty());
        const CliRun json = run({"--json", "temp", "--port", c.path});
        EXPECT_EQ(json.status, 3);
        // --json adds the object on standard output and leaves the line on standard error as it
        // was.
        EXPECT_EQ(json.err, text.err);
        expectFailureObject(json, c.reason, "temp", c.path);
    }
    // No --port, no remembered port and no KOLT-4 on this machine.
    const CliRun none = run({"--json", "log"});
    EXPECT_EQ(none.status, 3);
    // No port was chosen, so the object holds null there instead of a path.
    expectFailureObject(none, "no-device", "log", nullptr);
    // None of the refused runs may have sent anything to the port held above.
    EXPECT_TRUE(sim->frames().empty());
}

TEST_F(CliTest, UsageErrorEndsWithStatusTwo) {
    const CliRun bad = run({"tmep"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "tarnlink-cli: unknown argument 'tmep' (tarnlink-cli --help lists the options)\n");
    EXPECT_TRUE(bad.out.empty());
    const CliRun badJson = run({"--json", "tmep"});
    EXPECT_EQ(badJson.status, 2);
    // The arguments were refused as a whole, so the object names neither a command nor a port.
    expectFailureObject(badJson, "usage", nullptr, nullptr);
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.out.empty());
    EXPECT_EQ(help.out[0].rfind("usage: tarnlink-cli", 0), 0u);
    const CliRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // Compares the whole output: one line and nothing after it.
    EXPECT_EQ(version.out, std::vector<std::string>{std::string("tarnlink-cli ") + VERSION});
}

}  // namespace
}  // namespace tarnlink::cli

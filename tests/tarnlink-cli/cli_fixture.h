// tarnlink-cli run against the simulator in this process, with a private
// preferences folder so the user's own is never read.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"
#include "sim/kolt4sim.h"
#include "tarnlink-cli/output.h"

namespace tarnlink::cli {

using namespace std::chrono_literals;
using serial::testing::ChildProcess;

struct CliRun {
    int status = -1;
    std::vector<std::string> out;  // standard output, line by line
    std::string err;
    std::time_t from = 0, to = 0;  // the wall clock around the run
    std::chrono::milliseconds took{0};
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { startSim({}); }

    void startSim(const sim::SimOptions& options) {
        std::string error;
        sim = sim::Kolt4Sim::start(options, &error);
        ASSERT_TRUE(sim) << error;
        port = sim->slavePath();
    }

    // Preferences and the journal in a scratch folder: the user's own are never touched.
    std::vector<std::string> env() const {
        return {"XDG_CONFIG_HOME=" + config.path().string(), "XDG_STATE_HOME=" + (config.path() / "state").string()};
    }

    // Starts the program; `during` runs while it runs (to misbehave on cue).
    CliRun run(const std::vector<std::string>& args, const std::function<void(ChildProcess&)>& during = nullptr) {
        CliRun r;
        r.from = std::time(nullptr);
        const auto start = std::chrono::steady_clock::now();
        ChildProcess cli(TARNLINK_CLI_PATH, args, env());
        EXPECT_TRUE(cli.running());
        if (during) during(cli);
        r.status = cli.wait(10s);
        r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        r.to = std::time(nullptr);
        const std::string text = cli.restOfOutput();
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t nl = text.find('\n', at);
            r.out.push_back(text.substr(at, nl - at));
            at = nl == std::string::npos ? text.size() : nl + 1;
        }
        r.err = cli.errorOutput();
        return r;
    }

    // With --port to the simulator.
    CliRun runOnSim(std::vector<std::string> args, const std::function<void(ChildProcess&)>& during = nullptr) {
        args.insert(args.begin(), {"--port", port});
        return run(args, during);
    }

    test::ScratchDir config;
    std::unique_ptr<sim::Kolt4Sim> sim;
    std::string port;
};

// Whether `lines` are replyLines(msg, t) for some second t of the run.
inline bool shownDuring(const std::vector<std::string>& lines, const Bytes& msg, const CliRun& r) {
    for (std::time_t t = r.from; t <= r.to; ++t)
        if (replyLines(msg, t) == lines) return true;
    return false;
}

// Every line parsed as one JSON object.
inline std::vector<nlohmann::json> parsedLines(const std::vector<std::string>& lines) {
    std::vector<nlohmann::json> objects;
    for (const std::string& l : lines) {
        nlohmann::json j = nlohmann::json::parse(l, nullptr, false);
        EXPECT_TRUE(j.is_object()) << l;
        objects.push_back(std::move(j));
    }
    return objects;
}

}  // namespace tarnlink::cli

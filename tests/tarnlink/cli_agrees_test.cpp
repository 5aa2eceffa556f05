// tarnlink-cli prints the very lines the window's panel shows for a reply.
#include <gtest/gtest.h>

#include <ctime>

#include "panel_text/panel.h"
#include "sim/device_model.h"
#include "slip/commands.h"
#include "slip/packet.h"
#include "tarnlink-cli/args.h"
#include "tarnlink-cli/command.h"
#include "tarnlink-cli/output.h"

namespace tarnlink {
namespace {

std::vector<std::string> nonEmptyLines(const PanelText& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', at);
        if (std::string line = text.substr(at, nl - at); !line.empty()) lines.push_back(line);
        if (nl == std::string::npos) return lines;
        at = nl + 1;
    }
}

TEST(CliAgreesWithPanel, SameLinesForEveryReply) {
    const Bytes replies[] = {
        {'T', 0xA5, 0x0B},
        {'T', 0xA9, 0x0A},
        {'L', 0x00, 0x2C, 0x64, 0x60, 0x00, 0x88, 0xC8, 0x30, 0x60, 0x01, 0, 0, 0, 0, 0, 0x01, 0x02},
        {'R'},
        {'P'},
        {'S'},
        {'E'},
    };
    // The panel's text is what the link's reply makes of it, at the time it was handled.
    const std::time_t at = std::time(nullptr);
    for (const Bytes& msg : replies) {
        const std::optional<PanelText> text = replyPanel(msg, at);
        ASSERT_TRUE(text.has_value()) << msg[0];
        const std::vector<std::string> panel = nonEmptyLines(*text);
        ASSERT_FALSE(panel.empty());
        EXPECT_EQ(cli::replyLines(msg, at), panel) << msg[0];
    }
}

// Every row of the command table reaches tarnlink-cli's names, the panel's
// texts and the simulator's answers (the menu's order has its own test).
TEST(CommandTable, EveryFrontEndReadsTheSameRows) {
    sim::DeviceModel device;
    for (const DeviceCommand& c : DEVICE_COMMANDS) {
        SCOPED_TRACE(c.cliName);
        const std::string name = c.cliName;
        const cli::ParsedArgs parsed = cli::parseArgs(std::span<const std::string>(&name, 1));
        ASSERT_TRUE(parsed.options);
        EXPECT_EQ(cli::commandMessage(*parsed.options, 0), Bytes{c.code});
        EXPECT_EQ(findCommand(c.code), &c);
        _sdstate framing;
        slipAppend(framing, pack(Bytes{c.code}, ADDR_CMD));
        const Bytes answer = device.answer(slipDec(framing));
        ASSERT_FALSE(answer.empty());
        EXPECT_EQ(answer[0], c.code) << "the simulator answers it";
        const std::optional<PanelText> text = replyPanel(answer, 0);
        ASSERT_TRUE(text.has_value());
        if (c.statusText) {
            EXPECT_NE(text->find(std::string(": ") + c.statusText + "\n"), std::string::npos) << *text;
        }
    }
}

}  // namespace
}  // namespace tarnlink

/*
 * Turns device replies, port lists and failures into what the program prints, as text or, when the
 * printer's JSON flag is set, as one object per line. The JSON objects start from the same base of
 * port, time and command, gain the fields of their case, then pass through jsonLine, which repairs
 * strings before dumping. report picks the Printer method that fits an outcome and hands back its
 * exit status unchanged. Results go to the printer's stream, while failure text goes through
 * errorLine with or without JSON.
 */
#include "tarnlink-cli/output.h"

#include <cerrno>

#include "base/utf8.h"
#include "panel_text/journal_reply.h"
#include "panel_text/panel.h"
#include "serial/device.h"
#include "sink/line_sink.h"
#include "slip/commands.h"
#include "slip/packet.h"

namespace tarnlink::cli {
namespace {

// The view borrows msg's storage, so msg must outlive it. The empty case is split off because
// subspan(1) on an empty span is undefined; a one-byte message gives an empty view.
std::span<const std::uint8_t> payloadOf(const Bytes& msg) {
    return msg.empty() ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(msg).subspan(1);
}

// An empty port becomes null, as in a port list, which belongs to no single port. An empty command
// stays "" here; failure turns it into null afterwards.
nlohmann::json header(const std::string& port, const std::string& command, std::time_t at) {
    nlohmann::json j = nlohmann::json::object();
    j["port"] = port.empty() ? nlohmann::json(nullptr) : nlohmann::json(port);
    j["time"] = isoTime(at);
    j["command"] = command;
    return j;
}

// Every string of `j`, keys included, made valid UTF-8: a port path or a
// device's text may hold any bytes, and the JSON writer refuses those.
nlohmann::json withValidText(const nlohmann::json& j) {
    if (j.is_string()) return validUtf8(j.get_ref<const std::string&>());
    if (j.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const nlohmann::json& item : j) out.push_back(withValidText(item));
        return out;
    }
    if (j.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, value] : j.items()) out[validUtf8(key)] = withValidText(value);
        return out;
    }
    // Numbers, booleans and null hold no text and pass unchanged.
    return j;
}

}  // namespace

std::string jsonLine(const nlohmann::json& j) { return withValidText(j).dump(); }

std::string isoTime(std::time_t t) { return isoLocalTime(t); }

std::string replyName(const Bytes& msg) {
    if (msg.empty()) return "";
    // The table is asked first, so "keepalive" is used only when no row has that code.
    if (const DeviceCommand* c = findCommand(msg[0])) return c->cliName;
    return msg[0] == CMD_KEEP_ALIVE ? "keepalive" : "";
}

std::vector<std::string> replyLines(const Bytes& msg, std::time_t at) {
    if (!msg.empty() && msg[0] == CMD_KEEP_ALIVE) return {timeStamp(at) + ": Alive"};
    // The panel's rows without its blank ones.
    std::vector<std::string> lines = panelRows(msg, at);
    std::erase(lines, std::string());
    return lines;
}

nlohmann::json replyJson(const std::string& port, const Bytes& msg, std::time_t at) {
    nlohmann::json j = header(port, replyName(msg), at);
    j["lines"] = replyLines(msg, at);
    const std::span<const std::uint8_t> payload = payloadOf(msg);
    // An empty message switches on 0, since msg[0] would read past its end.
    switch (msg.empty() ? 0 : msg[0]) {
    case CMD_TEMPERATURE: {
        const std::optional<double> celsius = celsiusOf(payload);
        j["celsius"] = celsius ? nlohmann::json(*celsius) : nlohmann::json(nullptr);
        // Low byte first: payload bytes 0x2C 0x01 give 44 | 1 << 8 = 300. With fewer than two
        // bytes the key is still there, holding null.
        j["raw"] = payload.size() >= 2 ? nlohmann::json(payload[0] | payload[1] << 8) : nlohmann::json(nullptr);
        break;
    }
    case CMD_LOG: j["events"] = logEventsJson(payload); break;
    // That a reply came is the whole result here; goneBeforeAnswer writes false under the same
    // key.
    case CMD_RESET_TEST:
    case CMD_POWER_TEST: j["answered"] = true; break;
    default: break;
    }
    return j;
}

void Printer::line(const std::string& text) {
    std::string whole = text + "\n";
    std::fwrite(whole.data(), 1, whole.size(), out_);
    std::fflush(out_);
}

void Printer::reply(const std::string& port, const Bytes& msg, std::time_t at) {
    if (json_) {
        line(jsonLine(replyJson(port, msg, at)));
        return;
    }
    for (const std::string& l : replyLines(msg, at)) line(l);
}

void Printer::goneBeforeAnswer(const std::string& port, const std::string& command, const std::string& cause,
                               std::time_t at) {
    // One text serves both as the JSON "error" and as the diagnostic line, which is printed in
    // either mode.
    const std::string text = port + " went away before the device answered: " + cause;
    if (json_) {
        nlohmann::json j = header(port, command, at);
        j["answered"] = false;
        j["gone"] = cause;
        j["error"] = text;
        j["reason"] = "gone";
        line(jsonLine(j));
    }
    errorLine(text);
}

void Printer::clockSet(const std::string& port, std::time_t at) {
    if (!json_) return;
    nlohmann::json j = header(port, "set-clock", at);
    j["lines"] = nlohmann::json::array();
    j["clock"] = static_cast<long long>(at);
    line(jsonLine(j));
}

void Printer::failure(const std::string& port, const std::string& command, const char* reason,
                      const std::vector<std::string>& lines, std::time_t at) {
    for (const std::string& l : lines) errorLine(l);
    if (!json_) return;
    nlohmann::json j = header(port, command, at);
    if (command.empty()) j["command"] = nullptr;
    std::string error;
    // Lines "a" and "b" become "a\nb"; the JSON writer escapes the newline, so the object still
    // takes one line.
    for (const std::string& l : lines) error += (error.empty() ? "" : "\n") + l;
    j["error"] = error;
    j["reason"] = reason;
    line(jsonLine(j));
}

// The result points to a string literal, so callers can keep it and must not free it.
const char* openFailureReason(const serial::Status& status) {
    switch (status.err) {
    case EBUSY:
    case EWOULDBLOCK: return "busy";
    case EACCES:
    case EPERM: return "permission";
    case ENOENT:
    case ENODEV:
    case ENXIO: return "not-found";
    case ENOTTY: return "not-a-port";
    default: return "no-device";
    }
}

void Printer::ports(const std::vector<serial::PortInfo>& ports, bool all, std::time_t at) {
    if (json_) {
        nlohmann::json j = header("", "list", at);
        j["ports"] = nlohmann::json::array();
        for (const serial::PortInfo& p : ports) {
            // Without `all` this keeps the same ports as the text form; with it, "kolt4" tells
            // device ports apart. When none pass, "ports" is an empty array.
            if (!all && !serial::isDevicePort(p)) continue;
            j["ports"].push_back({{"path", p.path},
                                  {"usb", p.usb},
                                  {"serial", p.serialNumber},
                                  {"vendor", p.vid},
                                  {"product", p.pid},
                                  {"kolt4", serial::isDevicePort(p)}});
        }
        line(jsonLine(j));
        return;
    }
    for (const serial::PortInfo& p : ports) {
        const bool device = serial::isDevicePort(p);
        // The short form is bare paths, and prints nothing when no device port is present.
        if (!all) {
            if (device) line(p.path);
            continue;
        }
        std::string text = p.path;
        if (p.usb) {
            text += "  USB " + p.vid + ":" + p.pid;
            if (!p.serialNumber.empty()) text += "  serial " + p.serialNumber;
            if (device) text += "  KOLT-4";
        } else {
            text += "  not USB";
        }
        line(text);
    }
}

// The order of the tests matters. A reply wins whatever the status. A lost device is then split: a
// command whose table row says it disconnects gets the form with "answered" false, other commands
// the general failure. Set-clock comes after the failures, so it is confirmed only on EXIT_OK.
// EXIT_OK with no reply prints nothing for other commands.
int report(const Outcome& outcome, const Options& command, const std::string& port, Printer& out) {
    if (outcome.reply) {
        out.reply(port, *outcome.reply, outcome.at);
    } else if (outcome.status == EXIT_GONE && command.deviceCommand && command.deviceCommand->disconnects) {
        out.goneBeforeAnswer(port, commandName(command), outcome.cause, outcome.at);
    } else if (outcome.status != EXIT_OK) {
        const bool gone = outcome.status == EXIT_GONE;
        out.failure(port, commandName(command), gone ? "gone" : "timeout",
                    {port + ": " + (gone ? "the device went away: " : "") + outcome.cause}, outcome.at);
    } else if (command.command == Command::SetClock) {
        out.clockSet(port, outcome.at);
    }
    return outcome.status;
}

void errorLine(const std::string& text) { errLine(text); }

}  // namespace tarnlink::cli

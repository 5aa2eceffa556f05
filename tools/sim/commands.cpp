// Parsing and applying the simulator's commands.
#include "sim/commands.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace tarnlink::sim {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leaves on untouched when the word is neither; a missing word arrives as "" and fails the same
// way.
bool parseSwitch(const std::string& word, bool& on) {
    if (word == "on") on = true;
    else if (word == "off") on = false;
    else return false;
    return true;
}

std::string restOf(std::istringstream& in) {
    std::string rest;
    // std::ws drops the blanks after the command word, while blanks further on stay in the text
    // for parseHex to skip.
    std::getline(in >> std::ws, rest);
    return rest;
}

// return [SECS] [link PATH] [serial TEXT] [locked MS]
CommandResult comeBack(Kolt4Sim& sim, std::istringstream& in) {
    CommandResult r;
    double secs = 0;
    std::string link;
    unsigned long lockedMs = 0;
    std::string word;
    while (in >> word) {
        std::string value;
        char* end = nullptr;
        // A keyword with a missing or bad value fails its own test and falls through to the strtod
        // test, which refuses it because the word is not a number. The "locked" branch is empty
        // because parseNumber has already stored the value in the condition.
        if (word == "link" && in >> value) {
            link = value;
        } else if (word == "serial" && in >> value) {
            sim.setSerialNumber(value);
        } else if (word == "locked" && in >> value && parseNumber(value, 600000, lockedMs)) {
        } else if (secs = std::strtod(word.c_str(), &end);
                   end != word.c_str() && *end == '\0' && secs >= 0 && secs <= 3600) {
        } else {
            r.error = "return needs [SECS] [link PATH] [serial TEXT] [locked MS]";
            return r;
        }
    }
    // Tested after the whole line is parsed, so a syntax error is reported first, but before the
    // sleep, so a misplaced return fails at once.
    if (!sim.hungUp()) {
        r.error = "return needs a hangup first";
        return r;
    }
    // Blocks the calling thread for the whole delay; 0.5 waits 500 ms.
    std::this_thread::sleep_for(std::chrono::duration<double>(secs));
    std::string error;
    if (!sim.comeBack(&error, link, std::chrono::milliseconds(lockedMs))) r.error = "return failed: " + error;
    else r.out = "return " + sim.slavePath();
    return r;
}

}  // namespace

// Pairs digits across the text: blanks may separate bytes but not the two digits of one, so "C0
// 00" passes and "C 0" fails. Empty text succeeds with no bytes, and after a failure out may hold
// the bytes read so far.
bool parseHex(const std::string& text, Bytes& out) {
    out.clear();
    // The first digit of an unfinished byte, or -1 between bytes.
    int high = -1;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (high >= 0) return false;  // a lone digit
            continue;
        }
        const int d = hexDigit(c);
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            // For "C0" high is 12 and d is 0, giving 12 << 4 | 0 = 192.
            out.push_back(static_cast<std::uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    // A digit still waiting here means an odd count.
    return high < 0;
}

bool parseRamp(const std::string& from, const std::string& to, const std::string& seconds, Ramp& out) {
    unsigned long a = 0, b = 0;
    if (!parseNumber(from, 0xFFFF, a) || !parseNumber(to, 0xFFFF, b)) return false;
    // strtod would accept a sign, and "-0" would even pass the range check below.
    if (seconds.empty() || seconds[0] == '-' || seconds[0] == '+') return false;
    char* end = nullptr;
    const double secs = std::strtod(seconds.c_str(), &end);
    // strtod also takes "inf" and "nan": the range check turns both away.
    if (end == seconds.c_str() || *end != '\0' || !(secs >= 0 && secs <= RAMP_MAX_SECONDS)) return false;
    // Written only once all three parts are valid, so a refused ramp leaves out as it was.
    out = Ramp{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), secs};
    return true;
}

bool parseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    // strtoul accepts a minus sign and wraps the value, turning "-1" into the largest unsigned
    // long, so signs are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    // Base 0 reads the prefix: "0x10" is 16, and a leading zero means octal, so "010" is 8.
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

CommandResult runCommand(Kolt4Sim& sim, const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    CommandResult r;
    if (cmd.empty()) return r;

    // Stays empty when the line has no argument; parseNumber and parseSwitch refuse an empty
    // string, so a missing argument gives the same error as a bad one.
    std::string arg;
    bool on = false;
    unsigned long n = 0;
    if (cmd == "temp") {
        in >> arg;
        if (!parseNumber(arg, 0xFFFF, n)) r.error = "temp needs a number from 0 to 65535";
        else sim.setTemperature(static_cast<std::uint16_t>(n));
    } else if (cmd == "ramp") {
        std::string from, to, secs, extra;
        Ramp ramp;
        in >> from >> to >> secs;
        // Reading a fourth word must fail, otherwise the line has too many arguments.
        if (in >> extra || !parseRamp(from, to, secs, ramp))
            r.error = "ramp needs FROM TO SECONDS (raw values 0 to 65535, seconds up to 31 days)";
        else sim.startRamp(ramp);
    } else if (cmd == "split" || cmd == "join" || cmd == "silent" || cmd == "stall") {
        in >> arg;
        if (!parseSwitch(arg, on)) r.error = cmd + " needs on or off";
        else if (cmd == "split") sim.setSplit(on);
        else if (cmd == "join") sim.setJoin(on);
        else if (cmd == "silent") sim.setSilent(on);
        else if (!sim.setStalled(on)) r.error = "stall failed";
    } else if (cmd == "badsum") {
        sim.damageNextChecksum();
    } else if (cmd == "badesc") {
        sim.invalidEscapeNext();
    } else if (cmd == "garbage") {
        sim.garbageNext();
    } else if (cmd == "hangup") {
        sim.hangUp();
        r.out = "hangup";
    } else if (cmd == "return") {
        r = comeBack(sim, in);
    } else if (cmd == "serial") {
        if (in >> arg) sim.setSerialNumber(arg);
        else r.out = "serial " + sim.serialNumber();
    } else if (cmd == "send" || cmd == "reply") {
        Bytes bytes;
        // parseHex accepts an empty text, so the emptiness test is what catches a command without
        // bytes. Nothing is sent when either test fails.
        if (!parseHex(restOf(in), bytes) || bytes.empty()) r.error = cmd + " needs hexadecimal bytes";
        else if (!(cmd == "send" ? sim.sendRaw(bytes) : sim.sendMessage(bytes))) r.error = cmd + " failed";
    } else if (cmd == "clock") {
        if (in >> arg) {
            // The limit is the largest 32-bit value, so the cast below loses nothing.
            if (!parseNumber(arg, 0xFFFFFFFFul, n)) r.error = "clock needs seconds since the epoch";
            else sim.setClock(static_cast<std::uint32_t>(n));
        } else {
            r.out = "clock " + std::to_string(sim.clock());
        }
    } else if (cmd == "event") {
        in >> arg;
        if (arg == "reset") sim.addEvent(EVENT_RESET);
        else if (arg == "power") sim.addEvent(EVENT_POWER);
        else r.error = "event needs reset or power";
    } else if (cmd == "log") {
        r.out = "log";
        // Gives one line such as "log 1000:reset 1005:power", in the order the log holds its
        // records.
        for (const LogRecord& rec : sim.log())
            r.out += " " + std::to_string(rec.ts) + (rec.value == EVENT_RESET ? ":reset" : ":power");
    } else if (cmd == "quit") {
        r.quit = true;
    } else {
        r.error = "unknown command: " + cmd;
    }
    return r;
}

}  // namespace tarnlink::sim

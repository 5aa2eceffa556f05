// The simulator's command language, read line by line from standard input.
//
//   temp N            temperature reply raw value (2981 = 25.1 C); ends a ramp
//   ramp FROM TO SECS the temperature goes in a straight line from FROM to TO
//                     (raw values, as temp) over SECS from now, then stays at TO
//   split on|off      replies over several writes
//   join on|off       two replies in one write
//   silent on|off     answer nothing
//   stall on|off      stop output on the terminal: the monitor's writes find no room
//   badsum            next reply with a damaged checksum
//   badesc            next reply ending in an invalid escape (DB C0)
//   garbage           garbage bytes before the next reply
//   hangup            the port goes away: the link is removed, the master closed
//   return [SECS] [link PATH] [serial TEXT] [locked MS]
//                     after SECS (default 0, fractions allowed) the device is
//                     back on a new pseudo-terminal, linked at PATH (default:
//                     its old link), with a new USB serial number, its node
//                     refusing opens for MS milliseconds; prints "return PORT"
//   serial [TEXT]     set the USB serial number the tests' listings show, or print it
//   send HEX          write these bytes as they are
//   reply HEX         write this message packed for address 0x02
//   clock [SECS]      set the device clock, or print it
//   event reset|power add a log event stamped with the device clock
//   log               print the log
//   quit              end
#pragma once

#include <string>

#include "sim/kolt4sim.h"
#include "slip/slip.h"

namespace tarnlink::sim {

struct CommandResult {
    std::string out;    // line to print on standard output, may be empty
    std::string error;  // non-empty when the line was not understood
    bool quit = false;  // the program should end
};

CommandResult runCommand(Kolt4Sim& sim, const std::string& line);

// Hexadecimal bytes, with or without blanks between them ("C0 00" or "C000").
bool parseHex(const std::string& text, Bytes& out);

// A ramp's three parts: raw values as temp takes them, seconds from 0 to
// RAMP_MAX_SECONDS, fractions allowed.
constexpr double RAMP_MAX_SECONDS = 31.0 * 24 * 3600;
bool parseRamp(const std::string& from, const std::string& to, const std::string& seconds, Ramp& out);

// A decimal or 0x-prefixed number within [0, max].
bool parseNumber(const std::string& text, unsigned long max, unsigned long& out);

}  // namespace tarnlink::sim

// `watch`: the window's link without the window. The link engine keeps the
// device alive and sets its clock as the window's does; every reply is
// printed as it arrives.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "link/link_engine.h"
#include "serial/serial.h"
#include "tarnlink-cli/output.h"

namespace tarnlink::cli {

using namespace std::chrono_literals;

// The window's periods: keep-alive and clock-set, both at once first.
using WatchTiming = Timing;

// Runs until the port is closed from elsewhere (`stopped` tells that it was
// on purpose; status 0) or the device goes away (status 4). Keep-alive answers
// are printed only with `keepalive`. Closes the port before it returns.
int watch(const serial::PortHandle& port, Printer& out, bool keepalive, const std::atomic<bool>& stopped,
          WatchTiming timing = {});

}  // namespace tarnlink::cli

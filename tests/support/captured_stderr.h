// GoogleTest's capture of standard error for code that prints through the
// line sink: lines leave on the sink's writer thread, so the queue is written
// out before the capture starts and before it is read.
#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "sink/line_sink.h"

namespace tarnlink::test {

inline void captureStderr() {
    flushLines(std::chrono::seconds(5));
    ::testing::internal::CaptureStderr();
}

inline std::string capturedStderr() {
    flushLines(std::chrono::seconds(5));
    return ::testing::internal::GetCapturedStderr();
}

}  // namespace tarnlink::test

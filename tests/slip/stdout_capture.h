// Catches what the code under test writes to standard output (file descriptor
// 1, so raw write(2) calls are caught as well as stdio, and the line sink's
// lines once its queue is written out).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "sink/line_sink.h"

namespace tarnlink::test {

class StdoutCapture {
public:
    StdoutCapture() {
        flushLines(std::chrono::seconds(5));  // earlier lines stay out of the capture
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = ::dup(STDOUT_FILENO);
        if (file_ != nullptr && saved_ >= 0) ::dup2(::fileno(file_), STDOUT_FILENO);
    }
    ~StdoutCapture() {
        restore();
        if (file_ != nullptr) std::fclose(file_);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written since construction; stops the capture.
    std::string text() {
        restore();
        std::string out;
        if (file_ == nullptr) return out;
        std::rewind(file_);
        char chunk[256];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) out.append(chunk, n);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        flushLines(std::chrono::seconds(5));  // lines leave on the sink's writer thread
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

inline int countLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
}

}  // namespace tarnlink::test

// A program that prints through the process's line sink, for the tests of
// what happens to it when nobody reads its output.
//
//   sink_child flood flush    three threads print 2000 lines each on standard
//                             output and error, then the program flushes with
//                             its bound and ends with _exit(0), as tarnlink does
//   sink_child flood return   the same, ending by returning from main
//   sink_child fork           a line, then a forked child's line, then another
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "sink/line_sink.h"

using namespace tarnlink;

// The fork case starts the child's own writer thread after a fork of a
// process with threads, which ThreadSanitizer refuses unless told otherwise.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }

int main(int argc, char** argv) {
    ignoreBrokenPipes();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "flood") {
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 2000; ++i) {
                    outLine("thread " + std::to_string(t) + " line " + std::to_string(i));
                    errLine("thread " + std::to_string(t) + " error " + std::to_string(i));
                }
            });
        }
        for (std::thread& t : threads) t.join();
        if (argc > 2 && std::strcmp(argv[2], "flush") == 0) {
            flushLines();
            _exit(0);
        }
        return 0;
    }
    if (mode == "fork") {
        outLine("parent before");
        flushLines();
        const pid_t pid = fork();
        if (pid == 0) {
            outLine("child");
            std::exit(0);
        }
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        outLine("parent after");
        return 0;
    }
    return 2;
}

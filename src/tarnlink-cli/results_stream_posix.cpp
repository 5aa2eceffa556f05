// The results stream over POSIX descriptors: the copy is not inherited by
// programs started later.
#include "tarnlink-cli/results_stream.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarnlink::cli {

std::FILE* resultsStream() {
    const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return stdout;
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::FILE* out = fdopen(fd, "w");
    return out != nullptr ? out : stdout;
}

}  // namespace tarnlink::cli

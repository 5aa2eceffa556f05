// The results stream over the C runtime's descriptors on Windows. Binary: the
// results are the same bytes as on Linux, lines ending in "\n" alone, for the
// scripts that read them.
#include "tarnlink-cli/results_stream.h"

#include <fcntl.h>
#include <io.h>

namespace tarnlink::cli {

std::FILE* resultsStream() {
    std::fflush(stdout);
    const int fd = _dup(_fileno(stdout));
    if (fd < 0) return stdout;
    _setmode(fd, _O_BINARY);
    // (for descriptors 0 to 2 the runtime also sets Windows' standard handle)
    _dup2(_fileno(stderr), _fileno(stdout));
    std::FILE* out = _fdopen(fd, "wb");
    return out != nullptr ? out : stdout;
}

}  // namespace tarnlink::cli

#include "prefs/stderr_log.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace tarnlink::prefs_detail {

void logError(std::string_view text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "0000/00/00 00:00:00";
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);

    std::string line = stamp;
    line += ' ';
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tarnlink::prefs_detail

/*
 * Turns the trend on screen into a PNG and a CSV under one base name, and words the lines that say
 * how it went. exportTrend runs the job on a thread of its own: it encodes the image, adds the
 * texts, makes the CSV and hands both to saveTrend. Caption and PNG texts are made by the caller
 * beforehand, so the thread works on values it was given. A failed encoding or save ends in one
 * line, printed and passed to `told`.
 */
#include "tarnlink/trend_export.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/xdg_folders.h"
#include "panel_text/panel.h"
#include "sink/line_sink.h"
#include "tarnlink/new_file.h"

namespace tarnlink {

SavedTrend saveTrend(const std::filesystem::path& folder, std::time_t at, const std::vector<std::uint8_t>& png,
                     const std::string& csv) {
    std::tm local{};
    localtime_r(&at, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "tarnlink-trend-%Y%m%d-%H%M%S", &local);
    SavedTrend saved;
    // The bare name is tried first, then "-2" up to "-99"; with all 99 taken the loop ends in an
    // error naming the folder.
    for (int n = 1; n < 100; ++n) {
        const std::string base = n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n);
        saved.png = folder / (base + ".png");
        saved.csv = folder / (base + ".csv");
        std::error_code ec;
        // Both names free, so the pair keeps one base name.
        if (std::filesystem::exists(saved.png, ec) || std::filesystem::exists(saved.csv, ec)) continue;
        if (std::string why = writeNewFile(saved.png, png.data(), png.size()); !why.empty()) {
            // A file may appear between the check above and the write, so a name just taken moves
            // on to the next number. The test compares text because writeNewFile gives its reason
            // as a string.
            if (why == std::strerror(EEXIST)) continue;
            saved.error = "cannot write " + saved.png.string() + ": " + why;
            return saved;
        }
        if (std::string why = writeNewFile(saved.csv, csv.data(), csv.size()); !why.empty()) {
            // Without its CSV the PNG goes too. Both paths stay set in the result, so a caller has
            // to look at `error` first.
            std::filesystem::remove(saved.png, ec);
            saved.error = "cannot write " + saved.csv.string() + ": " + why;
        }
        return saved;
    }
    saved.error = "no free name in " + folder.string();
    return saved;
}

std::string trendCaption(const std::optional<journal::Device>& device, double from, double to) {
    std::string who = "KOLT-4";
    if (device && device->serial) who += " " + *device->serial;
    if (device && !device->port.empty()) who += " at " + device->port;
    const std::string start = timeStamp(static_cast<std::time_t>(std::llround(from)));
    // The date takes 10 characters and the space one more, so substr(11) leaves the time:
    // "17.12.2026 21:13:00" becomes "21:13:00".
    std::string end = timeStamp(static_cast<std::time_t>(std::llround(to)));
    // "dd.mm.yyyy HH:MM:SS": the same day once.
    if (end.compare(0, 10, start, 0, 10) == 0) end = end.substr(11);
    return who + ", " + start + " to " + end;
}

PngText trendPngText(const std::string& caption, std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char created[40];
    std::strftime(created, sizeof created, "%Y-%m-%d %H:%M:%S %z", &local);
    return {
        {"Title", "Temperature trend"}, {"Description", caption}, {"Creation Time", created}, {"Software", "tarnlink"}};
}

std::string homeAsTilde(const std::string& path, const std::string& home) {
    if (home.empty() || home == "/" || path.compare(0, home.size(), home) != 0) return path;
    if (path.size() > home.size() && path[home.size()] != '/') return path;  // /home/ann is not /home/anna
    // The rest keeps its slash: with home /home/ann, /home/ann/Pictures becomes ~/Pictures, and
    // /home/ann alone becomes ~.
    return "~" + path.substr(home.size());
}

void exportTrend(Rgba image, std::function<std::string()> makeCsv, std::time_t at, PngText text,
                 std::function<void(std::string)> told) {
    // The lambda owns its image and functions, because exportTrend returns at once and the
    // caller's may be gone before the thread ends.
    std::thread([image = std::move(image), makeCsv = std::move(makeCsv), at, text = std::move(text),
                 told = std::move(told)] {
        auto failed = [&told](const std::string& why) {
            outLine("Trend not saved: " + why);
            if (told) told("Trend not saved: " + why);
        };
        // An empty encoding is shorter than a PNG header, so withPngText hands it back empty and
        // the test below still catches it.
        const std::vector<std::uint8_t> png = withPngText(encodePng(image), text);
        if (png.empty()) {
            failed("the chart could not be encoded as PNG");
            return;
        }
        const std::string csv = makeCsv();
        const SavedTrend saved = saveTrend(picturesFolder(), at, png, csv);
        if (!saved.error.empty()) {
            failed(saved.error);
            return;
        }
        outLine("Trend chart saved: " + saved.png.string());
        outLine("Trend readings saved: " + saved.csv.string());
        if (told) told("Trend chart saved: " + homeAsTilde(saved.png.string(), homeFolder().string()));
    }).detach();
}

}  // namespace tarnlink

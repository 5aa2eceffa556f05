// The trend's export: the chart as a PNG and the shown span's readings as
// CSV beside it, in the user's Pictures folder. Files are written off the
// GUI thread, never replace a file, and a failure is printed, never silent.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "img/img.h"
#include "journal/record.h"
#include "tarnlink/trend_png_text.h"

namespace tarnlink {

// `xdg-user-dir PICTURES` when it answers within a second with a folder that
// exists, else the home folder.
std::filesystem::path picturesFolder();

struct SavedTrend {
    std::filesystem::path png, csv;
    std::string error;  // "" when both were written; else what failed and why
};

// Writes BASE.png and BASE.csv into `folder`, BASE being
// "tarnlink-trend-YYYYMMDD-HHMMSS" in the local time of `at`, with "-2",
// "-3"… where a name is taken. A file that could not be written whole is
// removed again.
SavedTrend saveTrend(const std::filesystem::path& folder, std::time_t at, const std::vector<std::uint8_t>& png,
                     const std::string& csv);

// What the exported chart says of itself, above the plot and again as the
// PNG's "Description": whose readings and when, the span shown in local
// time, "KOLT-4 A1 at /dev/ttyACM0, 17.12.2026 20:05:00 to 21:13:00" (the
// second date only where it differs; no serial number, no " A1").
std::string trendCaption(const std::optional<journal::Device>& device, double from, double to);
// The PNG's texts: "Title", "Description" (the caption), "Creation Time"
// (`at`, local, "2026-12-17 21:13:00 +0100") and "Software".
PngText trendPngText(const std::string& caption, std::time_t at);

// On a thread of its own: encodes the image with `text`, makes the CSV with
// `csv` (which may read the journal), finds the folder, saves both and prints
// "Trend chart saved: PATH" and "Trend readings saved: PATH", or "Trend not
// saved: WHY", on standard output. `told` (when given) is handed one line for
// the window from that thread: "Trend chart saved: PATH" (the readings beside
// it), the home folder as "~", or the failure's line.
void exportTrend(Rgba image, std::function<std::string()> csv, std::time_t at, PngText text = {},
                 std::function<void(std::string)> told = {});

// `path` with the home folder `home` at its start written "~".
std::string homeAsTilde(const std::string& path, const std::string& home);

}  // namespace tarnlink

// The window's temperature sampling: the intervals offered, the choice kept
// in the preferences and handed to the link and the trend, and the small
// menu that picks one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "link/connection_controller.h"
#include "prefs/prefs.h"
#include "tarnlink/trend_view.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

inline constexpr const char* SAMPLING_ITEM = "Sample temperature\xE2\x80\xA6";

struct SamplingChoice {
    const char* label;
    std::chrono::seconds every;  // zero: off
};

inline constexpr SamplingChoice SAMPLING_CHOICES[] = {
    {"Off", std::chrono::seconds(0)},    {"2 s", std::chrono::seconds(2)},     {"10 s", std::chrono::seconds(10)},
    {"1 min", std::chrono::seconds(60)}, {"5 min", std::chrono::seconds(300)},
};

// The remembered interval. Only one of the choices counts: an older file
// without the key, "Off", or any other value reads as off.
std::chrono::seconds storedSampling(const Preferences& prefs);
// Remembers the interval: its seconds, or "Off".
void storeSampling(Preferences& prefs, std::chrono::seconds every);

// The choices as menu items, the current one marked with a bullet; a pick
// calls `pick` with its interval.
std::shared_ptr<tk::Menu> samplingMenu(std::chrono::seconds current, std::function<void(std::chrono::seconds)> pick);

// The interval in use: the link samples at it and the trend breaks its line
// where readings stop for longer. GUI thread only.
class SamplingMenu {
public:
    SamplingMenu(Preferences& prefs, ConnectionController& connection, std::shared_ptr<TrendView> trend)
        : prefs_(prefs), connection_(connection), trend_(std::move(trend)) {}
    // The remembered interval, from now on (off unless one was chosen).
    void start();
    // The intervals as a pop-up menu at `at` in `window`; a pick is
    // remembered and used at once.
    void open(tk::Window& window, tk::Vec2 at);

private:
    void use(std::chrono::seconds every);

    Preferences& prefs_;
    ConnectionController& connection_;
    std::shared_ptr<TrendView> trend_;
};

}  // namespace tarnlink

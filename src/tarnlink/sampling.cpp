/*
 * Turns the stored preference into a sampling interval and back, and builds the menu that changes
 * it. At the start the stored choice is read, and a menu pick stores a new one; both then take the
 * same path, which hands the interval to the connection and, when there is one, the trend.
 */
#include "tarnlink/sampling.h"

namespace tarnlink {

std::chrono::seconds storedSampling(const Preferences& prefs) {
    const std::string value = prefs.getString(PREF_SAMPLING);
    // Texts are compared, not numbers: "60" gives 1 min, while "060" or "7" matches no choice and
    // ends at zero.
    for (const SamplingChoice& c : SAMPLING_CHOICES)
        if (c.every.count() > 0 && value == std::to_string(c.every.count())) return c.every;
    return std::chrono::seconds(0);
}

void storeSampling(Preferences& prefs, std::chrono::seconds every) {
    prefs.setString(PREF_SAMPLING, every.count() > 0 ? std::to_string(every.count()) : "Off");
}

std::shared_ptr<tk::Menu> samplingMenu(std::chrono::seconds current, std::function<void(std::chrono::seconds)> pick) {
    std::vector<tk::MenuItem> items;
    for (const SamplingChoice& c : SAMPLING_CHOICES) {
        // The bullet leads, so the labels of the others stay as they read.
        std::string label = c.every == current ? std::string("\xE2\x80\xA2 ") + c.label : std::string(c.label);
        // Each item holds its own copies, since it is called after this loop has ended.
        items.push_back({std::move(label), [pick, every = c.every] { pick(every); }});
    }
    return std::make_shared<tk::Menu>(std::move(items));
}

void SamplingMenu::start() { use(storedSampling(prefs_)); }

void SamplingMenu::use(std::chrono::seconds every) {
    connection_.setSampling(every);
    if (trend_) trend_->sampling(every);  // where its line breaks
}

void SamplingMenu::open(tk::Window& window, tk::Vec2 at) {
    const auto current = std::chrono::duration_cast<std::chrono::seconds>(connection_.sampling());
    window.showPopupMenu(samplingMenu(current,
                                      [this](std::chrono::seconds every) {
                                          // The menu item holds a bare pointer to this object,
                                          // which must outlive the open menu.
                                          storeSampling(prefs_, every);
                                          use(every);
                                      }),
                         at);
}

}  // namespace tarnlink

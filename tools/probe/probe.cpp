// tarnlink_probe: builds the monitor's window headless, exactly as the program
// does, and prints where its controls are as shell assignments (lines starting
// with TL_), so a script can click them in the real window.
//
//   tarnlink_probe [--placeholder TEXT] [--columns N] [--content-scale S]
//
// --placeholder: the port list shows TEXT, as after a connection to that port.
// --columns: the panel's longest row has N characters, as after a reply.
// --content-scale: the desktop's scale the window opens at (2 at Xft.dpi 192).
// The window's size follows from all three, and so does where the menu opens.
//
// Points are whole window pixels: the centre and rectangle of each control,
// and after a click at the centre of the "+" button the menu's rectangle and
// the centre of each item.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tarnlink/monitor.h"
#include "tarnlink/monitor_probe.h"

using namespace tarnlink;

namespace {

int whole(float v) { return static_cast<int>(std::floor(v)); }

tk::Vec2 centre(tk::Vec2 pos, tk::Vec2 size) {
    return {std::floor(pos.x + size.x / 2), std::floor(pos.y + size.y / 2)};
}

void point(const std::string& name, tk::Vec2 p) {
    std::printf("TL_%s_X=%d\nTL_%s_Y=%d\n", name.c_str(), whole(p.x), name.c_str(), whole(p.y));
}

void rect(const std::string& name, const tk::Widget& w) {
    point(name, centre(w.position(), w.size()));
    std::printf("TL_%s_LEFT=%d\nTL_%s_TOP=%d\nTL_%s_W=%d\nTL_%s_H=%d\n", name.c_str(), whole(w.position().x),
                name.c_str(), whole(w.position().y), name.c_str(), static_cast<int>(std::ceil(w.size().x)),
                name.c_str(), static_cast<int>(std::ceil(w.size().y)));
}

// "Show log" -> SHOW_LOG
std::string shellName(const std::string& label) {
    std::string out;
    for (unsigned char c : label) out += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
    return out;
}

int usage() {
    std::fputs("usage: tarnlink_probe [--placeholder TEXT] [--columns N] [--content-scale S]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string placeholder;
    int columns = 0;
    float contentScale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--placeholder" && i + 1 < argc) {
            placeholder = argv[++i];
        } else if (a == "--columns" && i + 1 < argc) {
            columns = std::atoi(argv[++i]);
            if (columns < 0 || columns > 1000) return usage();
        } else if (a == "--content-scale" && i + 1 < argc) {
            contentScale = std::strtof(argv[++i], nullptr);
            if (!(contentScale > 0)) return usage();
        } else {
            return usage();
        }
    }

    // A private, empty preferences file: no remembered port, so no connection.
    char dirTemplate[] = "/tmp/tarnlink-probe-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("tarnlink_probe: mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = dirTemplate;

    int status = 0;
    {
        tk::setScale(1.2f);
        tk::setContentScale(contentScale);
        tk::App myApp(APP_ID);
        Preferences prefs(dir / "preferences.json");
        prefs.load();
        auto mon = std::make_unique<Monitor>(myApp, prefs);
        const MonitorProbe parts(*mon);
        if (!placeholder.empty()) parts.ports().setPlaceholder(placeholder);
        if (columns > 0)
            parts.panel().setText(std::string(static_cast<std::size_t>(columns), 'M') +
                                  std::string(PANEL_ROWS - 1, '\n'));
        mon->layout();
        tk::Window& w = mon->window();
        w.layout();

        const tk::Vec2 size = w.size();
        std::printf("TL_WIN_W=%d\nTL_WIN_H=%d\n", static_cast<int>(std::ceil(size.x)),
                    static_cast<int>(std::ceil(size.y)));
        rect("ACT", parts.light());
        rect("MENU", parts.menuButton());
        rect("COMBO", parts.ports());
        rect("SCAN", parts.scanButton());
        rect("CONNECT", parts.connectButton());
        rect("GRID", parts.panel());

        const tk::Vec2 click = centre(parts.menuButton().position(), parts.menuButton().size());
        parts.menuButton().tapped(tk::TapEvent{click});
        if (!w.popupOpen()) {
            std::fputs("tarnlink_probe: the menu did not open\n", stderr);
            status = 1;
        } else {
            const tk::Vec2 at = w.popupPosition(), sz = w.popupSize();
            std::printf("TL_POPUP_LEFT=%d\nTL_POPUP_TOP=%d\nTL_POPUP_W=%d\nTL_POPUP_H=%d\n", whole(at.x), whole(at.y),
                        static_cast<int>(std::ceil(sz.x)), static_cast<int>(std::ceil(sz.y)));
            const std::vector<std::string> labels = w.popupLabels();
            for (std::size_t i = 0; i < labels.size(); ++i)
                point("ITEM_" + shellName(labels[i]), centre(w.popupItemPosition(i), w.popupItemSize()));
        }
        // The port list's last entry, which asks for a path.
        w.openSelect(parts.ports());
        if (const std::size_t n = w.popupLabels().size(); n > 0)
            point("OTHER_PATH", centre(w.popupItemPosition(n - 1), w.popupItemSize()));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}

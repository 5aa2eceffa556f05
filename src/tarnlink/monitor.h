// The main window: its controls, the command menu and their handlers.
//
// buildMonitor builds everything main creates before the workers start, in
// main's order; layout() sets the window's content. The handlers run on the
// GUI thread.
#pragma once

#include <memory>
#include <string>

#include "tarnlink/context_menu_button.h"
#include "tarnlink/link.h"
#include "tarnlink/workers.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

struct Monitor {
    tk::App& myApp;
    ConnectionState& cs;
    PortLister lister;
    std::string portName;  // GUI thread only

    tk::Window* myWindow = nullptr;
    std::shared_ptr<tk::Button> btnAct;
    std::shared_ptr<tk::Select> combo;
    std::shared_ptr<tk::Button> btnScan;
    std::shared_ptr<tk::TextGrid> gridText;
    std::shared_ptr<tk::Button> btnConnect;
    std::shared_ptr<tk::Menu> menu;
    std::shared_ptr<contextMenuButton> menuBtn;

    Monitor(tk::App& app, ConnectionState& state, PortLister list) : myApp(app), cs(state), lister(std::move(list)) {}

    void toggleConnection();
    void rescan();
    void toggleTheme();
    // The menu actions: send a command; the reset and power tests then disconnect.
    void command(std::uint8_t code);
    void commandThenDisconnect(std::uint8_t code);

    // row1 above row2, set as the window's content.
    void layout();

    // Where the workers hand their changes: queued for the GUI thread.
    std::shared_ptr<WorkerSink> sink();
};

// Applies the remembered theme and builds the window, the controls and the
// menu, connecting to the remembered port on the way.
std::unique_ptr<Monitor> buildMonitor(tk::App& myApp, ConnectionState& cs, PortLister lister = serial::listPorts);

tk::Theme storedTheme(Preferences& prefs);

}  // namespace tarnlink

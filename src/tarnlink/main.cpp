// tarnlink: a desktop monitor for the KOLT-4 test device.
#include <unistd.h>
#include <cstdio>

#include "prefs/prefs.h"
#include "sink/line_sink.h"
#include "tarnlink/args.h"
#include "tarnlink/console_streams.h"
#include "tarnlink/end_signals.h"
#include "tarnlink/monitor.h"
#include "tarnlink/no_window.h"
#include "tarnlink/session_journal.h"

using namespace tarnlink;

int main(int argc, char** argv) {
    ignoreBrokenPipes();  // a closed standard output costs lines, not the program
    const bool sharedConsole = takeStandardStreams();

    const ArgsOutcome args = readArgs(argc, argv);
    if (!args.run) {
        std::fputs(args.out.c_str(), stdout);
        if (std::string_view err = args.err; !err.empty()) {
            if (err.back() == '\n') err.remove_suffix(1);
            errLine(err);
        }
        return args.status;  // the exit gives the line its short time
    }

    Preferences prefs(Preferences::defaultPath(APP_ID));
    prefs.load();
    // The GUI thread never waits on the preferences' lock or disk.
    prefs.saveInBackground();

    tk::setScale(1.2f);
    tk::App myApp(APP_ID);
    // A log-out, a closed terminal or Ctrl-C end the program as the window's
    // close button does: the link and the journal are closed in order.
    quitOnEndSignals(myApp, sharedConsole);

    // A desktop that cannot show the window ends the start before the
    // remembered port is opened: nothing reaches the device.
    if (const auto problem = myApp.openDisplay()) {
        errLine(noWindowLine(*problem));
        return 1;
    }

    // What this run does with the device goes into the journal, unless told
    // not to; it records from the remembered port's connection on.
    // Records it cannot keep are shown in the window too, on the GUI thread,
    // once the window is built.
    Monitor* shown = nullptr;
    const std::unique_ptr<journal::Journal> journal =
        openJournal(args.journal, [&myApp, &shown](const journal::Trouble& trouble) {
            myApp.post([&shown, trouble] {
                if (shown) shown->journalTold(trouble);
            });
        });
    auto mon = std::make_unique<Monitor>(myApp, prefs, serial::listPorts, sessionJournal(*journal),
                                         journal::defaultFolder(), args.port);
    shown = mon.get();

    // Device nodes appear in /dev; the port list follows them, and a lost
    // device is reconnected when it returns.
    mon->followDevices({"/dev"});

    mon->startSampling();  // at the remembered interval, off unless one was chosen

    mon->layout();
    // False when the display went away under the window (run() said so in a
    // line): the link and the journal end as after a close, with status 1.
    const bool closed = myApp.run();

    mon->connection().disconnect(DownReason::User);
    // The link's thread writes what is queued and closes; the close drains
    // in the background, and exiting under it would close the port in the
    // driver's own, much longer, closing wait.
    mon->connection().awaitClosed(serial::WRITE_TIMEOUT);
    myApp.runPosted();  // what the link said last reaches the journal
    serial::awaitCloses(2 * serial::CLOSE_DRAIN);

    // The last preferences and the journal's last records are written and
    // synced, each within a bound.
    prefs.flush(Preferences::SAVE_PATIENCE);
    journal->close();
    // Ends at once without waiting for the link's thread; queued lines get a short,
    // fixed time to leave, so output nobody reads cannot hold the end up.
    flushLines();
    _exit(closed ? 0 : 1);
}

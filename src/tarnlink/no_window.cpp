/*
 * Turns the toolkit's reason for having no window into one sentence for the user, adding the
 * toolkit's detail in brackets where it has any.
 */
#include "tarnlink/no_window.h"

#include <cstdlib>

namespace tarnlink {

std::string noWindowLine(const tk::DisplayProblem& p) {
    switch (p.kind) {
    case tk::DisplayFailure::NoDesktop:
        return "tarnlink needs a graphical desktop (DISPLAY or WAYLAND_DISPLAY is not set); tarnlink-cli works "
               "without one";
    case tk::DisplayFailure::CannotOpen: {
        // getenv gives null when DISPLAY is unset, and null must not be added to a std::string, so
        // unset and empty both print no name.
        const char* display = std::getenv("DISPLAY");
        return std::string("tarnlink cannot open the display ") + (display && *display ? display : "") +
               (p.detail.empty() ? "" : " (" + p.detail + ")") + "; tarnlink-cli works without one";
    }
    case tk::DisplayFailure::NoOpenGL3:
        return "tarnlink needs OpenGL 3.0: this display offers an older version or none (" +
               (p.detail.empty() ? std::string("no error text") : p.detail) + ")";
    }
    return "tarnlink cannot open a window";
}

}  // namespace tarnlink

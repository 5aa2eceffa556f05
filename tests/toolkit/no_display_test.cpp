// Without a display (no DISPLAY or WAYLAND_DISPLAY, as X11 and Wayland know
// it), run() fails as a value and the window's state stays usable.
#include <cstdlib>
#include <string>

#include "fixture.h"

namespace tktest {
namespace {

TEST_F(ToolkitTest, RunWithoutADisplayFailsAsAValue) {
    // Keep the caller's display for the other tests.
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    win->setContent(std::make_shared<tk::Button>("+", nullptr));
    EXPECT_FALSE(app->run());
    if (old) ::setenv("DISPLAY", saved.c_str(), 1);
    // The window's state is still there to use.
    win->setTitle("after");
    EXPECT_EQ(win->title(), "after");
}

}  // namespace
}  // namespace tktest

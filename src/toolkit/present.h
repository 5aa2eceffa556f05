// Where software-drawn frames go: the platform's side of software drawing
// (present_x11.cpp under X11, present_gdi.cpp on Windows). backend_software.cpp
// draws into the canvas a presenter hands out and asks it to show the result.
// Internal to the toolkit.
#pragma once

#include <memory>

#include "toolkit/raster.h"

struct GLFWwindow;

namespace tarnlink::tk {

class Presenter {
public:
    virtual ~Presenter() = default;
    // Takes the window's native side. False, with one line on standard error
    // saying why, when it cannot show frames in this window.
    virtual bool attach(GLFWwindow*) = 0;
    // An image of w × h pixels to draw the next frame into; its pixels stay
    // until the next call of a different size. Null pixels: no memory for it.
    virtual Canvas canvas(int w, int h) = 0;
    // Shows the last canvas drawn; false when there is none yet.
    virtual bool show() = 0;
    // Lets go of the image and the window's native side.
    virtual void detach() = 0;
};

std::unique_ptr<Presenter> makePresenter();

}  // namespace tarnlink::tk

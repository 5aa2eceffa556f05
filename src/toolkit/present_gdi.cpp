// Software-drawn frames shown with GDI: the image is a top-down 32-bit DIB in
// our own memory, copied onto the window's device context with
// SetDIBitsToDevice. GDI reads the pixels during the call, so the next frame
// may draw over them as soon as it returns.
#include <cstdint>
#include <memory>
#include <new>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include "sink/line_sink.h"
#include "toolkit/present.h"

namespace tarnlink::tk {

namespace {

class GdiPresenter final : public Presenter {
public:
    bool attach(GLFWwindow* gw) override {
        hwnd_ = glfwGetWin32Window(gw);
        if (!hwnd_) {
            errLine("software drawing needs a Win32 window; drawing with OpenGL");
            return false;
        }
        return true;
    }

    Canvas canvas(int w, int h) override {
        if (!pixels_ || w != width_ || h != height_) {
            pixels_.reset(new (std::nothrow) uint32_t[std::size_t(w) * std::size_t(h)]);
            width_ = pixels_ ? w : 0;
            height_ = pixels_ ? h : 0;
        }
        if (!pixels_) return {};
        // A DIB's 32-bit pixels are blue, green, red and an unused byte: the
        // canvas's own order.
        return Canvas{pixels_.get(), w, h, static_cast<std::size_t>(w), PixelFormat{16, 8, 0, 0}};
    }

    bool show() override {
        if (!pixels_) return false;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = width_;
        bi.bmiHeader.biHeight = -height_;  // top row first
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        HDC dc = GetDC(hwnd_);
        if (!dc) return true;  // the window is going; the next frame tries again
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width_), static_cast<DWORD>(height_), 0, 0, 0,
                          static_cast<UINT>(height_), pixels_.get(), &bi, DIB_RGB_COLORS);
        ReleaseDC(hwnd_, dc);
        return true;
    }

    void detach() override {
        pixels_.reset();
        width_ = height_ = 0;
        hwnd_ = nullptr;
    }

private:
    HWND hwnd_ = nullptr;
    std::unique_ptr<uint32_t[]> pixels_;
    int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> makePresenter() { return std::make_unique<GdiPresenter>(); }

}  // namespace tarnlink::tk

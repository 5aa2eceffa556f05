// Software-drawn frames shown through X11: into an image the X server shares
// with us (MIT-SHM, XShmPutImage), or, where it cannot share memory (a remote
// display, a server without the extension), sent in the request stream with
// XPutImage.
#include <bit>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <GLFW/glfw3.h>

#include "sink/line_sink.h"
#include "toolkit/present.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace tarnlink::tk {

namespace {

const int HOST_BYTE_ORDER = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// The channel's shift when the mask is eight contiguous bits, else -1.
int shiftOf(unsigned long mask) {
    if (mask == 0) return -1;
    const int shift = std::countr_zero(mask);
    return (mask >> shift) == 0xFF ? shift : -1;
}

// Xlib reports a failed request through a process-wide handler, which by
// default ends the process; an attach the server refuses must not.
bool trapped = false;
int trapError(Display*, XErrorEvent*) {
    trapped = true;
    return 0;
}

class X11Presenter final : public Presenter {
public:
    bool attach(GLFWwindow* gw) override {
        dpy_ = glfwGetX11Display();
        xwin_ = glfwGetX11Window(gw);
        if (!dpy_ || !xwin_) {
            errLine("software drawing needs an X11 window; drawing with OpenGL");
            return false;
        }
        if (!readVisual()) return false;
        gc_ = XCreateGC(dpy_, xwin_, 0, nullptr);
        // Shared memory only where the server reads our pixels as we write
        // them: a local server, which has our byte order.
        shm_ = XShmQueryExtension(dpy_) && ImageByteOrder(dpy_) == HOST_BYTE_ORDER;
        return true;
    }

    Canvas canvas(int w, int h) override {
        if (!image_ || image_->width != w || image_->height != h) allocate(w, h);
        if (!image_) return {};
        return Canvas{reinterpret_cast<uint32_t*>(image_->data), w, h,
                      static_cast<std::size_t>(image_->bytes_per_line) / 4, format_};
    }

    bool show() override {
        if (!image_) return false;
        put();
        return true;
    }

    void detach() override {
        release();
        if (gc_) XFreeGC(dpy_, gc_);
        gc_ = nullptr;
    }

private:
    // Serves TrueColor visuals of 32 bits per pixel with 8-bit channels in
    // any order (depth 24, or 32 with an alpha channel shown opaque).
    bool readVisual() {
        XWindowAttributes wa{};
        if (!XGetWindowAttributes(dpy_, xwin_, &wa) || !wa.visual) return refuse("no window attributes");
        visual_ = wa.visual;
        depth_ = wa.depth;
        int bpp = 0, n = 0;
        if (XPixmapFormatValues* f = XListPixmapFormats(dpy_, &n)) {
            for (int i = 0; i < n; ++i)
                if (f[i].depth == depth_) bpp = f[i].bits_per_pixel;
            XFree(f);
        }
        const int r = shiftOf(visual_->red_mask), g = shiftOf(visual_->green_mask), b = shiftOf(visual_->blue_mask);
        if (visual_->c_class != TrueColor || bpp != 32 || (depth_ != 24 && depth_ != 32) || r < 0 || g < 0 || b < 0)
            return refuse("a visual of depth " + std::to_string(depth_) + ", " + std::to_string(bpp) +
                          " bits per pixel, class " + std::to_string(visual_->c_class));
        const uint32_t rgb = uint32_t(visual_->red_mask | visual_->green_mask | visual_->blue_mask);
        format_ = PixelFormat{r, g, b, depth_ == 32 ? ~rgb : 0u};
        return true;
    }

    bool refuse(const std::string& why) {
        errLine("software drawing cannot serve this display (" + why + "); drawing with OpenGL");
        return false;
    }

    void allocate(int w, int h) {
        release();
        if (shm_ && allocateShared(w, h)) return;
        shm_ = false;  // refused once, refused for good
        auto* data = static_cast<char*>(std::malloc(std::size_t(w) * std::size_t(h) * 4));
        if (!data) return;
        image_ = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), 32, w * 4);
        if (!image_) {
            std::free(data);
            return;
        }
        // Our pixels are host words; Xlib reorders them for a server of the other order.
        image_->byte_order = HOST_BYTE_ORDER;
    }

    bool allocateShared(int w, int h) {
        shmInfo_ = XShmSegmentInfo{};
        image_ = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shmInfo_,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (!image_) return false;
        shmInfo_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * std::size_t(h), IPC_CREAT | 0600);
        if (shmInfo_.shmid < 0) return dropShared();
        shmInfo_.shmaddr = image_->data = static_cast<char*>(shmat(shmInfo_.shmid, nullptr, 0));
        if (shmInfo_.shmaddr == reinterpret_cast<char*>(-1)) {
            shmInfo_.shmaddr = image_->data = nullptr;
            return dropShared();
        }
        shmInfo_.readOnly = False;
        trapped = false;
        XErrorHandler previous = XSetErrorHandler(trapError);
        const bool attached = XShmAttach(dpy_, &shmInfo_) && (XSync(dpy_, False), !trapped);
        XSetErrorHandler(previous);
        // Gone once both sides detach: no segment outlives the process.
        shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
        if (!attached) return dropShared();
        attached_ = true;
        return true;
    }

    bool dropShared() {
        if (shmInfo_.shmaddr) shmdt(shmInfo_.shmaddr);
        if (shmInfo_.shmid >= 0) shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        image_ = nullptr;
        shmInfo_ = XShmSegmentInfo{};
        return false;
    }

    void release() {
        if (!image_) return;
        if (attached_) {
            XShmDetach(dpy_, &shmInfo_);
            XSync(dpy_, False);  // the server lets go before the memory does
            attached_ = false;
            shmdt(shmInfo_.shmaddr);
            image_->data = nullptr;
        }
        XDestroyImage(image_);  // frees the pixels of an unshared image
        image_ = nullptr;
    }

    void put() {
        const auto w = static_cast<unsigned>(image_->width), h = static_cast<unsigned>(image_->height);
        if (attached_) {
            XShmPutImage(dpy_, xwin_, gc_, image_, 0, 0, 0, 0, w, h, False);
            // The server reads the shared pixels after the request: the next
            // frame may draw over them only once it has.
            XSync(dpy_, False);
        } else {
            XPutImage(dpy_, xwin_, gc_, image_, 0, 0, 0, 0, w, h);
            XFlush(dpy_);
        }
    }

    Display* dpy_ = nullptr;
    ::Window xwin_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    GC gc_ = nullptr;
    PixelFormat format_;
    bool shm_ = false, attached_ = false;
    XShmSegmentInfo shmInfo_{};
    XImage* image_ = nullptr;
};

}  // namespace

std::unique_ptr<Presenter> makePresenter() { return std::make_unique<X11Presenter>(); }

}  // namespace tarnlink::tk

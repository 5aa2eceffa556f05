// Software drawing: the window has no GL context; frames are drawn on the CPU
// (raster.cpp) into an image the platform's presenter shows (present.h). The
// last image is kept, so an expose shows it again as it was.
#include <memory>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include "toolkit/backend.h"
#include "toolkit/present.h"
#include "toolkit/raster.h"

namespace tarnlink::tk {

namespace {

class SoftwareBackend final : public Backend {
public:
    Renderer kind() const override { return Renderer::Software; }

    void hint() override { glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API); }

    bool attach(GLFWwindow* gw) override {
        window_ = gw;
        if (!presenter_->attach(gw)) return false;
        ImGui_ImplGlfw_InitForOther(gw, true);
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = "tarnlink_software";
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        return true;
    }

    void newFrame() override {
        // The atlas as the fonts built it, one byte per texel: no RGBA copy.
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* pixels = nullptr;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &atlas_.width, &atlas_.height);
        atlas_.alpha = pixels;
        io.Fonts->SetTexID(&atlas_);
        ImGui_ImplGlfw_NewFrame();
    }

    void present(Color clear) override {
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(window_, &fw, &fh);
        if (fw <= 0 || fh <= 0) return;  // iconified
        Canvas c = presenter_->canvas(fw, fh);
        if (!c.pixels) return;
        clearCanvas(c, clear);
        rasterise(*ImGui::GetDrawData(), c);
        presenter_->show();
    }

    bool reshow() override { return presenter_->show(); }

    void detach() override {
        presenter_->detach();
        ImGui_ImplGlfw_Shutdown();
        window_ = nullptr;
    }

private:
    GLFWwindow* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_ = makePresenter();
    AlphaTexture atlas_;
};

}  // namespace

std::unique_ptr<Backend> makeSoftwareBackend() { return std::make_unique<SoftwareBackend>(); }

}  // namespace tarnlink::tk

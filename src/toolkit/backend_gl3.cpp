// Drawing with OpenGL 3: a GL context on the window and Dear ImGui's OpenGL 3
// renderer. Chosen with TARNLINK_RENDERER=gl, and where software drawing
// cannot serve the display.
#include <memory>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "toolkit/backend.h"

namespace tarnlink::tk {

namespace {

class Gl3Backend final : public Backend {
public:
    Renderer kind() const override { return Renderer::Gl3; }

    void hint() override {
#ifdef __APPLE__
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
#else
        // At least 3.0; Mesa then gives its newest compatibility profile, whose
        // vertex offsets let a draw list pass 64k vertices. (A core profile
        // under Xvfb presented frames late.)
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
#endif
    }

    bool attach(GLFWwindow* gw) override {
        window_ = gw;
        glfwMakeContextCurrent(gw);
        glfwSwapInterval(1);
        ImGui_ImplGlfw_InitForOpenGL(gw, true);
#ifdef __APPLE__
        const char* glsl = "#version 150";
#else
        const char* glsl = "#version 130";
#endif
        if (!ImGui_ImplOpenGL3_Init(glsl)) {
            ImGui_ImplGlfw_Shutdown();
            return false;
        }
        return true;
    }

    void newFrame() override {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
    }

    void present(Color c) override {
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(window_, &fw, &fh);
        glViewport(0, 0, fw, fh);
        glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window_);
    }

    // The back buffer holds no kept image: an expose is drawn anew.
    bool reshow() override { return false; }

    void detach() override {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        window_ = nullptr;
    }

private:
    GLFWwindow* window_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> makeGl3Backend() { return std::make_unique<Gl3Backend>(); }

}  // namespace tarnlink::tk

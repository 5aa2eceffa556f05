// Shared set-up for the toolkit's headless tests: scale 1.2 at content scale 1
// (96 dpi), an App with one master window, and pointer helpers that drive the
// same input path as a real window.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "toolkit/toolkit.h"

namespace tktest {

namespace tk = tarnlink::tk;

class ToolkitTest : public ::testing::Test {
protected:
    ToolkitTest() {
        tk::setScale(1.2f);
        tk::setContentScale(1.0f);
        app = std::make_unique<tk::App>("tk-test");
        win = &app->newWindow("Test");
        win->setMaster();
    }
    ~ToolkitTest() override {
        app.reset();
        tk::setContentScale(1.0f);
    }

    // A click at a window point: move there, press, release, one frame each.
    void click(tk::Vec2 p) {
        app->setPointer(p, false);
        app->frame();
        app->setPointer(p, true);
        app->frame();
        app->setPointer(p, false);
        app->frame();
    }
    static tk::Vec2 centre(const tk::Widget& w) {
        return {w.position().x + w.size().x / 2, w.position().y + w.size().y / 2};
    }
    static tk::Vec2 centre(tk::Vec2 pos, tk::Vec2 size) { return {pos.x + size.x / 2, pos.y + size.y / 2}; }

    // Whether the last frame drew any vertex in exactly this colour.
    static bool drawnWith(tk::Color c) {
        const ImDrawData* d = ImGui::GetDrawData();
        if (!d) return false;
        const ImU32 want = IM_COL32(c.r, c.g, c.b, c.a);
        for (int i = 0; i < d->CmdListsCount; ++i)
            for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer)
                if (v.col == want) return true;
        return false;
    }

    std::unique_ptr<tk::App> app;
    tk::Window* win = nullptr;
};

}  // namespace tktest

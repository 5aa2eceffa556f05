# Dear ImGui 1.86 for the Windows build, compiled from Debian's source package
# (TARNLINK_WINDOWS_DEPS/imgui) as Debian builds libimgui.a: stb's rectangle
# packer and TrueType reader are not compiled in but taken from stb's own
# headers, whose implementations the `stb` target (src/img) carries. The
# FreeType font builder, the GLFW platform side and the OpenGL 3 renderer are
# the parts the toolkit uses.
set(imgui_src ${TARNLINK_WINDOWS_DEPS}/imgui)
add_library(imgui STATIC
  ${imgui_src}/imgui.cpp
  ${imgui_src}/imgui_draw.cpp
  ${imgui_src}/imgui_tables.cpp
  ${imgui_src}/imgui_widgets.cpp
  ${imgui_src}/misc/freetype/imgui_freetype.cpp
  ${imgui_src}/backends/imgui_impl_glfw.cpp
  ${imgui_src}/backends/imgui_impl_opengl3.cpp
)
# The include paths as Debian installs the headers: <imgui.h>, <imgui_freetype.h>
# and <backends/...>.
target_include_directories(imgui SYSTEM PUBLIC ${imgui_src} ${imgui_src}/misc/freetype)
target_compile_definitions(imgui PRIVATE
  IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION
  "IMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>"
  IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION
  "IMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>")
# Not our code: its warnings are not ours to fix.
target_compile_options(imgui PRIVATE -w)
find_package(glfw3 CONFIG REQUIRED)
find_package(freetype CONFIG REQUIRED)
find_package(OpenGL REQUIRED)
target_link_libraries(imgui PUBLIC stb freetype glfw OpenGL::GL imm32)

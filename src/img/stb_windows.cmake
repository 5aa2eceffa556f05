# stb's implementations for the Windows build, compiled once from the headers
# of Debian's libstb-dev (TARNLINK_WINDOWS_DEPS/headers), as Debian's libstb
# carries them on Linux. A third-party library like Dear ImGui
# (src/toolkit/imgui_windows.cmake), not one of our layers.
add_library(stb STATIC ${CMAKE_CURRENT_LIST_DIR}/stb_win32.cpp)
target_include_directories(stb SYSTEM PUBLIC ${TARNLINK_WINDOWS_DEPS}/headers)
target_compile_options(stb PRIVATE -w)  # not our code

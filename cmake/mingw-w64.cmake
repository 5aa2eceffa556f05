# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, for std::thread) and running what was built under Wine.
# TARNLINK_WINDOWS_DEPS names the prefix scripts/windows builds GLFW, FreeType
# and GoogleTest into from Debian's source packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_ASM_COMPILER x86_64-w64-mingw32-gcc-posix)

if(NOT TARNLINK_WINDOWS_DEPS AND DEFINED ENV{TARNLINK_WINDOWS_DEPS})
  set(TARNLINK_WINDOWS_DEPS $ENV{TARNLINK_WINDOWS_DEPS})
endif()
set(TARNLINK_WINDOWS_DEPS "${TARNLINK_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows builds of GLFW, FreeType and GoogleTest")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNLINK_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TARNLINK_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLLs beyond Windows' own: the C++ runtime and winpthreads go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)

# pkg-config sees only the Windows builds, never the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TARNLINK_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Release at -O2, as the Linux build's RelWithDebInfo: at -O3 g++ 12 warns of
# an overlapping memcpy inside std::string's operator+ that cannot happen
# (GCC bug 105329), which -Werror turns into a failed build.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")

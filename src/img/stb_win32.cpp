// The implementations of the stb headers the programs use (PNG reading and
// writing here, TrueType and rectangle packing for Dear ImGui's font atlas).
// Debian's libstb carries them on Linux; the Windows build compiles them here,
// once.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

// The program's icon as Windows reads it from an executable's resources
// (cmake/WindowsIcon.cmake, linked into this test as into tarnlink.exe): the
// group names an image for each size, that image is the size's PNG as it is,
// and Windows decodes it to an icon of that size.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<unsigned char> resourceBytes(LPCWSTR name, LPCWSTR type) {
    HRSRC r = FindResourceW(nullptr, name, type);
    if (!r) return {};
    auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, r)));
    return {p, p + SizeofResource(nullptr, r)};
}

TEST(IconResourceTest, TheGroupPicksEachSizesPngAndWindowsDecodesIt) {
    const std::vector<unsigned char> group = resourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_FALSE(group.empty()) << "no icon group 1";
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const int id = LookupIconIdFromDirectoryEx(const_cast<PBYTE>(group.data()), TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_GT(id, 0);
        const std::vector<unsigned char> image = resourceBytes(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        EXPECT_EQ(image, fileBytes(ICON_FOLDER "/husky-dog-" + std::to_string(size) + ".png"));

        HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()), TRUE,
                                              0x00030000, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

}  // namespace

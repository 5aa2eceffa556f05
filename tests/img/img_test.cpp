// The embedded window icon: the file's bytes under its name, decoding to a
// husky head drawn in opaque greys on a transparent ground.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include <string>

#include "img/img.h"

namespace tarnlink {
namespace {

struct Pixel {
    std::uint8_t r, g, b, a;
};

Pixel at(const Rgba& img, int x, int y) {
    const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(IconTest, ResourceHoldsTheAssetFile) {
    const Resource& icon = resourceHuskyDogPng();
    EXPECT_EQ(icon.name, "husky-dog.png");
    std::ifstream in(ICON_FILE, std::ios::binary);
    ASSERT_TRUE(in) << ICON_FILE;
    const std::vector<unsigned char> file(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(icon.bytes.size(), file.size());
    EXPECT_TRUE(std::equal(icon.bytes.begin(), icon.bytes.end(), file.begin()));
}

TEST(IconTest, DecodesToGreyHeadOnTransparentGround) {
    const Rgba img = decodePng(resourceHuskyDogPng().bytes);
    ASSERT_EQ(img.width, 512);
    ASSERT_EQ(img.height, 512);
    ASSERT_EQ(img.pixels.size(), 512u * 512u * 4u);

    for (auto [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {511, 511}})
        EXPECT_EQ(at(img, x, y).a, 0) << x << "," << y;

    // Across the middle of the face: opaque, and grey (channels close together).
    for (int x = 200; x <= 312; x += 8) {
        const Pixel p = at(img, x, 300);
        EXPECT_EQ(p.a, 255) << x;
        EXPECT_LE(std::abs(p.r - p.b), 24) << x;
        EXPECT_LE(std::abs(p.r - p.g), 24) << x;
    }
}

// One image per size a desktop shows a window's icon at, each decoding to
// the size its name gives, smallest first.
TEST(IconTest, WindowIconsAtEachSize) {
    const int sizes[] = {16, 32, 48, 64, 128, 256};
    const std::span<const Resource> icons = windowIconPngs();
    ASSERT_EQ(icons.size(), std::size(sizes));
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const int n = sizes[i];
        EXPECT_EQ(icons[i].name, "husky-dog-" + std::to_string(n) + ".png");
        const Rgba img = decodePng(icons[i].bytes);
        EXPECT_EQ(img.width, n) << icons[i].name;
        EXPECT_EQ(img.height, n) << icons[i].name;
        EXPECT_EQ(at(img, 0, 0).a, 0) << icons[i].name << ": a transparent corner";
        EXPECT_EQ(at(img, n / 2, n * 300 / 512).a, 255) << icons[i].name << ": the opaque face";
    }
}

TEST(DecodeTest, RejectsWhatIsNotAnImage) {
    const Resource& icon = resourceHuskyDogPng();
    const std::vector<unsigned char> garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    EXPECT_TRUE(decodePng({}).empty());
    EXPECT_TRUE(decodePng(garbage).empty());
    EXPECT_TRUE(decodePng(icon.bytes.first(100)).empty());  // cut short
}

// Pixels the program drew come back from their PNG bytes as they were, alpha
// included; an image whose size does not match its pixels gives no bytes.
TEST(EncodeTest, RoundTripsAndRefusesMalformedImages) {
    Rgba img{3, 2, {}};
    for (int i = 0; i < 3 * 2; ++i)
        img.pixels.insert(img.pixels.end(),
                          {std::uint8_t(i * 40), std::uint8_t(255 - i), std::uint8_t(i), std::uint8_t(100 + i)});
    const std::vector<std::uint8_t> png = encodePng(img);
    ASSERT_FALSE(png.empty());
    const Rgba back = decodePng(png);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, img.pixels);

    Rgba shortOne = img;
    shortOne.pixels.pop_back();
    EXPECT_TRUE(encodePng(shortOne).empty());
    EXPECT_TRUE(encodePng(Rgba{}).empty());
    EXPECT_TRUE(encodePng(Rgba{0, 2, {}}).empty());
}

}  // namespace
}  // namespace tarnlink

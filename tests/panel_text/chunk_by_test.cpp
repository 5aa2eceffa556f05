/*
 * Checks that chunkBy() cuts a list into consecutive chunks of the given size, the last one
 * shorter when the division leaves a rest.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "panel_text/panel.h"

namespace tarnlink {
namespace {

struct ChunkCase {
    std::size_t items;
    std::size_t chunkSize;
    std::vector<std::size_t> sizes;  // of the chunks, in order
};

TEST(ChunkBy, SplitsIntoConsecutiveChunks) {
    // No items still give one chunk, an empty one.
    const ChunkCase cases[] = {
        {60, 5, std::vector<std::size_t>(12, 5)},
        {7, 5, {5, 2}},
        {0, 5, {0}},
        {5, 5, {5}},
        {10, 5, {5, 5}},
        {3, 5, {3}},
        {4, 1, {1, 1, 1, 1}},
        {3, 0, {3}},  // a size of 0 cannot split: no endless loop
        {0, 0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " by " << c.chunkSize);
        std::vector<std::uint8_t> items(c.items);
        // Counting from 1 makes the items differ (60 at the most, so no byte wraps), and the
        // joined chunks then show a lost or swapped item.
        std::iota(items.begin(), items.end(), std::uint8_t{1});
        const auto chunks = chunkBy(items, c.chunkSize);
        std::vector<std::size_t> sizes;
        std::vector<std::uint8_t> joined;
        for (const auto& chunk : chunks) {
            sizes.push_back(chunk.size());
            joined.insert(joined.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(joined, items);
    }
}

}  // namespace
}  // namespace tarnlink

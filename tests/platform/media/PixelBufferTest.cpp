/*
 * Checks the limits on pixel buffer sizes, the row layout, and the counted lock that guards access
 * to the memory. Creation returns null for a refused size, and the base address is null unless a
 * lock is held.
 */
#include "platform/media/PixelBuffer.h"

#include <gtest/gtest.h>

using tovik::platform::PixelBuffer;

TEST(PixelBufferTest, CreationRefusesZeroAndAbsurdSizes) {
    struct Case {
        size_t w, h;
        bool ok;
    } cases[] = {{0, 10, false}, {10, 0, false}, {100000, 10, false}, {10, PixelBuffer::kMaxSide + 1, false},
                 {1, 1, true},   {390, 844, true}, {391, 845, true}};
    for (const auto& c : cases) {
        auto b = PixelBuffer::create(c.w, c.h);
        EXPECT_EQ(b != nullptr, c.ok) << c.w << " x " << c.h;
        if (!b) continue;
        EXPECT_EQ(b->width(), c.w);
        EXPECT_EQ(b->height(), c.h);
        EXPECT_GE(b->bytesPerRow(), c.w * 4);
        // Rows are padded to a multiple of 64 bytes: 391 pixels need 1,564 bytes, so a row takes
        // at least 1,600. Code walking the rows must step by bytesPerRow, not by width times 4.
        EXPECT_EQ(b->bytesPerRow() % 64, 0u);
        EXPECT_EQ(b->pixelFormatType(), PixelBuffer::kPixelFormat32BGRA);
    }
}

TEST(PixelBufferTest, MemoryIsReachableOnlyWhileLockedAndStartsZeroed) {
    auto b = PixelBuffer::create(16, 4);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->baseAddress(), nullptr);
    EXPECT_FALSE(b->unlockBaseAddress());
    b->lockBaseAddress();
    // Locks are counted, so two locks need two unlocks before the address becomes null again.
    b->lockBaseAddress();
    ASSERT_NE(b->baseAddress(), nullptr);
    for (size_t i = 0; i < b->dataSize(); ++i) ASSERT_EQ(b->baseAddress()[i], 0);
    EXPECT_TRUE(b->unlockBaseAddress());
    EXPECT_NE(b->baseAddress(), nullptr);  // still locked once
    EXPECT_TRUE(b->unlockBaseAddress());
    EXPECT_EQ(b->baseAddress(), nullptr);
}

/*
 * Allocates picture memory, frees it on destruction and counts locks atomically, giving out the
 * address only while the count is above zero.
 */
#include "platform/media/PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tovik::platform {

std::shared_ptr<PixelBuffer> PixelBuffer::create(size_t width, size_t height) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    // Rounds up to a multiple of 64: a width of 17 needs 68 bytes and gets 128. The total is then
    // a multiple of the alignment too, as aligned_alloc asks.
    const size_t bytesPerRow = (width * 4 + 63) / 64 * 64;
    const size_t size = bytesPerRow * height;
    auto* data = static_cast<uint8_t*>(std::aligned_alloc(64, size));
    if (!data) return nullptr;
    std::memset(data, 0, size);
    auto* buffer = new (std::nothrow) PixelBuffer(width, height, bytesPerRow, data);
    if (!buffer) {
        std::free(data);
        return nullptr;
    }
    return std::shared_ptr<PixelBuffer>(buffer);
}

PixelBuffer::PixelBuffer(size_t width, size_t height, size_t bytesPerRow, uint8_t* data)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow), data_(data) {}

PixelBuffer::~PixelBuffer() { std::free(data_); }

void PixelBuffer::lockBaseAddress() { lockCount_.fetch_add(1); }

bool PixelBuffer::unlockBaseAddress() {
    int current = lockCount_.load();
    while (current > 0) {
        // A failed exchange reloads current, so the loop tests for zero again and the count never
        // drops below it.
        if (lockCount_.compare_exchange_weak(current, current - 1)) return true;
    }
    return false;
}

uint8_t* PixelBuffer::baseAddress() const { return isLocked() ? data_ : nullptr; }

}  // namespace tovik::platform

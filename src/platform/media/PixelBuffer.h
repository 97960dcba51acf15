#pragma once
// A frame of 32-bit BGRA pixels (byte order B, G, R, A in memory: the platform's little-endian
// premultiplied-alpha-first layout, which is also cairo's ARGB32). Rows are padded to 64 bytes.
// The memory starts zeroed. Its address is handed out only between lock and unlock.
#include "TovikSDK/TovikExport.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tovik::platform {

class TOVIK_EXPORT PixelBuffer {
public:
    static constexpr uint32_t kPixelFormat32BGRA = 0x42475241;  // 'BGRA'
    // Sides above this are refused (no display, no encoder takes them).
    static constexpr size_t kMaxSide = 16384;

    // Null for a zero or absurd size, or when the memory cannot be had.
    static std::shared_ptr<PixelBuffer> create(size_t width, size_t height);

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    size_t width() const { return width_; }
    size_t height() const { return height_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    size_t dataSize() const { return bytesPerRow_ * height_; }
    uint32_t pixelFormatType() const { return kPixelFormat32BGRA; }

    // Locks may nest; every lock needs its unlock.
    void lockBaseAddress();
    // Answers false when the buffer was not locked.
    bool unlockBaseAddress();
    bool isLocked() const { return lockCount_.load() > 0; }
    // The first byte of the first row while locked; null otherwise.
    uint8_t* baseAddress() const;

private:
    PixelBuffer(size_t width, size_t height, size_t bytesPerRow, uint8_t* data);
    size_t width_, height_, bytesPerRow_;
    uint8_t* data_;
    std::atomic<int> lockCount_{0};
};

}  // namespace tovik::platform

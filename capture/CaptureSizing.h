#pragma once

#include <cstdint>

// How large an image of a display the sampler gets. The sampler needs only a few thousand
// pixels, so both capture backends reduce the desktop to at most 480 pixels wide.
namespace Quve {

inline constexpr uint32_t MaxSampleWidth = 480;

struct SampleSize {
    uint32_t mipLevel = 0; // level of the GPU mip chain read back (0 for GDI)
    uint32_t width = 0;
    uint32_t height = 0;
};

// Desktop duplication: halve (each side at least 1) until the width is at most 480; the
// number of halvings is the mip level read back.
SampleSize MipSampleSize(uint32_t outputWidth, uint32_t outputHeight);

// GDI: one StretchBlt scaled by min(480 / width, 1) in single precision (a width of 0 counts
// as 1), each side truncated and at least 1.
SampleSize GdiSampleSize(uint32_t outputWidth, uint32_t outputHeight);

} // namespace Quve

#include "capture/CaptureSizing.h"

#include <algorithm>

namespace Quve {

SampleSize MipSampleSize(uint32_t outputWidth, uint32_t outputHeight) {
    SampleSize size{0, outputWidth, outputHeight};
    while (size.width > MaxSampleWidth) {
        size.width = std::max(size.width >> 1, 1u);
        size.height = std::max(size.height >> 1, 1u);
        ++size.mipLevel;
    }
    return size;
}

SampleSize GdiSampleSize(uint32_t outputWidth, uint32_t outputHeight) {
    const float scale =
        std::min(static_cast<float>(MaxSampleWidth) / static_cast<float>(std::max(outputWidth, 1u)), 1.0f);
    const auto scaled = [scale](uint32_t side) {
        return std::max(static_cast<uint32_t>(static_cast<float>(side) * scale), 1u);
    };
    return {0, scaled(outputWidth), scaled(outputHeight)};
}

} // namespace Quve

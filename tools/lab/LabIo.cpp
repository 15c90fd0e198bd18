#include "tools/lab/LabIo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace QuveLab {

std::string FormatFloat(float value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

namespace {

// A compressed image holds far more pixels than bytes, but not unboundedly more. The most an
// honest file of stb_image's formats decodes to is about 33,000 bytes of RGBA per byte: a
// 1-bit PNG of one colour (deflate packs at most 1032 bytes into one, and each byte holds 8
// pixels of 4 bytes). A header that promises more than twice that describes a file that is not
// there, and decoding it would only fill gigabytes with nothing.
constexpr uint64_t MaxDecodedBytesPerFileByte = 65536;

void ImageFailure(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "quvela-lab: cannot read image '%s': %s\n", path.c_str(), reason.c_str());
}

} // namespace

bool LoadImage(const std::string& path, Image& image) {
    std::error_code error;
    const uintmax_t fileBytes = std::filesystem::file_size(path, error);
    if (error) {
        ImageFailure(path, error.message());
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info(path.c_str(), &width, &height, &channels) == 0) {
        ImageFailure(path, stbi_failure_reason());
        return false;
    }
    if (width <= 0 || height <= 0) {
        ImageFailure(path, "it has no pixels (" + std::to_string(width) + "x" + std::to_string(height) + ")");
        return false;
    }
    const uint64_t decodedBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (decodedBytes / MaxDecodedBytesPerFileByte > fileBytes) {
        ImageFailure(path, "its header claims " + std::to_string(width) + "x" + std::to_string(height) +
                               " pixels, more than a file of " + std::to_string(fileBytes) + " bytes holds");
        return false;
    }
    stbi_uc* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (pixels == nullptr) {
        ImageFailure(path, stbi_failure_reason());
        return false;
    }
    image.rgba.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return true;
}

bool SavePng(const std::string& path, const Image& image) {
    if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) == 0) {
        std::fprintf(stderr, "quvela-lab: cannot write '%s'\n", path.c_str());
        return false;
    }
    return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != 'x' && *end != 'X')) {
        return false;
    }
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace QuveLab

#include "tools/lab/LabIo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool LoadImage(const std::string& path, Image& image) {
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (pixels == nullptr) {
        std::fprintf(stderr, "quvela-lab: cannot read image '%s': %s\n", path.c_str(), stbi_failure_reason());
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

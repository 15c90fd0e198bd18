#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small shared helpers of the lab subcommands: number formatting and image files.
namespace QuveLab {

// The exit code of a command whose input file cannot be used (unreadable, malformed, or a
// header promising more than the file holds), as for bad arguments.
inline constexpr int BadInputExit = 2;

// A float as JSON with 9 significant digits (enough to round-trip any f32); non-finite
// values, which JSON cannot carry, become null.
std::string FormatFloat(float value);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // 8-bit RGBA, top row first
};

// Reads any image stb_image understands that has at least one pixel and no more than the
// file's size can hold; false with one message on standard error naming the file otherwise.
bool LoadImage(const std::string& path, Image& image);
bool SavePng(const std::string& path, const Image& image);

// Parses "WxH" with both sides positive.
bool ParseSize(const std::string& text, int& width, int& height);

} // namespace QuveLab

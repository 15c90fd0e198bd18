#pragma once

#include <windows.h>

#include <cstdint>

// Scoped owners of GDI device contexts and of the DIB sections drawn into them, each released
// with the function the documentation of its creator names.
namespace Quve {

// The whole screen's DC (GetDC of no window), released with ReleaseDC.
class ScreenDC {
public:
    ScreenDC() : dc(GetDC(nullptr)) {}
    ~ScreenDC() {
        if (dc != nullptr) {
            ReleaseDC(nullptr, dc);
        }
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;

    HDC Get() const { return dc; }
    explicit operator bool() const { return dc != nullptr; }

private:
    HDC dc;
};

// A memory DC compatible with another; what was selected into it is put back before DeleteDC,
// so an object selected here can be deleted afterwards. Declare it after the objects it selects.
class MemoryDC {
public:
    explicit MemoryDC(HDC compatibleWith) : dc(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDC() {
        if (dc != nullptr) {
            if (previous != nullptr) {
                SelectObject(dc, previous);
            }
            DeleteDC(dc);
        }
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    HDC Get() const { return dc; }
    explicit operator bool() const { return dc != nullptr; }

    void Select(HGDIOBJ object) {
        const HGDIOBJ replaced = SelectObject(dc, object);
        if (previous == nullptr) {
            previous = replaced;
        }
    }

private:
    HDC dc;
    HGDIOBJ previous = nullptr;
};

// A 32-bit top-down DIB section (B, G, R, A bytes, row 0 first, rows width * 4 bytes apart),
// deleted with DeleteObject.
class DibSection {
public:
    DibSection(HDC reference, int width, int height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // negative: top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<std::uint8_t*>(pixels);
    }
    ~DibSection() {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
    }
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    HBITMAP Get() const { return bitmap; }
    // Valid while the section lives; call GdiFlush before reading what GDI drew.
    const std::uint8_t* Bits() const { return bits; }
    explicit operator bool() const { return bitmap != nullptr && bits != nullptr; }

private:
    HBITMAP bitmap = nullptr;
    std::uint8_t* bits = nullptr;
};

} // namespace Quve

/*
 * Draws GDI text into memory and lets a test measure what came out, pixel by pixel. Drawing and
 * measuring calls go through one DC, while the readers look straight at the bitmap's memory
 * through a pointer obtained when it was created. Drawn pixels stay until something overwrites
 * them, so a test that needs a fresh background fills it first.
 */
#pragma once
// A memory DC with a top-down 32-bit DIB section and a font, for the tests of
// the GDI text calls.

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_control.h"
#include "gdi_dib_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct InkBox
{
    int left = 0;
    int top = 0;
    int right = 0; // exclusive
    int bottom = 0; // exclusive
    bool empty = true;
};

inline HFONT MakeFont(int height, const char* face = "DejaVu Sans", int weight = FW_NORMAL, bool italic = false,
                      BYTE quality = ANTIALIASED_QUALITY)
{
    return CreateFontA(height, 0, 0, 0, weight, italic ? 1 : 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, quality, VARIABLE_PITCH, face);
}

inline std::string FileName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Canvas
{
public:
    // The canvas takes over the font: the destructor deletes it, so a caller must neither delete
    // it nor give it to two canvases. Without one, the DC keeps its default font.
    Canvas(int width, int height, HFONT font = nullptr) : width(width), height(height), font(font)
    {
        dc = CreateCompatibleDC(nullptr);
        // The negative height puts the top row first in memory, which At relies on when it
        // multiplies y by the width.
        BITMAPINFO info = Dib32Info(width, -height);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<uint32_t*>(bits);
        previousBitmap = SelectObject(dc, bitmap);
        if (font)
            previousFont = SelectObject(dc, font);
        // The font atlas's way of drawing: white on black.
        SetMapMode(dc, MM_TEXT);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
    }
    ~Canvas()
    {
        // The DC gets its first objects back before the deletes, because GDI does not properly
        // free an object that is still selected.
        SelectObject(dc, previousBitmap);
        if (previousFont)
            SelectObject(dc, previousFont);
        DeleteDC(dc);
        DeleteObject(bitmap);
        if (font)
            DeleteObject(font);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Rows of 32-bit pixels need no padding, so the width is also the stride. Coordinates are not
    // range-checked.
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t Red(int x, int y) const { return uint8_t(At(x, y) >> 16); }
    void FillWith(uint32_t value) { std::fill(pixels, pixels + size_t(width) * size_t(height), value); }
    std::vector<uint32_t> Copy() const { return {pixels, pixels + size_t(width) * size_t(height)}; }

    BOOL Draw(int x, int y, const std::u16string& text, UINT options = ETO_OPAQUE, const RECT* rect = nullptr)
    {
        return ExtTextOutW(dc, x, y, options, rect, text.data(), UINT(text.size()), nullptr);
    }
    SIZE Extent(const std::u16string& text) const
    {
        SIZE size;
        EXPECT_TRUE(GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size));
        return size;
    }
    TEXTMETRICW Metrics() const
    {
        TEXTMETRICW metrics{};
        EXPECT_TRUE(GetTextMetricsW(dc, &metrics));
        return metrics;
    }

    // Pixels whose colour differs from the background value.
    InkBox Ink(uint32_t background = 0) const
    {
        InkBox box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                if (At(x, y) == background)
                    continue;
                // The first differing pixel starts the box and later ones widen it: (5, 2) gives
                // 5, 2, 6, 3, then (3, 4) makes it 3, 2, 6, 5.
                if (box.empty)
                    box = {x, y, x + 1, y + 1, false};
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        return box;
    }

    int width;
    int height;
    HFONT font;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // Belongs to the bitmap and is valid only as long as it exists.
    uint32_t* pixels = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    HGDIOBJ previousFont = nullptr;
};

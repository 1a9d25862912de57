// Converts any bytes to UTF-16 and draws them with any font size, placement,
// options, rectangle and bitmap size. The conversion stays within its output
// and agrees with its needed-size answer; drawing writes inside the bitmap
// only, and with ETO_CLIPPED inside the rectangle only.
#include "fuzz_registry.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi_dib_info.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace fuzz_gdi_text {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Take(size_t bytes)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value |= uint32_t(m_at < m_size ? m_data[m_at++] : 0) << (8 * i);
        return value;
    }
    const char* Rest() const { return reinterpret_cast<const char*>(m_data + std::min(m_at, m_size)); }
    size_t RestSize() const { return m_size - std::min(m_at, m_size); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

HFONT FontFor(uint32_t choice)
{
    // At most 1024 fonts are made and kept for the whole run.
    static std::map<uint32_t, HFONT> fonts;
    static const int heights[] = {0, 2, 12, 23, 200, -1, -16, -300};
    static const char* faces[] = {"DejaVu Sans", "DejaVu Serif", "No Such Face", ""};
    choice &= 0x3FF;
    auto found = fonts.find(choice);
    if (found != fonts.end())
        return found->second;
    bool lines = (choice & 0x20) != 0;
    HFONT font = CreateFontA(heights[choice & 7], (choice & 0x200) ? 7 : 0, 0, 0,
                             (choice & 0x8) ? FW_BOLD : FW_NORMAL, (choice >> 4) & 1, lines, lines,
                             DEFAULT_CHARSET, 0, 0, (choice & 0x40) ? NONANTIALIASED_QUALITY : ANTIALIASED_QUALITY,
                             VARIABLE_PITCH, faces[(choice >> 7) & 3]);
    Check(font != nullptr);
    fonts[choice] = font;
    return font;
}

std::u16string Convert(Input& input)
{
    static const UINT pages[] = {CP_UTF8, CP_ACP, CP_THREAD_ACP, 1252, 437, CP_UTF7};
    UINT page = pages[input.Take(1) % 6];
    DWORD flags = input.Take(1) & 0x0F;
    int capacity = int(input.Take(2) % 600);
    bool minusOne = (capacity & 1) != 0;
    std::vector<char> text(input.Rest(), input.Rest() + std::min<size_t>(input.RestSize(), 4096));
    if (minusOne)
        text.push_back('\0');
    if (text.empty())
        return {};
    int count = minusOne ? -1 : int(text.size());

    int needed = MultiByteToWideChar(page, flags, text.data(), count, nullptr, 0);
    Check(needed >= 0 && needed <= int(text.size()));
    std::vector<WCHAR> exact(size_t(capacity) + (capacity == 0 ? 1 : 0));
    int made = MultiByteToWideChar(page, flags, text.data(), count, capacity ? exact.data() : nullptr, capacity);
    Check(made <= capacity || capacity == 0);
    if (capacity > 0 && made > 0)
        Check(made == needed);
    if (needed == 0)
        return {};
    std::u16string out(size_t(needed), u'\0');
    Check(MultiByteToWideChar(page, flags, text.data(), count, out.data(), needed) == needed);
    return out;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    int width = int(input.Take(2) % 301);
    int height = int(int16_t(input.Take(2))) % 301;
    int x = int(input.Take(4));
    int y = int(input.Take(4));
    uint32_t optionBits = input.Take(1);
    UINT options = ((optionBits & 1) ? ETO_OPAQUE : 0) | ((optionBits & 2) ? ETO_CLIPPED : 0) |
                   ((optionBits & 4) ? ETO_GLYPH_INDEX : 0);
    bool withRect = (optionBits & 8) != 0;
    bool withDx = (optionBits & 16) != 0;
    bool transparent = (optionBits & 32) != 0;
    UINT align = input.Take(1) & (TA_CENTER | TA_BASELINE | TA_UPDATECP);
    uint32_t fontChoice = input.Take(2);
    RECT rect;
    rect.left = LONG(input.Take(4));
    rect.top = LONG(input.Take(4));
    rect.right = LONG(input.Take(4));
    rect.bottom = LONG(input.Take(4));
    if ((optionBits & 64) != 0)
    {
        // Mostly a rectangle near the bitmap.
        rect.left = int8_t(rect.left);
        rect.top = int8_t(rect.top);
        rect.right = uint8_t(rect.right);
        rect.bottom = uint8_t(rect.bottom);
    }
    if ((optionBits & 128) != 0)
    {
        x = int8_t(x) * 2;
        y = int8_t(y) * 2;
    }
    std::u16string text = Convert(input);

    HDC dc = CreateCompatibleDC(nullptr);
    Check(dc != nullptr);
    HGDIOBJ oldFont = SelectObject(dc, FontFor(fontChoice));
    SetTextAlign(dc, align);
    SetBkMode(dc, transparent ? TRANSPARENT : OPAQUE);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(1, 2, 3));
    MoveToEx(dc, x / 3, y / 3, nullptr);

    BITMAPINFO info = Dib32Info(width, height);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    Check((dib != nullptr) == (width > 0 && height != 0));
    HGDIOBJ oldBitmap = nullptr;
    const uint32_t pattern = 0xA5C3E1F0;
    size_t pixelCount = size_t(width) * size_t(std::abs(height));
    if (dib)
    {
        oldBitmap = SelectObject(dc, dib);
        std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + pixelCount, pattern);
    }

    std::vector<int> dx;
    if (withDx)
        for (size_t i = 0; i < text.size(); ++i)
            dx.push_back(int(int16_t(text[i] * 2654435761u >> 16)));
    Check(ExtTextOutW(dc, x, y, options, withRect ? &rect : nullptr, text.data(), UINT(text.size()),
                      withDx ? dx.data() : nullptr));
    SIZE extent;
    Check(GetTextExtentPoint32W(dc, text.data(), int(text.size()), &extent));
    Check(extent.cx >= 0);

    if (dib && withRect && (options & ETO_CLIPPED))
    {
        // Outside the rectangle every pixel keeps its value.
        const auto* pixels = static_cast<const uint32_t*>(bits);
        for (int row = 0; row < std::abs(height); ++row)
        {
            int deviceY = height < 0 ? row : std::abs(height) - 1 - row;
            for (int column = 0; column < width; ++column)
            {
                bool inside = column >= rect.left && column < rect.right && deviceY >= rect.top && deviceY < rect.bottom;
                if (!inside)
                    Check(pixels[size_t(row) * size_t(width) + size_t(column)] == pattern);
            }
        }
    }

    if (dib)
        Check(SelectObject(dc, oldBitmap) == dib);
    Check(SelectObject(dc, oldFont) != nullptr);
    Check(DeleteDC(dc));
    if (dib)
        Check(DeleteObject(dib));
    return 0;
}

} // namespace fuzz_gdi_text

ZP_FUZZ_TARGET(fuzz_gdi_text)

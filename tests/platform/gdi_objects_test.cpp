// GDI objects: selection, lifetimes, handles, DC state and DIB sections.
#include "gdi_test_canvas.h"

#include "platform/win32/win_files.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A negative height gives top-down rows, a positive one bottom-up rows. The caller owns the bitmap
// and must delete it; the pixel address is handed out only if bits is given.
HBITMAP MakeDib(int width, int height, void** bits = nullptr)
{
    BITMAPINFO info = Dib32Info(width, height);
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

} // namespace

TEST(GdiObjects, SelectObjectReturnsThePreviousObjectOfTheSameKind)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    HFONT first = MakeFont(16);
    HFONT second = MakeFont(20);
    HBITMAP dib = MakeDib(8, -8);

    // A new DC already holds the stock system font, so even the first selection has a previous
    // object to return.
    EXPECT_EQ(SelectObject(dc, first), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(dc, second), first);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), second);
    // A memory DC starts with a placeholder bitmap. It is kept here because selecting it again is
    // how the DIB is taken out of the DC.
    HGDIOBJ placeholder = SelectObject(dc, dib);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(GetObjectType(placeholder), OBJ_BITMAP);
    EXPECT_EQ(SelectObject(dc, second), second) << "selecting the same font again";
    EXPECT_EQ(SelectObject(dc, placeholder), dib);
    EXPECT_EQ(SelectObject(dc, GetStockObject(SYSTEM_FONT)), second);

    EXPECT_EQ(SelectObject(dc, dc), nullptr) << "a DC is not selectable";
    // The DC goes first. A font or bitmap that is still selected refuses deletion, so this order
    // holds whatever the DC has selected.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_TRUE(DeleteObject(dib));
}

TEST(GdiObjects, SelectedObjectsLiveUntilTheirDcLetsGo)
{
    // Counts are compared with this starting value, so objects that already exist do not matter.
    size_t before = GdiLiveObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = MakeFont(16);
    HBITMAP dib = MakeDib(4, -4);
    SelectObject(dc, font);
    SelectObject(dc, dib);
    // The three are the DC, the font and the DIB; the DC's placeholder bitmap is not counted.
    EXPECT_EQ(GdiLiveObjectCount(), before + 3);

    EXPECT_FALSE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(dib));
    EXPECT_EQ(GetObjectType(font), OBJ_FONT) << "a refused delete leaves the object whole";
    EXPECT_FALSE(DeleteObject(dc)) << "DCs go through DeleteDC";

    // Nothing was selected back, so deleting the DC must itself release the font and the DIB. The
    // same two deletes that were refused above then succeed.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteObject(dib));
    EXPECT_EQ(GdiLiveObjectCount(), before);

    // Stale handles stay dead even when their slots are used again.
    HFONT reused = MakeFont(16);
    HBITMAP reusedDib = MakeDib(4, -4);
    // The new handle must differ in value from the deleted one; otherwise the old handle would
    // silently refer to the new font.
    EXPECT_NE(reused, font);
    EXPECT_EQ(GetObjectType(font), 0u);
    EXPECT_EQ(GetObjectType(dib), 0u);
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SIZE size;
    // The deleted DC is passed to several calls, each of which has its own failure value: FALSE,
    // CLR_INVALID, GDI_ERROR or 0.
    EXPECT_FALSE(GetTextExtentPoint32W(dc, u"a", 1, &size));
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetTextAlign(dc, TA_BASELINE), GDI_ERROR);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), 0);
    EXPECT_TRUE(DeleteObject(reused));
    EXPECT_TRUE(DeleteObject(reusedDib));
}

TEST(GdiObjects, BitmapIsSelectedIntoOneDcAtATime)
{
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(a);
    ASSERT_NE(b, nullptr);
    HBITMAP dib = MakeDib(4, -4);
    HGDIOBJ placeholder = SelectObject(a, dib);
    // The refusal is a null result, while a successful selection returns the previous object,
    // which for a fresh DC is its placeholder.
    EXPECT_EQ(SelectObject(b, dib), nullptr);
    // Fonts may be shared.
    HFONT font = MakeFont(12);
    SelectObject(a, font);
    EXPECT_NE(SelectObject(b, font), nullptr);
    // Putting the placeholder back releases the DIB from a, and only then can b take it.
    SelectObject(a, placeholder);
    EXPECT_NE(SelectObject(b, dib), nullptr);
    DeleteDC(a);
    DeleteDC(b);
    EXPECT_TRUE(DeleteObject(dib));
    EXPECT_TRUE(DeleteObject(font));
}

TEST(GdiObjects, StockObjectsAreNeverDeleted)
{
    for (int stock : {SYSTEM_FONT, DEFAULT_GUI_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT, OEM_FIXED_FONT})
    {
        HGDIOBJ font = GetStockObject(stock);
        ASSERT_NE(font, nullptr) << stock;
        EXPECT_EQ(GetStockObject(stock), font);
        // Deleting a stock object reports success but has no effect: the handle must still be a
        // font afterwards.
        EXPECT_TRUE(DeleteObject(font));
        EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    }
    GdiFontDetails details;
    ASSERT_TRUE(GdiGetFontDetails(static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT)), &details));
    EXPECT_EQ(details.family, "DejaVu Sans Mono");
    // An index that names no stock font gives null, not a fallback font.
    EXPECT_EQ(GetStockObject(0), nullptr);
    EXPECT_EQ(GetStockObject(15), nullptr);
}

TEST(GdiObjects, TheFontAtlasCycleLeavesNothingBehind)
{
    // The balance is taken before the font is made, so the loop should end one above it and the
    // last delete should return to it.
    size_t before = GdiLiveObjectCount();
    HFONT font = MakeFont(18);
    for (char16_t c : std::u16string(u"Ab\u00E9"))
    {
        HDC dc = CreateCompatibleDC(nullptr);
        EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
        HGDIOBJ oldFont = SelectObject(dc, font);
        // Every pass has a new DC, so the previous colours are the defaults, black text on white,
        // each time.
        EXPECT_EQ(SetTextColor(dc, 0xFFFFFF), RGB(0, 0, 0));
        EXPECT_EQ(SetBkColor(dc, 0), RGB(255, 255, 255));
        SetTextAlign(dc, TA_LEFT);
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32W(dc, &c, 1, &size));
        void* bits = nullptr;
        // The bitmap is the character's cell plus one pixel on each side, and the text is drawn at
        // (1, 1) to match. A cell of 10 by 18 gives 12 by 20, negated for top-down rows.
        HBITMAP dib = MakeDib(size.cx + 2, -(size.cy + 2), &bits);
        ASSERT_NE(bits, nullptr);
        HGDIOBJ oldBitmap = SelectObject(dc, dib);
        ASSERT_TRUE(ExtTextOutW(dc, 1, 1, ETO_OPAQUE, nullptr, &c, 1, nullptr));
        EXPECT_TRUE(GdiFlush());
        // The old objects must go back before the deletes: the DIB is deleted while its DC still
        // exists, which is refused for a selected bitmap.
        SelectObject(dc, oldBitmap);
        SelectObject(dc, oldFont);
        EXPECT_TRUE(DeleteObject(dib));
        EXPECT_TRUE(DeleteDC(dc));
    }
    EXPECT_EQ(GdiLiveObjectCount(), before + 1);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(GdiLiveObjectCount(), before);
}

TEST(GdiObjects, DcStateSettersReturnThePreviousValue)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    // A refused mode answers 0 and leaves the old one in place, as the next line checks. The same
    // holds for the background mode below.
    EXPECT_EQ(SetMapMode(dc, MM_HIMETRIC), 0) << "only device pixels are drawn";
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(SetBkColor(dc, RGB(4, 5, 6)), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    // Both default flags are 0, so the previous alignment reads as 0 here; that is a valid answer
    // and not a failure, which would be GDI_ERROR.
    EXPECT_EQ(SetTextAlign(dc, TA_BASELINE | TA_CENTER), TA_TOP | TA_LEFT);
    EXPECT_EQ(SetTextAlign(dc, TA_TOP), TA_BASELINE | TA_CENTER);
    // Drawing into the placeholder bitmap of a new DC succeeds and draws nothing.
    EXPECT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, nullptr, u"x", 1, nullptr));
    EXPECT_TRUE(DeleteDC(dc));
    // The DC was deleted just above. A null reference DC is accepted elsewhere, but a stale one is
    // refused.
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(dc)), nullptr);
}

TEST(GdiObjects, DibSectionsAreZeroFilledAndDescribeThemselves)
{
    for (int height : {-5, 5})
    {
        void* bits = nullptr;
        HBITMAP dib = MakeDib(3, height, &bits);
        ASSERT_NE(dib, nullptr);
        ASSERT_NE(bits, nullptr);
        const auto* bytes = static_cast<const uint8_t*>(bits);
        // Three pixels by five rows by four bytes are 60 bytes, the whole bitmap, since 32-bit
        // rows need no padding.
        for (int i = 0; i < 3 * 5 * 4; ++i)
            ASSERT_EQ(bytes[i], 0);
        BITMAP info{};
        EXPECT_EQ(GetObjectA(dib, sizeof(info), &info), int(sizeof(BITMAP)));
        EXPECT_EQ(info.bmWidth, 3);
        // The height is reported as a positive count for both row orders, so it does not tell
        // which one the bitmap has.
        EXPECT_EQ(info.bmHeight, 5);
        EXPECT_EQ(info.bmWidthBytes, 12);
        EXPECT_EQ(info.bmBitsPixel, 32);
        EXPECT_EQ(info.bmBits, bits);
        EXPECT_TRUE(DeleteObject(dib));
    }
}

TEST(GdiObjects, BottomUpDibKeepsTheTopRowLast)
{
    void* bits = nullptr;
    HBITMAP dib = MakeDib(60, 40, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, dib);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, 0);
    SetBkMode(dc, TRANSPARENT);
    RECT topRow{0, 0, 60, 1};
    SetBkColor(dc, RGB(9, 9, 9));
    // With ETO_OPAQUE and no text the call only fills the rectangle with the background colour.
    // This happens despite the transparent mode set above, which does not govern the rectangle.
    ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &topRow, nullptr, 0, nullptr));
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // Row 0 of the picture is the last of the 40 stored rows, so it starts at pixel 39 * 60 =
    // 2340. Equal red, green and blue keep the check independent of the channel order.
    EXPECT_EQ(pixels[39 * 60], 0x00090909u);
    EXPECT_EQ(pixels[0], 0u);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST(GdiObjects, UnsupportedDibSectionsAreRefused)
{
    // Every entry starts as a valid header and is then spoilt in one respect, so a refusal can be
    // put down to that change.
    std::vector<BITMAPINFO> bad(8, Dib32Info(4, -4));
    bad[0].bmiHeader.biBitCount = 24;
    bad[1].bmiHeader.biCompression = BI_BITFIELDS;
    bad[2].bmiHeader.biWidth = 0;
    bad[3].bmiHeader.biHeight = 0;
    bad[4].bmiHeader.biPlanes = 2;
    bad[5].bmiHeader.biSize = 12;
    // 100000 by 100000 pixels at 4 bytes each are 40 billion bytes, more than a 32-bit size can
    // hold.
    bad[6].bmiHeader.biWidth = 100000;
    bad[6].bmiHeader.biHeight = -100000;
    // INT32_MIN has no positive counterpart in 32 bits, so its row count cannot be found by plain
    // negation.
    bad[7].bmiHeader.biHeight = INT32_MIN;
    for (const BITMAPINFO& info : bad)
    {
        // Starts as a non-null value, so the null found afterwards shows that the refused call
        // cleared it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    BITMAPINFO good = Dib32Info(4, -4);
    void* bits = nullptr;
    int mapping = 0;
    // The header is valid here, so each of these refusals is due to another argument: a mapping
    // handle, an unknown colour usage, or no header at all.
    EXPECT_EQ(CreateDIBSection(nullptr, &good, DIB_RGB_COLORS, &bits, &mapping, 0), nullptr);
    EXPECT_EQ(CreateDIBSection(nullptr, &good, 7, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// Each DC attribute: Set answers the value before and stores the value as the
// attribute keeps it, Get answers that; a value the attribute refuses leaves
// it alone with ERROR_INVALID_PARAMETER; on a handle that is no DC both
// answer the failure value.
TEST(GdiObjects, DcAttributesAnswerThePreviousValueOrTheirFailure)
{
    // One row describes one attribute. The value passed and the value stored are kept apart
    // because some setters drop bits, and refused stays empty for attributes that have no refused
    // value to test.
    struct Case
    {
        const char* name;
        std::function<DWORD(HDC, DWORD)> set;
        std::function<DWORD(HDC)> get;
        DWORD initial;
        DWORD value;
        DWORD stored;
        std::optional<DWORD> refused;
        DWORD failure;
    };
    // The colours lose their top byte: 0xFF123456 is kept as 0x123456. Text alignment likewise
    // drops the 0x8000 bit. Map mode has MM_TEXT as its only accepted value, so its row sets what
    // is already there.
    const Case cases[] = {
        {"map mode", [](HDC dc, DWORD v) { return DWORD(SetMapMode(dc, int(v))); },
         [](HDC dc) { return DWORD(GetMapMode(dc)); }, MM_TEXT, MM_TEXT, MM_TEXT, 2, 0},
        {"text colour", [](HDC dc, DWORD v) { return DWORD(SetTextColor(dc, v)); },
         [](HDC dc) { return DWORD(GetTextColor(dc)); }, RGB(0, 0, 0), 0xFF123456, 0x123456, std::nullopt,
         CLR_INVALID},
        {"background colour", [](HDC dc, DWORD v) { return DWORD(SetBkColor(dc, v)); },
         [](HDC dc) { return DWORD(GetBkColor(dc)); }, RGB(255, 255, 255), 0x01ABCDEF, 0xABCDEF, std::nullopt,
         CLR_INVALID},
        {"background mode", [](HDC dc, DWORD v) { return DWORD(SetBkMode(dc, int(v))); },
         [](HDC dc) { return DWORD(GetBkMode(dc)); }, OPAQUE, TRANSPARENT, TRANSPARENT, 3, 0},
        {"text align", [](HDC dc, DWORD v) { return DWORD(SetTextAlign(dc, v)); },
         [](HDC dc) { return DWORD(GetTextAlign(dc)); }, TA_LEFT | TA_TOP | TA_NOUPDATECP,
         TA_BASELINE | TA_CENTER | 0x8000u, TA_BASELINE | TA_CENTER, std::nullopt, GDI_ERROR},
    };
    for (const Case& c : cases)
    {
        // A new DC for each row, so the initial values are true defaults and the DC can be deleted
        // at the end of the row.
        HDC dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(c.get(dc), c.initial) << c.name;
        EXPECT_EQ(c.set(dc, c.value), c.initial) << c.name;
        EXPECT_EQ(c.get(dc), c.stored) << c.name;
        if (c.refused)
        {
            // Cleared so that the error checked below must come from the refused call.
            SetLastError(0);
            EXPECT_EQ(c.set(dc, *c.refused), c.failure) << c.name;
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.name;
            EXPECT_EQ(c.get(dc), c.stored) << c.name;
        }
        ASSERT_TRUE(DeleteDC(dc));
        EXPECT_EQ(c.set(dc, c.value), c.failure) << c.name;
        // For the two modes the failure value is 0 both for a refused value and for a dead handle;
        // only the error code tells them apart.
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.name;
        EXPECT_EQ(c.get(dc), c.failure) << c.name;
    }
}

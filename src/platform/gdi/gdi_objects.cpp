// The handle table, fonts, memory DCs, DIB sections and the DC's state.
#include "platform/gdi/gdi_objects.h"

#include "platform/gdi/gdi_codepage.h"
#include "platform/gdi/gdi_control.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace gdi {

namespace {

// Pixels of one DIB section at most.
constexpr uint64_t kMaxBitmapBytes = uint64_t(512) << 20;
// Bounds the absolute height and width that CreateFontIndirectA accepts; zero and negative values
// pass.
constexpr long kMaxFontPixels = 16384;

// A slot outlives its object. The generation goes up on each removal, which makes handles given
// out earlier fail in Decode. It starts at 1, so the first object in slot 0 gets handle
// 0x100000001.
struct Slot
{
    uint32_t generation = 1;
    std::unique_ptr<Object> object;
};

// Slot numbers are reused through the free list, last freed first, and the vector grows when that
// list is empty. The table relies on GdiLock being held.
struct Table
{
    std::vector<Slot> slots;
    std::vector<uint32_t> free;
    size_t live = 0; // objects that are not stock
};

Table& Objects()
{
    static Table table;
    return table;
}

std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

// A handle is the slot number plus one in the low half and the slot's
// generation in the high half, so a stale handle never finds a new object.
void* HandleOf(uint32_t index, uint32_t generation)
{
    return reinterpret_cast<void*>((uintptr_t(generation) << 32) | (uintptr_t(index) + 1));
}

// Rejects a handle whose low half is 0 or beyond the table, whose generation is out of date, or
// whose slot is empty. It sets no error itself; FindObject does. Handle 0x200000003 means slot 2
// in its second generation.
bool Decode(const void* handle, uint32_t* index)
{
    auto value = reinterpret_cast<uintptr_t>(handle);
    uint32_t low = uint32_t(value & 0xFFFFFFFFu);
    uint32_t generation = uint32_t(value >> 32);
    Table& table = Objects();
    if (low == 0 || low > table.slots.size())
        return false;
    const Slot& slot = table.slots[low - 1];
    if (slot.generation != generation || !slot.object)
        return false;
    *index = low - 1;
    return true;
}

// Keeps the count of DCs that hold the object, which DeleteObject and SelectObject test. A null
// object is ignored, so callers can pass a failed lookup straight in.
void Select(Object* object, int delta)
{
    if (object)
        object->selections += delta;
}

} // namespace

// The mutex is not recursive. The exported calls take it and the helpers in namespace gdi assume
// it is held, so a helper that called an exported function would block on its own lock.
std::unique_lock<std::mutex> GdiLock()
{
    return std::unique_lock<std::mutex>(Mutex());
}

// Takes ownership and returns the handle. The stock flag has to be set before the call: it decides
// whether the object counts as live here and again in RemoveObject, so changing it in between
// would unbalance the count.
void* AddObject(std::unique_ptr<Object> object)
{
    Table& table = Objects();
    uint32_t index;
    if (!table.free.empty())
    {
        index = table.free.back();
        table.free.pop_back();
    }
    else
    {
        index = uint32_t(table.slots.size());
        table.slots.emplace_back();
    }
    if (!object->stock)
        ++table.live;
    table.slots[index].object = std::move(object);
    return HandleOf(index, table.slots[index].generation);
}

// The pointer survives growth of the table, because slots hold objects by unique_ptr, but not
// RemoveObject. Use it while the lock is held. Null, stale and malformed handles set
// ERROR_INVALID_HANDLE.
Object* FindObject(const void* handle)
{
    uint32_t index;
    if (!handle || !Decode(handle, &index))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return Objects().slots[index].object.get();
}

namespace {

// The kind check has to come before the static_cast, which cannot tell a font from a bitmap by
// itself. T must be the type that goes with the kind.
template <typename T>
T* FindKind(const void* handle, ObjectKind kind)
{
    Object* object = FindObject(handle);
    if (!object)
        return nullptr;
    if (object->kind != kind)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<T*>(object);
}

} // namespace

DcObject* FindDc(HDC dc)
{
    return FindKind<DcObject>(dc, ObjectKind::Dc);
}

FontObject* FindFont(const void* handle)
{
    return FindKind<FontObject>(handle, ObjectKind::Font);
}

BitmapObject* FindBitmap(const void* handle)
{
    return FindKind<BitmapObject>(handle, ObjectKind::Bitmap);
}

// Removes without asking: whether the object is stock or still selected is for the caller to
// check, as DeleteObject does. A handle that does not decode is ignored.
void RemoveObject(const void* handle)
{
    uint32_t index;
    if (!Decode(handle, &index))
        return;
    Table& table = Objects();
    Slot& slot = table.slots[index];
    if (!slot.object->stock)
        --table.live;
    slot.object.reset();
    // A slot whose generations are used up is never handed out again.
    if (++slot.generation != 0)
        table.free.push_back(index);
}

size_t LiveObjects()
{
    return Objects().live;
}

namespace {

// Weak pointers let fonts with equal requests share one face without the cache keeping it alive.
// Once no font holds the face it is freed, and an expired entry stays behind.
std::map<std::string, std::weak_ptr<FontFace>>& SharedFaces()
{
    static std::map<std::string, std::weak_ptr<FontFace>> faces;
    return faces;
}

// What a realised face depends on: the family (without regard to case) and
// the request's size and style fields.
std::string FaceKey(const LOGFONTA& request, const std::string& family)
{
    std::string key;
    for (char c : family)
        key += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The newline before each number keeps neighbours apart: without it 1 then 23 would give the
    // same key as 12 then 3. Escapement and orientation are left out because CreateFontIndirectA
    // accepts nothing but 0 for them.
    for (long value : {long(request.lfHeight), long(request.lfWidth), long(request.lfWeight), long(request.lfItalic),
                       long(request.lfUnderline), long(request.lfStrikeOut), long(request.lfCharSet),
                       long(request.lfOutPrecision), long(request.lfClipPrecision), long(request.lfQuality),
                       long(request.lfPitchAndFamily)})
        key += "\n" + std::to_string(value);
    return key;
}

// Returns null when neither the chosen file nor the fallback opens. An empty family skips the
// second try, since the first one already went to the fallback.
std::shared_ptr<FontFace> OpenFace(const LOGFONTA& request, const std::string& family)
{
    int weight = std::clamp(int(request.lfWeight), 0, 1000);
    bool italic = request.lfItalic != 0;
    FontFileChoice choice;
    std::unique_ptr<FontFace> face;
    if (ChooseFontFile(family, weight, italic, &choice))
        face = FontFace::Open(choice, request);
    // A face fontconfig lists but FreeType cannot draw gives way to the
    // packaged sans font.
    if (!face && !family.empty() && ChooseFontFile(std::string(), weight, italic, &choice))
        face = FontFace::Open(choice, request);
    return std::shared_ptr<FontFace>(std::move(face));
}

} // namespace

// Fonts already made keep their faces. What goes is the lookup, so the next MakeFont asks
// ChooseFontFile again and sees private fonts added or removed since.
void ForgetSharedFaces()
{
    SharedFaces().clear();
}

std::unique_ptr<FontObject> MakeFont(const LOGFONTA& request)
{
    // The name may fill all LF_FACESIZE characters without a terminator, so the scan is bounded.
    size_t length = strnlen(request.lfFaceName, LF_FACESIZE);
    std::string family = AnsiToUtf8(request.lfFaceName, length);
    auto& shared = SharedFaces();
    std::string key = FaceKey(request, family);
    std::shared_ptr<FontFace> face;
    // An entry can be found and still be expired; lock then gives null and the face is opened
    // afresh.
    if (auto found = shared.find(key); found != shared.end())
        face = found->second.lock();
    if (!face)
    {
        face = OpenFace(request, family);
        if (!face)
            return nullptr;
        // Entries of faces nobody holds go now and then, not on every call.
        if ((shared.size() & (shared.size() - 1)) == 0)
            std::erase_if(shared, [](const auto& entry) { return entry.second.expired(); });
        // The sweep above runs at sizes 0, 1, 2, 4, 8 and so on, where size & (size - 1) is 0;
        // with 5 entries, 5 & 4 is 4 and nothing is swept. It may have erased this key's expired
        // entry, so the store goes by key and not through the iterator found earlier.
        shared[key] = face;
    }
    auto font = std::make_unique<FontObject>();
    font->logFont = request;
    font->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    font->face = std::move(face);
    return font;
}

// Makes a stock font on first request and keeps its handle from then on. A failure is not
// remembered, so the next call tries again. Callers hold the lock, as this array and the handle
// table are both shared.
HFONT StockFont(int which)
{
    static HFONT fonts[DEFAULT_GUI_FONT + 1] = {};
    // 15 lies between the first and last font numbers but is not served as a font.
    if (which < OEM_FIXED_FONT || which > DEFAULT_GUI_FONT || which == 15)
        return nullptr;
    if (fonts[which])
        return fonts[which];
    LOGFONTA request;
    request.lfCharSet = ANSI_CHARSET;
    request.lfQuality = ANTIALIASED_QUALITY;
    const char* face = "DejaVu Sans";
    switch (which)
    {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        request.lfHeight = 16;
        request.lfWeight = FW_BOLD;
        break;
    case ANSI_VAR_FONT:
        // In a LOGFONT a negative height asks for the em size and a positive one for the whole
        // cell, so -13 means 13 pixels per em while 16 includes the internal leading.
        request.lfHeight = -13;
        break;
    case DEFAULT_GUI_FONT:
        request.lfHeight = -11;
        break;
    default: // the fixed-pitch ones
        request.lfHeight = 16;
        request.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        face = "DejaVu Sans Mono";
        break;
    }
    std::strncpy(request.lfFaceName, face, LF_FACESIZE - 1);
    std::unique_ptr<FontObject> font = MakeFont(request);
    if (!font)
        return nullptr;
    font->stock = true;
    fonts[which] = static_cast<HFONT>(AddObject(std::move(font)));
    return fonts[which];
}

// Gives a new DC a bitmap to hold until a DIB section is selected, so that the first SelectObject
// has a previous handle to return.
HBITMAP StockBitmap()
{
    static HBITMAP placeholder = [] {
        auto bitmap = std::make_unique<BitmapObject>();
        bitmap->stock = true;
        bitmap->width = 1;
        bitmap->height = 1;
        return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
    }();
    return placeholder;
}

// Falls back to the system font when the DC has no font or its handle no longer resolves. The
// result can still be null if that stock font cannot be opened.
FontObject* DcFont(DcObject* dc)
{
    FontObject* font = nullptr;
    if (dc->font)
        font = FindFont(dc->font);
    if (!font)
    {
        HFONT system = StockFont(SYSTEM_FONT);
        font = system ? FindFont(system) : nullptr;
    }
    return font;
}

// Null both for a missing bitmap and for one not marked drawable, so callers have a single test to
// make. CreateDIBSection sets the mark.
BitmapObject* DcBitmap(DcObject* dc)
{
    BitmapObject* bitmap = dc->bitmap ? FindBitmap(dc->bitmap) : nullptr;
    return bitmap && bitmap->drawable ? bitmap : nullptr;
}

} // namespace gdi

using namespace gdi;

namespace {

// A DC attribute as its Get answers it: the failure value for a handle that
// is no DC.
template <class Value>
Value GetDcAttribute(HDC dc, Value DcObject::*field, std::type_identity_t<Value> failure)
{
    // Value is deduced from the member pointer alone, so a plain 0 passed as the failure value
    // converts to the member's type.
    auto lock = GdiLock();
    DcObject* object = FindDc(dc);
    return object ? object->*field : failure;
}

// A DC attribute's Set: the value it had, or the failure value for a handle
// that is no DC and for a value the attribute refuses (valid false, with
// ERROR_INVALID_PARAMETER).
template <class Value>
Value SetDcAttribute(HDC dc, Value DcObject::*field, std::type_identity_t<Value> value,
                     std::type_identity_t<Value> failure, bool valid = true)
{
    auto lock = GdiLock();
    DcObject* object = FindDc(dc);
    // The handle is tested before the value, so a bad DC reports ERROR_INVALID_HANDLE even when
    // the value would be refused too.
    if (!object)
        return failure;
    if (!valid)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return failure;
    }
    Value previous = object->*field;
    object->*field = value;
    return previous;
}

} // namespace

// Escapement and orientation must be 0, and FaceKey relies on that. The lock is taken after the
// checks and held over MakeFont and AddObject, since both use shared tables.
HFONT CreateFontIndirectA(const LOGFONTA* logFont)
{
    if (!logFont || logFont->lfEscapement != 0 || logFont->lfOrientation != 0 ||
        std::abs(long(logFont->lfHeight)) > kMaxFontPixels || std::abs(long(logFont->lfWidth)) > kMaxFontPixels)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto lock = GdiLock();
    std::unique_ptr<FontObject> font = MakeFont(*logFont);
    if (!font)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HFONT>(AddObject(std::move(font)));
}

// Packs the arguments into a LOGFONTA and leaves the checks and the locking to
// CreateFontIndirectA. Locking here as well would block on the same mutex.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* faceName)
{
    LOGFONTA request;
    request.lfHeight = height;
    request.lfWidth = width;
    request.lfEscapement = escapement;
    request.lfOrientation = orientation;
    request.lfWeight = weight;
    request.lfItalic = BYTE(italic);
    request.lfUnderline = BYTE(underline);
    request.lfStrikeOut = BYTE(strikeOut);
    request.lfCharSet = BYTE(charSet);
    request.lfOutPrecision = BYTE(outPrecision);
    request.lfClipPrecision = BYTE(clipPrecision);
    request.lfQuality = BYTE(quality);
    request.lfPitchAndFamily = BYTE(pitchAndFamily);
    if (faceName)
        std::strncpy(request.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&request);
}

// The path is resolved before the lock is taken, and in the same way as in RemoveFontResourceExA,
// because removal compares the resolved strings. Shared faces are dropped since a name may now
// stand for the new file.
int AddFontResourceExA(const char* path, DWORD flags, void* reserved)
{
    if (!path || reserved || (flags & ~(FR_PRIVATE | FR_NOT_ENUM)) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string real = ResolvePath(path);
    auto lock = GdiLock();
    ForgetSharedFaces();
    int added = AddPrivateFontFile(real);
    if (added == 0)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return added;
}

// Fails with ERROR_FILE_NOT_FOUND when no listed face came from that path. Existing fonts keep the
// faces they hold.
BOOL RemoveFontResourceExA(const char* path, DWORD flags, void* reserved)
{
    if (!path || reserved || (flags & ~(FR_PRIVATE | FR_NOT_ENUM)) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string real = ResolvePath(path);
    auto lock = GdiLock();
    ForgetSharedFaces();
    if (!RemovePrivateFontFile(real))
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

// Serves fonts alone: other numbers give null with ERROR_INVALID_PARAMETER, and so does a stock
// font that cannot be made.
HGDIOBJ GetStockObject(int object)
{
    auto lock = GdiLock();
    HFONT font = StockFont(object);
    if (!font)
        SetLastError(ERROR_INVALID_PARAMETER);
    return font;
}

// The given DC is checked but nothing is taken from it, and null is accepted. The new one starts
// with the stock font and bitmap, counted as selected so that DeleteDC can release them evenly.
HDC CreateCompatibleDC(HDC dc)
{
    auto lock = GdiLock();
    if (dc && !FindDc(dc))
        return nullptr;
    auto made = std::make_unique<DcObject>();
    made->font = StockFont(SYSTEM_FONT);
    made->bitmap = StockBitmap();
    Select(FindObject(made->font), 1);
    Select(FindObject(made->bitmap), 1);
    return static_cast<HDC>(AddObject(std::move(made)));
}

// Releases the selections first: the counts live in the font and bitmap, and if left raised they
// would make DeleteObject refuse them from then on.
BOOL DeleteDC(HDC dc)
{
    auto lock = GdiLock();
    DcObject* object = FindDc(dc);
    if (!object)
        return FALSE;
    if (object->font)
        Select(FindObject(object->font), -1);
    if (object->bitmap)
        Select(FindObject(object->bitmap), -1);
    RemoveObject(dc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    auto lock = GdiLock();
    DcObject* target = FindDc(static_cast<HDC>(dc));
    Object* chosen = target ? FindObject(object) : nullptr;
    if (!chosen)
        return nullptr;
    switch (chosen->kind)
    {
    case ObjectKind::Font:
    {
        // Fonts may be in several DCs at once. Selecting the current font again takes one off its
        // count and puts one back.
        HGDIOBJ previous = target->font;
        Select(FindObject(previous), -1);
        Select(chosen, 1);
        target->font = static_cast<HFONT>(object);
        return previous;
    }
    case ObjectKind::Bitmap:
    {
        HGDIOBJ previous = target->bitmap;
        // Has to come before the next test: a bitmap already in this DC has a count of 1 and would
        // be refused as in use.
        if (previous == object)
            return previous;
        // A bitmap belongs to one DC at a time, except the stock one, which new DCs all start
        // with.
        if (!chosen->stock && chosen->selections > 0)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        Select(FindObject(previous), -1);
        Select(chosen, 1);
        target->bitmap = static_cast<HBITMAP>(object);
        return previous;
    }
    case ObjectKind::Dc:
        break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT objectType)
{
    auto lock = GdiLock();
    DcObject* object = FindDc(dc);
    if (!object)
        return nullptr;
    if (objectType == OBJ_FONT)
        return object->font;
    if (objectType == OBJ_BITMAP)
        return object->bitmap;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Stock objects report success and stay. A selected object is refused so that no DC is left with a
// dead handle, and a DC has to go through DeleteDC, which releases its selections.
BOOL DeleteObject(HGDIOBJ handle)
{
    auto lock = GdiLock();
    Object* object = FindObject(handle);
    if (!object)
        return FALSE;
    if (object->stock)
        return TRUE;
    if (object->kind == ObjectKind::Dc || object->selections > 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RemoveObject(handle);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle)
{
    auto lock = GdiLock();
    Object* object = FindObject(handle);
    if (!object)
        return 0;
    switch (object->kind)
    {
    case ObjectKind::Dc:
        return OBJ_MEMDC;
    case ObjectKind::Font:
        return OBJ_FONT;
    case ObjectKind::Bitmap:
        return OBJ_BITMAP;
    }
    return 0;
}

// With a null buffer it returns the size needed. A font copies as much as fits: size 20 gives the
// first 20 bytes, a negative size none. A bitmap is all or nothing.
int GetObjectA(HGDIOBJ handle, int size, void* buffer)
{
    auto lock = GdiLock();
    Object* object = FindObject(handle);
    if (!object)
        return 0;
    if (object->kind == ObjectKind::Font)
    {
        const LOGFONTA& logFont = static_cast<FontObject*>(object)->logFont;
        if (!buffer)
            return int(sizeof(LOGFONTA));
        int copied = std::clamp(size, 0, int(sizeof(LOGFONTA)));
        std::memcpy(buffer, &logFont, size_t(copied));
        return copied;
    }
    if (object->kind == ObjectKind::Bitmap)
    {
        auto* bitmap = static_cast<BitmapObject*>(object);
        if (!buffer)
            return int(sizeof(BITMAP));
        if (size < int(sizeof(BITMAP)))
        {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        BITMAP info{};
        info.bmWidth = bitmap->width;
        info.bmHeight = bitmap->height;
        // The stock placeholder is reported as 1 bit per pixel. Rows of such a bitmap are padded
        // to 16 bits, hence 2 bytes for its single pixel.
        info.bmWidthBytes = bitmap->drawable ? LONG(bitmap->Stride()) : 2;
        info.bmPlanes = 1;
        info.bmBitsPixel = bitmap->drawable ? 32 : 1;
        info.bmBits = bitmap->pixels.get();
        *static_cast<BITMAP*>(buffer) = info;
        return int(sizeof(BITMAP));
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    // Cleared first so that the failures below leave the caller with null.
    if (bits)
        *bits = nullptr;
    // Both usages pass because a 32-bit BI_RGB image has no colour table to interpret. The pixels
    // are allocated here, so a file mapping or an offset into one is refused.
    if (!info || section || offset != 0 || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // Widening before the sign is removed keeps a height of -2147483648 exact: it becomes
    // 2147483648 rows, which the row limit then rejects.
    int64_t width = header.biWidth;
    int64_t height = header.biHeight;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 32 ||
        header.biCompression != BI_RGB || width <= 0 || height == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uint64_t rows = uint64_t(height < 0 ? -height : height);
    // Four bytes per pixel: 1920 by 1080 takes 8294400 bytes against a limit of 536870912.
    uint64_t bytes = uint64_t(width) * rows * 4;
    if (rows > uint64_t(INT32_MAX) || bytes > kMaxBitmapBytes)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto lock = GdiLock();
    if (dc && !FindDc(dc))
        return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = int(width);
    bitmap->height = int(rows);
    bitmap->topDown = height < 0;
    bitmap->drawable = true;
    // calloc makes the image start out as zeroes. The object keeps the memory, so the pointer
    // handed out through bits must not be used after the bitmap is deleted.
    bitmap->pixels.reset(static_cast<uint8_t*>(std::calloc(size_t(bytes), 1)));
    if (!bitmap->pixels)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bits)
        *bits = bitmap->pixels.get();
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

int SetMapMode(HDC dc, int mode)
{
    // MM_TEXT is the one mode accepted; another returns 0 and leaves the DC as it was.
    return SetDcAttribute(dc, &DcObject::mapMode, mode, 0, mode == MM_TEXT);
}

int GetMapMode(HDC dc)
{
    return GetDcAttribute(dc, &DcObject::mapMode, 0);
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    // Dropping the top byte turns 0xFF112233 into 0x00112233 and keeps a stored colour from
    // equalling CLR_INVALID, which is 0xFFFFFFFF.
    return SetDcAttribute(dc, &DcObject::textColour, colour & 0x00FFFFFF, CLR_INVALID);
}

COLORREF GetTextColor(HDC dc)
{
    return GetDcAttribute(dc, &DcObject::textColour, CLR_INVALID);
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    return SetDcAttribute(dc, &DcObject::bkColour, colour & 0x00FFFFFF, CLR_INVALID);
}

COLORREF GetBkColor(HDC dc)
{
    return GetDcAttribute(dc, &DcObject::bkColour, CLR_INVALID);
}

int SetBkMode(HDC dc, int mode)
{
    return SetDcAttribute(dc, &DcObject::bkMode, mode, 0, mode == TRANSPARENT || mode == OPAQUE);
}

int GetBkMode(HDC dc)
{
    return GetDcAttribute(dc, &DcObject::bkMode, 0);
}

UINT SetTextAlign(HDC dc, UINT align)
{
    // Bits outside TA_MASK are dropped, not refused, so the call succeeds with the remaining
    // flags.
    return SetDcAttribute(dc, &DcObject::align, align & TA_MASK, GDI_ERROR);
}

UINT GetTextAlign(HDC dc)
{
    return GetDcAttribute(dc, &DcObject::align, GDI_ERROR);
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous)
{
    auto lock = GdiLock();
    DcObject* object = FindDc(dc);
    if (!object)
        return FALSE;
    if (previous)
        *previous = object->position;
    object->position.x = x;
    object->position.y = y;
    return TRUE;
}

BOOL GdiFlush()
{
    // Drawing is done when a call returns: nothing is batched.
    return TRUE;
}

// Null details gives false without setting an error. The face is used without a test because
// MakeFont returns no font that lacks one.
bool GdiGetFontDetails(HFONT font, GdiFontDetails* details)
{
    auto lock = GdiLock();
    FontObject* object = FindFont(font);
    if (!object || !details)
        return false;
    const FontFace& face = *object->face;
    details->file = face.File();
    details->faceIndex = face.FaceIndex();
    details->family = face.Family();
    details->syntheticBold = face.SyntheticBold();
    details->syntheticItalic = face.SyntheticItalic();
    details->pixelsPerEm = face.Metrics().pixelsPerEm;
    return true;
}

// Stock objects are left out, so creating the first DC raises the number by one even though a
// stock font and bitmap may be made along with it.
size_t GdiLiveObjectCount()
{
    auto lock = GdiLock();
    return LiveObjects();
}

#pragma once
// The objects behind GDI handles and the table that checks every handle.
// Every function here expects the caller to hold the lock (GdiLock).

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_font_face.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace gdi {

enum class ObjectKind : uint8_t
{
    Dc,
    Font,
    Bitmap,
};

struct Object
{
    explicit Object(ObjectKind kind) : kind(kind) {}
    virtual ~Object() = default;
    ObjectKind kind;
    bool stock = false;
    int selections = 0; // DCs that hold this object selected
};

struct FontObject : Object
{
    FontObject() : Object(ObjectKind::Font) {}
    LOGFONTA logFont;
    // Shared by every font object realised from the same request.
    std::shared_ptr<FontFace> face;
};

struct FreePixels
{
    void operator()(uint8_t* pixels) const { std::free(pixels); }
};

struct BitmapObject : Object
{
    BitmapObject() : Object(ObjectKind::Bitmap) {}
    int width = 0;
    int height = 0;
    bool topDown = true;
    bool drawable = false; // false for the placeholder of a new DC
    std::unique_ptr<uint8_t, FreePixels> pixels;

    size_t Stride() const { return size_t(width) * 4; }
    // Start of a device row (0 = top).
    uint8_t* Row(int64_t y) const
    {
        int64_t stored = topDown ? y : int64_t(height) - 1 - y;
        return pixels.get() + size_t(stored) * Stride();
    }
};

struct DcObject : Object
{
    DcObject() : Object(ObjectKind::Dc) {}
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int mapMode = MM_TEXT;
    POINT position;
};

std::unique_lock<std::mutex> GdiLock();

// Enters an object into the table; returns its handle.
void* AddObject(std::unique_ptr<Object> object);
// The live object of a handle, or null (with ERROR_INVALID_HANDLE).
Object* FindObject(const void* handle);
DcObject* FindDc(HDC dc);
FontObject* FindFont(const void* handle);
BitmapObject* FindBitmap(const void* handle);
// Removes and destroys an object.
void RemoveObject(const void* handle);
size_t LiveObjects();

// The stock font objects, made on first use (null when no font is found).
HFONT StockFont(int which);
// The 1 x 1 placeholder bitmap a new DC holds, into which nothing is drawn.
HBITMAP StockBitmap();
// The font of a DC (its selected one, else the system font).
FontObject* DcFont(DcObject* dc);
// The pixels a DC draws into, or null when it holds the placeholder.
BitmapObject* DcBitmap(DcObject* dc);

// Realises a font request into a font object; null when no face is found.
// Requests for the same face at the same size share one realised face.
std::unique_ptr<FontObject> MakeFont(const LOGFONTA& request);
// Drops the shared faces' index (the private font files changed, so a
// request may now find another face).
void ForgetSharedFaces();

} // namespace gdi

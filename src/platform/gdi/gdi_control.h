#pragma once
// What the GDI layer chose and holds, beyond what the Windows calls tell: the
// font file behind a font and whether its bold or italic is made from another
// face, and the number of objects alive (for lifetime checks).

#include "platform/gdi/gdi.h"

#include <cstddef>
#include <string>

struct GdiFontDetails
{
    std::string file;      // the font file drawn from
    int faceIndex = 0;     // the face inside that file
    std::string family;    // the family name GetTextFaceA reports
    bool syntheticBold = false;   // bold made by widening a lighter face
    bool syntheticItalic = false; // italic made by slanting an upright face
    int pixelsPerEm = 0;   // the character height the glyphs are drawn at
};

// False for a handle that is not a live font.
bool GdiGetFontDetails(HFONT font, GdiFontDetails* details);

// Fonts, bitmaps and DCs alive, stock objects not counted.
size_t GdiLiveObjectCount();

#pragma once
// The last picture the window painter drew, kept in a file named by the host
// (the user folder): a later paint of the same bitmap, rectangles, window size
// and driver copies it into the window instead of drawing it. The copy is the
// driver's own picture, so the window shows the same pixels; it spares the
// first draw of a start, for which a software driver builds its drawing code.
// A damaged file is ignored with a notice line and replaced after the next
// draw; a file of another paint is replaced after the next draw.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using GlPaintKey = std::array<uint64_t, 2>;

// Names the file; an empty path or nullptr keeps no picture.
void GlSetPaintedPicturesFile(const char* path);
bool GlPaintedPicturesKept();

// The key of a paint: the driver's identity, the window's size, the
// rectangles (left, top, right, bottom each), the bitmap's size and its rows
// (width * 4 bytes each, pitch apart).
GlPaintKey GlPaintKeyOf(const std::string& identity, int windowWidth, int windowHeight, const int destination[4],
                        const int source[4], int bitmapWidth, int bitmapHeight, const uint8_t* rows, size_t pitch);

// The kept picture of the paint: width x height pixels of 4 bytes, rows top
// first; false when there is none of that paint and size.
bool GlFindPaintedPicture(const GlPaintKey& key, uint32_t width, uint32_t height, std::vector<uint8_t>& pixels);
// Keeps the picture of the paint in place of the last one.
bool GlKeepPaintedPicture(const GlPaintKey& key, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

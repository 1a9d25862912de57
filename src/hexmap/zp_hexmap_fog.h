#pragma once
// Records of the hex map's fog of war: the stamps of its history, the reveals
// still fading in and the sprite draws they become.

#include <cstdint>

// One stamp of the fog history: the cell, and the radius in hex sizes in the
// low 31 bits with the close flag in bit 31.
struct HexFogStamp
{
    uint32_t cell = 0;
    uint32_t radiusAndClose = 0;

    uint32_t Radius() const { return radiusAndClose & 0x7FFFFFFFu; }
    bool Close() const { return (radiusAndClose >> 31) != 0; }
};

// A stamp still fading in: progress runs 0..2 seconds, eight sprite steps a
// second, sixteen in all.
struct HexRevealRecord
{
    uint32_t cell = 0;
    uint32_t radius = 0;
    float progress = 0.0f;
    int32_t drawnSteps = 0;
    int32_t close = 0;
};

// One sprite of the fog mask: drawn `count` times over the cell's centre with
// radius x hex size, brightening (open) or darkening (close).
struct HexFogSpriteDraw
{
    uint32_t cell = 0;
    uint32_t radius = 0;
    bool close = false;
    int32_t count = 0;
};

constexpr float kHexRevealSeconds = 2.0f;
constexpr int32_t kHexRevealSteps = 16;
constexpr uint32_t kHexFogSpriteColour = 0xFF202020u;
// The largest fog texture side.
constexpr uint32_t kHexFogTextureLimit = 2048;

// The fog texture side for a map side: side x texels per cell raised to a
// power of two (at least 2), at most the limit.
uint32_t HexFogTextureSide(uint32_t cells, int32_t texelsPerCell);

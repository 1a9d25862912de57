#pragma once
// The ground grid of the geometry service's debugging aids: the lines of a
// hexagonal or square grid in the plane y = 0, built apart from their drawing
// so that tools can count them.

#include "kernel/math/zp_vector.h"

#include <cstdint>
#include <vector>

struct DebugGridParams
{
    bool hex = true;
    // Cells (hexagonal) or lines (square) per side.
    int32_t size = 32;
    float step = 1.0f;
    float radius = 1.5f;
    float angle = 1.5707964f;
    uint32_t hexColour = 0xFFFF00FFu;
    uint32_t squareColour = 0x80808080u;
    uint32_t axisColour = 0xF0FFFFFFu;
};

struct DebugGridLine
{
    Vector3 from;
    Vector3 to;
    uint32_t colour;
};

// The parameters of the "DebugGrid..." settings.
DebugGridParams DebugGridSettings();
// The grid's lines in drawing order.
void BuildDebugGrid(const DebugGridParams& params, std::vector<DebugGridLine>& out);

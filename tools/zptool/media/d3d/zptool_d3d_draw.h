#pragma once
// What the scenes of `zptool d3d draw` share: their options and their output.

#include "zptool.h"

#include "platform/d3d9/d3d9.h"

#include "kit/png_image.h"

#include <string>
#include <utility>
#include <vector>

struct DrawOptions
{
    UINT width = 128;
    UINT height = 96;
    std::string out;
    std::vector<std::pair<UINT, UINT>> probes;
};

// Reads "--size WxH", "--out FILE" and "--probe X,Y" from the third argument
// on: 0 when they are whole, else the tool's exit status after saying why.
int ReadDrawOptions(const ZpToolArgs& args, DrawOptions& options);

// Writes a drawn scene's picture, then prints "NAME WxH" and each probe's
// pixel as "X,Y AARRGGBB".
int WriteDrawnFrame(const char* name, const PngImage& frame, const std::string& out,
                    const std::vector<std::pair<UINT, UINT>>& probes);

// The scene of compiled, linked and assembled programs (zptool_d3d_gl_hlsl.cpp).
int RunDrawHlsl(const ZpToolArgs& args);

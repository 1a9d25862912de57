// The drawing lines of hex run: one frame of the map on the run's graphics
// service and what it counted.

#include "zptool_hex_draw.h"

#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "zptool.h"
#include "gfx/zptool_gfx_scene.h"

#include <cstdio>

// Draws one frame of the run's map and prints, for each paint set, the visible-cell count found in
// the map's config afterwards. A result of -1 passes the line on, both for another word and while
// the state holds no map. Bad text, a missing device and a refused camera each give 0 with a
// message before anything is drawn.
int RunHexDrawLine(HexRunState& state, const std::vector<std::string>& w, int line)
{
    const std::string& op = w[0];
    if (op != "counters")
        return -1;
    if (!state.map)
        return -1;
    ZPHexmap& map = *state.map;
    std::vector<float> eye, target;
    if (!(w.size() == 1 ||
          (w.size() == 3 && ToolParseFloats(w[1], 3, eye) && ToolParseFloats(w[2], 3, target))))
    {
        ToolFail("line %d: bad line '%s'", line, op.c_str());
        return 0;
    }
    if (!g_graphics || !g_graphics->GetDevice())
    {
        ToolFail("line %d: counters needs the device line first", line);
        return 0;
    }
    // The size test comes first, so a bare "counters" draws from whatever camera is set; a camera
    // given here is not put back afterwards.
    if (w.size() == 3 &&
        !g_graphics->SetCameraLookAt(Vector3(eye[0], eye[1], eye[2]), Vector3(target[0], target[1], target[2]),
                                     Vector3(0.0f, 1.0f, 0.0f)))
    {
        ToolFail("line %d: the camera cannot look from %s at %s", line, w[1].c_str(), w[2].c_str());
        return 0;
    }
    map.Render();
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
        std::printf("visible %u %u\n", set, map.config.paintSets[set].visibleCells);
    return 1;
}

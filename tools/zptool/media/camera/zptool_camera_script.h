#pragma once
// The world-map or arena camera driven by a script of input lines, for
// zptool camera worldmap|arena and gfx shot --view worldmap|arena. Script
// lines, one per line:
//   FRAME press|release ACTION     an action held from press to release
//   FRAME wheel AMOUNT             the wheel moved in that frame
//   FRAME cursor X Y               the cursor (GUI units and client pixels)
//   FRAME queue NAME X Y Z|none DURATION HOLD DISTANCE YAW
//   FRAME shake AX AY AZ D
//   FRAME hit A B                  an arena hit of unit A on unit B
//   FRAME object X Y Z             an arena accent on a point
// A ground file holds "WIDTH HEIGHT SIZE" and then WIDTH x HEIGHT cell heights;
// a units file one unit a line: ID X Y Z HITPOINTS YAW ATTACKKIND EXTENT TOP.
// A settings file "NAME VALUE" lines, set as kernel variables.

#include "kernel/zp_globals.h"
#include "scene/zp_arena_camera.h"
#include "scene/zp_camera_controller.h"

#include <memory>
#include <string>
#include <vector>

class ScriptedCameraInput;
class ZP_INPUT;
struct HexGrid;

class CameraScriptRun
{
public:
    CameraScriptRun();
    ~CameraScriptRun();

    // False with a message on stderr.
    bool LoadScript(const std::string& path);
    bool LoadGround(const std::string& path);
    bool LoadUnits(const std::string& path);
    static bool LoadSettings(const std::string& path);
    // Controller set up: keys bound, bounds, view reset.
    void Start(float minX, float minZ, float maxX, float maxZ);
    // The arena camera instead, made now (after the settings), keys bound,
    // the view reset first when asked.
    void StartArena(bool reset, bool mirrored);
    // The script's lines of frame k, then one controller step.
    void Step(int32_t frame);
    void PrintView(int32_t frame) const;

    CameraController controller;
    std::unique_ptr<ArenaCamera> arena;

private:
    struct Line
    {
        int32_t frame = 0;
        std::vector<std::string> words;
    };
    void Apply(const Line& line);

    std::vector<Line> m_lines;
    std::unique_ptr<ScriptedCameraInput> m_input;
    std::unique_ptr<ScopedGlobal<ZP_INPUT>> m_useInput;
    std::unique_ptr<CameraGround> m_ground;
    std::unique_ptr<CameraHost> m_host;
    std::unique_ptr<ArenaCameraWorld> m_world;
    CDynamicArray<int32_t> m_unitIds;
};

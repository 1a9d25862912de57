/*
 * Drives a camera from text lines in place of a player. A script is read and checked up front;
 * each step then applies the lines of its frame, updates the camera once and ages the input
 * states. The camera meets its surroundings through small classes here: an input with scripted
 * states, a hex ground of heights, a table of units and a host that prints what it is told. Load
 * the files before Start or StartArena, which put the scripted input in place, and call one of
 * these before the first Step. The arena camera is the one driven once it exists, otherwise the
 * controller.
 */
#include "zptool_camera_script.h"

#include "zptool.h"
#include "zptool_engine.h"

#include "hexmap/zp_hexgrid.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_input.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

// The input map with its action states set by the script: a pressed action
// reads 2 in its first frame and 1 after, a released one 3 and then 0.
class ScriptedCameraInput : public ZP_INPUT
{
public:
    // An action the script has not touched has no entry and reads as a default state. A wheel
    // amount overrides whatever state its action has.
    InputActionState GetState(int32_t index) override
    {
        InputActionState s;
        auto it = m_states.find(index);
        if (it != m_states.end())
            s.state = it->second;
        // The wheel reads as held, with the amount in intValue, until EndFrame clears it; an
        // amount of 0 is no movement.
        if (index == m_wheelAction && m_wheel != 0)
        {
            s.state = INPUT_STATE_HELD;
            s.intValue = m_wheel;
        }
        return s;
    }
    void Press(int32_t index) { m_states[index] = INPUT_STATE_PRESSED; }
    void Release(int32_t index) { m_states[index] = INPUT_STATE_RELEASED; }
    // There is one slot, so a second wheel line in the same frame replaces the first instead of
    // adding to it.
    void Wheel(int32_t action, int32_t amount)
    {
        m_wheelAction = action;
        m_wheel = amount;
    }
    // After a frame: pressed becomes held, released becomes up, the wheel
    // stops.
    void EndFrame()
    {
        // Each state moves one step, and held and up stay as they are. This has to run after the
        // camera's update, or a press would be held before the camera had seen it as pressed.
        for (auto& [index, state] : m_states)
            state = state == INPUT_STATE_PRESSED ? INPUT_STATE_HELD
                    : state == INPUT_STATE_RELEASED ? INPUT_STATE_UP
                                                    : state;
        m_wheel = 0;
    }

private:
    std::map<int32_t, int32_t> m_states;
    int32_t m_wheelAction = -1;
    int32_t m_wheel = 0;
};

namespace {

// The size of heights is the bound for a valid cell, so it must match the grid's width times
// height, as LoadGround makes it.
class GridGround : public CameraGround
{
public:
    HexGrid grid;
    std::vector<float> heights;
    int32_t CellAt(float x, float z) const override
    {
        const uint32_t cell = grid.CellIndexFromPosition(x, z);
        // An index past the heights is a position off the grid and becomes -1, for which
        // CellHeight answers 0.
        return cell < heights.size() ? int32_t(cell) : -1;
    }
    float CellHeight(int32_t cell) const override
    {
        return cell >= 0 && size_t(cell) < heights.size() ? heights[size_t(cell)] : 0.0f;
    }
    bool AreNeighbours(int32_t a, int32_t b) const override
    {
        return grid.AreCellsNeighbours(uint32_t(a), uint32_t(b));
    }
};

// A game without windows on a 1280 x 1024 screen; what it is told is printed.
class PrintingHost : public CameraHost
{
public:
    // Starts in the middle of the screen: 1280 / 2 and 1024 / 2. One pair serves both the GUI and
    // the client cursor, because both screens have the same size here.
    int32_t cursor[2] = {640, 512};
    void Notify(const char* name) override { std::printf("notify %s\n", name); }
    void RaiseScriptEvent(const char* name, const char* argument) override
    {
        std::printf("event \"%s\" \"%s\"\n", name, argument);
    }
    void SetCursor(int32_t number) override { std::printf("cursor %d\n", number); }
    void GetGuiCursor(int32_t& x, int32_t& y) override
    {
        x = cursor[0];
        y = cursor[1];
    }
    void GetGuiScreen(int32_t& width, int32_t& height) override
    {
        width = 1280;
        height = 1024;
    }
    void GetCursorPos(int32_t& x, int32_t& y) override
    {
        x = cursor[0];
        y = cursor[1];
    }
    // Moves the cursor for the host's users and for the script's cursor lines alike; the last
    // writer wins.
    void SetCursorPos(int32_t x, int32_t y) override
    {
        cursor[0] = x;
        cursor[1] = y;
    }
    void GetScreenSize(int32_t& width, int32_t& height) override
    {
        width = 1280;
        height = 1024;
    }
};

// Units from the units file, both arena options on, the battle shown.
class FileArenaWorld : public ArenaCameraWorld
{
public:
    // Sorted by id, so GetUnitIds lists units in ascending order whatever the order in the file.
    std::map<int32_t, ArenaCameraUnit> units;
    // Leaves out untouched for an unknown id, so test the answer before using it.
    bool GetUnit(int32_t id, ArenaCameraUnit& out) override
    {
        auto it = units.find(id);
        if (it == units.end())
            return false;
        out = it->second;
        return true;
    }
    void GetUnitIds(CDynamicArray<int32_t>& out) override
    {
        for (const auto& entry : units)
            out.Add(entry.first);
    }
    void SetUnitVisible(int32_t id, bool on) override { std::printf("unit %d %s\n", id, on ? "shown" : "hidden"); }
    bool GetArenaOption(const char* /*name*/) override { return true; }
    bool IsBattleShown() override { return true; }
};

} // namespace

CameraScriptRun::CameraScriptRun()
    : m_input(std::make_unique<ScriptedCameraInput>()), m_host(std::make_unique<PrintingHost>())
{
    // The controller gets a bare pointer; m_host owns the host and keeps the same one for the
    // whole run.
    controller.host = m_host.get();
}

// Defined here because the header only declares ScriptedCameraInput, and unique_ptr needs the full
// type to delete it.
CameraScriptRun::~CameraScriptRun() = default;

// Lines are kept in file order and their frame numbers need not ascend, as Step looks through all
// of them.
bool CameraScriptRun::LoadScript(const std::string& path)
{
    std::ifstream in(path);
    // ToolFail gives an exit code; comparing it with 0 turns a failure code into the false that
    // callers expect.
    if (!in)
        return ToolFail("cannot read '%s'", path.c_str()) == 0;
    std::string text;
    int number = 0;
    while (std::getline(in, text))
    {
        ++number;
        std::istringstream words(text);
        Line line;
        std::string word;
        // Reading the frame fails on a blank line as well, so blank lines are sorted out inside
        // this branch. The '\r' covers files with CRLF line ends.
        if (!(words >> line.frame))
        {
            if (text.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            return ToolFail("%s:%d: a line starts with its frame", path.c_str(), number) == 0;
        }
        while (words >> word)
            line.words.push_back(word);
        // The counts include the verb itself: "shake AX AY AZ D" is 5 words.
        static const std::map<std::string, size_t> kCounts = {{"press", 2},  {"release", 2}, {"wheel", 2},
                                                              {"cursor", 3}, {"queue", 9},   {"shake", 5},
                                                              {"hit", 3},    {"object", 4}};
        auto it = line.words.empty() ? kCounts.end() : kCounts.find(line.words[0]);
        // The word none stands in for three coordinates, so such a queue line has 9 - 2 = 7 words.
        const bool noneTarget = line.words.size() >= 3 && line.words[0] == "queue" && line.words[2] == "none";
        if (it == kCounts.end() || line.words.size() != it->second - (noneTarget ? 2 : 0))
            return ToolFail("%s:%d: bad line", path.c_str(), number) == 0;
        m_lines.push_back(line);
    }
    return true;
}

bool CameraScriptRun::LoadGround(const std::string& path)
{
    std::ifstream in(path);
    auto ground = std::make_unique<GridGround>();
    HexGridSource source;
    // The limits keep the grid to at most 4096 x 4096 = 16777216 cells. !(size > 0) refuses a NaN
    // size as well.
    if (!in || !(in >> source.width >> source.height >> source.size) || source.width == 0 || source.height == 0 ||
        source.width > 4096 || source.height > 4096 || !(source.size > 0.0f))
        return ToolFail("bad ground file '%s'", path.c_str()) == 0;
    ground->grid.Init(source);
    ground->heights.resize(size_t(source.width) * source.height);
    // Heights are read in the order of the cell index; numbers after the last cell are not looked
    // at.
    for (float& h : ground->heights)
        if (!(in >> h))
            return ToolFail("ground file '%s' has too few heights", path.c_str()) == 0;
    // Put in place only after the whole file was read, so a failed load leaves the earlier ground
    // and the controller's pointer alone.
    m_ground = std::move(ground);
    controller.ground = m_ground.get();
    return true;
}

bool CameraScriptRun::LoadUnits(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return ToolFail("cannot read '%s'", path.c_str()) == 0;
    auto world = std::make_unique<FileArenaWorld>();
    std::string text;
    while (std::getline(in, text))
    {
        if (text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream line(text);
        int32_t id = 0;
        ArenaCameraUnit unit;
        if (!(line >> id >> unit.position.x >> unit.position.y >> unit.position.z >> unit.hitPoints >> unit.yaw >>
              unit.attackKind >> unit.boxExtent >> unit.boxTop))
            return ToolFail("bad unit line in '%s': %s", path.c_str(), text.c_str()) == 0;
        world->units[id] = unit;
        m_unitIds.Add(id);
    }
    // Call this before StartArena, which hands the arena camera a bare pointer to the world held
    // here.
    m_world = std::move(world);
    return true;
}

// Needs a running kernel. Pairs are split at blanks, so a value cannot contain one. Settings made
// before a refused pair stay set.
bool CameraScriptRun::LoadSettings(const std::string& path)
{
    std::ifstream in(path);
    if (!in || !g_kernel)
        return ToolFail("cannot read '%s'", path.c_str()) == 0;
    std::string name, value;
    while (in >> name >> value)
        if (!ToolSetSetting(name, value))
            return ToolFail("cannot set '%s' to '%s'", name.c_str(), value.c_str()) == 0;
    return true;
}

void CameraScriptRun::StartArena(bool reset, bool mirrored)
{
    // Put in place before BindKeys, so that the keys are bound on the same input object that Apply
    // presses.
    m_useInput = std::make_unique<ScopedGlobal<ZP_INPUT>>(g_input, m_input.get());
    // Without a units file the camera gets a world with no units, so its world pointer is not
    // null.
    if (!m_world)
        m_world = std::make_unique<FileArenaWorld>();
    arena = std::make_unique<ArenaCamera>();
    arena->host = m_host.get();
    arena->world = m_world.get();
    arena->BindKeys();
    if (reset)
        arena->ResetView(mirrored);
}

void CameraScriptRun::Start(float minX, float minZ, float maxX, float maxZ)
{
    m_useInput = std::make_unique<ScopedGlobal<ZP_INPUT>>(g_input, m_input.get());
    // The keys and the bounds are set first and Reset comes last, so the first view is made with
    // both in place.
    controller.BindKeys(0);
    controller.minX = minX;
    controller.minZ = minZ;
    controller.maxX = maxX;
    controller.maxZ = maxZ;
    controller.Reset();
}

void CameraScriptRun::Apply(const Line& line)
{
    const std::vector<std::string>& w = line.words;
    // The word counts were checked in LoadScript, so w[i] exists. A word that is no number reads
    // as 0, as strtof defines.
    auto f = [&](size_t i) { return std::strtof(w[i].c_str(), nullptr); };
    // hit and object lines act only when there is an arena camera and are passed over otherwise. A
    // shake goes to whichever camera runs, a queue line to the controller.
    if (w[0] == "press" || w[0] == "release")
    {
        const int32_t index = m_input->FindOrAddAction(w[1].c_str(), nullptr, false);
        w[0] == "press" ? m_input->Press(index) : m_input->Release(index);
    }
    else if (w[0] == "wheel")
        m_input->Wheel(m_input->FindOrAddAction("gmMRV_CameraDistanceWheel", nullptr, false), int32_t(f(1)));
    else if (w[0] == "cursor")
        static_cast<PrintingHost&>(*m_host).SetCursorPos(int32_t(f(1)), int32_t(f(2)));
    else if (w[0] == "shake")
        arena ? arena->StartShake(Vector3(f(1), f(2), f(3)), f(4))
              : controller.StartShake(Vector3(f(1), f(2), f(3)), f(4));
    else if (w[0] == "hit" && arena)
        arena->AccentOnHit(int32_t(f(1)), int32_t(f(2)));
    else if (w[0] == "object" && arena)
        arena->AccentOnObject(Vector3(f(1), f(2), f(3)));
    else if (w[0] == "queue")
    {
        const bool none = w[2] == "none";
        const Vector3 point = none ? Vector3() : Vector3(f(2), f(3), f(4));
        // The first word after the target: in "queue NAME none D H DIST YAW" the duration is word
        // 3, with three coordinates it is word 5.
        const size_t k = none ? 3 : 5;
        controller.QueueMove(w[1].c_str(), none ? nullptr : &point, f(k), f(k + 1), f(k + 2), f(k + 3));
    }
}

void CameraScriptRun::Step(int32_t frame)
{
    // Lines of the same frame act in file order. A line whose frame is never stepped has no
    // effect.
    for (const Line& line : m_lines)
        if (line.frame == frame)
            Apply(line);
    if (arena)
        arena->Apply(m_unitIds);
    else
        controller.Update();
    m_input->EndFrame();
}

void CameraScriptRun::PrintView(int32_t frame) const
{
    // Eye and target as the graphics service holds them (a queued move
    // included), the angles and distance as the controller keeps them.
    const Vector3 angles = arena ? arena->angles : controller.angles;
    const float distance = arena ? arena->distance : controller.distance;
    // The camera's own eye and target are the fallback when there is no graphics service;
    // otherwise the call below overwrites them.
    Vector3 eye = arena ? arena->eye : controller.eye, target = arena ? arena->target : controller.target, up;
    if (g_graphics)
        g_graphics->GetCameraPosition(&eye, &target, &up);
    std::printf("frame %d eye %.4f %.4f %.4f target %.4f %.4f %.4f pitch %.4f yaw %.4f distance %.4f\n", frame,
                double(eye.x), double(eye.y), double(eye.z), double(target.x), double(target.y), double(target.z),
                double(angles.x), double(angles.y), double(distance));
}

// The tile terrain's editing tools on the command line: the input of the
// next frames (pick ray, GUI under the cursor, actions and keys), the tool
// modes and values, picking, the height tool, and the editor panel through a
// GUI that records what the terrain sets on each control.
//   ray EX,EY,EZ PX,PY,PZ | gui over|clear | press|hold|release ACTION |
//   key VK on|off                      the input the next "frame" reads
//   process                            -> toolradius R
//   toolradius R | strength S | setheight H | toolmode M
//   heightmode|paintmode|cliffpaint|stampmode|geomode|geoerase on|off
//   cellpick on
//   pickcell                           -> pickcell C hover H
//   hover                              -> hover C
//   heighttool NODE
//   nodeheights N...                   -> nodeheights H...
//   geolib add NAME MODEL [yaw] [scale X,Y,Z] [jitter X,Y,Z] -> geolib I "NAME" parts P
//   geolib current I | geoplace I X Y Z | georadius R | geoerase-at I X Y Z
//   geonodes I    -> geonode K part P pos X Y Z yaw A scale X Y Z
//   geobatches I  -> geobatch K patch P nodes N
//   panel fill | panel event EVENT ID VALUE ["TEXT"]
//                                      -> control ID text "T" | check V |
//                                         list N selected K (ascending ids)
#include "zptool.h"
#include "zptool_panel_gui.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "terrain/zp_go_terrain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Applies one command line, already split into words, to a tile terrain and to an input record
// kept for the whole run. Lines such as ray, gui, press and key only fill that record, so several
// of them can build up one frame. The process line then hands the record to the terrain and ages
// it. The other lines act on the terrain at once: they set modes and values, pick, edit heights,
// place geobrush copies or drive the panel. A false result with handled set means a bad line with
// its reason in error; with handled cleared, the verb belongs to someone else.
bool RunTileToolCommand(ZPTerrain& t, const std::vector<std::string>& w, std::string& error, bool& handled);
bool IsTileToolDrawVerb(const std::string& verb);
// The input the next frame reads; after the frame a press is held and a
// release is up.
TerrainToolInput& TileFrameInput();
void AdvanceTileFrameInput();

namespace {

// Taken from the recording GUI, so the window the terrain is told to fill is the one that GUI uses
// for its panel.
constexpr int32_t kTilePanelWindow = RecordingPanelGui::kPanelWindow;

// One GUI for the whole run, so that check boxes keep their state between
// lines.
RecordingPanelGui& TileRunGui()
{
    // Built on the first panel line and kept until the program ends.
    static RecordingPanelGui gui;
    return gui;
}

// Outlives the single line: the ray, the GUI flag and the key states stay until something writes
// them again, while the three action states also move on after each process line.
TerrainToolInput s_tileFrameInput;

// Returns false in every case, so a caller can report and leave in one statement. The text is
// copied into error, which is why callers may pass the c_str() of a temporary string.
bool TileToolUsage(std::string& error, const char* form)
{
    error = std::string("usage: ") + form;
    return false;
}

// Reads exactly three numbers separated by commas. out is written only when all three parse, so a
// failed call leaves the caller's value as it was.
bool ParseTilePoint(const std::string& text, Vector3& out)
{
    float v[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i)
    {
        const size_t comma = text.find(',', at);
        // The first two numbers must be followed by a comma and the third must not. "1,2" fails at
        // i = 1 because no comma is left, and "1,2,3,4" fails at i = 2 because one still is.
        if ((i < 2) != (comma != std::string::npos))
            return false;
        if (!ToolParseFloat(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), v[i]))
            return false;
        // After the third number comma is npos and the sum wraps to 0, but the loop ends there and
        // at is not read again.
        at = comma + 1;
    }
    out = Vector3(v[0], v[1], v[2]);
    return true;
}

// Gives a pointer into the shared input record, or null for an unknown name. The press lines
// compare this address to recognise the left button, so it must point at the record and not at a
// copy.
int32_t* TileActionState(const std::string& name)
{
    if (name == "]" || name == "grow")
        return &s_tileFrameInput.grow;
    if (name == "[" || name == "shrink")
        return &s_tileFrameInput.shrink;
    if (name == "lbutton")
        return &s_tileFrameInput.leftButton;
    return nullptr;
}

bool RunTilePanelLine(ZPTerrain& t, const std::vector<std::string>& w, std::string& error)
{
    RecordingPanelGui& gui = TileRunGui();
    // Puts the recorder in place of g_gui for this call, so that what the terrain sets on its
    // controls is what Print shows.
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    if (w.size() == 2 && w[1] == "fill")
    {
        t.FillEditorPanel(kTilePanelWindow);
        gui.Print();
        return true;
    }
    int32_t event = 0, id = 0, value = 0;
    if (w.size() >= 5 && w.size() <= 6 && w[1] == "event" && ToolParseInt(w[2], 0, 0x7FFFFFFF, event) &&
        ToolParseInt(w[3], 0, 0x7FFFFFFF, id) && ToolParseInt(w[4], INT32_MIN, INT32_MAX, value))
    {
        // An event line may come before any fill. A negative editorPanel is then replaced by the
        // panel's window id, while one already set is kept.
        if (t.editorPanel < 0)
            t.editorPanel = kTilePanelWindow;
        // The control gets its new text or check state before the event is sent, so a handler that
        // reads the control back finds the new state, not the previous one.
        auto& control = gui.controls[id];
        if (w.size() == 6)
            control.text = w[5];
        // For event 2 the value is also the check state. For other events it goes to the handler
        // only.
        if (event == 2)
            control.check = value;
        t.OnEditorEvent(event, id, id, value);
        gui.Print();
        return true;
    }
    return TileToolUsage(error, "panel fill | panel event EVENT ID VALUE [\"TEXT\"]");
}

// The geometry-brush set filled from the run (the terrain itself loads no
// set), copies placed and erased, and what they hold.
bool RunTileGeobrushLine(ZPTerrain& t, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size();
    if (verb == "geolib")
    {
        if (n == 3 && w[1] == "current")
        {
            int32_t i = 0;
            // The parser lets -1 through; SetCurrentGeobrush decides whether the index is
            // accepted.
            if (!ToolParseInt(w[2], -1, 0x7FFFFFFF, i) || !t.SetCurrentGeobrush(i, true))
                return TileToolUsage(error, "geolib current I (an entry of the set)");
            return true;
        }
        if (n < 4 || w[1] != "add")
            return TileToolUsage(error, "geolib add NAME MODEL [yaw] [scale X,Y,Z] [jitter X,Y,Z] | geolib current I");
        // The entry joins the set before its options are read, because they are parsed straight
        // into its fields. A bad option therefore has to take the entry out again.
        GeobrushEntry* entry = t.geobrushLibrary.Append(w[2].c_str());
        entry->modelFile = w[3].c_str();
        for (size_t i = 4; i < n; ++i)
        {
            // scale and jitter use up the next word too, hence the extra step of i. In "geolib add
            // A M scale 1,2,1 yaw" the scale at word 4 reads word 5, and the loop goes on with yaw
            // at word 6.
            if (w[i] == "yaw")
                entry->randomYaw = 1;
            else if ((w[i] == "scale" || w[i] == "jitter") && i + 1 < n &&
                     ParseTilePoint(w[i + 1], w[i] == "scale" ? entry->scale : entry->scaleJitter))
                ++i;
            else
            {
                // The new entry is still the last one, as nothing else is appended while the
                // options are read.
                t.geobrushLibrary.Remove(t.geobrushLibrary.GetCount() - 1);
                return TileToolUsage(error, "geolib add NAME MODEL [yaw] [scale X,Y,Z] [jitter X,Y,Z]");
            }
        }
        const int32_t index = int32_t(t.geobrushLibrary.GetCount() - 1);
        // Loaded before the result is printed, so that the parts count is the one after the load.
        t.LoadGeobrushModel(index, true);
        std::printf("geolib %d \"%s\" parts %u\n", index, entry->name.GetText(), entry->partCount);
        return true;
    }
    if (verb == "georadius")
    {
        float r = 0.0f;
        if (n != 2 || !ToolParseFloat(w[1], r))
            return TileToolUsage(error, "georadius R");
        t.geobrushRadius = r;
        return true;
    }
    int32_t i = 0;
    // Shared by the four verbs left: geoplace, geoerase-at, geonodes and geobatches. Each has an
    // entry index as its first argument, and whether that entry exists is settled further down.
    if (n < 2 || !ToolParseInt(w[1], -1, 0x7FFFFFFF, i))
        return TileToolUsage(error, (verb + " I ...").c_str());
    if (verb == "geoplace" || verb == "geoerase-at")
    {
        float p[3];
        if (n != 5 || !ToolParseFloat(w[2], p[0]) || !ToolParseFloat(w[3], p[1]) || !ToolParseFloat(w[4], p[2]))
            return TileToolUsage(error, (verb + " I X Y Z").c_str());
        const Vector3 at(p[0], p[1], p[2]);
        const bool done = verb == "geoplace" ? t.PlaceGeobrush(i, at) : t.EraseGeobrushes(i, at);
        if (!done)
        {
            error = verb + ": no such entry";
            return false;
        }
        return true;
    }
    const GeobrushEntry* entry = t.geobrushLibrary.Get(i);
    if (n != 2 || !entry)
        return TileToolUsage(error, (verb + " I (an entry of the set)").c_str());
    if (verb == "geonodes")
    {
        for (size_t k = 0; k < entry->nodes.size(); ++k)
        {
            const GeobrushNode& node = *entry->nodes[k];
            std::printf("geonode %zu part %u pos %g %g %g yaw %g scale %g %g %g\n", k, node.part,
                        double(node.position.x), double(node.position.y), double(node.position.z),
                        double(node.rotation.y), double(node.scale.x), double(node.scale.y), double(node.scale.z));
        }
        return true;
    }
    for (size_t k = 0; k < entry->batches.size(); ++k)
    {
        const GeobrushBatch& batch = entry->batches[k];
        // A batch is listed under the patch of its first node. An empty batch, or a first index
        // outside the entry's nodes, prints patch -1.
        const int32_t first = batch.nodeIndices.empty() ? -1 : batch.nodeIndices.front();
        const int32_t patch =
            first >= 0 && size_t(first) < entry->nodes.size() ? t.GeobrushPatchOf(entry->nodes[size_t(first)]->position)
                                                               : -1;
        std::printf("geobatch %zu patch %d nodes %zu\n", k, patch, batch.nodeIndices.size());
    }
    return true;
}

} // namespace

TerrainToolInput& TileFrameInput()
{
    return s_tileFrameInput;
}

void AdvanceTileFrameInput()
{
    // Held and up stay as they are, so one press followed by three process lines gives the frames
    // pressed, held, held. The ray, the GUI flag, leftDown and ctrl are not aged.
    for (int32_t* state : {&s_tileFrameInput.grow, &s_tileFrameInput.shrink, &s_tileFrameInput.leftButton})
        *state = *state == INPUT_STATE_PRESSED ? INPUT_STATE_HELD
                 : *state == INPUT_STATE_RELEASED ? INPUT_STATE_UP
                                                  : *state;
}

bool IsTileToolDrawVerb(const std::string& verb)
{
    // Only the verb is looked at, so "geolib current" counts just as "geolib add" does.
    return verb == "pickcell" || verb == "hover" || verb == "ray" || verb == "geolib";
}

bool RunTileToolCommand(ZPTerrain& t, const std::vector<std::string>& w, std::string& error, bool& handled)
{
    const std::string& verb = w[0];
    const size_t n = w.size();
    // Set first, so that each usage error below still counts as handled. Only the end of the
    // function clears it.
    handled = true;
    if (verb == "ray")
    {
        Vector3 from, to;
        // Both points are parsed into locals first; a bad second point leaves the stored ray and
        // the terrain's pick ray unchanged.
        if (n != 3 || !ParseTilePoint(w[1], from) || !ParseTilePoint(w[2], to))
            return TileToolUsage(error, "ray EX,EY,EZ PX,PY,PZ");
        s_tileFrameInput.hasRay = true;
        s_tileFrameInput.rayFrom = from;
        s_tileFrameInput.rayTo = to;
        // Picks of the shell take the same ray.
        t.pickFrom = from;
        t.pickTo = to;
        return true;
    }
    if (verb == "gui")
    {
        if (n != 2 || (w[1] != "over" && w[1] != "clear"))
            return TileToolUsage(error, "gui over|clear");
        s_tileFrameInput.overGui = w[1] == "over";
        return true;
    }
    if (verb == "press" || verb == "hold" || verb == "release")
    {
        // A wrong word count and an unknown action both end up as null, so one test covers them.
        int32_t* state = n == 2 ? TileActionState(w[1]) : nullptr;
        if (!state)
            return TileToolUsage(error, (verb + " ]|[|lbutton").c_str());
        *state = verb == "press" ? INPUT_STATE_PRESSED : verb == "hold" ? INPUT_STATE_HELD : INPUT_STATE_RELEASED;
        // The left button is kept twice, as an action state and as a plain down flag. After a
        // release the flag is false at once, while the action state reads released for one frame.
        // A "key 1" line changes the flag alone.
        if (state == &s_tileFrameInput.leftButton)
            s_tileFrameInput.leftDown = verb != "release";
        return true;
    }
    if (verb == "key")
    {
        int32_t vk = 0;
        if (n != 3 || (w[2] != "on" && w[2] != "off") || !ToolParseInt(w[1], 0, 255, vk) || (vk != 1 && vk != 17))
            return TileToolUsage(error, "key VK on|off (1 the left button, 17 Ctrl)");
        (vk == 1 ? s_tileFrameInput.leftDown : s_tileFrameInput.ctrl) = w[2] == "on";
        return true;
    }
    // With extra words this test fails and the line comes back as not handled; pickcell and hover
    // work the same way.
    if (verb == "process" && n == 1)
    {
        t.ProcessInput(s_tileFrameInput);
        // Has to follow ProcessInput: aged first, a press would reach the terrain as held and a
        // release as up.
        AdvanceTileFrameInput();
        std::printf("toolradius %g\n", double(t.toolRadius));
        return true;
    }
    float f = 0.0f;
    if (verb == "toolradius" || verb == "strength" || verb == "setheight")
    {
        if (n != 2 || !ToolParseFloat(w[1], f))
            return TileToolUsage(error, (verb + " REAL").c_str());
        (verb == "toolradius" ? t.toolRadius : verb == "strength" ? t.toolStrength : t.toolSetHeight) = f;
        return true;
    }
    if (verb == "toolmode")
    {
        int32_t mode = 0;
        if (n != 2 || !ToolParseInt(w[1], -1, 6, mode))
            return TileToolUsage(error, "toolmode -1..6");
        t.SetToolMode(mode);
        return true;
    }
    if (verb == "heightmode" || verb == "paintmode" || verb == "cliffpaint" || verb == "stampmode" ||
        verb == "geomode" || verb == "geoerase")
    {
        if (n != 2 || (w[1] != "on" && w[1] != "off"))
            return TileToolUsage(error, (verb + " on|off").c_str());
        const bool on = w[1] == "on";
        // These three modes are switched through the terrain's own methods. The stamp and geobrush
        // modes below are plain flags, and writing one leaves the others alone.
        if (verb == "heightmode")
            t.SetHeightEditMode(on);
        else if (verb == "paintmode")
            t.SetBrushPaintMode(on);
        else if (verb == "cliffpaint")
            t.SetCliffPaintMode(on);
        else
            (verb == "stampmode" ? t.stampMode : verb == "geomode" ? t.geobrushMode : t.geobrushEraseMode) = on;
        return true;
    }
    if (verb == "cellpick")
    {
        if (n != 2 || w[1] != "on")
            return TileToolUsage(error, "cellpick on");
        t.SetCellPickMode(true);
        return true;
    }
    if (verb == "pickcell" && n == 1)
    {
        // Kept as a statement of its own because the order in which printf's arguments are
        // evaluated is not fixed. This way the hover cell is always read after the pick.
        const int32_t cell = t.PickCell();
        std::printf("pickcell %d hover %d\n", cell, t.GetHoverCell());
        return true;
    }
    if (verb == "hover" && n == 1)
    {
        std::printf("hover %d\n", t.GetHoverCell());
        return true;
    }
    if (verb == "heighttool")
    {
        uint32_t node = 0;
        // The parser's upper limit is the node count itself, so the second test is needed: with 4
        // nodes, 4 parses but is refused. On an empty grid it refuses 0.
        if (n != 2 || !ToolParseDecimal(w[1], 0, uint32_t(t.nodeHeights.size()), node) ||
            node >= t.nodeHeights.size())
            return TileToolUsage(error, "heighttool NODE (a node of the grid)");
        t.ApplyHeightTool(int32_t(node));
        return true;
    }
    if (verb == "nodeheights")
    {
        // The output is collected and printed only when all nodes were good, so a bad node later
        // in the list prints no partial line.
        std::string line = "nodeheights";
        if (n < 2)
            return TileToolUsage(error, "nodeheights NODE...");
        for (size_t i = 1; i < n; ++i)
        {
            uint32_t node = 0;
            if (!ToolParseDecimal(w[i], 0, 0xFFFFFFFFu, node) || node >= t.nodeHeights.size())
                return TileToolUsage(error, "nodeheights NODE... (nodes of the grid)");
            // Ample room: %g gives six significant digits, so a long value such as " -1.17549e-38"
            // takes 13 characters.
            char text[48];
            std::snprintf(text, sizeof text, " %g", double(t.nodeHeights[node]));
            line += text;
        }
        std::printf("%s\n", line.c_str());
        return true;
    }
    if (verb == "panel")
        return RunTilePanelLine(t, w, error);
    if (verb == "geolib" || verb == "geoplace" || verb == "georadius" || verb == "geoerase-at" ||
        verb == "geonodes" || verb == "geobatches")
        return RunTileGeobrushLine(t, w, error);
    // No verb matched. error is left untouched, as the line may still mean something to the
    // caller.
    handled = false;
    return false;
}

// The tile terrain's editor pages: the terrain's modes, the brush and cliff
// sets and the current cliff brush shown in the panel's controls, and what
// every control does. Controls are found by id through the panel.
#include "zp_go_terrain.h"

#include "Headers/igui.h"
#include "geometry/zp_go_fields.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

constexpr uint32_t kTileMsgSetText = 7;
constexpr uint32_t kTileMsgListAdd = 1000;
constexpr uint32_t kTileMsgListSelected = 1002;
constexpr uint32_t kTileMsgListClear = 1008;
constexpr uint32_t kTileMsgListSelect = 1011;
constexpr uint32_t kTileMsgSetCheck = 4002;
constexpr uint32_t kTileMsgFindControl = 9402;

// The event codes that OnEditorEvent acts on; it ignores others.
constexpr int32_t kTileEventClicked = 2;
constexpr int32_t kTileEventText = 15;
constexpr int32_t kTileEventList = 1023;
constexpr int32_t kTileEventFile = 8000;

// Asks the panel for the control with this id. Because a missing GUI or a negative panel gives -1,
// a result of 0 or more also tells the callers that g_gui may be used without another test.
int32_t TileControl(int32_t panel, int32_t id)
{
    if (!g_gui || panel < 0)
        return -1;
    return int32_t(g_gui->SendMessageByIndex(panel, kTileMsgFindControl, id, 0));
}

void TileSetText(int32_t panel, int32_t id, const char* text)
{
    const int32_t control = TileControl(panel, id);
    if (control >= 0)
        g_gui->SendMessageByIndex(control, kTileMsgSetText, reinterpret_cast<intptr_t>(text ? text : ""), 0);
}

void TileSetCheck(int32_t panel, int32_t id, bool on)
{
    const int32_t control = TileControl(panel, id);
    if (control >= 0)
        g_gui->SendMessageByIndex(control, kTileMsgSetCheck, on ? 1 : 0, 0);
}

// Reads at most 1023 characters from a window. A missing GUI, a negative window, or a count of
// zero or less gives an empty string, which OnEditorEvent takes as no file name.
std::string TileWindowText(int32_t window)
{
    if (!g_gui || window < 0)
        return std::string();
    char buffer[1024] = {};
    const int32_t n = g_gui->GetTextBufferByIndex(window, buffer, int32_t(sizeof buffer) - 1);
    return std::string(buffer, size_t(n > 0 ? n : 0));
}

// A file name without its folders; with dropExtension also without its
// extension.
std::string TileBareName(const CString& path, bool dropExtension)
{
    std::string name = path.GetText() ? path.GetText() : "";
    // Either kind of slash ends a folder name.
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (dropExtension)
    {
        // The folders are already gone here, so a dot in a folder name cannot cut the path. Just
        // the last extension goes: "fx\rock.wall.txt" becomes "rock.wall".
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos)
            name = name.substr(0, dot);
    }
    return name;
}

// What follows a click on a cliff flag box once the flag is set or cleared.
enum class TileAfterFlag : uint8_t
{
    Nothing,
    RefreshPatches,
    RebuildAllCliffs,
    Randomize,     // the current brush's group values, then its pieces
    RandomizeEdge, // the same with the edge values
    RebuildCurrent,
    NotClickable,  // shown only
};

// The flag bit each check box of the cliff brush shows, in filling order,
// and what a click on it does after.
struct TileFlagBox
{
    int32_t id;
    // A bit number, not a mask: 5 stands for the value 32 in the brush's flags.
    uint32_t bit;
    TileAfterFlag after;
};
using After = TileAfterFlag;
// With no current cliff brush FillEditorPanel leaves these boxes as they were, whereas it unchecks
// those in the next table.
const TileFlagBox kTileShownOnlyWithBrush[] = {
    {2909, 0, After::RefreshPatches}, {2910, 1, After::RefreshPatches}, {2911, 2, After::NotClickable},
    {2918, 5, After::Nothing},        {2919, 4, After::NotClickable},   {2929, 14, After::NotClickable}};
const TileFlagBox kTileShownAlways[] = {
    {2920, 6, After::Nothing},        {2921, 7, After::RebuildAllCliffs}, {2923, 8, After::Randomize},
    {2924, 9, After::Randomize},      {2925, 10, After::RandomizeEdge},   {2926, 11, After::RandomizeEdge},
    {2927, 12, After::RebuildCurrent}, {2917, 3, After::RefreshPatches},  {2928, 13, After::RefreshPatches},
    {2930, 15, After::RebuildCurrent}, {2931, 16, After::Nothing},        {2932, 17, After::Nothing},
    {2933, 18, After::Nothing},       {2956, 19, After::Nothing},         {2958, 20, After::Nothing}};

// Looks an id up in both tables. Null means the id is no cliff flag, and OnEditorEvent then goes
// on to the plain buttons. The result points into constant tables, so it stays valid.
const TileFlagBox* FindTileFlagBox(int32_t id)
{
    for (std::span<const TileFlagBox> boxes :
         {std::span<const TileFlagBox>(kTileShownOnlyWithBrush), std::span<const TileFlagBox>(kTileShownAlways)})
        for (const TileFlagBox& box : boxes)
            if (box.id == id)
                return &box;
    return nullptr;
}

// The buttons that ask for a file; the answer comes as a file event.
const int32_t kTileFileButtons[] = {2821, 2823, 2825, 2901, 2903, 2908, 2916, 2922};

// The terrain's mode check boxes, in filling order.
std::span<const GoField> TileModeFields()
{
    using T = ZPTerrain;
    // The first three modes go through getter and setter, so a click runs the setter's code; the
    // others are bound straight to their member. FillEditorPanel reads these rows and
    // OnEditorEvent hands them to the click handler, so a box added here is both shown and
    // handled.
    static const GoField rows[] = {
        GoAccessField<&T::GetBrushPaintMode, &T::SetBrushPaintMode>(0, nullptr).Check(2828),
        GoAccessField<&T::GetHeightEditMode, &T::SetHeightEditMode>(0, nullptr).Check(3128),
        GoAccessField<&T::GetCliffPaintMode, &T::SetCliffPaintMode>(0, nullptr).Check(2829),
        GoMemberField<&T::editorOptionFlag>(0, nullptr, GoFieldKind::Bool).Check(2830),
        GoMemberField<&T::allowAnyBrushIndex>(0, nullptr, GoFieldKind::Bool).Check(2831),
        GoMemberField<&T::cliffEraseMode>(0, nullptr, GoFieldKind::Bool).Check(2913),
        GoMemberField<&T::cliffSingleGroupMode>(0, nullptr, GoFieldKind::Bool).Check(2957),
    };
    // The span remains valid after the return because the array is static.
    return rows;
}

} // namespace

// Returns null when the current index is negative or past the end of the set. Callers use that as
// the sign that no cliff brush is selected.
CliffBrush* ZPTerrain::CurrentCliffBrushRecord()
{
    const int32_t k = GetCurrentCliffBrush();
    return k >= 0 && size_t(k) < cliffBrushes.size() ? cliffBrushes[size_t(k)].get() : nullptr;
}

// Writes the terrain's present state into the panel's controls. It is also called again after a
// new selection in either brush list, so that the fields follow the newly chosen brush.
void ZPTerrain::FillEditorPanel(int32_t panel)
{
    editorPanel = panel;
    // Setting controls can raise events of its own; while this is set OnEditorEvent ignores them,
    // so filling the panel does not edit the terrain. An early return added below would leave the
    // panel dead, since the flag is cleared on the last line.
    panelFilling = 1;
    if (const int32_t list = TileControl(panel, 2824); list >= 0)
        g_gui->SendMessageByIndex(list, kTileMsgListClear, 0, 0);
    for (const GoField& row : TileModeFields())
    {
        GoValue value;
        row.get(*this, value);
        TileSetCheck(panel, row.controlId, value.i[0] != 0);
    }
    if (const int32_t list = TileControl(panel, 2904); list >= 0)
    {
        g_gui->SendMessageByIndex(list, kTileMsgListClear, 0, 0);
        // The rows must follow the order of cliffBrushes, because a row number is used directly as
        // a brush index when selecting and removing.
        for (const auto& brush : cliffBrushes)
            g_gui->SendMessageByIndex(list, kTileMsgListAdd, reinterpret_cast<intptr_t>(brush->name.GetText()), 0);
        const int32_t current = GetCurrentCliffBrush();
        if (current >= 0 && size_t(current) < cliffBrushes.size())
            g_gui->SendMessageByIndex(list, kTileMsgListSelect, current, 0);
    }
    CliffBrush* brush = CurrentCliffBrushRecord();
    TileSetText(panel, 2907, brush ? brush->name.GetText() : "");
    TileSetText(panel, 2914, brush ? brush->modelFile.GetText() : "");
    TileSetText(panel, 2915, brush ? brush->auxFile.GetText() : "");
    if (brush)
        for (const TileFlagBox& box : kTileShownOnlyWithBrush)
            TileSetCheck(panel, box.id, (brush->flags >> box.bit) & 1);
    for (const TileFlagBox& box : kTileShownAlways)
        TileSetCheck(panel, box.id, brush && ((brush->flags >> box.bit) & 1));
    // Gives the caption of a file button: the bare file name, or "file..." when there is no brush
    // or its name is empty.
    const auto fileText = [&](const CString* name, bool dropExtension) {
        const std::string bare = name ? TileBareName(*name, dropExtension) : std::string();
        return bare.empty() ? std::string("file...") : bare;
    };
    TileSetText(panel, 2916, fileText(brush ? &brush->auxFile : nullptr, false).c_str());
    TileSetText(panel, 2908, fileText(brush ? &brush->modelFile : nullptr, false).c_str());
    TileSetText(panel, 2922, fileText(brush ? &brush->techniqueName : nullptr, true).c_str());
    TileSetText(panel, 2959, brush ? brush->soundName.GetText() : "");
    char height[64] = "0";
    // Five decimals are shown, so a height of 1.5 reads "1.50000"; without a brush the text stays
    // "0".
    if (brush)
        std::snprintf(height, sizeof height, "%.5f", double(brush->height));
    TileSetText(panel, 2960, height);
    TileSetCheck(panel, 2950, nodeClipping != 0);
    TileSetCheck(panel, 2827, false);
    panelFilling = 0;
}

// Runs the work that a changed cliff flag calls for. The kind arrives as a plain number because
// its enum is known in this source file alone.
void ZPTerrain::AfterCliffFlag(uint8_t after, int32_t cliffBrush)
{
    switch (TileAfterFlag(after))
    {
    case TileAfterFlag::RefreshPatches: RefreshPatches(); break;
    case TileAfterFlag::RebuildAllCliffs: RebuildAllCliffs(); break;
    case TileAfterFlag::Randomize:
    case TileAfterFlag::RandomizeEdge:
        // The new group values must be in place before the pieces are built from them.
        RandomizeGroupValues(cliffBrush, TileAfterFlag(after) == TileAfterFlag::RandomizeEdge);
        BuildCliffPieces(cliffBrush);
        break;
    case TileAfterFlag::RebuildCurrent: BuildCliffPieces(cliffBrush); break;
    default: break;
    }
}

// Sorts the panel's events by kind: clicks, edited texts, list selections and file answers. Each
// path returns false, whether or not the event was used.
bool ZPTerrain::OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value)
{
    if (panelFilling)
        return false;
    const int32_t current = GetCurrentCliffBrush();
    // Index and record are taken once, before the event is handled, and describe the same brush;
    // the record is null when none is current.
    CliffBrush* brush = CurrentCliffBrushRecord();
    // Starts a file request and remembers which button asked. The file event later brings a button
    // id as its value, and the switch at the end picks the action by it.
    const auto requestFile = [&](int32_t request) {
        if (g_gui)
            g_gui->SetMessageHookTarget(this, request);
        pendingFileRequest = request;
    };
    if (event == kTileEventClicked)
    {
        const bool on = value != 0;
        // The branches are tried in order: file buttons, mode boxes, cliff flags, then single ids.
        // An id that an earlier branch accepts never reaches the later ones.
        if (std::find(std::begin(kTileFileButtons), std::end(kTileFileButtons), id) != std::end(kTileFileButtons))
            requestFile(id);
        else if (OnGoFieldEvent(TileModeFields(), *this, event, window, id, value))
            return false;
        else if (const TileFlagBox* box = FindTileFlagBox(id); box && box->after != TileAfterFlag::NotClickable)
        {
            // A cliff flag: set or cleared on the current cliff brush, then
            // the follow-up; nothing without a current cliff brush.
            if (brush)
            {
                const uint32_t bit = 1u << box->bit;
                // Changes one bit and keeps the others: for bit 5, flags of 3 become 35 when set
                // and return to 3 when cleared. The change comes before the follow-up so that any
                // rebuild works with the new flags.
                brush->flags = on ? (brush->flags | bit) : (brush->flags & ~bit);
                AfterCliffFlag(uint8_t(box->after), current);
            }
        }
        else if (id == 2822)
            SaveTerrainBrushSet(brushSetName.GetText());
        else if (id == 2902)
            SaveCliffBrushSet(cliffSetName.GetText());
        else if (id == 2905)
        {
            // The new brush takes its name from the text now in the name field.
            if (const int32_t control = TileControl(editorPanel, 2907); control >= 0)
                AddCliffBrush(TileWindowText(control).c_str());
        }
        else if (id == 2906)
        {
            // The list is asked for its selected row, which serves as the brush index.
            if (const int32_t list = TileControl(editorPanel, 2904); list >= 0)
                RemoveCliffBrush(int32_t(g_gui->SendMessageByIndex(list, kTileMsgListSelected, 0, 0)));
        }
        else if (id == 2950)
        {
            // The value is stored before the patches are refreshed, so that the refresh runs with
            // the new setting.
            nodeClipping = on;
            RefreshPatches();
            clippingChanged = 1;
        }
        else if (id == 2955)
        {
            // Works like the box above, but here the cliffs are rebuilt in place of a patch
            // refresh.
            nodeClippingAux = on;
            clippingChanged = 1;
            RebuildAllCliffs();
        }
        return false;
    }
    if (event == kTileEventText)
    {
        // The text fields handled here belong to the current cliff brush, so without one the text
        // is dropped.
        if (!brush)
            return false;
        const std::string text = TileWindowText(window);
        if (id == 2907)
            brush->name = text.c_str();
        else if (id == 2959)
            brush->soundName = text.c_str();
        else if (id == 2960)
        {
            // A text that is no number keeps the height the brush had.
            char* end = nullptr;
            // strtof reports an overflow through errno but never resets it, so an old error would
            // otherwise reject a good number.
            errno = 0;
            const float h = std::strtof(text.c_str(), &end);
            // No digits, a value out of range, and "inf" or "nan" are refused. Text after a number
            // is not checked: "2.5m" sets 2.5.
            if (end == text.c_str() || errno == ERANGE || !std::isfinite(h))
                return false;
            brush->height = h;
            RefreshPatches();
        }
        return false;
    }
    if (event == kTileEventList)
    {
        if (id == 2824)
        {
            SetCurrentTerrainBrush(value);
            // Shows the brush's preview text on its button when there is one; otherwise the button
            // keeps its caption.
            if (const char* preview = static_cast<const char*>(GetBrushPreview(value)); preview && *preview)
                TileSetText(editorPanel, 2825, preview);
            FillEditorPanel(editorPanel);
        }
        else if (id == 2904)
        {
            // The brush must become current before the refill, which reads its name, files, flags
            // and height.
            SetCurrentCliffBrush(value);
            FillEditorPanel(editorPanel);
        }
        return false;
    }
    if (event != kTileEventFile)
        return false;
    const std::string file = TileWindowText(window);
    // The request is closed before the name is checked, so an empty answer ends it too.
    pendingFileRequest = -1;
    if (file.empty())
        return false;
    const char* name = file.c_str();
    switch (value)
    {
    case 2821: LoadTerrainBrushSet(name); break;
    case 2823: SaveTerrainBrushSet(name); break;
    case 2901: LoadCliffBrushSet(name); break;
    case 2903: SaveCliffBrushSet(name); break;
    case 2908:
        if (brush)
        {
            // The order matters: the tiles are collected from the handle of the newly set model,
            // then the parts are rolled again, and the pieces are built last from the result.
            brush->SetModel(true, name);
            CollectGeometryTiles(brush->modelHandle, brush->tiles, brush->tileWeights, brush->stubs);
            RerollCliffParts(current);
            BuildCliffPieces(current);
        }
        break;
    case 2922:
        if (brush)
            brush->SetTechnique(name);
        break;
    default: break;
    }
    return false;
}

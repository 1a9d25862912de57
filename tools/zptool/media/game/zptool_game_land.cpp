// "zptool game": the world map's land per race ("land ..." lines of game
// load) and the game-script verbs on the logic map: painting land kinds,
// land sources and their radius, the turn's growth, the land a race sees,
// terraforming, the owners and the saved block; "srand" seeds the runtime
// generator the map objects roll with.
#include "zptool.h"
#include "zptool_game_verbs.h"

#include "base/crt_rand.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Counts, for each race layer, the hexes whose owner byte equals that layer's index. The byte is a
// position in layers, so the race name has to come from layers[i]->race. An owner byte that
// matches no layer index is counted in no line.
void PrintLand(GMMRV_ARENA_SCENE& scene)
{
    const GMMRV_LOGIC_MAP& land = scene.LogicMap;
    for (uint32_t i = 0; i < land.layers.size(); ++i)
    {
        uint32_t count = 0;
        for (uint8_t owner : land.owner)
            if (owner == i)
                ++count;
        std::printf("land %s %u\n", RaceNameFromId(land.layers[i]->race), count);
    }
}

// A unit by its unique name, else a map object (a town) by its name.
ZPUID FindLandSourceId(GMMRV_ARENA_SCENE& scene, const std::string& name)
{
    // Units are tried first, so a unit hides a map object of the same name.
    if (MRVUNIT* unit = scene.FindUnitByUnicName(name.c_str()))
        return unit->id;
    if (GMMRVActionClass* object = FindGameScriptObject(scene, name))
        return object->ownId;
    // The null id is the "not found" answer; callers test it with IsNull before using it.
    return ZPUID();
}

// Cells "A,B,C" or a range "A-B".
bool ParseLandCells(const std::string& text, CDynamicArray<uint32_t>& cells)
{
    // A dash anywhere selects the range form, so lists and ranges cannot be mixed in one argument.
    const size_t dash = text.find('-');
    if (dash == std::string::npos)
    {
        size_t start = 0;
        while (true)
        {
            const size_t comma = text.find(',', start);
            uint32_t cell = 0;
            // Without another comma the npos count takes the rest of the text. For "7,12" the
            // first pass reads one character at 0, "7", and the second starts at 2 and reads "12".
            // Cells added before a bad piece stay in the list, so a caller must drop it on false.
            if (!ToolParseDecimal(text.substr(start, comma == std::string::npos ? comma : comma - start), 0,
                                  1u << 20, cell))
                return false;
            cells.Add(cell);
            if (comma == std::string::npos)
                return true;
            start = comma + 1;
        }
    }
    uint32_t first = 0;
    uint32_t last = 0;
    // Both ends belong to the range: "4-6" gives 4, 5 and 6, "4-4" gives one cell, and "6-4" is
    // refused.
    if (!ToolParseDecimal(text.substr(0, dash), 0, 1u << 20, first) ||
        !ToolParseDecimal(text.substr(dash + 1), 0, 1u << 20, last) || last < first)
        return false;
    for (uint32_t cell = first; cell <= last; ++cell)
        cells.Add(cell);
    return true;
}

std::string HexText(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The loop variable is unsigned so that bytes from 0x80 up cannot become negative indices into
    // digits. The high half comes first: 0xA5 gives "a5".
    for (unsigned char c : bytes)
        text += {digits[c >> 4], digits[c & 15]};
    return text;
}

// The saved block with each binary block as "@<hex>" (its length prefix
// left out) and the line breaks as they are.
void PrintLogicMapBlock(const std::string& block)
{
    std::string text;
    for (size_t i = 0; i < block.size();)
    {
        // A binary block starts with six bytes: '@', one byte that is skipped, and a four-byte
        // length. An '@' with fewer than six bytes left is copied as ordinary text.
        if (block[i] == '@' && i + 6 <= block.size())
        {
            // The length is little-endian: bytes 02 01 00 00 give 258. Each char goes through
            // uint8_t first, as a negative char would otherwise spread its sign into the higher
            // bits.
            const uint32_t length = uint32_t(uint8_t(block[i + 2])) | uint32_t(uint8_t(block[i + 3])) << 8 |
                                    uint32_t(uint8_t(block[i + 4])) << 16 | uint32_t(uint8_t(block[i + 5])) << 24;
            // A length that runs past the data is cut at the end of the block. The check above
            // guarantees i + 6 <= block.size(), so end - (i + 6) cannot wrap below zero.
            const size_t end = std::min(block.size(), i + 6 + size_t(length));
            text += "@" + HexText(block.substr(i + 6, end - (i + 6)));
            i = end;
            continue;
        }
        // Carriage returns are dropped, so a CR LF pair prints as a single line feed.
        if (block[i] != '\r')
            text += block[i];
        ++i;
    }
    std::printf("%s", text.c_str());
}

// Paints the listed cells and returns an empty text on success or the error message, as the other
// verb functions here do.
std::string PaintVerb(GMMRV_ARENA_SCENE& scene, const std::vector<std::string>& w)
{
    ZPHexmap* map = scene.GetHexmap();
    CDynamicArray<uint32_t> cells;
    int32_t kind = 0;
    if (!map)
        return "no map";
    if (!ParseLandCells(w[1], cells))
        return "bad hex list";
    if (!ToolParseInt(w[2], 0, int32_t(HEX_PAINT_SET_COUNT) - 1, kind))
        return "bad land kind";
    // Every cell is checked before the first one is painted, so a list with one bad hex leaves the
    // map unchanged.
    for (uint32_t cell : cells)
        if (!map->IsInside(cell))
            return "hex outside the map";
    for (uint32_t cell : cells)
        map->SetCellPaintSet(cell, kind);
    return "";
}

// One character per cell in index order, so a position in the text is the cell number. Kinds 0 to
// 9 show as digits, and anything else, negative kinds included, as '+'.
std::string KindsText(const ZPHexmap& map)
{
    std::string text;
    for (uint32_t cell = 0; cell < map.GetCellCount(); ++cell)
    {
        const int32_t kind = map.GetCell(cell).paintSet;
        text += kind >= 0 && kind < 10 ? char('0' + kind) : '+';
    }
    return text;
}

// One letter per hex: the race's initial, "E" for elves ("e" is empire's).
std::string OwnersText(const GMMRV_LOGIC_MAP& land)
{
    // The race id is the index into this string, so the letters must keep the order of the ids. An
    // id outside 0 to 5 falls back to the first letter, 'n'.
    static const char initials[] = "neEldu";
    std::string text;
    for (uint32_t hex = 0; hex < uint32_t(land.hexCount); ++hex)
    {
        const int32_t race = RaceIdFromName(land.GetHexOwner(int32_t(hex)));
        text += initials[race >= 0 && race < 6 ? race : 0];
    }
    return text;
}

// Sets the radius only when a second argument is given, then prints the value read back from the
// map, so the same line serves for both setting and asking.
std::string LandRadiusVerb(GMMRV_ARENA_SCENE& scene, const std::vector<std::string>& w)
{
    const ZPUID id = FindLandSourceId(scene, w[1]);
    if (id.IsNull())
        return "no unit or town '" + w[1] + "'";
    if (w.size() == 3)
    {
        int32_t radius = 0;
        if (!ToolParseInt(w[2], 0, 255, radius))
            return "bad radius";
        if (!scene.LogicMap.SetLandRadius(id, radius))
            return "no land source";
    }
    std::printf("landradius %d\n", scene.LogicMap.GetLandRadius(id));
    return "";
}

std::string VisibleVerb(GMMRV_ARENA_SCENE& scene, const std::string& race)
{
    CDynamicArray<uint8_t> bits;
    scene.LogicMap.UpdateVisibility(race.c_str(), bits);
    std::string text;
    // The non-zero entries become a comma-separated list of hex numbers: entries 2 and 5 print
    // "visible 2,5", and none at all prints "-".
    for (uint32_t hex = 0; hex < bits.GetCount(); ++hex)
        if (bits[hex])
            text += (text.empty() ? "" : ",") + std::to_string(hex);
    std::printf("visible %s\n", text.empty() ? "-" : text.c_str());
    return "";
}

std::string TerraformVerb(GMMRV_ARENA_SCENE& scene, const std::vector<std::string>& w)
{
    int32_t hex = 0;
    int32_t radius = 0;
    if (!ToolParseInt(w[2], -1, 1 << 20, hex) || !ToolParseInt(w[3], 0, 1000, radius))
        return "bad hex or radius";
    // A refusal by SetTerraform is printed as 0 and is not a script error; only unreadable numbers
    // are.
    std::printf("terraform %d\n", scene.LogicMap.SetTerraform(w[1].c_str(), hex, radius) ? 1 : 0);
    return "";
}

// Returns true when the verb and its argument count belong here, with error empty on success;
// false leaves the line unclaimed. Many branches use the comma operator to do the work and still
// return true.
bool HandleLandVerbs(GameVerbContext& c, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    GMMRV_LOGIC_MAP& land = c.scene.LogicMap;
    // Cleared up front because several branches below return true without touching error.
    error.clear();
    if (verb == "srand" && n == 1)
    {
        uint32_t seed = 0;
        if (!ToolParseDecimal(w[1], 0, 0xFFFFFFFFu, seed))
            return error = "bad seed", true;
        return crt_srand(seed), true;
    }
    if (verb == "paint" && n == 2)
        return error = PaintVerb(c.scene, w), true;
    if (verb == "kinds" && n == 0)
    {
        const ZPHexmap* map = c.scene.GetHexmap();
        // Both arms are cast to void because the conditional operator needs matching types, and
        // printf and the assignment return different ones.
        return map ? (void)std::printf("kinds %s\n", KindsText(*map).c_str()) : (void)(error = "no map"), true;
    }
    // The race layers are created only after the hexmap has been attached successfully.
    if (verb == "attach" && n == 0)
        return land.AttachHexmap(c.scene.GetHexmap()) ? land.CreateRaceLayers() : (void)(error = "no map"), true;
    if (verb == "source" && n == 1)
    {
        const ZPUID id = FindLandSourceId(c.scene, w[1]);
        // An unknown name and a source the map refuses give the same message. The null test comes
        // first, so AddLandSource does not see a null id.
        if (id.IsNull() || !land.AddLandSource(id))
            return error = "no unit or town '" + w[1] + "'", true;
        return true;
    }
    if (verb == "landradius" && (n == 1 || n == 2))
        return error = LandRadiusVerb(c.scene, w), true;
    if (verb == "landturn" && n == 0)
        return land.UpdateTurn(), true;
    if (verb == "recompute" && n == 0)
        return land.Recompute(), true;
    if (verb == "visible" && n == 1)
        return error = VisibleVerb(c.scene, w[1]), true;
    if (verb == "terraform" && n == 3)
        return error = TerraformVerb(c.scene, w), true;
    if (verb == "owners" && n == 0)
        return std::printf("owners %s\n", OwnersText(land).c_str()), true;
    if (verb == "logicmap" && n == 0)
    {
        std::string block;
        land.Write(block);
        return PrintLogicMapBlock(block), true;
    }
    return false;
}

// Nothing in this file calls the two functions directly; their addresses are handed over when
// these static objects are constructed.
const GameVerbRecord s_landVerbs(&HandleLandVerbs);
const GameLoadPrinterRecord s_landLines(5, &PrintLand);

} // namespace

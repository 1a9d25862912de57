// zptool hex scheme: writes the scheme file of an arena file name and a
// layout list into the scheme folder below the current folder.

#include "zptool_hex_arena.h"

#include "zptool_hex_map.h"
#include "units/zptool_units_data.h"

#include "game/core/gmMRVCore.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_go_hexmaparea.h"
#include "hexmap/zp_hexmap_arena.h"
#include "kernel/zp_random.h"
#include "kernel/zp_string.h"
#include "scene/zp_scene.h"
#include "script/zp_global_variables.h"

#include <unistd.h>

#include <deque>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// "CELL:TYPE,CELL:TYPE,..." (a type name holds no comma); false on a
// malformed entry.
bool ParseLayout(const std::string& text, CDynamicArray<HexArenaLayoutEntry>& out)
{
    size_t start = 0;
    // The test is <= so that an empty text, or one ending in a comma, still yields one last empty
    // item, which is refused. For "5:wall," the second pass starts at 7, equal to the size, and
    // the empty item fails the colon test. Without a further comma, end becomes the size, so start
    // moves past it and the loop ends.
    while (start <= text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t colon = item.find(':');
        uint32_t cell = 0;
        // The order of the tests matters: the missing colon is ruled out before colon is used as a
        // length. "7:" is refused because nothing follows the colon. Only the first colon splits,
        // so "7:a:b" gives cell 7 and type "a:b". Entries read before a bad one stay in out.
        if (colon == std::string::npos || colon + 1 >= item.size() ||
            !ToolParseDecimal(item.substr(0, colon), 0, 0xFFFFFFFFu, cell))
        {
            std::fprintf(stderr, "zptool: bad layout entry '%s'\n", item.c_str());
            return false;
        }
        HexArenaLayoutEntry& entry = out.AddNew();
        entry.cell = cell;
        entry.typeName = CString(item.substr(colon + 1).c_str());
        start = end + 1;
    }
    return true;
}

// args[0] is the word "scheme" itself, so two arguments mean a file name alone and four mean a
// file name plus --layout and its list. The map is a fresh one that loads no scene; it serves to
// carry the layout to the writer.
int RunHexScheme(const ZpToolArgs& args)
{
    if (args.size() != 2 && args.size() != 4)
        return ToolUsage("hex");
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    if (args.size() == 4)
    {
        if (args[2] != "--layout")
            return ToolUsage("hex");
        if (!ParseLayout(args[3], map->arenaLayout))
            return 1;
    }
    std::string written;
    // A scheme that was not written is a printed result, not a failure: the exit code stays 0, so
    // callers must read the line.
    if (ZPHexmap::WriteArenaScheme(args[1].c_str(), *map, &written))
        std::printf("scheme %s\n", written.c_str());
    else
        std::printf("scheme none\n");
    return 0;
}

// "none" or comma-separated cell numbers.
bool ParseCells(const std::string& text, CDynamicArray<uint32_t>& out)
{
    // Returns with out untouched, so "none" stands for an empty list, while an empty text goes on
    // to the loop and is parsed as a number.
    if (text == "none")
        return true;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        uint32_t cell = 0;
        if (!ToolParseDecimal(text.substr(start, end - start), 0, 0xFFFFFFFEu, cell))
        {
            std::fprintf(stderr, "zptool: bad cell list '%s'\n", text.c_str());
            return false;
        }
        out.Add(cell);
        start = end + 1;
    }
    return true;
}

// Settings the generator only reads by name: a name nobody registered is
// made here, an integer when its value reads as one, else a text.
void RegisterMissingSettings(const std::vector<std::pair<std::string, std::string>>& sets)
{
    // The table is handed the address of each element, so these must outlive the call and never
    // move. A static deque does both, as push_back leaves existing elements in place; a vector
    // could move them when it grows.
    static std::deque<int32_t> ints;
    static std::deque<CString> texts;
    ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
    for (const auto& [name, value] : sets)
    {
        if (FindGlobalVariable(table, name.c_str()) >= 0)
            continue;
        int32_t number = 0;
        // The parsed number only chooses the kind of variable. The new slot starts at 0, or as an
        // empty text below, and the given value is not stored here.
        if (ToolParseInt(value, INT32_MIN, INT32_MAX, number))
        {
            ints.push_back(0);
            RegisterGlobalVariable(table, name.c_str(), GLOBAL_CODE_INT_REF, &ints.back(), 1, 0, 0);
        }
        else
        {
            texts.emplace_back();
            RegisterGlobalVariable(table, name.c_str(), GLOBAL_CODE_STRING_REF, &texts.back(), 1, 0, 0);
        }
    }
}

int RunHexArena(const ZpToolArgs& args)
{
    ZpToolArgs rest;
    std::string name, key = "none", kept = "none";
    bool hasName = false, scheme = false;
    int32_t paint = -1;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // Options known here are taken out and the others go to rest for ParseUnitsOptions. An
        // option that lacks its value because it comes last also lands in rest.
        if (a == "--scheme")
            scheme = true;
        else if ((a == "--name" || a == "--key" || a == "--kept" || a == "--paint") && i + 1 < args.size())
        {
            const std::string& v = args[++i];
            if (a == "--name")
            {
                name = v;
                hasName = true;
            }
            else if (a == "--key")
                key = v;
            else if (a == "--kept")
                kept = v;
            else if (!ToolParseInt(v, -1, 7, paint))
                return ToolUsage("hex");
        }
        else
            rest.push_back(a);
    }
    UnitsOptions options;
    uint32_t seed = 0;
    // Parsing starts at 1 because rest[0] is still the word "arena". Exactly one plain word, the
    // scene, and a seed that fits 32 unsigned bits are required.
    if (!ParseUnitsOptions(rest, 1, options) || options.words.size() != 1 || !options.hasSeed ||
        !ToolParseDecimal(options.seed, 0, 0xFFFFFFFFu, seed))
        return ToolUsage("hex");
    CDynamicArray<uint32_t> keyCells, keptCells;
    if (!ParseCells(key, keyCells) || !ParseCells(kept, keptCells))
        return 1;
    const std::string here = HexRunHere();
    std::string scene = options.words[0];
    // Anchors a relative scene path to the run folder, so that it no longer depends on the current
    // folder when the scene is loaded.
    if (!scene.empty() && scene[0] != '/' && !here.empty())
        scene = here + "/" + scene;
    if (!hasName)
    {
        // Takes the last path part without its final extension: "maps/field.v2.scn" gives
        // "field.v2". A dot in first place is kept, so ".scn" stays whole instead of becoming
        // empty.
        name = options.words[0];
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name = name.substr(0, dot);
    }
    RegisterMissingSettings(options.sets);
    return WithHexScene(options, [&](ZP_SCENE& loaded) {
        ZPHexmap* map = nullptr;
        if (!LoadHexScene(loaded, scene, map))
            return 1;
        // Cell numbers can only be checked once the map is loaded, and must be before the battle
        // start uses them. The comma expression prints the message and makes the lambda return 1.
        for (const uint32_t c : keyCells)
            if (c >= map->GetCellCount())
                return ToolFail("key cell %u is outside the map", c), 1;
        for (const uint32_t c : keptCells)
            if (c >= map->GetCellCount())
                return ToolFail("kept cell %u is outside the map", c), 1;
        // The arena scene's battle start: the name into the map, the paint
        // sets saved, the field furnished with the battle's named stream.
        RANDOM random("arena");
        // Seeding has to come before StartBattleField, which draws from this generator; the draw
        // count printed further down is read from the same object.
        random.Sync(seed);
        CDynamicArray<HexArenaPlacement> out;
        HexArenaReport report;
        GMMRV_ARENA_SCENE arena;
        arena.hexmap = map;
        arena.StartBattleField(name.c_str(), random, out, keyCells, keptCells, paint, &report);
        std::printf("ratio %d\n", report.ratio);
        // A negative type means no bonus. It must not reach the index, where the cast would turn
        // -1 into 4294967295.
        if (report.bonusType >= 0)
            std::printf("powernode \"%s\" bonus \"%s\" %d\n", report.powerNodeName.c_str(),
                        map->config.objectTypes[uint32_t(report.bonusType)].name.GetText(), report.bonusCount);
        else
            std::printf("powernode \"%s\" bonus none 0\n", report.powerNodeName.c_str());
        std::printf("pass random count %d\n", report.passCounts[0]);
        std::printf("pass powernode count %d\n", report.passCounts[1]);
        for (const HexArenaPlacement& p : out)
            std::printf("placed %d \"%s\" %d %d\n", p.cell, map->config.objectTypes[uint32_t(p.type)].name.GetText(),
                        p.angle, p.paintSet);
        std::printf("draws %u\n", unsigned(random.GetDraws()));
        if (scheme)
        {
            std::string written;
            char back[4096];
            const bool haveBack = getcwd(back, sizeof back) != nullptr;
            bool ok = false;
            // The scheme folder is found from the current folder, so the process steps into the
            // run folder for the write and then back. If the old folder cannot be read, no step is
            // made and "scheme none" is printed. Failing to return gives exit code 1 even when the
            // file was written.
            if (haveBack && chdir(here.c_str()) == 0)
            {
                ok = ZPHexmap::WriteArenaScheme(name.c_str(), *map, &written);
                if (chdir(back) != 0)
                    return ToolFail("cannot return to '%s'", back), 1;
            }
            if (ok)
                std::printf("scheme %s\n", written.c_str());
            else
                std::printf("scheme none\n");
        }
        return 0;
    });
}

}  // namespace

int RunHexArenaCommand(const ZpToolArgs& args)
{
    if (!args.empty() && args[0] == "scheme")
        return RunHexScheme(args);
    if (!args.empty() && args[0] == "arena")
        return RunHexArena(args);
    return ToolUsage("hex");
}

void RunHexOverlayLine(ZPHexmap& map)
{
    HexmapAreaOverlay* overlay = map.areaOverlay.get();
    if (!overlay)
    {
        std::printf("overlay none\n");
        return;
    }
    // Init runs in its own statement because the order in which printf arguments are evaluated is
    // not fixed, and the fields printed beside it are to be read after it.
    const bool ready = overlay->Init();
    std::printf("overlay init %d declaration %d shaders %d %d technique %d textures %d %d meshes", ready ? 1 : 0,
                overlay->declaration.GetDeclaration() ? 1 : 0, overlay->vertexShader ? 1 : 0,
                overlay->pixelShader ? 1 : 0, overlay->technique, overlay->nodeTexture ? 1 : 0,
                overlay->ornamentTexture ? 1 : 0);
    for (int32_t mesh : overlay->nodeMeshes)
        std::printf(" %d", mesh);
    std::printf(" reserve %d\n", overlay->reserveMesh);
    overlay->Render(map, map.areas);
    std::printf("overlay render areas %u\n", map.areas.GetCount());
}

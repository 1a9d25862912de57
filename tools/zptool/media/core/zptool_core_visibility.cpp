// "zptool core run" lines of the world map's view: side visibility, the fog
// of war opened by script, resources, zones, side icons and the minimap
// mode; and the minimap picture "zptool core minimap" writes.
#include "zptool_core_visibility.h"
#include "zptool_core_game.h"
#include "zptool_png.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "platform/d3d9/d3d9.h"

#include <cstdio>
#include <string>

namespace {

// A hex of the mission's map; radii and hexes outside it are refused.
bool ParseMapHex(GMMRVCORE& core, const std::string& text, int32_t& hex)
{
    // With no map, or a map of no cells, every text is refused. Otherwise the last hex accepted is
    // the cell count less one, so a map of 100 cells takes 0 to 99.
    const ZPHexmap* map = core.worldScene.GetHexmap();
    return map && map->GetCellCount() > 0 && ToolParseInt(text, 0, int32_t(map->GetCellCount()) - 1, hex);
}

bool ParseRadius(const std::string& text, int32_t& radius) { return ToolParseInt(text, 0, 1000, radius); }

// Cells the side sees now (its sight sources, faded or not) and cells it
// has explored.
void PrintVisibility(GMMRVCORE& core, MRV_PLAYSIDE& side)
{
    // The map is used unchecked here; the "visibility" branch has already answered "no world map"
    // when there is none.
    const ZPHexmap* map = core.worldScene.GetHexmap();
    uint32_t seen = 0, explored = 0;
    HexGrid grid;
    // The grid is built from the map's own size, so a cell's number means the same hex in the map,
    // the side's view and its revealed areas.
    grid.Init({map->width, map->height, map->hexSize});
    for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
    {
        if (side.IsHexInView(int32_t(cell), grid))
            ++seen;
        // A cell counts once however many areas cover it, hence the break. Superseded areas are
        // passed over, and the radius must be tested before the cast: -1 as unsigned would be
        // 4294967295 and cover the whole map.
        for (const auto& [centre, area] : side.revealedAreas)
            if (!area.superseded && centre < grid.cellCount && area.radius >= 0 &&
                grid.IsCellWithinRadius(centre, cell, uint32_t(area.radius)))
            {
                ++explored;
                break;
            }
    }
    std::printf("visible %u explored %u sources %u\n", seen, explored, side.viewSources.GetCount());
}

} // namespace

std::string RunVisibilityVerb(CoreGame& session, const std::vector<std::string>& w)
{
    // The words must hold at least the verb. Each branch also tests the number of arguments, so a
    // known verb with too few or too many falls through to "-", just like an unknown one.
    GMMRVCORE& core = session.Core();
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    int32_t hex = -1, radius = 0;
    if (verb == "visibility" && (n == 1 || (n == 2 && w[2] == "force")))
    {
        if (!core.worldScene.GetHexmap())
            return "no world map";
        MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(w[1].c_str());
        if (!side)
            return "no side '" + w[1] + "'";
        // The update comes before the count, because PrintVisibility only reads what the side
        // holds at that moment. The word "force" is the second argument, so n == 2 doubles as the
        // flag.
        core.World().UpdateSideVisibility(w[1].c_str(), n == 2);
        PrintVisibility(core, *side);
        return "";
    }
    if (verb == "fogstep" && n == 1)
    {
        float step = 0.0f;
        // Written as a negated comparison so that a NaN is refused too: it fails step >= 0,
        // whereas step < 0 and step > 60 would both let it through.
        if (!ToolParseFloat(w[1], step) || !(step >= 0.0f) || step > 60.0f)
            return "bad step";
        // The step is handed over in the core's field, not as an argument, so it has to be stored
        // before the fog advances. It keeps this value afterwards.
        core.frameStep = step;
        core.World().AdvanceFogAndSight();
        std::printf("fogtimer %.3f\n", double(core.World().fogTimer));
        if (const ZPHexmap* map = core.worldScene.GetHexmap())
        {
            std::printf("sources %u\n", map->highlightSources.GetCount());
            for (const HexViewSource& source : map->highlightSources)
                std::printf("source %d %d visibility %.3f\n", source.cell, int32_t(source.radius),
                            double(source.alpha));
        }
        return "";
    }
    if ((verb == "openfog" || verb == "closefog") && n == 2)
    {
        if (!ParseMapHex(core, w[1], hex) || !ParseRadius(w[2], radius))
            return "bad hex or radius";
        if (verb == "openfog")
            core.OpenFog(hex, radius);
        else
            core.World().CloseFog(hex, radius);
        // The timer, hex and radius are read back from the world, not echoed from the words, so
        // the line shows what the call really left there.
        std::printf("fog timer %.3f hex %d radius %d hidden %d\n", double(core.World().fogTimer), core.World().fogHex,
                    core.World().fogRadius, core.World().IsHexMinimapHidden(hex) ? 1 : 0);
        return "";
    }
    if (verb == "addres" && n == 3)
    {
        int32_t index = 0, amount = 0;
        // Negative indices pass this check and reach the core, whose refusal is not an error of
        // the line: it prints "addres 0" and the verb still counts as done.
        if (!ToolParseInt(w[2], -1000, 1000, index) || !ToolParseInt(w[3], -1000000000, 1000000000, amount))
            return "bad index or amount";
        std::printf("addres %d\n", core.AddResourceToSide(w[1].c_str(), index, amount) ? 1 : 0);
        return "";
    }
    if (verb == "zones" && n == 1)
    {
        // The range is wider than a map's cells on purpose of the query: a hex outside the map can
        // be asked about as well, and "-" is printed if no names come back.
        if (!ToolParseInt(w[1], -1000000, 1000000, hex))
            return "bad hex";
        CDynamicArray<CString> names;
        std::string text;
        if (core.GetHexZoneNames(hex, names))
            for (const CString& name : names)
                text += (text.empty() ? "" : ",") + std::string(name.GetText());
        std::printf("zones %s\n", text.empty() ? "-" : text.c_str());
        return "";
    }
    if (verb == "icon" && n == 2)
    {
        // The icon is set and then fetched again through the getter, so the line shows the stored
        // value. The getter is the condition of the ?:, so it has filled the string before GetText
        // reads it.
        core.SetPlaySideIcon(w[1].c_str(), w[2].c_str());
        CString icon;
        std::printf("icon %s %s pairs %zu\n", w[1].c_str(),
                    core.GetPlaySideIcon(w[1].c_str(), icon) ? icon.GetText() : "-", core.playSideIcons.size());
        return "";
    }
    if (verb == "minimapmode" && n == 1)
    {
        // The parser writes straight into the minimap's mode, so the fog update below already
        // works with the new one.
        if (!ToolParseInt(w[1], 1, 3, core.View().Minimap().minimapMode))
            return "bad mode";
        core.View().UpdateFog();
        return "";
    }
    return "-";
}

bool WriteMinimapPng(CoreGame& session, const std::string& path)
{
    GMMRVCORE& core = session.Core();
    ZP_GRAPHICS* graphics = session.Graphics();
    if (!graphics || !graphics->GetDevice())
        return ToolFail("no graphics device"), false;
    // The redraw mark and the forced update go together, and the texture is tested only after
    // them, as the update may be what creates it.
    core.View().Minimap().minimapRedraw = true;
    core.View().UpdateMinimap(true);
    if (!core.View().Minimap().minimapTexture || !core.View().Minimap().minimapTextureValid)
        return ToolFail("the minimap was not drawn"), false;
    auto* texture = static_cast<IDirect3DTexture9*>(core.View().Minimap().minimapTexture->GetD3DTextureNoReload());
    IDirect3DSurface9* surface = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &surface)))
        return ToolFail("the minimap texture has no surface"), false;
    PngImage image;
    const bool read = ReadBackSurface(graphics->GetDevice(), surface, image);
    // GetSurfaceLevel added a reference; it is dropped before the result is looked at, so a failed
    // read does not leak the surface.
    surface->Release();
    if (!read)
        return ToolFail("the minimap could not be read"), false;
    // Printed before the file is written, so this line appears even when WriteToolPng then fails.
    std::printf("minimap %ux%u renders %u turn %d\n", image.width, image.height, core.View().Minimap().minimapRenderCount,
                core.View().Minimap().minimapTurn);
    return WriteToolPng(path, image);
}

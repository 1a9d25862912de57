// The minimap's land selection: the player's land in minimap mode 3, drawn
// as an outline into the selection texture that the picture blends over the
// background.

#include "game/core/view/gmMRVCoreView.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/units/gmMRVPlaySide.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_worldgrid.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"

namespace {

// The land picture: 32-bit ARGB with alpha, one level, a render target.
constexpr int32_t kLandPictureFormat = 5;
// The picture is square whatever the map's shape; the map's proportions enter through the view
// size given in RenderMinimapFog.
constexpr int32_t kLandPictureSide = 256;

bool FogGraphicsReady()
{
    ZP_GRAPHICS* graphics = MinimapGraphics();
    return graphics && graphics->GetDevice() && !graphics->IsDeviceLost();
}

} // namespace

// Marks the land cells of the player's side, one bit per cell index, and hands the set to the map.
// In minimap modes other than 3 the set stays empty and is still handed over, so the map hears of
// the change there too.
void CoreView::UpdateFog()
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return;
    HexBitSet selection;
    selection.Resize(map->GetCellCount());
    if (minimap.minimapMode == 3)
    {
        const MRV_PLAYSIDE* player = core.GetPlayerPlayside();
        // Without a player side the scene's PlayerSide stands in, so the comparison below has a
        // name in both cases; it ignores case.
        const CString race = player ? player->raceName : core.worldScene.PlayerSide;
        for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
            if (!map->IsWaterCell(cell) && race.EqualNoCase(core.worldScene.LogicMap.GetHexOwner(int32_t(cell))))
                selection.Set(cell);
    }
    map->SetMinimapSelection(selection);
    // This merely asks for a redraw: RenderMinimapFog drops the flag at its end, and its early
    // returns leave it set.
    minimap.minimapFogPending = true;
}

void CoreView::RenderMinimapFog()
{
    if (!FogGraphicsReady())
        return;
    ZP_GRAPHICS* graphics = MinimapGraphics();
    if (!minimap.minimapFogTexture)
    {
        minimap.minimapFogTexture =
            graphics->CreateTexture(kLandPictureFormat, kLandPictureSide, kLandPictureSide, 1, true, false, false, false);
        // A new texture holds no picture yet; the flag turns true once it is bound as the render
        // target.
        minimap.minimapFogValid = false;
    }
    if (!minimap.minimapFogTexture || !minimap.minimapFogTexture->GetD3DTextureNoReload())
        return;
    if (!graphics->SaveRenderTarget())
        return;
    if (!graphics->SetRenderTarget(minimap.minimapFogTexture, nullptr, nullptr))
    {
        // The saved target must come back on this path too, as SaveRenderTarget has already run.
        graphics->RestoreRenderTarget();
        return;
    }
    // Holds even if nothing is drawn below: the clear alone leaves a fully transparent picture.
    minimap.minimapFogValid = true;
    graphics->BeginScene();
    graphics->Clear(D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0, nullptr);
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (map && g_geometry)
    {
        HexRect extent;
        map->GetMapExtent(extent);
        const int32_t spanW = int32_t(extent.maxX - extent.minX);
        const int32_t spanH = int32_t(extent.maxZ - extent.minZ);
        CDynamicArray<ZPUID> objects;
        if (WorldGridAreaObject* outline = map->GetMinimapSelectionValue())
            objects.Add(outline->uid);
        if (!objects.IsEmpty() && spanW > 0 && spanH > 0)
        {
            // The eye and its target share x and z, so the view looks straight down at half the
            // span. The halves are whole numbers: a span of 301 gives 150.
            const Vector3 eye(float(spanW / 2), 520.0f, float(spanH / 2));
            const Vector3 at(float(spanW / 2), -20.0f, float(spanH / 2));
            const Vector3 size(float(spanW), float(spanH), 300.0f);
            g_geometry->RenderObjectToTarget(objects, minimap.minimapFogTexture, eye, at, -1, &size, 0, 0x00000000u);
        }
    }
    graphics->RestoreRenderTarget();
    graphics->EndScene();
    minimap.minimapFogPending = false;
}

// The hex map's fog of war: the cells' fog bytes, the stamp history and the
// reveals that fade the mask open over two seconds.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_fog.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "hexmap/zp_hexmap_settings.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>

// A negative texel count is taken as 0, and the 64-bit product cannot wrap. 100 cells at 8 texels
// want 800 and get 1024; 300 cells want 2400, but the doubling stops at 2048.
uint32_t HexFogTextureSide(uint32_t cells, int32_t texelsPerCell)
{
    const uint64_t wanted = uint64_t(cells) * uint64_t(std::max(texelsPerCell, 0));
    uint64_t side = 2;
    while (side < wanted && side < kHexFogTextureLimit)
        side <<= 1;
    return uint32_t(std::min<uint64_t>(side, kHexFogTextureLimit));
}

void ZPHexmap::UpdateFogTextureSize()
{
    fogTextureWidth = HexFogTextureSide(width, fogTexelsPerCell);
    fogTextureHeight = HexFogTextureSide(height, fogTexelsPerCell);
}

void ZPHexmap::SetAllCellFogFlags(uint8_t value)
{
    for (ZPHexCell& c : cells)
    {
        c.fog = value;
        c.objectFog = value;
    }
}

// Changes the cells' fog bytes at once and queues the visible fade separately, so the cell state
// does not wait for the mask. The result tells only whether a fog byte changed; a change to
// objectFog alone still returns false.
bool ZPHexmap::StampFog(uint32_t cell, uint32_t radius, bool close, bool instant)
{
    if (!IsInside(cell))
        return false;
    fogHistory.push_back({cell, (radius & 0x7FFFFFFFu) | (close ? 0x80000000u : 0u)});
    HexRevealRecord reveal;
    reveal.cell = cell;
    reveal.radius = radius;
    // An instant stamp starts at the full two seconds, so the next TakeRevealSteps yields its
    // sixteen steps together and drops it.
    reveal.progress = instant ? kHexRevealSeconds : 0.0f;
    reveal.close = close ? 1 : 0;
    reveals.push_back(reveal);

    const uint8_t value = close ? 1 : 0;
    const double s = double(hexSize);
    const double inner2 = (double(radius) * s) * (double(radius) * s);
    // The squares are added, not the radii: a radius of 6 reaches sqrt(36 + 64) = 10 hex sizes,
    // and a radius of 0 still reaches 8. Objects therefore change state beyond the cells whose
    // ground does.
    const double outer2 = inner2 + (8.0 * s) * (8.0 * s);
    const ZPHexCell& c = cells[cell];
    bool changed = false;
    bool refresh = false;
    bool notify = false;
    const uint32_t count = cells.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        ZPHexCell& ci = cells[i];
        const double dx = double(ci.center[0]) - double(c.center[0]);
        const double dy = double(ci.center[1]) - double(c.center[1]);
        const double dz = double(ci.center[2]) - double(c.center[2]);
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 <= outer2 && ci.objectFog != value)
        {
            ci.objectFog = value;
            if (!close)
            {
                // The owner cell is opened too, even when its own centre lies outside the reach.
                if (ci.ownerCell >= 0 && IsInside(uint32_t(ci.ownerCell)))
                    cells[uint32_t(ci.ownerCell)].objectFog = 0;
                if (ShowCellObject(i))
                    notify = true;
            }
            else if (ci.objectType != -1 || ci.ownerCell != -1)
            {
                refresh = true;
            }
        }
        if (d2 <= inner2 && ci.fog != value)
        {
            ci.fog = value;
            changed = true;
        }
    }
    if (refresh)
    {
        RefreshCellObjects();
        HexmapNotify("UpdateMinimap");
    }
    else if (notify)
    {
        HexmapNotify("UpdateMinimap");
    }
    return changed;
}

void ZPHexmap::AdvanceReveals(float t)
{
    for (HexRevealRecord& r : reveals)
        r.progress = std::min(r.progress + t, kHexRevealSeconds);
}

void ZPHexmap::TakeRevealSteps(std::vector<HexFogSpriteDraw>& out)
{
    size_t i = 0;
    while (i < reveals.size())
    {
        HexRevealRecord& r = reveals[i];
        // Progress stays in 0..2, so the step stays in 0..16.
        const float progress = std::clamp(r.progress, 0.0f, kHexRevealSeconds);
        const int32_t step = int32_t(progress * 8.0f);
        // Only the steps since the last call are handed out: at 0.3 seconds the step is 2 and at
        // 0.55 it is 4, so two more sprites are drawn.
        const int32_t delta = step - r.drawnSteps;
        r.drawnSteps = step;
        if (delta != 0)
            out.push_back({r.cell, r.radius, r.close != 0, delta});
        if (step >= kHexRevealSteps)
        {
            // The next record slides into place i, so the index stays.
            reveals.erase(reveals.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

void ZPHexmap::HistorySteps(std::vector<HexFogSpriteDraw>& out) const
{
    for (const HexFogStamp& s : fogHistory)
        out.push_back({s.cell, s.Radius(), s.Close(), kHexRevealSteps});
}

uint32_t ZPHexmap::DarkeningAlpha() const
{
    const float lo = float(g_hexmapSettings.DynamicFogAlphaMin);
    const float hi = float(g_hexmapSettings.DynamicFogAlphaMax);
    const float time = g_hexmapSettings.DynamicFogDarkeningTime;
    // With a minimum of 100, a maximum of 200 and a time of 4, a level of 1 gives a share of 0.25
    // and an alpha of 125. A time of 0 or less keeps the minimum and avoids the division.
    const float share = time > 0.0f ? std::clamp(fogDarkenLevel / time, 0.0f, 1.0f) : 0.0f;
    const long a = std::lround(lo + (hi - lo) * share);
    return uint32_t(std::clamp(a, 0L, 255L));
}

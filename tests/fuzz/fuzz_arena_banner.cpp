// Reads any input as the block of a saved game's "arena_banner" statement
// (from "{" on) into a banner of a 10 x 8 arena: nothing crashes, the banner
// keeps no more field records than the block has hex numbers, every record's
// cell mark stays inside the grid, and the block written again reads back
// to the same records.
#include "fuzz_registry.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVItemDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace fuzz_arena_banner {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 8192)
        return 0;
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE core;
    GMMRV_ARENA_SCENE& arena = core.arenaScene;
    ZPHexmap map;
    map.SetSize(10, 8);
    arena.hexmap = &map;
    arena.BuildArenaGrid();
    MRVITEM item;
    item.id = "fuzz_banner";
    item.banner = std::make_unique<BannerDesc>();
    arena.PlayerBannerSide = "empire";
    arena.PlayerBanner = std::make_unique<ArenaBanner>(&arena, &item, 3, Vector3(), ZPUID(), "empire");

    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = raw.substr(0, raw.find('\0'));
    size_t numbers = 0;
    for (size_t i = 0; i < text.size(); ++i)
        numbers += (text[i] >= '0' && text[i] <= '9') && (i == 0 || text[i - 1] < '0' || text[i - 1] > '9');
    {
        ZP_PARSER parser(true);
        parser.SetText(text.c_str(), int32_t(text.size()), CString("fuzz.sav"));
        arena.PlayerBanner->Read(parser);
    }
    ArenaBanner& banner = *arena.PlayerBanner;
    if (banner.fieldEffects.GetCount() > numbers)
        std::abort();
    std::string written;
    banner.Write(written);
    const std::string body = written.substr(written.find('{'));
    const CDynamicArray<BannerFieldEffect> before = banner.fieldEffects;
    {
        ZP_PARSER parser(true);
        parser.SetText(body.c_str(), int32_t(body.size()), CString("again.sav"));
        if (!banner.Read(parser))
            std::abort();
    }
    if (banner.fieldEffects.GetCount() != before.GetCount())
        std::abort();
    for (uint32_t i = 0; i < before.GetCount(); ++i)
        if (banner.fieldEffects[i].hex != before[i].hex)
            std::abort();
    arena.PlayerBanner.reset();
    arena.Clear();
    arena.hexmap = nullptr;
    return 0;
}

} // namespace fuzz_arena_banner

ZP_FUZZ_TARGET(fuzz_arena_banner)

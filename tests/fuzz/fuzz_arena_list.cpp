// Reads any input as the arena list "main.ini" into a core's tables (see
// fuzz_input_files.h). A second read of the same text gives the same
// result and the same arenas, difficulty rows, loading pictures and town
// defence effects; every arena choice afterwards answers an entry's scene
// (or nothing for an empty list).
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "base/crt_rand.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_arena_list {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Tables(const GMMRVCORE& core)
{
    std::string text;
    for (const MRVARENAENTRY& e : core.Battle().arenaList)
        text += std::string(e.name.GetText()) + "|" + e.scene.GetText() + "|" + e.playside.GetText() + "|" +
                e.type.GetText() + "|" + e.time.GetText() + "|" + std::to_string(e.code) + "\n";
    for (const CoreTurns::DifficultyRule& r : core.Turns().difficultyRules)
        text += std::to_string(r.expMult) + " " + std::to_string(r.incomeMult) + " " + std::to_string(r.dropChance) +
                " " + std::to_string(r.maxDungeonLevel) + " " + std::to_string(r.respP) + " " +
                std::to_string(r.spellCast) + " " + std::to_string(r.spellCastA) + " " + std::to_string(r.spellCastB) +
                "\n";
    for (const MRVARENASPLASHSIDE& side : core.Battle().arenaSplashes)
        for (const MRVARENASPLASH& splash : side.screens)
            text += std::string(side.side.GetText()) + " " + std::to_string(splash.kind) + " " +
                    splash.screen.GetText() + "\n";
    for (const CString& name : core.Battle().townDefenceEffects)
        text += std::string(name.GetText()) + "\n";
    return text;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 18))
        return 0;
    FuzzInputFiles files("main.ini", data, size);
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE first;
    const bool read = first.Battle().ReadArenaList("main.ini");
    GMMRVCORE second;
    Check(second.Battle().ReadArenaList("main.ini") == read);
    // A text the preprocessor refuses (a broken include) does not load: the
    // arena list is emptied all the same.
    Check(read || first.Battle().arenaList.empty());
    Check(Tables(first) == Tables(second));
    Check(first.Battle().townDefenceEffects.size() <= 1024);

    crt_srand(uint32_t(size));
    const char* sides[] = {"neutral", "empire", "*"};
    const char* types[] = {"plane", "water", ""};
    for (const char* side : sides)
        for (const char* type : types)
        {
            int32_t code = 0;
            const CString scene = first.Battle().SelectArena(side, type, &code, nullptr);
            bool listed = false;
            for (const MRVARENAENTRY& e : first.Battle().arenaList)
                listed = listed || e.scene == scene;
            Check(first.Battle().arenaList.empty() ? scene.IsEmpty() && code == -1 : listed);
        }
    first.worldScene.Clear();
    second.worldScene.Clear();
    return 0;
}

} // namespace fuzz_arena_list

ZP_FUZZ_TARGET(fuzz_arena_list)

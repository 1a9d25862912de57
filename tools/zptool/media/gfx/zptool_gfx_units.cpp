/*
 * Renders three leader units on a stage into a PNG and prints the state of each. RunUnitsShot
 * checks the options, opens the engine session and loads the stage scene; UnitsStage then builds
 * the game databases and the units and, with --bars, their arena bars. AddBars works on the units
 * Start has made and relies on their order in kLeaders. The picture is read from the back buffer
 * after the last frame, and the printed values come from the same live units. World and stage must
 * be gone before the session closes.
 */
#include "zptool_gfx_units.h"

#include "zptool_gfx_scene.h"
#include "mesh/zptool_mesh_load.h"
#include "zptool_png.h"
#include "zptool_engine.h"

#include "Headers/zp_igobject.h"
#include "game/core/gmMRVCore.h"
#include "game/core/view/zp_go_kvcharbar.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVUnit.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The leaders left to right as the camera sees them, and how each is shown.
struct LeaderPlace
{
    // Serves both as the name of the unit description and as the unit's id in the printed lines.
    const char* profile;
    const char* side;
    float x;
    float transparency;
    bool dead;
};

// AddBars takes the first entry as the elves and the second as the empire, so a change of order
// here has to be followed there.
constexpr LeaderPlace kLeaders[] = {
    {"elves_leader", "elves", 3.0f, 0.0f, false},
    {"empire_leader", "empire", 0.0f, 0.5f, false},
    {"demons_leader", "demons", -3.0f, 0.0f, true},
};

// The game data and the leaders of the stage; the units go before the data.
class UnitsStage
{
public:
    // The order matters: effects are removed while their manager is still the global one, the
    // units go before the databases they point into, and the global is given up before the manager
    // it refers to is destroyed.
    ~UnitsStage()
    {
        for (const auto& unit : units)
            unit->EffectDelAll(true);
        units.clear();
        databases.reset();
        useEffects.reset();
        effects.reset();
    }

    // With bars the leaders stand further apart, so that each bar, its marks
    // and its stance icon keep clear of the next.
    bool Start(float spread = 1.0f)
    {
        effects = std::make_unique<gmMRVEffectManager>();
        // The global is set before the databases are built and the units loaded, so code that
        // reaches the effects through g_effectManager finds this manager.
        useEffects = std::make_unique<ScopedGlobal<gmMRVEffectManager>>(g_effectManager, effects.get());
        databases = std::make_unique<GameDatabases>();
        databases->Construct(*effects);
        databases->Init();
        for (const LeaderPlace& place : kLeaders)
        {
            auto unit = std::make_unique<MRVUNIT>();
            // The unit keeps plain pointers into the databases, which therefore have to outlive
            // it. They are set before SetProfile, which looks up the description.
            unit->unitDescs = &databases->UnitDescs();
            unit->items = &databases->Items();
            // ToolFail returns a non-zero exit code, so comparing it with 0 prints the message and
            // yields false in one expression. Units already stored are taken down by the
            // destructor.
            if (!unit->SetProfile(place.profile, false))
                return ToolFail("no unit description '%s'", place.profile) == 0;
            unit->SetUnitId(place.profile);
            unit->SetSide(place.side);
            // With a spread of 1.7 the outer leaders move from 3 to 5.1 and from -3 to -5.1, while
            // the middle one stays at 0.
            unit->position[0] = place.x * spread;
            // Facing the camera.
            unit->rotation[1] = 3.14159265f;
            if (place.dead)
                unit->hp = 0;
            unit->LoadScene(ZPUID(), false, true);
            unit->SetTransparency(place.transparency);
            // Comes after SetTransparency, so that for a dead unit the alpha is worked out last,
            // from hit points that are already 0.
            if (place.dead)
                unit->UpdateAliveAlpha();
            units.push_back(std::move(unit));
        }
        return true;
    }

    // The leaders in a battle, each with its arena bar: the elves play here
    // (own bar) with a buff and a debuff in the defence stance, the empire
    // leader waits at half its hit points, the demon leader is dead. Every
    // bar is at full strength (health-bar mode 0).
    bool AddBars()
    {
        // An existing core is used as it is; a new one is made, and owned by this stage, only when
        // there is none.
        if (!GMMRVCORE::Get())
            core = std::make_unique<GMMRVCORE>();
        GMMRVCORE& game = *GMMRVCORE::Get();
        game.gameMode = MRV_GAME_MODE_ARENA;
        game.View().Bars().healthBarMode = 0;
        for (const char* name : {"elves", "empire", "demons"})
            if (MRV_PLAYSIDE* side = game.worldScene.GetOrAddPlaySide(name))
            {
                // Only the side of the elves' race gets player type 1; the other two get 0.
                side->playerType = side->race == MRV_RACE_ELVES ? 1 : 0;
                side->lordType = 1;
            }
        // Valid only after a successful Start, which leaves exactly three units in the order of
        // kLeaders.
        MRVUNIT& elves = *units[0];
        MRVUNIT& empire = *units[1];
        if (!elves.EffectAdd("Blessing_Strength", false, false, nullptr, -1, nullptr, nullptr) ||
            !elves.EffectAdd("Curse_Weakness", false, false, nullptr, -1, nullptr, nullptr))
            return ToolFail("the sample effects are missing") == 0;
        elves.defending = true;
        empire.hp = empire.GetMaxHp() / 2;
        empire.turnDeferred = true;
        for (const auto& unit : units)
        {
            ZPUID id;
            if (!g_scene || !g_scene->CreateObject("ZPGoKVCharBar", id, "bar"))
                return ToolFail("no bar class") == 0;
            // The cast gives null both when the id finds no object and when the object is of
            // another class, so one test covers both.
            auto* bar = dynamic_cast<ZPGoKVCharBar*>(ZPIGObject::FromUid(id));
            if (!bar)
                return ToolFail("no bar class") == 0;
            // The link goes both ways: the bar finds its unit by id, and RunUnitsShot later finds
            // the bar through charBar. Attaching needs visibleScene, so the unit's scene has to be
            // loaded first.
            bar->SetUnitUid(unit->id);
            unit->charBar = id;
            g_scene->AttachObject(unit->visibleScene, id, false, false);
        }
        return true;
    }

    std::unique_ptr<gmMRVEffectManager> effects;
    std::unique_ptr<ScopedGlobal<gmMRVEffectManager>> useEffects;
    std::unique_ptr<GameDatabases> databases;
    std::vector<std::unique_ptr<MRVUNIT>> units;
    // Not reset in the destructor's body, so a core made here is still alive while the units and
    // databases are taken down, and goes after them.
    std::unique_ptr<GMMRVCORE> core;
};

} // namespace

int RunUnitsShot(const GfxOptions& options)
{
    int32_t width = 640, height = 360, frames = 1;
    const std::string* size = options.Get("--size");
    const std::string* count = options.Get("--frames");
    const std::string* out = options.Get("--out");
    if (!out || (size && !ToolParsePair(*size, "x", 1, 16384, width, height)) ||
        (count && !ToolParseInt(*count, 1, 1000, frames)) || !options.NamedOnly({"--size", "--frames", "--out"}))
        return ToolUsage("gfx");
    // A relative path is fixed to the current directory before the engine starts, so that a later
    // change of directory cannot move the picture: "a.png" in /work becomes "/work/a.png". If
    // getcwd fails, the path stays relative.
    std::string path = *out;
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    const std::string stagePath = ToolAbsolutePath(options.program) + "/Resources/Scenes/units.scene";
    ToolEngine session("gfx");
    if (!OpenGfxKernel(session, options))
        return 1;
    session.SetScreen(width, height);
    if (!session.OpenService(options.backend))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    int rc = 0;
    {
        if (graphics.GetMaterialClassCount() == 0)
            graphics.RegisterXShaderClasses();
        // The stage is declared after the world, so at the end of this block the units go first,
        // then the world, and both before session.Close().
        ToolSceneWorld world(ToolScene::Process);
        if (!world.Load(stagePath))
            rc = 1;
        UnitsStage stage;
        const bool bars = options.Count("--bars") > 0;
        // Each step runs only while rc is still 0, so the first failure skips the rest but still
        // reaches the log output and Close below.
        if (rc == 0 && !stage.Start(bars ? 1.7f : 1.0f))
            rc = 1;
        if (rc == 0 && bars && !stage.AddBars())
            rc = 1;
        if (rc == 0)
        {
            graphics.SetCameraLookAt(Vector3(0.0f, 2.6f, -8.5f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
            for (int32_t i = 0; i < frames; ++i)
            {
                // Every frame runs the graphics' phase 1, the geometry and then phase 2, in that
                // order. With more than one frame only the last is read back.
                graphics.Process(1);
                world.geometry.Process(4);
                graphics.Process(2);
            }
            PngImage picture;
            if (!ReadBackBuffer(graphics.GetDevice(), picture))
                rc = ToolFail("cannot read the back buffer");
            else if (!WriteToolPng(path, picture))
                rc = 1;
            else
                for (const auto& unit : stage.units)
                {
                    int32_t parts = 0;
                    for (const CString& part : unit->bodyParts)
                        parts += part.IsEmpty() ? 0 : 1;
                    const ZPIGObject* scene = ZPIGObject::FromUid(unit->visibleScene);
                    std::printf("unit %s alpha %.4f lods %u parts %d\n", unit->unitId.GetText(),
                                double(scene ? scene->alpha : 0.0f), unit->lodScenes.GetCount(), parts);
                    auto* bar = dynamic_cast<ZPGoKVCharBar*>(ZPIGObject::FromUid(unit->charBar));
                    CharBarLayout layout;
                    // A unit whose charBar leads to no bar prints only its first line. The bar's
                    // alpha is the top byte of its colour, so 0x80FFFFFF prints 128, and life is
                    // the right edge minus the left, the width of the life strip in pixels.
                    if (bar && bar->Layout(0, 0, layout))
                        std::printf("bar %s %s alpha %u life %d marks %s stance %s\n", unit->unitId.GetText(),
                                    layout.own ? "own" : "enemy", layout.colour >> 24, layout.life[2] - layout.life[0],
                                    layout.showBuff && layout.showDebuff ? "both"
                                    : layout.showBuff                    ? "buff"
                                    : layout.showDebuff                  ? "debuff"
                                                                         : "none",
                                    GetCharBarStanceName(layout.stance));
                }
        }
    }
    ToolEngine::PrintLinesToStderr();
    session.Close();
    return rc;
}

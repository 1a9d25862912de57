// zptool fx run: drives the FX manager from a script in a headless scene with
// the sample game data: plays, arrows, preloads, frames (the scene's objects
// step, then the manager; "done NAME" when an effect's timeline has ended,
// "event" lines when an event object fires), the arena switch, the light
// fade and the list of cached effect objects.

#include "zptool.h"
#include "zptool_engine.h"
#include "zptool_units_data.h"

#include "Headers/zp_igobject.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVUnit.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_effect_game.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/effects/zp_go_weapon_trace.h"
#include "scene/zp_scene.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fixed here because an arrow line gives only its two points.
constexpr const char* kArrowScene = "resources\\arrow\\arrow.scene";

// Accepts the text only if all of it is one number: "1.5x" stops at the x and fails. errno is
// cleared first because strtof sets it on a range error but does not reset it. The comparison of
// out with itself refuses NaN. out may be changed even when the result is false.
bool ParseFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text.c_str(), &end);
    return !errno && end && !*end && out == out;
}

// Needs three parts, so "1,2" fails on the count and "1,,3" on its empty middle part. The
// coordinates are written one by one; after a failure out may hold some of the new ones.
bool ParsePoint(const std::string& text, Vector3& out)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        parts.push_back(part);
    return parts.size() == 3 && ParseFloat(parts[0], out.x) && ParseFloat(parts[1], out.y) &&
           ParseFloat(parts[2], out.z);
}

// Both limits are inclusive. Texts of more than ten characters are refused before the conversion,
// and the end pointer test refuses trailing characters such as in "12a".
bool ParseInt(const std::string& text, long low, long high, long& out)
{
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    return !errno && end && !*end && out >= low && out <= high;
}

// Prints every event an event object sends, then hands it on to the game.
class PrintingEffectGame final : public EffectGame
{
public:
    // Installs itself and keeps what SetEffectGame returns as the next receiver; the destructor
    // puts that one back. Nested instances must therefore go in the reverse order of their
    // creation.
    PrintingEffectGame() : m_next(SetEffectGame(this)) {}
    ~PrintingEffectGame() override { SetEffectGame(m_next); }
    // Not copyable, since the destructor of a copy would put the former receiver back a second
    // time.
    PrintingEffectGame(const PrintingEffectGame&) = delete;
    PrintingEffectGame& operator=(const PrintingEffectGame&) = delete;

    bool SendToTarget(const ZPUID& target, const char* eventName, const ZPUID* sender,
                      const MessageArgs& args) override
    {
        // Printed only after the next receiver has taken the event. A refused event, or one with
        // no next receiver, gives no line and returns false.
        if (!m_next || !m_next->SendToTarget(target, eventName, sender, args))
            return false;
        std::printf("event \"%s\" %s to target\n", eventName, args.signature ? args.signature : "");
        return true;
    }
    void SendToCore(const char* eventName, const MessageArgs& args) override
    {
        // Here the line comes first and does not depend on a next receiver, as this call has no
        // result to wait for.
        std::printf("event \"%s\" %s to core\n", eventName, args.signature ? args.signature : "");
        if (m_next)
            m_next->SendToCore(eventName, args);
    }
    // With no next receiver the battle counts as shown.
    bool IsBattleShown() override { return !m_next || m_next->IsBattleShown(); }

private:
    // Not owned, and may be null.
    EffectGame* m_next;
};

// Runs the script's lines one at a time against the manager and the scene. It holds references to
// both, to the core and to the session, so all four must outlive it. The units it makes are its
// own.
class FxScript
{
public:
    FxScript(GMMRVCORE& core, GMMRVFXMANAGER& fx, UnitsData& session, ZP_SCENE& scene)
        : m_core(core), m_fx(fx), m_session(session), m_scene(scene)
    {
    }
    ~FxScript()
    {
        // The effects played on units go before the units.
        m_fx.Clear();
        m_units.clear();
    }

    // w must hold at least one word. On false, error says why and the run ends; an effect that
    // could not be played is no such failure and just prints "none".
    bool RunLine(const std::vector<std::string>& w, std::string& error);

private:
    void PrintLog()
    {
        for (const std::string& line : m_session.Lines())
            std::printf("log %s\n", line.c_str());
        // Emptied after printing, so each log line appears once, under the command that caused it.
        m_session.Lines().clear();
    }
    static void Print(const char* verb, const MRVFXOBJECT* object)
    {
        std::printf("%s %s\n", verb, object ? object->GetKindName() : "none");
    }

    // One frame of dt seconds: the scene's objects as the geometry service
    // updates them (timelines always, others while shown and active), then
    // the manager; effects whose timelines ended are reported.
    void Frame(float dt);

    GMMRVCORE& m_core;
    GMMRVFXMANAGER& m_fx;
    UnitsData& m_session;
    ZP_SCENE& m_scene;
    // Units made by playon stay until the script ends. A clear line drops the effects but not
    // these.
    std::vector<std::unique_ptr<MRVUNIT>> m_units;
};

void FxScript::Frame(float dt)
{
    if (g_kernel)
    {
        // Gives the kernel the script's dt as a fixed step, the same dt the manager gets below, so
        // that frames do not hang on the speed of the machine.
        g_kernel->fixedStepEnabled = true;
        g_kernel->fixedStep = dt;
    }
    ZPUID root;
    m_scene.GetRoot(root);
    CDynamicArray<ZPUID> all;
    m_scene.CollectSubtree(all, root, 0, 0, 0);
    constexpr uint32_t kHidden = 1u << 24;
    // The ids are collected first and looked up one by one, so an object that went away while an
    // earlier one was processed comes back as null and is skipped.
    for (const ZPUID& id : all)
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            if (object->uid.kind == MOVIE2_OBJECT_KIND ||
                ((object->renderBits & RENDER_ACTIVE) && !(object->dwflags & kHidden)))
                object->Process();
    // The frame is drawn: the effects' timelines have stepped.
    if (g_geometry)
        g_geometry->NextFrame();
    // Noted before the step, which may drop an effect from the cache. The name is copied for that
    // reason, and the pointer is afterwards only compared, not followed.
    std::vector<std::pair<const MRVFXOBJECT*, std::string>> running;
    for (const auto& object : m_fx.GetCache())
        if (object && object->busy)
            running.emplace_back(object.get(), object->fxName.GetText());
    m_fx.Step(dt);
    for (const auto& [object, fxName] : running)
    {
        // An effect still runs if the cache holds the same object and it is still busy. Gone from
        // the cache or no longer busy both count as done.
        bool still = false;
        for (const auto& kept : m_fx.GetCache())
            still = still || (kept.get() == object && kept->busy);
        if (!still)
            std::printf("done %s\n", fxName.c_str());
    }
}

bool FxScript::RunLine(const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t args = w.size() - 1;
    // Sets error only when the count is wrong. A caller that finds error still empty after a
    // failed test knows that the count was right and a value was bad.
    auto need = [&](size_t n) {
        if (args != n)
            error = "wrong number of arguments";
        return args == n;
    };
    if (verb == "play")
    {
        Vector3 at;
        // need comes first, so w[3] is not read on a short line. The comma expression fills in the
        // message and yields false, and a message set by need is kept.
        if (!need(3) || !ParsePoint(w[3], at))
            return error.empty() ? (error = "bad point", false) : false;
        const float position[3] = {at.x, at.y, at.z};
        const MRVFXOBJECT* object = m_fx.PlayFx(ZPUID(), w[1].c_str(), w[2].c_str(), position);
        // The log goes out before the result, so the reasons for a "none" stand above it.
        PrintLog();
        Print("play", object);
    }
    else if (verb == "playon")
    {
        if (!need(3))
            return false;
        ZPUID made;
        if (!m_core.CreateUnit(w[3].c_str(), made, false, true, false))
        {
            PrintLog();
            return error = "unknown unit profile '" + w[3] + "'", false;
        }
        MRVUNIT* unit = MRVUNIT::FromId(made);
        // Owned from here on, so the unit is released by the destructor, after the effects have
        // been cleared.
        m_units.emplace_back(unit);
        // The id is made unique from the profile name, so one profile can be used by several
        // playon lines.
        unit->SetUnitId(MRVUNIT::MakeUniqueUnitId(w[3].c_str()).GetText());
        // The unit's scene is loaded under the world map group before the effect is played on the
        // unit.
        unit->LoadScene(m_core.worldMapGroup, false, true);
        const MRVFXOBJECT* object =
            m_fx.PlayFxOnUnit(unit, nullptr, nullptr, w[1].c_str(), w[2].c_str(), true, false);
        PrintLog();
        Print("playon", object);
    }
    else if (verb == "arrow")
    {
        MRVFXPLAYPARAMS params;
        if (!need(2) || !ParsePoint(w[1], params.ownPosition) || !ParsePoint(w[2], params.otherFxPoint))
            return error.empty() ? (error = "bad point", false) : false;
        const MRVFXOBJECT* object = m_fx.PlayFxForObject("arrow", kArrowScene, params);
        PrintLog();
        Print("arrow", object);
    }
    else if (verb == "preload")
    {
        if (!need(2))
            return false;
        m_fx.Preload({MRVFXPRELOAD{CString(w[1].c_str()), CString(w[2].c_str())}});
        PrintLog();
    }
    else if (verb == "frames")
    {
        long frames = 0;
        float dt = 0.0f;
        if (!need(2) || !ParseInt(w[1], 0, 100000, frames) || !ParseFloat(w[2], dt))
            return error.empty() ? (error = "expected frames N DT", false) : false;
        for (long i = 0; i < frames; ++i)
            Frame(dt);
        // Printed once after all frames, so done and event lines, which go out at once, come
        // before the log lines of the same command.
        PrintLog();
    }
    else if (verb == "clear")
    {
        if (!need(0))
            return false;
        m_fx.Clear();
    }
    else if (verb == "arena")
    {
        if (!need(1) || (w[1] != "on" && w[1] != "off"))
            return error.empty() ? (error = "expected arena on|off", false) : false;
        if (w[1] == "on")
        {
            // The mode is set before OnArenaEnter, and below it is reset only after OnArenaLeave.
            // Both calls thus run while the core is in arena mode, and swapping either pair would
            // change that.
            m_core.gameMode = MRV_GAME_MODE_ARENA;
            m_fx.OnArenaEnter();
        }
        else
        {
            m_fx.OnArenaLeave();
            m_core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        }
    }
    else if (verb == "fade")
    {
        long state = 0;
        if (!need(1) || !ParseInt(w[1], 0, 2, state))
            return error.empty() ? (error = "expected fade 0|1|2", false) : false;
        m_fx.SetFadeState(int32_t(state));
    }
    else if (verb == "list")
    {
        if (!need(0))
            return false;
        const auto& cache = m_fx.GetCache();
        for (size_t i = 0; i < cache.size(); ++i)
        {
            MRVFXOBJECT& o = *cache[i];
            // The busy flag as it stands; asking for the end updates it.
            const bool busy = o.busy;
            const bool done = o.IsDone();
            std::printf("fx %zu %s %s %s loaded %d busy %d persistent %d done %d\n", i, o.GetKindName(),
                        o.fxName.GetText(), o.sceneFile.GetText(), o.loaded ? 1 : 0, busy ? 1 : 0,
                        o.persistent ? 1 : 0, done ? 1 : 0);
        }
    }
    else if (verb == "trails")
    {
        if (!need(0))
            return false;
        ZPUID root;
        m_scene.GetRoot(root);
        CDynamicArray<ZPUID> all;
        m_scene.CollectSubtree(all, root, 0, 0, 0);
        for (const ZPUID& id : all)
            if (auto* trail = dynamic_cast<ZPGoWeaponTrace*>(ZPIGObject::FromUid(id)))
                std::printf("trail \"%s\" samples %zu bones %zu triangles %u alpha %u\n", trail->name.GetText(),
                            trail->samples.size(), trail->bones.size(), trail->GetTriangleCount(),
                            unsigned(trail->CurrentAlpha()));
    }
    else if (verb == "light")
    {
        if (!need(0))
            return false;
        // With no geometry service or no main light the command fails, which ends the script.
        ZPLight* light = g_geometry ? g_geometry->GetMainLight() : nullptr;
        if (!light)
            return error = "no main light", false;
        const D3DCOLORVALUE& a = light->light.Ambient;
        const D3DCOLORVALUE& d = light->light.Diffuse;
        std::printf("light fade %.4f state %d ambient %.4f %.4f %.4f %.4f diffuse %.4f %.4f %.4f %.4f point %.4f "
                    "%.4f %.4f\n",
                    double(m_fx.fadeAmount), m_fx.fadeState, double(a.r), double(a.g), double(a.b), double(a.a),
                    double(d.r), double(d.g), double(d.b), double(d.a), double(m_fx.pointLight[0]),
                    double(m_fx.pointLight[1]), double(m_fx.pointLight[2]));
    }
    else
        return error = "unknown command '" + verb + "'", false;
    return true;
}

// A main light with known colours for the fade to work on.
void MakeMainLight(ZP_SCENE& scene)
{
    ZPUID id;
    // A light that cannot be made is passed over without a message, and the run goes on.
    if (!scene.CreateObject("ZPLight", id, "sun"))
        return;
    ZPLight* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id));
    if (!light)
        return;
    light->light.Ambient = D3DCOLORVALUE{0.2f, 0.2f, 0.2f, 1.0f};
    light->light.Diffuse = D3DCOLORVALUE{0.8f, 0.7f, 0.6f, 1.0f};
}

// Reads the script, opens the game data, starts the scene and runs the lines until the first
// failure. Teardown goes the other way round: script objects, scene, engine, session.
int RunFx(const ZpToolArgs& args)
{
    UnitsOptions options;
    // Options are parsed from index 1, after the word run, so the only word left must be the
    // script's file name.
    if (args.empty() || args[0] != "run" || !ParseUnitsOptions(args, 1, options) || options.words.size() != 1)
        return ToolUsage("fx");
    std::vector<unsigned char> bytes;
    // Read before anything is started, so a missing script ends the run early.
    if (!ToolReadFile(options.words[0], bytes))
        return 1;
    const std::string text(bytes.begin(), bytes.end());
    UnitsData session;
    // The effects' meshes are built on the null device: without a graphics
    // service a mesh file cannot be read at all.
    if (!session.Open(options) || !session.OpenGraphics("null"))
        return 1;
    session.LoadGameData();
    GMMRVCORE& core = session.Core();
    core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    // The core only gets pointers to databases that live in the session, so the session must stay
    // open while the scene runs.
    core.unitDescDatabase = &session.UnitDescs();
    core.itemDatabase = &session.Items();
    int rc = 0;
    {
        // The inner block makes the engine services go away before the session is closed.
        EngineStart start(ToolOwnServices(ToolScene::Process));
        ToolStartGeometry(start);
        ZP_SCENE& scene = ToolStartScene(start);
        // Fills in worldMapGroup, the parent under which playon loads its units, so it has to come
        // before the script.
        scene.CreateObjectByType(core.worldMapGroup, 5, "worldmap");
        MakeMainLight(scene);
        // Drops the lines logged during the start, so the first command does not print them as its
        // own.
        session.Lines().clear();
        {
            // The order of these three matters. They are destroyed in reverse: the script clears
            // effects and units while the manager still exists, then the former event receiver
            // returns, then the manager goes, all before the scene shuts down.
            GMMRVFXMANAGER fx;
            PrintingEffectGame events;
            FxScript script(core, fx, session, scene);
            std::istringstream lines(text);
            std::string line;
            // Blank lines and comments are counted too, so the number in an error is the line's
            // number in the script.
            for (int number = 1; std::getline(lines, line); ++number)
            {
                std::istringstream in(line);
                std::vector<std::string> w;
                for (std::string word; in >> word;)
                    w.push_back(word);
                if (w.empty() || w[0][0] == '#')
                    continue;
                std::string error;
                if (!script.RunLine(w, error))
                {
                    rc = ToolFail("line %d: %s: %s", number, error.c_str(), line.c_str());
                    // Leaves the loop instead of returning, so that the scene and the session are
                    // still closed in order.
                    break;
                }
            }
        }
        // The core outlives the scene, so it must not keep the id of a group that is about to go.
        core.worldMapGroup = ZPUID();
        scene.Shutdown();
    }
    session.Close();
    return rc;
}

} // namespace

namespace {
// The script commands in this text are matched by hand in RunLine, so a new command has to be
// added in both places.
const ZpToolVerb kFxVerbs[] = {
    {"run", "SCRIPT [--program DIR] [--set NAME=VALUE]...", "effects played in a headless scene driven by SCRIPT",
     nullptr,
     "script lines: play NAME SCENE X,Y,Z | playon NAME SCENE UNIT_PROFILE | arrow X,Y,Z X,Y,Z |\n"
     "  preload NAME SCENE | frames N DT | clear | arena on|off | fade STATE | list | light | trails\n"
     "frames step the scene's objects, then the effects: done NAME when an effect's timeline ends,\n"
     "  event NAME TYPES to target|core when an event object fires; trails: each weapon trail's\n"
     "  samples, bones, triangles and alpha"},
};
} // namespace

ZPTOOL_GROUP("fx", "the effects of the game", kFxVerbs, RunFx);

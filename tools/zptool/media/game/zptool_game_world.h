#pragma once
// The game around a world map that the game scripts and the computer
// opponent's scenarios build their scenes in: the program folder's game data
// with its core, the object registry, and the geometry service and the scene
// as stages of the engine's start.
#include "zptool_engine.h"
#include "zptool_game_verbs.h"
#include "units/zptool_units_data.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVAcResp.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <memory>
#include <string>

// The game around a world map: the program folder's game data and core, the
// object registry, the geometry service and the scene.
class GameToolWorld
{
public:
    // running: the game data over the engine of a command that already runs
    // (a shot's kernel and graphics service), else an engine of its own.
    bool Open(const UnitsOptions& options, ToolEngine* running = nullptr)
    {
        if (!(running ? m_session.OpenOverRunningKernel() : m_session.Open(options)))
            return false;
        // The running graphics service's objects (its textures) stay in the
        // registry they were made in.
        if (!running)
            m_useRegistry = std::make_unique<ScopedGlobal<ObjectRegistry>>(g_objectRegistry, &m_registry);
        // A geometry service of the world's own, then the scene over it.
        m_engine = running ? &running->Engine() : &m_session.Engine();
        m_engine->Options().services = EngineServices::Own;
        if (!m_engine->Start(EngineStage::Geometry) || !m_engine->Start(EngineStage::Scene))
        {
            std::fprintf(stderr, "zptool: %s\n", m_engine->Error().c_str());
            m_engine->StopFrom(EngineStage::Geometry);
            m_engine = nullptr;
            return false;
        }
        m_session.LoadGameData();
        m_session.Lines().clear();
        Core().unitDescDatabase = &m_session.UnitDescs();
        Core().itemDatabase = &m_session.Items();
        Core().mapObjectDatabase = &m_session.MapObjects();
        // Respawn points and dungeons draw their parties and rewards from
        // the session's databases.
        SetMapObjectPartyPatterns(&m_session.PartyPatterns());
        SetMapObjectRewards(&m_session.Rewards());
        Core().gameMode = MRV_GAME_MODE_WORLD_MAP;
        return true;
    }
    ~GameToolWorld()
    {
        if (m_engine)
        {
            Core().worldScene.hexmap = nullptr;
            Core().worldScene.Clear();
            DeleteGameArenaUnits(Core().arenaScene);
            Core().arenaScene.hexmap = nullptr;
            Core().arenaScene.Clear();
            m_arenaMap.reset();
            m_handMap.reset();
            // The scene, then the geometry service under it.
            m_engine->StopFrom(EngineStage::Geometry);
        }
        m_engine = nullptr;
        SetMapObjectPartyPatterns(nullptr);
        SetMapObjectRewards(nullptr);
        m_session.Close();
        m_useRegistry.reset();
    }
    GMMRVCORE& Core() { return m_session.Core(); }
    // The side spells the session's game data read.
    gmMRVSpellDatabase& Spells() { return m_session.Spells(); }
    GameDatabases& Databases() { return m_session.Databases(); }
    ZP_GEOMETRY& Geometry() { return *m_engine->Geometry(); }
    GMMRV_ARENA_SCENE& World() { return Core().worldScene; }
    std::vector<std::string>& Lines() { return m_session.Lines(); }

    // The mission start: the scene file, the sides, the map's units.
    bool StartMission(const std::string& file)
    {
        World().hexmap = nullptr;
        World().sideFogByHand = false;
        m_handMap.reset();
        World().Clear();
        // The running mission's scene file, as the core keeps it.
        Core().missionFile = file.c_str();
        if (!World().LoadScene(file.c_str()) || !World().GetHexmap())
        {
            std::fprintf(stderr, "zptool: %s: the mission could not be loaded\n", file.c_str());
            return false;
        }
        World().InitPlaySides();
        World().CreateMapUnits(false);
        World().InitMapObjects();
        World().UpdateMapObjectsTurn(false);
        return true;
    }
    // An empty world map of one land kind, its sides set up.
    void NewMap(uint32_t width, uint32_t height, int32_t kind)
    {
        World().hexmap = nullptr;
        World().Clear();
        m_handMap.reset(new ZPHexmap());
        m_handMap->SetSize(width, height);
        for (uint32_t cell = 0; cell < m_handMap->GetCellCount(); ++cell)
            m_handMap->cells[cell].paintSet = kind;
        World().hexmap = m_handMap.get();
        // The fog of a drawn map is that of the sides' view sources.
        World().sideFogByHand = true;
        World().InitPlaySides();
    }

    // The battle arena: its root group and an empty arena hex map of one
    // land kind; the units it held before are deleted.
    bool NewArena(uint32_t width, uint32_t height, int32_t kind)
    {
        GMMRV_ARENA_SCENE& arena = Core().arenaScene;
        DeleteGameArenaUnits(arena);
        arena.hexmap = nullptr;
        arena.Clear();
        // The arena's map as the arena loading makes it: its border ring is
        // not blocked.
        const bool border = ZPHexmap::s_markBorder;
        ZPHexmap::s_markBorder = false;
        m_arenaMap.reset(new ZPHexmap());
        m_arenaMap->SetSize(width, height);
        ZPHexmap::s_markBorder = border;
        for (uint32_t cell = 0; cell < m_arenaMap->GetCellCount(); ++cell)
            m_arenaMap->cells[cell].paintSet = kind;
        arena.hexmap = m_arenaMap.get();
        arena.ArenaCenterHex = int32_t((height / 2) * width + width / 2);
        // A root group (type 7) named after the scene, as a loaded scene has.
        if (!g_scene || !g_scene->CreateObjectByType(arena.SceneGroupId, 7, arena.SceneName.GetText()))
            return false;
        arena.InitPlaySides();
        return true;
    }

private:
    UnitsData m_session;
    ObjectRegistry m_registry;
    std::unique_ptr<ScopedGlobal<ObjectRegistry>> m_useRegistry;
    // The start the geometry service and the scene came up in.
    EngineStart* m_engine = nullptr;
    std::unique_ptr<ZPHexmap> m_handMap;
    std::unique_ptr<ZPHexmap> m_arenaMap;
};

// A leader made from a unit profile with its unic name and placed on the
// scene's hex for the side: the "unit" line of the game scripts. Empty when
// it was made, else why not; made receives the unit's id.
inline std::string GameToolAddLeader(GameToolWorld& world, GMMRV_ARENA_SCENE& scene, const char* name,
                                     const char* profile, const char* side, int32_t hex, ZPUID* made = nullptr)
{
    ZPUID id;
    if (!world.Core().CreateUnit(profile, id, false, true, false))
        return "unknown profile";
    MRVUNIT* unit = MRVUNIT::FromId(id);
    unit->SetUnitId(name);
    unit->leader = true;
    // The arena places its units in arena mode.
    scene.AddUnit(id, scene.IsWorldMap ? 0 : 1, side, hex, false);
    if (made)
        *made = id;
    return "";
}

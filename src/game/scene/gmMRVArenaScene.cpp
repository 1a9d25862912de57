// The game scene's lifecycle: construction with the neutral side and the
// input actions, loading a scene file into a new root group with its digest,
// the background group, the six race sides, clearing and the per-frame steps.

#include "game/scene/gmMRVArenaScene.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_nodes.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_digest.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "scene/zp_scene.h"
#include "script/zp_global_variables.h"

#include <strings.h>

namespace ArenaSceneSettings {
CString ArenaGridCell = "resources/fx/landfx/arena_grid_cell.scene";
float ScreenFadeOutTime = 1.0f;
float ScreenFadeInTime = 1.0f;
float UnitFadeInFogTime = 1.0f;
} // namespace ArenaSceneSettings

namespace {

const char kSceneSource[] = "gmMRVArenaScene";

SettingRegistrar s_arenaGridCell("ArenaGridCell", ArenaSceneSettings::ArenaGridCell);
SettingRegistrar s_screenFadeOut("ScreenFadeOutTime", ArenaSceneSettings::ScreenFadeOutTime);
SettingRegistrar s_screenFadeIn("ScreenFadeInTime", ArenaSceneSettings::ScreenFadeInTime);
SettingRegistrar s_unitFadeInFog("UnitFadeInFogTime", ArenaSceneSettings::UnitFadeInFogTime);

const char* const kRaceOrder[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};

constexpr int32_t kRootGroupType = 7;
constexpr int32_t kBackgroundGroupType = 5;
// The scene-object type of a node grid (ZPGoNodes).
constexpr uint32_t kNodeGridType = 44;
constexpr uint32_t kNoPickFlag = 0x40000;
constexpr int32_t kRightMouseKey = 2;
constexpr int32_t kDeleteKey = 46;
constexpr int32_t kControlKey = 17;
constexpr float kShowFadeSeconds = 0.25f;

int32_t BindAction(const char* name, bool debugOnly, int32_t key)
{
    if (!g_input)
        return -1;
    const int32_t action = g_input->FindOrAddAction(name, nullptr, debugOnly);
    if (action >= 0 && !g_input->IsKeyBound(action, key))
        g_input->BindKey(action, key);
    return action;
}

// The SHA-256 digest of a file read through the file service, as 64
// lower-case hex digits; empty when the file cannot be read.
CString FileDigest(const char* fileName)
{
    if (!g_ioService)
        return CString();
    HANDLE file = g_ioService->CreateFile(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file)
        return CString();
    Sha256Stream digest;
    unsigned char buffer[16384];
    bool ok = true;
    for (;;)
    {
        DWORD read = 0;
        if (!g_ioService->ReadFile(file, buffer, sizeof buffer, &read, nullptr))
        {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        digest.Update(buffer, read);
    }
    g_ioService->CloseHandle(file);
    if (!ok)
        return CString();
    unsigned char out[SHA256_DIGEST_SIZE];
    digest.Final(out);
    return Sha256ToText(out);
}

// Showing a scene again lets the device drop the video memory of resources
// the hidden scene no longer uses, when the settings ask for it.
void ReleaseUnusedVideoMemory()
{
    int32_t optimize = 0;
    if (!g_kernel || !g_kernel->QueryIntVar("gVideoMemoryOptimization", optimize) || optimize == 0)
        return;
    if (IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr)
        device->EvictManagedResources();
}

void DeleteSceneObject(const ZPUID& id)
{
    if (g_scene && id.GetObject())
        g_scene->DeleteObject(id);
}

ZPHexmap* FindHexmapUnder(ZPIGObject* object, int depth = 0)
{
    if (!object || depth > 64)
        return nullptr;
    if (auto* map = dynamic_cast<ZPHexmap*>(object))
        return map;
    for (const ZPUID& child : object->children)
        if (ZPHexmap* map = FindHexmapUnder(ZPIGObject::FromUid(child), depth + 1))
            return map;
    return nullptr;
}

} // namespace

MRVPLAYSIDELIST::~MRVPLAYSIDELIST() = default;

MRV_PLAYSIDE* MRVPLAYSIDELIST::Add(std::unique_ptr<MRV_PLAYSIDE> side)
{
    m_sides.push_back(std::move(side));
    return m_sides.back().get();
}

void MRVPLAYSIDELIST::Reorder(const char* const* names, uint32_t count)
{
    std::vector<std::unique_ptr<MRV_PLAYSIDE>> ordered;
    for (uint32_t n = 0; n < count; ++n)
        for (auto& side : m_sides)
            if (side && strcasecmp(side->raceName.GetText(), names[n]) == 0)
                ordered.push_back(std::move(side));
    for (auto& side : m_sides)
        if (side)
            ordered.push_back(std::move(side));
    m_sides = std::move(ordered);
}

void MRVPLAYSIDELIST::DeleteAll()
{
    while (!m_sides.empty())
    {
        m_sides.front() = std::move(m_sides.back());
        m_sides.pop_back();
    }
}

GMMRV_ARENA_SCENE::GMMRV_ARENA_SCENE(bool isWorldMap, const char* sceneName)
    : IsWorldMap(isWorldMap), SceneName(sceneName ? sceneName : "")
{
    if (g_kernel)
        g_kernel->GetService("SoundService");
    PlayerSide = "legions";
    DeleteSides();
    GetOrAddPlaySide("neutral");
    RightClickAction = BindAction("RightClick", false, kRightMouseKey);
    SaveArenaSchemeAction = BindAction("gmMRV_SaveArenaScheme", true, kDeleteKey);
    SelectTargetAction = BindAction("gmMRV_SelectTargetByCTRL", false, kControlKey);
}

GMMRV_ARENA_SCENE::~GMMRV_ARENA_SCENE()
{
    Clear();
}

MRV_PLAYSIDE* GMMRV_ARENA_SCENE::FindPlaySide(const char* raceName) const
{
    if (!raceName)
        return nullptr;
    for (uint32_t i = 0; i < Sides.GetCount(); ++i)
        if (strcasecmp(Sides.Get(i)->raceName.GetText(), raceName) == 0)
            return Sides.Get(i);
    return nullptr;
}

MRV_PLAYSIDE* GMMRV_ARENA_SCENE::GetOrAddPlaySide(const char* raceName)
{
    if (!raceName || !*raceName)
        return nullptr;
    if (MRV_PLAYSIDE* side = FindPlaySide(raceName))
        return side;
    auto side = std::make_unique<MRV_PLAYSIDE>(raceName);
    return Sides.Add(std::move(side));
}

void GMMRV_ARENA_SCENE::DeleteSides()
{
    Sides.DeleteAll();
}

bool GMMRV_ARENA_SCENE::AddTown(const ZPUID& townId)
{
    if (!townId.GetObject())
        return false;
    Towns.Add(townId);
    return true;
}

bool GMMRV_ARENA_SCENE::LoadScene(const char* fileName)
{
    HexmapId = ZPUID();
    if (!fileName)
    {
        LogError("GMMRV_ARENA_SCENE::LoadScene(const char * pFileName) : invalid file name: null_ptr");
        return false;
    }
    DeleteSceneObject(SceneGroupId);
    SceneGroupId = ZPUID();
    if (!g_scene || !g_scene->CreateObjectByType(SceneGroupId, kRootGroupType, SceneName.GetText()))
    {
        SceneGroupId = ZPUID();
        ZP_LOG_CHECK_FAILED(kSceneSource);
        return false;
    }
    Briefing = "";
    SceneDigest = FileDigest(fileName);
    LoadBackgroundScene(fileName);
    return true;
}

void GMMRV_ARENA_SCENE::LoadBackgroundScene(const char* fileName)
{
    DeleteSceneObject(BackgroundGroupId);
    BackgroundGroupId = ZPUID();
    if (!fileName)
    {
        BackgroundFile = "";
        return;
    }
    if (!g_scene || !g_scene->CreateObjectByType(BackgroundGroupId, kBackgroundGroupType, "Background scene"))
    {
        BackgroundGroupId = ZPUID();
        ZP_LOG_CHECK_FAILED(kSceneSource);
        return;
    }
    g_scene->AttachObject(SceneGroupId, BackgroundGroupId, false, false);
    if (g_scene->LoadIntoGroup(fileName, BackgroundGroupId, false))
    {
        BackgroundFile = fileName;
        g_scene->SetObjectFlags(BackgroundGroupId, kNoPickFlag, true, false);
        // A node grid loaded with the scene starts with no nodes marked.
        if (auto* nodes = dynamic_cast<ZPGoNodes*>(g_scene->GetObjectByType(kNodeGridType, &BackgroundGroupId, nullptr)))
            nodes->ClearNodes();
        return;
    }
    DeleteSceneObject(BackgroundGroupId);
    BackgroundGroupId = ZPUID();
}

void GMMRV_ARENA_SCENE::InitPlaySides()
{
    ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    Briefing = map->briefing;
    LogicMap.AttachHexmap(map);
    for (uint32_t i = 0; i < 6; ++i)
    {
        GetOrAddPlaySide(kRaceOrder[i]);
        InitPlaySide(kRaceOrder[i], 0x80000000u + i);
        LogicMap.GetRaceLayer(kRaceOrder[i]);
    }
    // The sides take the races' order whatever order they were added in.
    Sides.Reorder(kRaceOrder, 6);
    LogicMap.CreateRaceLayers();
}

void GMMRV_ARENA_SCENE::Clear()
{
    Sides.DeleteAll();
    CurrentSide = "";
    ClearBannerCellFlags();
    DeleteSceneObject(GridGroupId);
    GridGroupId = ZPUID();
    // The cell records point into the grid group just deleted.
    ArenaCells.RemoveAll();
    ArenaBannerHexes.RemoveAll();
    ArenaOctreeId = ZPUID();
    HexmapId = ZPUID();
    DeleteSceneObject(BackgroundGroupId);
    BackgroundFile = "";
    DeleteSceneObject(SceneGroupId);
    PlayerBanner.reset();
    EnemyBanner.reset();
    if (IsWorldMap)
        DeleteUnits();
    Units.RemoveAll();
    Towns.RemoveAll();
    DeleteMapObjects();
    EventSerial = 0;
    Events.RemoveAll();
    questRunsThisDrain.clear();
    questsOverRunBound.clear();
    ActiveUnitId = ZPUID();
    HudUnitId = ZPUID();
    HighlightUnitId = ZPUID();
    SceneDigest = "";
}

void GMMRV_ARENA_SCENE::DeleteUnits()
{
    const CDynamicArray<ZPUID> listed = Units;
    Units.RemoveAll();
    for (const ZPUID& id : listed)
        delete MRVUNIT::FromId(id);
}

ZPHexmap* GMMRV_ARENA_SCENE::GetHexmap() const
{
    if (hexmap)
        return hexmap;
    if (ZPIGObject* cached = ZPIGObject::FromUid(HexmapId))
        if (auto* map = dynamic_cast<ZPHexmap*>(cached))
            return map;
    ZPHexmap* found = FindHexmapUnder(ZPIGObject::FromUid(SceneGroupId));
    HexmapId = found ? found->uid : ZPUID();
    return found;
}

int32_t GMMRV_ARENA_SCENE::GetHexUnderCursor() const
{
    ZPHexmap* map = GetHexmap();
    int32_t cell = -1;
    if (!map || !map->GetCellUnderCursor(cell))
        return -1;
    return cell;
}

HexGraph* GMMRV_ARENA_SCENE::GetGraph() const
{
    if (graph)
        return graph;
    ZPHexmap* map = GetHexmap();
    return map ? &map->graph : nullptr;
}

void GMMRV_ARENA_SCENE::UpdateUnits(float t, bool grant, bool mark)
{
    if (Hidden)
        return;
    // The units take no next step while the game waits for a spell's
    // effect on a unit, while a unit is still busy or while the game waits
    // for its network peers. (A walking unit's next hex is checked apart,
    // by the move checks.)
    if (grant)
        if (const SceneGame* game = GetSceneGame(); game && game->AreUnitDecisionsHeld())
            grant = false;
    if (grant && !IsSceneCalm(true))
        grant = false;
    // A unit may leave the list while it updates: walk a copy.
    const CDynamicArray<ZPUID> current = Units;
    for (const ZPUID& unitId : current)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        {
            if (mark)
                unit->viewRefresh = true;
            if (grant)
                unit->stepGranted = true;
            unit->Update(t);
        }
}

void GMMRV_ARENA_SCENE::AnimateUnits()
{
    const float dt = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    for (const ZPUID& unitId : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            unit->UpdateFade(dt);
}

void GMMRV_ARENA_SCENE::SetVisible(bool hide)
{
    if (hide == Hidden)
        return;
    if (g_scene && SceneGroupId.GetObject())
        g_scene->SetObjectFlags(SceneGroupId, GOFLAG_VISIBLE, hide, false);
    // The group's switch takes everything under it (the hex map with its
    // water and cell objects, the map objects) out of the drawn scene; the
    // flags of the objects below stay as the fog and the objects left them.
    if (g_geometry)
        g_geometry->SetGroupInScene(SceneGroupId, !hide);
    for (const ZPUID& unitId : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        {
            if (hide)
                HideUnitScene(*unit);
            else
                ShowUnitScene(*unit);
        }
    Hidden = hide;
    if (!hide)
        ReleaseUnusedVideoMemory();
}

void GMMRV_ARENA_SCENE::HideUnitScene(MRVUNIT& unit)
{
    unit.SavePrevPosition();
    if (!unit.sceneReleased)
    {
        unit.ReleaseScene();
        unit.sceneReleased = true;
    }
}

void GMMRV_ARENA_SCENE::ShowUnitScene(MRVUNIT& unit)
{
    unit.RestorePrevPosition();
    // A unit inside a map object or a town has no scene on the map, and one
    // the current side cannot see stays unloaded until the fog reveals it.
    if (unit.insideFlag || unit.IsInside() || IsUnitOutOfSight(unit.id))
        return;
    if ((GetCellFlags(unit.hex) & HEXNODE_WATER) && unit.desc && !unit.desc->ship.EqualNoCase("none"))
        unit.SetShip(true);
    unit.LoadScene(SceneGroupId, false, false);
    unit.FadeTo(false, 0, kShowFadeSeconds, false);
}

void GMMRV_ARENA_SCENE::LinkUnitsToHexmap()
{
    HexGraph* linked = GetGraph();
    if (!linked)
    {
        ZP_LOG_CHECK_FAILED(kSceneSource);
        return;
    }
    for (const ZPUID& unitId : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            unit->SetMap(linked);
}

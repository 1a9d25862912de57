// The battle's camera in the core: made with the first battle, reset and
// aimed at the middle of the arena's field when a battle starts or a saved
// one is restored, stepped every frame of game mode 3, and the world-map
// camera's view taken up again when the battle is over.
#include "game/core/gmMRVCore.h"
#include "game/core/view/gmMRVCoreView.h"

#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_vector.h"
#include "scene/zp_arena_camera.h"
#include "scene/zp_camera_controller.h"

#include <cmath>
#include <cstdio>

namespace {

// The battle as the camera sees it: a unit's number is its place in the
// core's battle list.
class CoreArenaCameraWorld : public ArenaCameraWorld
{
public:
    explicit CoreArenaCameraWorld(GMMRVCORE& core) : m_core(core) {}

    // Fills the camera's view of one unit, or returns false and leaves out untouched when the
    // number names no unit. A unit whose model cannot be found, or has no box, still succeeds with
    // the default box values.
    bool GetUnit(int32_t id, ArenaCameraUnit& out) override
    {
        MRVUNIT* unit = Resolve(id);
        if (!unit)
            return false;
        out = ArenaCameraUnit();
        out.position = Vector3(unit->position[0], unit->position[1], unit->position[2]);
        out.hitPoints = float(unit->hp);
        out.yaw = unit->rotation[1];
        out.attackKind = unit->desc ? unit->desc->attack_type : 0;
        if (ZPIGObject* model = ZPIGObject::FromUid(unit->GetCurrentSceneId()))
        {
            OrientedBox box;
            if (model->GetObb(box))
            {
                out.boxExtent = Vec3Length(box.extents);
                Vector3 corner = box.worldCentre;
                // The centre is moved along all three box axes by their extents, and the height of
                // the corner reached this way becomes the unit's top.
                for (int32_t a = 0; a < 3; ++a)
                    corner = corner + box.axis[a] * (a == 0 ? box.extents.x : a == 1 ? box.extents.y : box.extents.z);
                out.boxTop = corner.y;
            }
        }
        return true;
    }

    void GetUnitIds(CDynamicArray<int32_t>& out) override
    {
        for (uint32_t i = 0; i < m_core.Battle().battleUnits.GetCount(); ++i)
            out.Add(int32_t(i));
    }

    // A unit that no longer resolves, or one without a model in the scene, is passed over
    // silently.
    void SetUnitVisible(int32_t id, bool on) override
    {
        if (MRVUNIT* unit = Resolve(id))
            if (ZPIGObject* model = ZPIGObject::FromUid(unit->GetCurrentSceneId()))
                model->SetVisible(on, true);
    }

    bool GetArenaOption(const char* name) override { return m_core.Battle().GetArenaCameraOption(name); }

    bool IsBattleShown() override { return !m_core.Battle().battleUnseen && !m_core.Battle().battleHidden; }

private:
    // Looks the unit up afresh on each call, so no unit pointer is kept between frames. Returns
    // null for a number outside the battle list and for an id that no longer leads to a unit.
    MRVUNIT* Resolve(int32_t id) const
    {
        if (id < 0 || uint32_t(id) >= m_core.Battle().battleUnits.GetCount())
            return nullptr;
        return MRVUNIT::FromId(m_core.Battle().battleUnits[uint32_t(id)]);
    }

    GMMRVCORE& m_core;
};

} // namespace

// Here, where the battle camera and its world are whole types.
CoreBattle::CoreBattle(GMMRVCORE& owner) : core(owner)
{
}

CoreBattle::~CoreBattle() = default;

// Answers from the core's flag bits: 0x02 for automatic tracking, 0x04 for the kinematic camera. A
// null or unknown name gives false.
bool CoreBattle::GetArenaCameraOption(const char* name) const
{
    const std::string option = name ? name : "";
    if (option == "CameraAutoTrack")
        return (core.coreFlags & 0x02) != 0;
    if (option == "CameraKinemat")
        return (core.coreFlags & 0x04) != 0;
    return false;
}

// Builds the camera and its world once; later calls only publish the same camera in the core
// again. The camera holds a plain pointer to the world, so the world must live as long as the
// camera does.
ArenaCamera& CoreBattle::CreateArenaCamera()
{
    if (!ownArenaCamera)
    {
        ownArenaCameraWorld = std::make_unique<CoreArenaCameraWorld>(core);
        ownArenaCamera = std::make_unique<ArenaCamera>();
        ownArenaCamera->world = ownArenaCameraWorld.get();
        ownArenaCamera->host = core.View().GetCameraHost();
        ownArenaCamera->BindKeys();
    }
    core.arenaCamera = ownArenaCamera.get();
    return *ownArenaCamera;
}

// The view is reset before the limits and the target are set. Without a hexmap the camera stays
// reset but gets no new limits or target. Limits of -10 and 30 on x, for example, put the target
// at x = 10.
void CoreBattle::AimArenaCamera(bool mirrored)
{
    ArenaCamera& camera = CreateArenaCamera();
    camera.ResetView(mirrored);
    camera.rotating = false;
    ZPHexmap* map = core.arenaScene.GetHexmap();
    if (!map)
        return;
    HexRect bounds;
    map->GetCameraBounds(bounds);
    camera.minX = bounds.minX;
    camera.minZ = bounds.minZ;
    camera.maxX = bounds.maxX;
    camera.maxZ = bounds.maxZ;
    camera.SetTarget(Vector3((bounds.minX + bounds.maxX) * 0.5f, 0.0f, (bounds.minZ + bounds.maxZ) * 0.5f));
}

void CoreBattle::CenterArenaCamera(bool reset)
{
    core.Listener().OnCenterArenaCamera(reset);
    AimArenaCamera(reset);
}

// The one null test covers the camera's world too, since both are made together.
void CoreBattle::UpdateBattleCamera()
{
    if (core.gameMode != MRV_GAME_MODE_ARENA || !ownArenaCamera || battleUnseen || battleHidden)
        return;
    CDynamicArray<int32_t> units;
    ownArenaCameraWorld->GetUnitIds(units);
    ownArenaCamera->Apply(units);
}

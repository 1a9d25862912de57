// The battle's camera in the core: made with the first battle, reset and
// aimed at the middle of the arena's field when a battle starts or a saved
// one is restored, stepped every frame of game mode 3, and the world-map
// camera's view taken up again when the battle is over.
#include "game/core/gmMRVCore.h"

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

    // Returns false, with `out` untouched, when the number no longer leads to a unit.
    bool GetUnit(int32_t id, ArenaCameraUnit& out) override
    {
        MRVUNIT* unit = Resolve(id);
        if (!unit)
            return false;
        // Starting from defaults matters for the box fields: they are filled only when the unit
        // has a scene object that yields a box.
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
                // The extents are half-sizes measured from the centre, so this is the distance
                // from centre to corner: extents 1, 2, 2 give 3.
                out.boxExtent = Vec3Length(box.extents);
                Vector3 corner = box.worldCentre;
                // Walks from the centre along all three box axes to one corner. For an upright box
                // centred at height 2 with extents.y 1.5, the top comes out at 3.5.
                for (int32_t a = 0; a < 3; ++a)
                    corner = corner + box.axis[a] * (a == 0 ? box.extents.x : a == 1 ? box.extents.y : box.extents.z);
                out.boxTop = corner.y;
            }
        }
        return true;
    }

    void GetUnitIds(CDynamicArray<int32_t>& out) override
    {
        // Hands out list places, not the ids stored there, so the numbers hold only until the
        // battle list changes.
        for (uint32_t i = 0; i < m_core.battleUnits.GetCount(); ++i)
            out.Add(int32_t(i));
    }

    void SetUnitVisible(int32_t id, bool on) override
    {
        if (MRVUNIT* unit = Resolve(id))
            if (ZPIGObject* model = ZPIGObject::FromUid(unit->GetCurrentSceneId()))
                model->SetVisible(on, true);
    }

    bool GetArenaOption(const char* name) override { return m_core.GetArenaCameraOption(name); }

    bool IsBattleShown() override { return !m_core.battleUnseen && !m_core.battleHidden; }

private:
    // Turns a list place into a unit through the id stored there, looked up anew on each call;
    // callers must check for null.
    MRVUNIT* Resolve(int32_t id) const
    {
        if (id < 0 || uint32_t(id) >= m_core.battleUnits.GetCount())
            return nullptr;
        return MRVUNIT::FromId(m_core.battleUnits[uint32_t(id)]);
    }

    GMMRVCORE& m_core;
};

} // namespace

// A null or unknown name reads as off. The two options are separate bits, so coreFlags of 6 turns
// both on, while bit 1 makes the computer play the local unit.
bool GMMRVCORE::GetArenaCameraOption(const char* name) const
{
    const std::string option = name ? name : "";
    if (option == "CameraAutoTrack")
        return (coreFlags & 0x02) != 0;
    if (option == "CameraKinemat")
        return (coreFlags & 0x04) != 0;
    return false;
}

// Later calls return the same camera, so its keys are bound once. The camera holds only a raw
// pointer to the world object, which the core must keep alive alongside it.
ArenaCamera& GMMRVCORE::CreateArenaCamera()
{
    if (!m_arenaCamera)
    {
        m_arenaCameraWorld = std::make_unique<CoreArenaCameraWorld>(*this);
        m_arenaCamera = std::make_unique<ArenaCamera>();
        m_arenaCamera->world = m_arenaCameraWorld.get();
        m_arenaCamera->BindKeys();
    }
    arenaCamera = m_arenaCamera.get();
    return *m_arenaCamera;
}

// Without a hexmap the view is still reset and rotation stopped, but the old limits and target
// stay.
void GMMRVCORE::AimArenaCamera(bool mirrored)
{
    ArenaCamera& camera = CreateArenaCamera();
    camera.ResetView(mirrored);
    camera.rotating = false;
    ZPHexmap* map = arenaScene.GetHexmap();
    if (!map)
        return;
    HexRect bounds;
    map->GetCameraBounds(bounds);
    camera.minX = bounds.minX;
    camera.minZ = bounds.minZ;
    camera.maxX = bounds.maxX;
    camera.maxZ = bounds.maxZ;
    // Bounds of 0 to 40 in x and -10 to 30 in z aim the camera at (20, 0, 10).
    camera.SetTarget(Vector3((bounds.minX + bounds.maxX) * 0.5f, 0.0f, (bounds.minZ + bounds.maxZ) * 0.5f));
}

void GMMRVCORE::CenterArenaCamera(bool reset)
{
    // The listener hears of the centring before the camera moves.
    Listener().OnCenterArenaCamera(reset);
    AimArenaCamera(reset);
}

void GMMRVCORE::UpdateBattleCamera()
{
    // A missing camera is skipped here, not created; that is left to CreateArenaCamera.
    if (gameMode != MRV_GAME_MODE_ARENA || !m_arenaCamera || battleUnseen || battleHidden)
        return;
    // Collected afresh on each update, so the places match the battle list as it stands now.
    CDynamicArray<int32_t> units;
    m_arenaCameraWorld->GetUnitIds(units);
    m_arenaCamera->Apply(units);
}

#pragma once
// ZPGoRoadFork: a road junction, a 3 x 3 square of road surface laid over
// the ground with four arms. Linking a road to an arm moves the road's first
// or last control point to the edge of the square along the arm and makes the
// road leave or enter along it, so roads meet the junction straight. The
// geometry factory makes it as type 22.
//
// The links are kept in the block as the attribute "roadlinks" (per arm:
// arm number, road name, first or last), so a saved junction links its roads
// again when the scene is read.

#include "geometry/zp_go_plain.h"
#include "kernel/zp_string.h"
#include "objects/scenery/zp_go_road.h"

#include <cstdint>
#include <vector>

class ZPIRoadFork : public PlainSceneObject
{
public:
    using PlainSceneObject::PlainSceneObject;
};

constexpr uint32_t ROADFORK_KIND = 22;
constexpr int32_t ROADFORK_ARMS = 4;
constexpr int32_t ROADFORK_VERTICES = 54;
// Which end of a road sits on an arm.
constexpr int32_t ROADFORK_FIRST = 1;
constexpr int32_t ROADFORK_LAST = 2;

// Controls of the junction page, by id: one switch per arm (ROADFORK_ID_ARM
// + arm - 1) that makes the arm wait for a road to be clicked, one line per
// arm naming its road, a cancel and a rebuild button, a state line.
enum RoadForkPanelId : int32_t
{
    ROADFORK_ID_ARM = 9301,
    ROADFORK_ID_ARM_TEXT = 9311,
    ROADFORK_ID_CANCEL = 9305,
    ROADFORK_ID_REBUILD = 9306,
    ROADFORK_ID_STATE = 9307,
};

class ZPGoRoadFork : public ZPIRoadFork
{
public:
    explicit ZPGoRoadFork(ZP_GEOMETRY* owner);
    ~ZPGoRoadFork() override;

    const char* GetClassName() override { return "ZPGoRoadFork"; }
    void Process() override;
    void Render() override;
    // The square and its arms, five units round the centre.
    bool IsInFrustum(const Frustum& frustum) override;
    void AddToScene() override;
    void RemoveFromScene() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    // The junction page (scrollroadfork.rs): which arm waits for a road.
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;

    // Moves the linked roads' ends onto the arms and lays the surface.
    void Rebuild();
    // Arm k (1 to 4) turned by the junction's rotation.
    Vector3 ArmDirection(int32_t arm) const;
    // Links a road's end to an arm (1 to 4) and rebuilds; false for a bad
    // arm or no road.
    bool LinkRoad(int32_t arm, const ZPUID& road, int32_t end);

    // The arm waiting for a road to be clicked: 0 none, 1 to 4.
    int32_t linkingArm = 0;
    ZPUID armRoads[ROADFORK_ARMS];
    int32_t armEnds[ROADFORK_ARMS] = {ROADFORK_FIRST, ROADFORK_FIRST, ROADFORK_FIRST, ROADFORK_FIRST};
    Vector3 armDirections[ROADFORK_ARMS];

    const std::vector<RoadVertex>& GetVertices() const { return m_vertices; }

private:
    ZP_GEOMETRY* m_owner;
    int32_t m_clickAction = -1;
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    CString m_textureName;
    GENERAL_TEXTURE* m_texture = nullptr;
    std::vector<RoadVertex> m_vertices;
    int32_t m_panel = -1;
    bool m_panelBusy = false;
};

#pragma once
// ZPGoRoad: a textured road strip laid over the ground along a chain of
// control points, each with its own width. The strip follows a cubic Hermite
// curve through the points, is widened to both sides and dropped onto what
// lies below, and is drawn alpha blended. The left mouse button adds, drags
// and widens points while an edit mode is on. A road junction can take over
// the first or last point and fix the direction the road leaves it. The
// geometry factory makes it as type 21.
//
// The control points are kept in the block as the attribute "roadpoints"
// (x,y,z,width per point), so a saved road comes back with its strip.

#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_string.h"
#include "mesh/zp_collision_object.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <vector>

class ZP_GEOMETRY;
class GENERAL_TEXTURE;
class Frustum;

struct RoadControlPoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float width = 1.0f;
};

struct RoadEndTangent
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool enabled = false;
};

// The strip vertex: position, u along the road, v across it.
struct RoadVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(RoadVertex) == 20);

// Road edit modes.
constexpr int32_t ROAD_EDIT_NONE = 0;
constexpr int32_t ROAD_EDIT_ADD = 1;
constexpr int32_t ROAD_EDIT_MOVE = 2;
constexpr int32_t ROAD_EDIT_WIDTH = 3;
constexpr uint32_t ROAD_KIND = 21;

// Controls of the road page, by id: the three edit-mode switches, the width
// given to new or widened points, the texture file, a rebuild button and a
// state line.
enum RoadPanelId : int32_t
{
    ROAD_ID_ADD = 9201,
    ROAD_ID_MOVE = 9202,
    ROAD_ID_WIDTH = 9203,
    ROAD_ID_CURRENT_WIDTH = 9204,
    ROAD_ID_TEXTURE = 9205,
    ROAD_ID_REBUILD = 9206,
    ROAD_ID_STATE = 9207,
};

class ZPIRoad : public PlainSceneObject
{
public:
    using PlainSceneObject::PlainSceneObject;
};

class ZPGoRoad : public ZPIRoad
{
public:
    explicit ZPGoRoad(ZP_GEOMETRY* owner);
    ~ZPGoRoad() override;

    const char* GetClassName() override { return "ZPGoRoad"; }
    OrientedBox* GetBoundingBox() override { return &m_bounds; }
    void Process() override;
    void Render() override;
    // The centre line's box grown by the widest point and the lift.
    bool IsInFrustum(const Frustum& frustum) override;
    void AddToScene() override;
    void RemoveFromScene() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool GetObb(OrientedBox& out) override
    {
        out = m_bounds;
        return true;
    }
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    // The road page (scrollroad.rs): edit mode, width of new points, texture.
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value) override;
    void* GetInterface(const char* interfaceName) override;
    // The points of the "roadpoints" attribute, then the strip.
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;

    // The points of the "roadpoints" attribute for a road that has none yet;
    // false when nothing was read.
    bool LoadPointsAttribute();
    void SetTexture(const char* fileName);
    void AppendControlPoint(const RoadControlPoint& point);
    // The strip from the control points; skipTerrain leaves the vertices at
    // the curve's height.
    void Rebuild(bool skipTerrain);
    // The control point nearest p (the first of equal distance), -1 for none.
    int32_t FindNearestControlPoint(const Vector3& p) const;

    std::vector<RoadControlPoint>& ControlPoints() { return m_controlPoints; }
    const std::vector<RoadControlPoint>& ControlPoints() const { return m_controlPoints; }
    RoadEndTangent startTangent;
    RoadEndTangent endTangent;
    int32_t editMode = ROAD_EDIT_NONE;
    float currentWidth = 1.0f;
    float sampleDensity = 0.7f;
    float heightLift = 0.2f;
    float uvScale = 1.0f;

    // What the last rebuild made.
    int32_t GetTriangleCount() const { return m_triangleCount; }
    const std::vector<Vector3>& GetSamples() const { return m_samples; }
    const std::vector<RoadVertex>& GetVertices() const { return m_vertices; }
    ZPCollisionObject& GetCollision() { return m_collision; }
    int32_t GetNearestIndex() const { return m_nearestIndex; }
    const CString& GetTextureName() const { return m_textureName; }

private:
    ZP_GEOMETRY* m_owner;
    OrientedBox m_bounds;
    ZPCollisionObject m_collision;
    int32_t m_clickAction = -1;
    int32_t m_nearestIndex = -1;
    std::vector<RoadControlPoint> m_controlPoints;
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    int32_t m_triangleCount = 0;
    GENERAL_TEXTURE* m_texture = nullptr;
    CString m_textureName;
    // The centre line of the last rebuild and its strip, kept for the tools.
    std::vector<Vector3> m_samples;
    std::vector<RoadVertex> m_vertices;
    int32_t m_panel = -1;
    bool m_panelBusy = false;
};

// The road behind an id, null for anything else.
ZPGoRoad* RoadFromUid(const ZPUID& id);

#include "objects/scenery/zp_go_roadfork.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "objects/scenery/zp_scenery_edit.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kForkSource = "zp_go_roadfork";
constexpr const char* kForkLinksAttribute = "roadlinks";
constexpr float kForkArmReach = 1.5f;
constexpr float kForkProbeReach = 10.0f;
constexpr float kForkLift = 0.2f;
constexpr int32_t kForkVertexDecl = 6;

const char* const kForkPages[1] = {"system\\tools\\scrollroadfork.rs"};

const Vector3 kForkArmDefaults[ROADFORK_ARMS] = {
    Vector3(0.0f, 0.0f, 1.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f)};
const uint32_t kForkArmColours[ROADFORK_ARMS] = {0xFF00FFFFu, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};

// The type row that builds a road junction.
constexpr int32_t kForkType = 22;

bool RoadIsValid(const ZPUID& id)
{
    if (id.IsNull())
        return false;
    if (g_kernel && !g_kernel->IsObjectValid(id))
        return false;
    return RoadFromUid(id) != nullptr;
}

} // namespace

ZP_GO_REGISTER_TYPE(ZPGoRoadFork, "ZPGoRoadFork", kForkType);

ZPGoRoadFork::ZPGoRoadFork(ZP_GEOMETRY* owner) : ZPIRoadFork(owner, "ZPGoRoadFork"), m_owner(owner)
{
    for (int32_t k = 0; k < ROADFORK_ARMS; ++k)
    {
        armRoads[k] = ZPUID();
        armDirections[k] = Vector3(0.0f, 0.0f, 0.0f);
    }
    uid.kind = ROADFORK_KIND;
    name = "";
    linkingArm = 0;
    m_clickAction = SceneryLeftClickAction();
    for (int32_t k = 0; k < ROADFORK_ARMS; ++k)
    {
        armEnds[k] = ROADFORK_FIRST;
        armDirections[k] = kForkArmDefaults[k];
    }
    m_textureName = "Resources\\megapoloska.t";
    if (g_graphics)
        m_texture = g_graphics->LoadTexture(m_textureName.GetText(), nullptr, false, false);
    Rebuild();
}

ZPGoRoadFork::~ZPGoRoadFork()
{
    if (g_graphics)
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
    m_vertexBuffer = nullptr;
    if (m_texture)
        m_texture->Release();
    m_texture = nullptr;
}

void ZPGoRoadFork::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, 1);
}

void ZPGoRoadFork::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 1);
}

const char* ZPGoRoadFork::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kForkPages);
}

Vector3 ZPGoRoadFork::ArmDirection(int32_t arm) const
{
    if (arm < 1 || arm > ROADFORK_ARMS)
        return Vector3(0.0f, 0.0f, 0.0f);
    return Vec3TransformDirection(armDirections[arm - 1], worldMatrix);
}

bool ZPGoRoadFork::LinkRoad(int32_t arm, const ZPUID& road, int32_t end)
{
    if (arm < 1 || arm > ROADFORK_ARMS || !RoadFromUid(road))
        return false;
    armRoads[arm - 1] = road;
    armEnds[arm - 1] = end == ROADFORK_LAST ? ROADFORK_LAST : ROADFORK_FIRST;
    Rebuild();
    return true;
}

void ZPGoRoadFork::Process()
{
    if (linkingArm == 0)
        return;
    SceneryEditHost& host = SceneryEditHost::Get();
    if (host.WindowUnderCursor())
        return;
    host.SetSelectionEnabled(false);
    if (host.ClickState(m_clickAction) != INPUT_STATE_PRESSED)
        return;
    Vector3 picked;
    ZPUID hit;
    if (!host.PickUnderCursor(picked, &hit) || hit.kind != ROAD_KIND)
        return;
    ZPGoRoad* road = RoadFromUid(hit);
    if (!road || linkingArm < 1 || linkingArm > ROADFORK_ARMS)
        return;
    const int32_t arm = linkingArm - 1;
    armRoads[arm] = hit;
    const auto& points = road->ControlPoints();
    if (!points.empty())
    {
        const RoadControlPoint& first = points.front();
        const RoadControlPoint& last = points.back();
        const float toFirst = Vec3Length(picked - Vector3(first.x, first.y, first.z));
        const float toLast = Vec3Length(picked - Vector3(last.x, last.y, last.z));
        armEnds[arm] = toLast > toFirst ? ROADFORK_FIRST : ROADFORK_LAST;
    }
    linkingArm = 0;
    host.SetSelectionEnabled(true);
    host.RefreshEditor();
    Rebuild();
}

void ZPGoRoadFork::Rebuild()
{
    for (int32_t k = 0; k < ROADFORK_ARMS; ++k)
    {
        if (!RoadIsValid(armRoads[k]))
            continue;
        ZPGoRoad* road = RoadFromUid(armRoads[k]);
        auto& points = road->ControlPoints();
        if (points.empty())
            continue;
        const Vector3 offset = Vec3TransformDirection(armDirections[k] * -kForkArmReach, worldMatrix);
        const Vector3 at = worldMatrix.GetRow(3) - offset;
        RoadControlPoint& end = armEnds[k] == ROADFORK_FIRST ? points.front() : points.back();
        end.x = at.x;
        end.y = at.y;
        end.z = at.z;
        if (armEnds[k] == ROADFORK_FIRST)
            road->startTangent = RoadEndTangent{-offset.x, -offset.y, -offset.z, true};
        else
            road->endTangent = RoadEndTangent{offset.x, offset.y, offset.z, true};
        road->Rebuild(false);
    }
    if (g_graphics)
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
    m_vertexBuffer = nullptr;
    SceneryEditHost& host = SceneryEditHost::Get();
    const uint8_t pickBefore = RoadPickEnabled;
    RoadPickEnabled = 0;
    m_vertices.clear();
    m_vertices.reserve(ROADFORK_VERTICES);
    auto corner = [&](int32_t a, int32_t b) {
        Vector3 p = Vec3TransformPoint(Vector3(float(a) - 1.5f, 0.0f, float(b) - 1.5f), worldMatrix);
        ZPUID hit;
        const float distance = host.RootPickByRay(hit, Vector3(p.x, p.y + kForkProbeReach, p.z),
                                                  Vector3(p.x, p.y - kForkProbeReach, p.z));
        if (distance >= 0.0f)
            p.y = (p.y + kForkProbeReach) - distance + kForkLift;
        return RoadVertex{p.x, p.y, p.z, float(a) / 3.0f, float(b) / 3.0f};
    };
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
        {
            const RoadVertex c00 = corner(i, j), c01 = corner(i, j + 1), c11 = corner(i + 1, j + 1),
                             c10 = corner(i + 1, j);
            for (const RoadVertex& v : {c00, c01, c11, c11, c10, c00})
                m_vertices.push_back(v);
        }
    RoadPickEnabled = pickBefore;
    if (!g_graphics)
        return;
    const uint32_t bytes = ROADFORK_VERTICES * sizeof(RoadVertex);
    if (FAILED(g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, m_vertexBuffer, kForkSource,
                                              __LINE__)) ||
        !m_vertexBuffer)
    {
        LogError("ERROR: %s, %d", kForkSource, __LINE__);
        m_vertexBuffer = nullptr;
        return;
    }
    void* data = nullptr;
    if (SUCCEEDED(m_vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data)
    {
        std::memcpy(data, m_vertices.data(), bytes);
        m_vertexBuffer->Unlock();
    }
}

bool ZPGoRoadFork::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestSphere(worldMatrix.GetRow(3), 5.0f);
}

void ZPGoRoadFork::Render()
{
    if (!g_graphics)
        return;
    const Vector3 at = worldMatrix.GetRow(3);
    g_graphics->DrawCross3D(at.x, at.y, at.z, 0xFFFF0000u, 0.2f);
    for (int32_t k = 1; k <= ROADFORK_ARMS; ++k)
    {
        const Vector3 tip = at + ArmDirection(k) * 5.0f;
        g_graphics->DrawLine3D(at.x, at.y, at.z, tip.x, tip.y, tip.z, kForkArmColours[k - 1]);
    }
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!m_vertexBuffer || !device)
        return;
    if (m_texture)
        g_graphics->SetTexture(m_texture, 0);
    g_graphics->BeginTechnique("modelalpha", -1);
    device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(RoadVertex));
    device->SetIndices(nullptr);
    g_graphics->SetObjectTransform(Matrix4());
    g_graphics->SetVertexDeclById(kForkVertexDecl);
    g_graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, ROADFORK_VERTICES / 3);
    g_graphics->EndTechnique("modelalpha", -1);
    g_drawCounters[0] += ROADFORK_VERTICES / 3;
    g_drawCounters[1] += 1;
}

// ---------------------------------------------------------------------------
// The block: the base block, the links in an attribute

void ZPGoRoadFork::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    ZPIRoadFork::ResolveLinks(links);
    const char* text = attributes.GetString(kForkLinksAttribute);
    if (text && g_sceneGraph)
    {
        // "ARM NAME first|last" per link, links apart by ';'.
        std::string all(text);
        size_t start = 0;
        while (start < all.size())
        {
            size_t stop = all.find(';', start);
            if (stop == std::string::npos)
                stop = all.size();
            const std::string one = all.substr(start, stop - start);
            start = stop + 1;
            int arm = 0;
            char roadName[128] = {};
            char end[8] = {};
            if (std::sscanf(one.c_str(), " %d %127s %7s", &arm, roadName, end) != 3 || arm < 1 ||
                arm > ROADFORK_ARMS || (std::strcmp(end, "first") != 0 && std::strcmp(end, "last") != 0))
            {
                LogError("road junction \"%s\": a broken link \"%s\"", name.GetText(), one.c_str());
                continue;
            }
            ZPUID root, road;
            g_sceneGraph->GetRoot(root);
            g_sceneGraph->FindObject(road, roadName, root);
            if (!RoadFromUid(road))
            {
                LogError("road junction \"%s\": no road \"%s\"", name.GetText(), roadName);
                continue;
            }
            // The road may come later in the load: its points are read now,
            // before its ends are moved.
            RoadFromUid(road)->LoadPointsAttribute();
            armRoads[arm - 1] = road;
            armEnds[arm - 1] = std::strcmp(end, "last") == 0 ? ROADFORK_LAST : ROADFORK_FIRST;
        }
    }
    Rebuild();
}

bool ZPGoRoadFork::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    std::string text;
    for (int32_t k = 0; k < ROADFORK_ARMS; ++k)
        if (ZPGoRoad* road = RoadIsValid(armRoads[k]) ? RoadFromUid(armRoads[k]) : nullptr)
        {
            char one[200];
            std::snprintf(one, sizeof one, "%s%d %s %s", text.empty() ? "" : ";", k + 1, road->name.GetText(),
                          armEnds[k] == ROADFORK_LAST ? "last" : "first");
            text += one;
        }
    const int32_t at = attributes.Find(kForkLinksAttribute);
    if (text.empty() && at >= 0)
        attributes.RemoveAt(at);
    else if (!text.empty())
        attributes.SetString(kForkLinksAttribute, text.c_str());
    return ZPIRoadFork::WriteToScript(buffer, length, writer);
}

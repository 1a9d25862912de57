// Projected shadows: receiver decals under casting objects.

#include "geometry/zp_projected_shadow.h"

#include "Headers/zp_igobject.h"
#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSource = "zp_projected_shadow";
// A vertex is 12 bytes of position, 4 of colour and 8 of texture coordinates, in the order
// FillVertices writes them; the stream stride in Render has to match.
constexpr uint32_t kVertexBytes = 24;
constexpr uint32_t kShadowTriangleBytes = 3 * kVertexBytes;
// Direct3D's texture factor and depth bias render states.
constexpr uint32_t kTextureFactor = 60;
constexpr uint32_t kDepthBias = 195;

// Direct3D takes render states as 32-bit integers, so a float state is passed as its bit pattern;
// a plain conversion would turn -0.00001 into 0.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// |value| cut toward zero; a depth in front of the light would give more
// than full strength, which stays full.
uint8_t AlphaByte(float value)
{
    const float a = std::fabs(value);
    return a >= 255.0f ? 255 : uint8_t(a);
}

} // namespace

// The strength falls in a straight line from 255 at z = 0 to 0 at z = f * fadeDistance. With f = 2
// and fadeDistance = 0.5 the limit is depth 1, so z = 0.5 gives 255 - 127.5, cut to 127. A
// negative f gives no shadow.
uint8_t ProjectedShadowAlpha(float f, float z, float fadeDistance)
{
    if (f < 0.0f)
        return 0;
    // A zero f would divide by zero below, so a fixed depth of 3.5 stands in for f * fadeDistance:
    // 3.5 * 72.85714 is about 255.
    if (f == 0.0f)
        return z > 3.5f ? 0 : AlphaByte(255.0f - z * 72.85714f);
    if (z > fadeDistance * f)
        return 0;
    return AlphaByte(255.0f - z * 255.0f / (f * fadeDistance));
}

ZPProjectedShadow::~ZPProjectedShadow()
{
    ZPProjectedShadow::Release();
    casters.RemoveAll();
}

void ZPProjectedShadow::Release()
{
    // The buffer is handed back only while the service that made it is still the current one;
    // otherwise the pointer is just dropped.
    if (vertexBuffer && graphics && g_graphics == graphics)
        graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
    if (shadowTexture && g_graphics)
        shadowTexture->Release();
    shadowTexture = nullptr;
    // Zero capacity also keeps Process_DeviceRestored from making a new buffer after a release.
    capacity = 0;
    triangleCount = 0;
}

// Makes room for capacity triangles of 72 bytes each, so 100 triangles take 7200 bytes. After a
// failure vertexBuffer is null, which Render and FillVertices test before they use it.
bool ZPProjectedShadow::CreateVertexBuffer(int32_t line)
{
    if (!graphics || capacity == 0 ||
        FAILED(graphics->CreateVertexBuffer(capacity * kShadowTriangleBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                            vertexBuffer, kSource, line)) ||
        !vertexBuffer)
    {
        vertexBuffer = nullptr;
        return false;
    }
    return true;
}

bool ZPProjectedShadow::Init(int32_t triangleCapacity)
{
    // The services through their process-wide pointers: a lookup by class
    // name would make a service that is not there.
    graphics = g_graphics;
    if (!graphics)
    {
        LogError("ERROR: %s, %d", kSource, 73);
        return false;
    }
    mode2 = g_kernel && g_kernel->GetIntVar("ProjectedShadowMode2", nullptr) == 1 ? 1 : 0;
    receiverTechnique = graphics->FindTechnique(mode2 ? "projectedshadow_m2" : "projectedshadow");
    frustum = &graphics->GetFrustum();
    geometry = g_geometry;
    if (!geometry)
    {
        LogError("ERROR: %s, %d", kSource, 80);
        return false;
    }
    device = graphics->GetDevice();
    casterTechnique = graphics->FindTechnique("modelpsr");
    // A negative capacity counts as 0, which CreateVertexBuffer refuses, so Init fails too.
    capacity = triangleCapacity > 0 ? uint32_t(triangleCapacity) : 0;
    if (!CreateVertexBuffer(89))
    {
        capacity = 0;
        LogError("ERROR: %s, %d", kSource, 91);
        return false;
    }
    // A fresh object has mode -1, so this counts as a change and SetMode creates the render
    // target.
    SetMode(0);
    return true;
}

// The texture is swapped only when the mode changes; values other than 0 and 1 are stored but
// leave it alone. Vertices are baked for one mode, so their coordinates follow a change only once
// FillVertices runs again.
void ZPProjectedShadow::SetMode(int32_t newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    if (!graphics || (newMode != 0 && newMode != 1))
        return;
    if (shadowTexture && g_graphics)
        shadowTexture->Release();
    shadowTexture = newMode == 1 ? graphics->LoadTexture("resources\\roundshadow.t", nullptr, false, false)
                                 : graphics->CreateTexture(5, textureWidth, textureHeight, 1, true, false, false, false);
}

void ZPProjectedShadow::SetTexture(const char* name)
{
    if (!graphics)
        return;
    if (shadowTexture && g_graphics)
        shadowTexture->Release();
    shadowTexture = graphics->LoadTexture(name, nullptr, false, false);
    // Mode 1 keeps Render from drawing the casters into the loaded texture.
    mode = 1;
}

void ZPProjectedShadow::SetTechnique(const char* name)
{
    if (graphics)
        receiverTechnique = graphics->FindTechnique(name);
}

// Only ids are kept. Render looks the objects up again, so an id that no longer finds one is
// skipped.
void ZPProjectedShadow::SetCasters(const CDynamicArray<ZPUID>& ids)
{
    casters.RemoveAll();
    for (const ZPUID& id : ids)
        casters.Add(id);
}

void ZPProjectedShadow::SetUpdateRate(float frequency, bool randomPhase)
{
    // A frequency of 20 gives a period of 0.05. Zero or less gives period 0, which Render takes as
    // a redraw at every draw.
    updatePeriod = frequency > 0.0f ? 1.0f / frequency : 0.0f;
    if (randomPhase)
        updateTimer = float(crt_rand()) * updatePeriod / 32767.0f;
}

void ZPProjectedShadow::SetTextureSize(int32_t width, int32_t height)
{
    textureWidth = width;
    textureHeight = height;
    SetMode(mode);
}

// While hidden or without a box, the previous geometry stays. Triangles beyond capacity are
// dropped: 120 given to a capacity of 100 leave 900 floats. The copy lets the buffer be refilled
// after a device reset without asking the owner.
void ZPProjectedShadow::SetGeometry(const ShadowGeometry& g)
{
    if (hidden || !g.casterBox)
        return;
    lightPosition = g.lightPosition;
    lightDirection = Vec3Normalized(g.lightDirection);
    casterBox = *g.casterBox;
    const uint32_t count = std::min(g.triangleCount, capacity);
    m_positions.assign(g.positions, g.positions + (g.positions ? size_t(count) * 9 : 0));
    m_hasGeometry = g.positions != nullptr;
    FillVertices();
}

bool ZPProjectedShadow::FillVertices()
{
    // Centre plus half extent on each axis scales the light-view coordinates. With reach.x = 2,
    // uScale is 0.25 and l.x from -2 to 2 maps to u from 0 to 1. A zero reach gives scale 0
    // instead of a division by zero.
    const Vector3 reach = casterBox.localCentre + casterBox.extents;
    uScale = reach.x != 0.0f ? 0.5f / reach.x : 0.0f;
    vScale = reach.y != 0.0f ? 0.5f / reach.y : 0.0f;
    Matrix4 view;
    MatrixLookAt(view, lightPosition, lightPosition + lightDirection,
                 mode == 1 ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f));
    triangleCount = std::min(uint32_t(m_positions.size() / 9), capacity);
    if (!vertexBuffer || triangleCount == 0)
        return false;
    void* data = nullptr;
    if (FAILED(vertexBuffer->Lock(0, triangleCount * kShadowTriangleBytes, &data, 0)) || !data)
        return false;
    uint8_t* out = static_cast<uint8_t*>(data);
    const float f = reach.z;
    for (uint32_t v = 0; v < triangleCount * 3; ++v)
    {
        const Vector3 p(m_positions[v * 3], m_positions[v * 3 + 1], m_positions[v * 3 + 2]);
        const Vector3 l = Vec3TransformPoint(p, view);
        uint32_t colour = (uint32_t(ProjectedShadowAlpha(f, l.z, fadeDistance)) << 24) | 0xFFFFFFu;
        float u = uScale * l.x + 0.5f;
        // Texture rows run downward, so y is flipped: l.y = reach.y gives 0.02 and l.y = -reach.y
        // gives 1.02.
        float w = 1.0f - vScale * l.y - 0.48f;
        // The round blob is mapped without the flip or the offset, and at full alpha, so it does
        // not fade with depth.
        if (mode == 1)
        {
            u = reach.x != 0.0f ? (l.x / reach.x + 1.0f) * 0.5f : 0.5f;
            w = reach.y != 0.0f ? (l.y / reach.y + 1.0f) * 0.5f : 0.5f;
            colour = 0xFFFFFFFFu;
        }
        // The position goes in as received; the light view serves only the texture coordinates and
        // the alpha.
        const float fields[3] = {p.x, p.y, p.z};
        std::memcpy(out, fields, 12);
        std::memcpy(out + 12, &colour, 4);
        std::memcpy(out + 16, &u, 4);
        std::memcpy(out + 20, &w, 4);
        out += kVertexBytes;
    }
    vertexBuffer->Unlock();
    return true;
}

void ZPProjectedShadow::Render()
{
    // A fully faded shadow returns before the clock moves, so its redraw timer stands still.
    if (fade == 1.0f)
        return;
    updateTimer += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    bool update = updatePeriod == 0.0f;
    // One period is taken off per call and the remainder kept: 0.04 plus a step of 0.02 passes a
    // period of 0.05 and leaves 0.01. After a long step, the following calls ask for a redraw
    // until the timer drops below the period.
    if (!update && updateTimer >= updatePeriod)
    {
        updateTimer -= updatePeriod;
        update = true;
    }
    if (hidden || !device || !vertexBuffer || !graphics)
        return;
    if (frustum && !frustum->TestBox(casterBox, false))
        return;
    if (mode == 0 && geometry)
    {
        const Vector3 centre = lightPosition - lightDirection * 3.0f;
        const Vector3 extent = casterBox.extents * 2.0f;
        // Ends up as the alpha of the last caster of kind 3, which sets the grey for the whole
        // group.
        float remembered = 0.0f;
        CDynamicArray<float> alphas;
        for (const ZPUID& id : casters)
        {
            ZPIGObject* object = ZPIGObject::FromUid(id);
            if (!object || object->uid.kind != 3)
                continue;
            remembered = object->GetAlpha();
            alphas.Add(remembered);
            object->SetAlpha(0.0f, false);
        }
        // Without the clamp, a value above 1 would spill into the neighbouring colour bytes. An
        // alpha of 0.5 gives 127, so the factor is 0xFF7F7F7F.
        const uint32_t grey = uint32_t(std::clamp(remembered, 0.0f, 1.0f) * 255.0f);
        graphics->SetRenderState(kTextureFactor,
                                 remembered != 0.0f ? 0xFF000000u | grey << 16 | grey << 8 | grey : 0xFF000000u);
        if (update)
        {
            geometry->RenderObjectToTarget(casters, shadowTexture, centre, lightPosition + lightDirection,
                                           casterTechnique, &extent, 0, 0xFFFFFFFFu);
            ++textureUpdates;
        }
        // The walk and the filter repeat those of the first loop, so that alphas[i] goes back to
        // the object it came from.
        uint32_t i = 0;
        for (const ZPUID& id : casters)
        {
            ZPIGObject* object = ZPIGObject::FromUid(id);
            if (object && object->uid.kind == 3 && i < alphas.GetCount())
                object->SetAlpha(alphas[i++], false);
        }
    }
    graphics->SetWorldMatrix(Matrix4());
    const float strength = std::clamp(1.0f - fade, 0.0f, 1.0f);
    // Replaces the grey used for the casters. A fade of 0.25 leaves strength 0.75, so the alpha
    // byte is 191.
    graphics->SetRenderState(kTextureFactor, (uint32_t(strength * 255.0f) << 24) | 0xFFFFFFu);
    graphics->BeginTechnique("nocull", -1);
    graphics->BeginTechnique(nullptr, receiverTechnique);
    graphics->SetTexture(shadowTexture, 0);
    // The small negative bias draws the decal slightly nearer than the ground it lies on, so the
    // two do not fight over depth. It is set back to 0 after the draw, or later draws would
    // inherit it.
    graphics->SetRenderState(kDepthBias, FloatBits(depthBias));
    graphics->SetObjectTransform(Matrix4());
    graphics->SetVertexDecl(8);
    device->SetStreamSource(0, vertexBuffer, 0, kVertexBytes);
    graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangleCount);
    graphics->SetRenderState(kDepthBias, 0);
    graphics->EndTechnique(nullptr, receiverTechnique);
    graphics->EndTechnique("nocull", -1);
}

void ZPProjectedShadow::Process_DeviceLost()
{
    if (vertexBuffer && graphics)
        graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
}

void ZPProjectedShadow::Process_DeviceRestored()
{
    // Redrawn at the next draw even though the light did not move.
    updateTimer += 1.0f;
    if (capacity == 0)
        return;
    if (!CreateVertexBuffer(63))
    {
        LogError("ERROR: %s, %d", kSource, 65);
        return;
    }
    // A new buffer has no usable contents, so the kept positions are baked again.
    if (m_hasGeometry)
        FillVertices();
}

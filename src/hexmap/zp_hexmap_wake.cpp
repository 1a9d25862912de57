// Water wakes: the foam points that sources lay while their movers sail, their
// ageing, and their quads drawn from memory on the water.

#include "hexmap/zp_hexmap_wake.h"

#include "base/crt_rand.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>

namespace {

// The offsets 0, 8 and 12 follow the members of WaterTraceVertex: two floats, a packed colour, one
// float. A change to that struct needs the same change here.
const D3DVERTEXELEMENT9 kWakeElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// Maps crt_rand's 0 to 32767 onto 0.5 to 0.8 world units, so the points are not evenly strung:
// 16384 gives about 0.65.
float NextSpacing()
{
    return float(crt_rand()) * (WATER_TRACE_MAX_SPACING - WATER_TRACE_MIN_SPACING) / 32767.0f +
           WATER_TRACE_MIN_SPACING;
}

// Packs a D3DCOLOR with blue left at 0. Green comes before red in the parameters: Colour(255, 0,
// 128) gives 0x8000FF00.
uint32_t Colour(uint8_t green, uint8_t red, uint8_t alpha)
{
    return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8;
}

// The count is in registers of four floats each, so values must hold four times that many floats:
// 16 for a matrix.
void SetVertexMatrix(ShaderProgram* program, const char* name, const float* values, uint32_t registers)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !program)
        return;
    const int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(program, name);
    // A negative register means the program has no such constant, and the upload is skipped.
    if (reg >= 0)
        device->SetVertexShaderConstantF(uint32_t(reg), values, registers);
}

} // namespace

void WaterTraceSource::Release()
{
    if (--m_references <= 0)
        delete this;
}

WaterTrace::~WaterTrace()
{
    // A mover that still holds its source finds it without a wake.
    for (WaterTraceSource* source : m_sources)
    {
        // The owner is cleared before Release, because Release may delete the source.
        source->owner = nullptr;
        source->Release();
    }
    m_sources.clear();
    ReleaseDeviceObjects();
}

WaterTraceSource* WaterTrace::CreateSource()
{
    // The source is born with a count of 1, which is the wake's own reference. AddRef below makes
    // it 2 for the caller, and Update takes a count of 1 as the sign that the mover has let go.
    auto* source = new WaterTraceSource(this);
    m_sources.push_back(source);
    source->AddRef();
    return source;
}

// Copies the source's last position and direction, so AddTrace must bring both up to date before
// calling this.
void WaterTrace::AddPoint(const WaterTraceSource& source)
{
    WaterTracePoint point;
    point.x = source.lastPosition.x;
    point.z = source.lastPosition.z;
    point.dx = source.lastDirection.x;
    point.dz = source.lastDirection.z;
    point.age = 0.0f;
    // Gives an opacity from 128 to 255: a random value of 16384 gives 128 + 64 = 192, and the
    // largest, 32767, still fits the byte.
    point.alpha = uint8_t(128 + crt_rand() * 128 / 32768);
    m_points.push_back(point);
}

// Turns a stream of positions into evenly laid points. The first position only anchors the source,
// the first movement lays a point at that anchor, and later ones lay a point each time the
// distance from the last point reaches the current spacing.
void WaterTrace::AddTrace(const Vector3& p, WaterTraceSource* source)
{
    if (!source || source->owner != this)
        return;
    if (source->reset)
    {
        source->lastPosition = p;
        source->nextSpacing = NextSpacing();
        source->reset = 0;
        return;
    }
    const float deltaX = p.x - source->lastPosition.x;
    const float deltaZ = p.z - source->lastPosition.z;
    float length = std::sqrt(deltaX * deltaX + deltaZ * deltaZ);
    // Written as a negated test so that a NaN length is turned away along with zero; isfinite
    // stops infinity. The division below needs a positive, finite length.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    const Vector3 d(deltaX / length, 0.0f, deltaZ / length);
    // The first point lies at the anchor, not at p. The anchor stays where it is, so the distance
    // already covered counts towards the next point.
    if (!source->started)
    {
        source->lastDirection = d;
        source->started = 1;
        source->lastTime = m_time;
        AddPoint(*source);
        return;
    }
    // The last position is left alone here, so short steps add up over several calls until they
    // reach the spacing.
    if (length < source->nextSpacing)
        return;
    const float turnCos = std::cos(WATER_TRACE_TURN_DEGREES * 3.14159265f / 180.0f);
    const float turnSin = std::sin(WATER_TRACE_TURN_DEGREES * 3.14159265f / 180.0f);
    uint32_t added = 0;
    do
    {
        Vector3 e = d;
        // Once a source has laid nothing for a full lifetime, its earlier points have aged out.
        // There is no visible wake to bend from, and the new direction is taken at once.
        if (m_time - source->lastTime < double(WATER_TRACE_LIFETIME))
        {
            Vector3& last = source->lastDirection;
            float w = last.x * d.x + last.z * d.z;
            // The line of travel matters here, not its sense. Flipping the last direction keeps
            // the turn to 90 degrees or less, so a mover that reverses does not swing its quads
            // through half a circle.
            if (w < 0.0f)
            {
                last = Vector3(-last.x, 0.0f, -last.z);
                w = -w;
            }
            // Limits the turn to 20 degrees a point. From (1, 0) to (0, 1) the cosine is 0 and the
            // cross product positive, so the next direction is (0.94, 0.34). The points follow at
            // 20, 40, 60 and 80 degrees, and the fifth takes the new direction itself.
            if (w < turnCos)
            {
                const float s = last.x * d.z - last.z * d.x >= 0.0f ? turnSin : -turnSin;
                e = Vector3(last.x * turnCos - last.z * s, 0.0f, last.x * s + last.z * turnCos);
            }
        }
        // The position advances along the real path d; the limited direction e only turns the
        // quad.
        source->lastPosition.x += d.x * source->nextSpacing;
        source->lastPosition.z += d.z * source->nextSpacing;
        source->lastDirection = e;
        source->lastTime = m_time;
        AddPoint(*source);
        // What is left of the path is measured against a fresh spacing. With 1.5 units to go and
        // spacings of 0.6 and 0.7, points fall at 0.6 and 1.3, and the remaining 0.2 is made up by
        // later calls.
        length -= source->nextSpacing;
        source->nextSpacing = NextSpacing();
    } while (length >= source->nextSpacing && ++added < WATER_TRACE_MAX_POINTS_PER_FEED);
    // A jump too long to sail: the wake goes on from where the mover landed.
    if (length >= source->nextSpacing)
    {
        source->lastPosition.x = p.x;
        source->lastPosition.z = p.z;
    }
}

void WaterTrace::Update(float dt)
{
    m_time += double(dt);
    size_t kept = 0;
    for (WaterTraceSource* source : m_sources)
    {
        // A count of 1 is the wake's own reference, so Release deletes the source here. The points
        // it laid stay in m_points and age out as usual.
        if (source->GetReferences() <= 1)
        {
            source->owner = nullptr;
            source->Release();
        }
        else
            m_sources[kept++] = source;
    }
    // The kept sources were moved to the front in their old order, so cutting the tail drops just
    // the released ones.
    m_sources.resize(kept);
    for (WaterTracePoint& point : m_points)
        point.age += dt;
    // The negated comparison also removes a point whose age is NaN, which would otherwise never
    // reach the lifetime.
    m_points.erase(std::remove_if(m_points.begin(), m_points.end(),
                                  [](const WaterTracePoint& point) { return !(point.age < WATER_TRACE_LIFETIME); }),
                   m_points.end());
}

void WaterTrace::SetGeometry(uint32_t width, uint32_t height, uint32_t cellCount, float size, float columnStep,
                             float rowStep, float halfRowStep)
{
    m_columns = width;
    m_rows = height;
    m_cellCount = cellCount;
    m_size = size;
    m_columnStep = columnStep;
    m_rowStep = rowStep;
    m_halfRowStep = halfRowStep;
}

void WaterTrace::GetTerrainData(float out[4]) const
{
    // A map of one column or row has no extent to spread the fog over.
    const float across = float(m_columns > 1 ? m_columns - 1 : 0) * m_columnStep;
    // Measured between the first and last row, hence one step fewer than there are rows: 41 rows
    // 1.5 apart span 60 units, and out[1] becomes 1/60.
    const float along = float(m_rows > 1 ? m_rows - 1 : 0) * m_rowStep;
    out[0] = across > 0.0f ? 1.0f / across : 0.0f;
    out[1] = along > 0.0f ? 1.0f / along : 0.0f;
    out[2] = 0.0f;
    out[3] = 0.0f;
}

void WaterTrace::BuildQuads(uint32_t first, uint32_t count, std::vector<WaterTraceVertex>& vertices,
                            std::vector<uint16_t>& indexes) const
{
    vertices.clear();
    indexes.clear();
    // The sum is made in size_t, so a large first and count cannot wrap round. A first beyond the
    // last point leaves both arrays empty.
    const size_t end = std::min(m_points.size(), size_t(first) + count);
    for (size_t k = first; k < end; ++k)
    {
        const WaterTracePoint& p = m_points[k];
        const float lx = WATER_TRACE_HALF_LENGTH * p.dx, lz = WATER_TRACE_HALF_LENGTH * p.dz;
        // Half the width, taken across the direction. For a point heading along (1, 0), lx is 2
        // and wz is 3, so the corners lie at x plus or minus 2 and z plus or minus 3.
        const float wx = WATER_TRACE_HALF_WIDTH * p.dz, wz = WATER_TRACE_HALF_WIDTH * p.dx;
        const float age = p.age / WATER_TRACE_LIFETIME;
        // A full batch of 16384 quads has 65536 vertices. The last quad starts at 65532 and its
        // highest index is 65535, the largest a uint16_t holds.
        const uint16_t base = uint16_t(vertices.size());
        // The four corners differ in colour: red is 0 at the front and 255 at the back, green is 0
        // on one side and 255 on the other. The order here must match the index pattern below.
        vertices.push_back({p.x + lx - wx, p.z + lz + wz, Colour(0, 0, p.alpha), age});
        vertices.push_back({p.x + lx + wx, p.z + lz - wz, Colour(255, 0, p.alpha), age});
        vertices.push_back({p.x - lx - wx, p.z - lz + wz, Colour(0, 255, p.alpha), age});
        vertices.push_back({p.x - lx + wx, p.z - lz - wz, Colour(255, 255, p.alpha), age});
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            indexes.push_back(uint16_t(base + i));
    }
}

// Makes the declaration whenever it is missing, but tries the shaders and the foam texture once
// until ReleaseDeviceObjects, so a failed load is not repeated or logged at every draw. The result
// speaks for the declaration alone; Render checks the shaders itself.
bool WaterTrace::CreateDeviceObjects()
{
    if (!g_graphics || !g_graphics->GetDevice())
        return false;
    if (!m_declaration.GetDeclaration())
        m_declaration.Create(kWakeElements);
    if (m_deviceObjectsTried)
        return m_declaration.GetDeclaration() != nullptr;
    m_deviceObjectsTried = true;
    m_vertexShader = g_graphics->LoadVertexShader("System\\Shaders\\WaterTraceVS.fx", "");
    m_pixelShader = g_graphics->LoadPixelShader("System\\Shaders\\WaterTracePS.fx", "");
    m_foam = g_graphics->LoadTexture("Resources\\foam4.t", nullptr, false, false);
    m_technique = g_graphics->FindTechnique("WaterTrace");
    if (!m_vertexShader || !m_pixelShader)
        LogWarning("WaterTrace: no wake shaders");
    return m_declaration.GetDeclaration() != nullptr;
}

void WaterTrace::ReleaseDeviceObjects()
{
    m_declaration.Release();
    if (m_vertexShader)
        m_vertexShader->Release();
    if (m_pixelShader)
        m_pixelShader->Release();
    if (m_foam)
        m_foam->Release();
    m_vertexShader = nullptr;
    m_pixelShader = nullptr;
    m_foam = nullptr;
    m_technique = -1;
    m_deviceObjectsTried = false;
}

void WaterTrace::OnDeviceLost()
{
    // Drawn from memory: only the declaration belongs to the device, and it
    // is made again at the next draw.
    m_declaration.Release();
}

void WaterTrace::Render(GENERAL_TEXTURE* fogTexture)
{
    // The order matters: without points nothing is loaded, and the shader pointers are tested only
    // after CreateDeviceObjects had its chance to fill them.
    if (m_points.empty() || !CreateDeviceObjects() || !m_vertexShader || !m_pixelShader)
        return;
    Matrix4 lift;
    // Vectors are rows here, so the translation sits in row 3 and the lift comes first in the
    // product, ahead of view and projection.
    lift.SetRow(3, Vector3(0.0f, m_height, 0.0f));
    Matrix4 wvp = MatrixMultiply(MatrixMultiply(lift, g_graphics->GetViewMatrix()), g_graphics->GetProjectionMatrix());
    MatrixTranspose(wvp);
    float terrain[4];
    GetTerrainData(terrain);
    SetVertexMatrix(m_vertexShader, "mWVPTranspose", wvp.m, 4);
    SetVertexMatrix(m_vertexShader, "vTerrainData", terrain, 1);
    m_declaration.Apply();
    g_graphics->SetVertexShader(m_vertexShader);
    g_graphics->SetPixelShader(m_pixelShader);
    g_graphics->BeginTechnique("WaterTrace", m_technique);
    g_graphics->SetTexture(m_foam ? m_foam : g_graphics->GetDefaultTexture(), 0);
    g_graphics->SetTexture(fogTexture ? fogTexture : g_graphics->GetDefaultTexture(), 1);
    // 20000 points, for example, go out as one draw of 16384 quads and one of 3616. The two
    // vectors are refilled for each draw and keep their memory between frames.
    for (uint32_t first = 0; first < m_points.size(); first += WATER_TRACE_QUADS_PER_DRAW)
    {
        BuildQuads(first, WATER_TRACE_QUADS_PER_DRAW, m_vertices, m_indexes);
        g_graphics->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(m_vertices.size()),
                                           uint32_t(m_indexes.size() / 3), m_indexes.data(), false,
                                           m_vertices.data(), sizeof(WaterTraceVertex));
    }
    g_graphics->EndTechnique("WaterTrace", m_technique);
    g_graphics->SetTexture(nullptr, 0);
    g_graphics->SetTexture(nullptr, 1);
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
}

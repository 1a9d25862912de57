// Drawing of ZPParticlesSystem: camera-facing quads built in view space on
// the CPU and drawn in one indexed call.

#include "objects/effects/zp_go_particles.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <cmath>
#include <cstring>

namespace {

// Turns the live particle records into textured quads and draws them. CreateBuffers has to succeed
// first, because Render returns early without both buffers; it writes the indices once, and
// FillVertices then rewrites just the vertices, first in stagingVertices and then in the vertex
// buffer. Render relies on hasLive and drawnCount as the last update left them. SetLightingMode
// drops the vertex buffer and stops drawing until UpdateLighting builds the buffers again.
constexpr const char* kParticlesRenderSource = "zp_particles_render";

} // namespace

// A particle takes four 24-byte vertices and six 16-bit indices, hence the 96 and 12 bytes. Such
// indices reach 65536 vertices, so n must not exceed 16384.
bool ZPParticlesSystem::CreateBuffers(uint32_t n)
{
    if (!g_graphics)
        return false;
    g_graphics->ReleaseVertexBuffer(vertexBuffer);
    g_graphics->ReleaseIndexBuffer(indexBuffer);
    if (n == 0 || !g_graphics->GetDevice())
        return false;
    // Direct3D 9 does not allow dynamic buffers in the managed pool, so this one does not survive
    // a device reset and must then be created anew.
    if (FAILED(g_graphics->CreateVertexBuffer(n * 96, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                              vertexBuffer, kParticlesRenderSource, __LINE__)))
    {
        vertexBuffer = nullptr;
        LogError("ERROR: %s, %d", kParticlesRenderSource, __LINE__);
        return false;
    }
    if (FAILED(g_graphics->CreateIndexBuffer(n * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                             indexBuffer, kParticlesRenderSource, __LINE__)))
    {
        indexBuffer = nullptr;
        LogError("ERROR: %s, %d", kParticlesRenderSource, __LINE__);
        return false;
    }
    void* locked = nullptr;
    if (FAILED(indexBuffer->Lock(0, n * 12, &locked, 0)) || !locked)
        return false;
    auto* indices = static_cast<uint16_t*>(locked);
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint16_t base = uint16_t(4 * k);
        // The two triangles share the diagonal from corner 0 to corner 2, which fits the corner
        // order in FillVertices. Particle 1 gets 4, 5, 6 and 6, 7, 4.
        const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                                  uint16_t(base + 2), uint16_t(base + 3), base};
        std::memcpy(indices + 6 * k, quad, sizeof(quad));
    }
    indexBuffer->Unlock();
    return true;
}

void ZPParticlesSystem::FillVertices(const Matrix4& view)
{
    if (!hasLive)
        return;
    const float du = framesU != 0 ? 1.0f / float(framesU) : 1.0f;
    const float dv = framesV != 0 ? 1.0f / float(framesV) : 1.0f;
    const uint32_t count = RecordCount();
    // k counts the quads written, not the records visited, so live particles lie packed at the
    // front and one draw call covers them without gaps.
    const uint32_t room = uint32_t(stagingVertices.size() / 4);
    uint32_t k = 0;
    for (uint32_t i = 0; i < count && k < room; ++i)
    {
        const ParticleRecord& record = particles[i];
        if (!record.alive)
            continue;
        const Vector3 p =
            (psFlags & PS_LOCAL_SPACE) ? Vec3TransformPoint(record.drawPosition, worldMatrix) : record.drawPosition;
        const Vector3 c = Vec3TransformPoint(p, view);
        const float h = record.size * 0.5f, hy = h * record.ratio;
        const float cosine = std::cos(record.angle), sine = std::sin(record.angle);
        const float uStart = float(record.atlasColumn) * du, vStart = float(record.atlasRow) * dv;
        // The view matrix has moved just the centre, so these offsets stay parallel to the screen.
        // Size 10 with ratio 2 gives a quad 10 wide and 20 high. The lower corners take the larger
        // v because texture rows run downwards.
        const float corners[4][4] = {{-h, -hy, uStart, vStart + dv},
                                     {-h, hy, uStart, vStart},
                                     {h, hy, uStart + du, vStart},
                                     {h, -hy, uStart + du, vStart + dv}};
        ParticleVertex* quad = &stagingVertices[size_t(k) * 4];
        for (int j = 0; j < 4; ++j)
        {
            const float x = corners[j][0], y = corners[j][1];
            quad[j] = {c.x + x * cosine - y * sine, c.y + x * sine + y * cosine, c.z, record.colour, corners[j][2],
                       corners[j][3]};
        }
        ++k;
    }
    if (!vertexBuffer || k == 0)
        return;
    void* locked = nullptr;
    const uint32_t bytes = k * 96;
    // Discarding hands back fresh memory, so the CPU need not wait for a draw that still reads the
    // previous vertices.
    if (FAILED(vertexBuffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD)) || !locked)
        return;
    std::memcpy(locked, stagingVertices.data(), bytes);
    vertexBuffer->Unlock();
}

void ZPParticlesSystem::Render()
{
    if (!texture || suspended || !hasLive || (dwflags & (1u << 24)) || !vertexBuffer ||
        !indexBuffer || !g_graphics || !g_graphics->GetDevice() || drawnCount == 0)
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    IDirect3DDevice9* device = graphics.GetDevice();
    const Matrix4 view = graphics.GetViewMatrix();
    // The vertices are already in view space; with the camera matrix left in place the view would
    // be applied twice. The saved copy is put back after the draw.
    graphics.SetViewMatrix(Matrix4());
    FillVertices(view);
    const uint32_t quads = std::min(drawnCount, uint32_t(stagingVertices.size() / 4));
    graphics.SetTexture(texture, 0);
    graphics.BeginTechnique(nullptr, techniqueParticles);
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(ParticleVertex));
    const bool planar = fogOfWar && vertexShader && pixelShader;
    if (!planar)
    {
        graphics.SetObjectTransform(Matrix4());
        graphics.SetVertexDeclById(8);
    }
    else
    {
        graphics.ApplyPlanarMap(1);
        graphics.BeginTechnique(nullptr, techniqueFogOfWar);
        // View-space vertices need just the projection to reach clip space, while the inverse view
        // takes them back to world space for the map lookup.
        Matrix4 projection = graphics.GetProjectionMatrix();
        MatrixTranspose(projection);
        Matrix4 inverseView = view;
        inverseView.InvertOrthonormal();
        MatrixTranspose(inverseView);
        graphics.SetShaderConstant(9 /* mWVPTranspose */, ZPShaderValue::Matrix(projection));
        graphics.SetShaderConstant(1 /* mWorldTranspose */, ZPShaderValue::Matrix(inverseView));
        graphics.SetVertexShader(vertexShader);
        graphics.SetPixelShader(pixelShader);
        graphics.SetVertexDecl(8);
    }
    device->SetIndices(indexBuffer);
    graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quads * 4, 0, quads * 2);
    if (planar)
    {
        // The fog technique was begun inside the particle technique, so it ends first.
        graphics.EndTechnique(nullptr, techniqueFogOfWar);
        graphics.SetVertexShader(nullptr);
    }
    graphics.EndTechnique(nullptr, techniqueParticles);
    graphics.SetViewMatrix(view);
    graphics.SetPixelShader(nullptr);
    RenderEmitter();
}

void ZPParticlesSystem::RenderEmitter()
{
    // The editor's outline of the emitter; this build has no debug line
    // drawing, so the outline is not shown.
}

void ZPParticlesSystem::SetLightingMode(int32_t /*value*/)
{
    if (g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
    suspended = true;
}

void ZPParticlesSystem::UpdateLighting(int32_t /*value*/)
{
    // Suspension ends even if the buffers cannot be built: particles go on moving, and Render's
    // own buffer checks keep them from being drawn.
    suspended = false;
    CreateBuffers(capacity);
}

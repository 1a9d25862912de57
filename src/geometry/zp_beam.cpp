/*
 * Draws a textured band between two world points, rebuilt on the CPU for the current view at each
 * draw. A beam holds one small vertex buffer and a texture; device loss drops both, and
 * CreateBuffer brings them back. The manager owns the beams it creates, passes device loss and
 * restore on to them, and deletes the finished ones while it draws the rest. Without its buffer a
 * beam stays listed but draws nothing.
 */
#include "geometry/zp_beam.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_matrix.h"

#include <cstring>

namespace {

constexpr const char* kSourceName = "zp_beam";
constexpr uint32_t kBufferBytes = 12 * sizeof(BeamVertex);
constexpr float kHalfWidth = 0.05f;
static_assert(sizeof(BeamVertex) == 24, "a beam vertex is 24 bytes");

} // namespace

ZPBeam::ZPBeam(ZP_GRAPHICS* g) : graphics(g)
{
    if (!graphics)
        return;
    device = graphics->GetDevice();
    CreateBuffer();
}

ZPBeam::~ZPBeam()
{
    Process_DeviceLost();
}

void ZPBeam::Process_DeviceLost()
{
    ReleaseBuffer();
    if (texture)
        texture->Release();
    texture = nullptr;
}

void ZPBeam::ReleaseBuffer()
{
    if (vertexBuffer && graphics)
        graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
}

void ZPBeam::CreateBuffer()
{
    if (!graphics)
        return;
    // Whatever is still held is kept, so a repeated call allocates nothing twice.
    if (!vertexBuffer && FAILED(graphics->CreateVertexBuffer(kBufferBytes, 0, 0, D3DPOOL(0), vertexBuffer,
                                                             kSourceName, 26)))
        vertexBuffer = nullptr;
    // The texture goes with the buffer on device loss; it comes back with it.
    if (!texture)
        texture = graphics->LoadTexture("resources\\beam.tga", nullptr, false, false);
}

void ZPBeam::BuildTriangles(const Vector3& s, const Vector3& e, const Matrix4& view, BeamVertex out[12])
{
    Matrix4 camera = view;
    camera.InvertOrthonormal();
    const Vector3 f = camera.GetRow(2), p = camera.GetRow(3);
    const Vector3 d = e - s;
    const Vector3 n = Vec3Cross(p - s, d);
    // n is the normal of the plane through the camera and the beam, so t runs along the beam as
    // seen on screen and side runs across it. For a start ahead of the camera t points away from
    // the end: camera at the origin looking along +z, s (0,0,10), e (4,0,10) give t (-1,0,0), and
    // the tips lie at x -0.05 and 4.05.
    Vector3 t = Vec3Cross(n, f);
    Vec3Normalize(t);
    const Vector3 side = Vec3Cross(t, f);
    const float w = kHalfWidth;
    const Vector3 a = s + t * w, b = s - side * w, c = s + side * w;
    const Vector3 dd = e - side * w, ee = e + side * w, ff = e - t * w;
    struct Corner
    {
        Vector3 at;
        float u, v;
    };
    const Corner corners[12] = {{a, 1.0f, 1.0f},  {b, 0.5f, 1.0f},  {c, 1.0f, 0.5f},  {dd, 0.5f, 0.0f},
                                {ee, 0.0f, 0.5f}, {ff, 0.0f, 0.0f}, {c, 1.0f, 0.5f},  {b, 0.5f, 1.0f},
                                {ee, 0.0f, 0.5f}, {c, 1.0f, 0.5f},  {ee, 0.0f, 0.5f}, {dd, 0.5f, 0.0f}};
    for (int i = 0; i < 12; ++i)
        out[i] = {corners[i].at.x, corners[i].at.y, corners[i].at.z, 0xFFFFFFFFu, corners[i].u, corners[i].v};
}

bool ZPBeam::Render()
{
    if (finished)
        return true;
    if (!vertexBuffer || !graphics || !device)
        return false;
    BeamVertex vertices[12];
    BuildTriangles(start, end, graphics->GetViewMatrix(), vertices);
    void* locked = nullptr;
    if (FAILED(vertexBuffer->Lock(0, kBufferBytes, &locked, 0)) || !locked)
        return false;
    std::memcpy(locked, vertices, kBufferBytes);
    vertexBuffer->Unlock();
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(BeamVertex));
    graphics->SetObjectTransform(Matrix4());
    graphics->SetVertexDeclById(8);
    graphics->SetTexture(texture, 0);
    graphics->BeginTechnique("particles", -1);
    graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4);
    graphics->EndTechnique("particles", -1);
    ++drawCount;
    return true;
}

// ---------------------------------------------------------------------------
// The manager

ZPBeamManager::~ZPBeamManager()
{
    // Each beam releases its buffer through the graphics object, which must therefore outlive the
    // manager.
    for (ZPBeam* beam : beams)
        delete beam;
    beams.SetSize(0);
}

ZPBeam* ZPBeamManager::CreateBeam()
{
    // The beam keeps the graphics pointer of this moment, so SetGraphics has to come first.
    auto* beam = new ZPBeam(m_graphics);
    beams.Add(beam);
    return beam;
}

void ZPBeamManager::RenderBeams()
{
    for (uint32_t i = 0; i < beams.GetCount();)
    {
        ZPBeam* beam = beams[i];
        if (beam->IsFinished())
        {
            // The next beam moves into slot i, so i must not advance here. The owner's pointer
            // dangles from now on.
            beams.RemoveAt(i);
            delete beam;
            continue;
        }
        beam->Render();
        ++i;
    }
}

void ZPBeamManager::Process_DeviceLost()
{
    for (ZPBeam* beam : beams)
        beam->Process_DeviceLost();
}

void ZPBeamManager::Process_DeviceRestored()
{
    for (ZPBeam* beam : beams)
        beam->CreateBuffer();
}

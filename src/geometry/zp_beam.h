#pragma once
// Beams: thin textured bands between two world points, turned towards the
// camera. The geometry service owns them; an owner sets a beam's end points
// every frame and marks it finished, and the next scene draw deletes it.

#include "kernel/math/zp_matrix.h"
#include "kernel/zp_array.h"

class GENERAL_TEXTURE;
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;
class ZP_GRAPHICS;

class ZPBeamInterface
{
public:
    virtual ~ZPBeamInterface() = default;
    virtual void Process_DeviceLost() = 0;
    virtual void SetEndpoints(const Vector3& start, const Vector3& end) = 0;
};

// Position, colour (always white), texture coordinates.
struct BeamVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class ZPBeam : public ZPBeamInterface
{
public:
    explicit ZPBeam(ZP_GRAPHICS* graphics);
    ~ZPBeam() override;
    ZPBeam(const ZPBeam&) = delete;
    ZPBeam& operator=(const ZPBeam&) = delete;

    void Process_DeviceLost() override;
    void SetEndpoints(const Vector3& from, const Vector3& to) override
    {
        start = from;
        end = to;
    }
    // False without a vertex buffer; a finished beam answers true at once.
    virtual bool Render();
    virtual bool IsFinished() { return finished != 0; }
    virtual void ReleaseBuffer();
    virtual void CreateBuffer();

    // The band's six points and their texture coordinates as the four
    // triangles the beam draws, seen from the camera of view.
    static void BuildTriangles(const Vector3& start, const Vector3& end, const Matrix4& view, BeamVertex out[12]);

    ZP_GRAPHICS* graphics;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    GENERAL_TEXTURE* texture = nullptr;
    uint8_t finished = 0;
    Vector3 start;
    Vector3 end;
    // Draws so far.
    uint32_t drawCount = 0;
};

class ZPBeamManager
{
public:
    ZPBeamManager() = default;
    virtual ~ZPBeamManager();
    ZPBeamManager(const ZPBeamManager&) = delete;
    ZPBeamManager& operator=(const ZPBeamManager&) = delete;

    void SetGraphics(ZP_GRAPHICS* graphics) { m_graphics = graphics; }
    ZPBeam* CreateBeam();
    // Deletes the finished beams and draws the others once.
    void RenderBeams();
    void Process_DeviceLost();
    void Process_DeviceRestored();
    uint32_t GetCount() const { return beams.GetCount(); }

    CDynamicArray<ZPBeam*> beams;

private:
    ZP_GRAPHICS* m_graphics = nullptr;
};

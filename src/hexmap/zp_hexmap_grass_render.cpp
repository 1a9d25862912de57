// The grass on the device: the shared vertex buffer with its four-vertex
// slots, slot lifetime behind an event query, the upload budget and its
// deferral, texture batches with their rectangles, constants and flushes.

#include "hexmap/zp_hexmap_grass.h"

#include "hexmap/zp_go_hexmap.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_gpu_query.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_string.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace {

// Vertex: x z, colour 0, colour 1, blend indices, impulse time.
const D3DVERTEXELEMENT9 kGrassElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
    {0, 16, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 20, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// The order must match the REG_ values below. OnDeviceRestored stores the register of name i in
// m_registers[i], and the drawing code reads it back by REG_ value, so a name moved on its own
// would send constants to the wrong register.
const char* const kConstantNames[5] = {"vSpriteCorners", "vSpriteAxisHor", "vSpriteAxisVer", "vSpriteMoveDirection",
                                       "vSpriteTextureRectangles"};
enum
{
    REG_CORNERS,
    REG_AXIS_HOR,
    REG_AXIS_VER,
    REG_MOVE_DIRECTION,
    REG_RECTANGLES,
};

// A slot is four consecutive vertices, so slot s begins at vertex s * 4. The index buffer has room
// for one six-index quad of 32-bit indexes per slot, which is where the 24 bytes per blade in
// Flush come from.
constexpr uint32_t kVertexBytes = kGrassSlots * 4 * sizeof(GrassVertex);
constexpr uint32_t kIndexBytes = kGrassSlots * 6 * 4;

// Measured rectangles by (texture name in lower case, DivX, DivY).
std::map<std::tuple<std::string, int32_t, int32_t>, std::vector<GrassRect>>& RectangleCache()
{
    // Being a function static, the cache is shared by all grass objects and outlives a device
    // loss, so a texture measured once is not read back again when it is reloaded.
    static std::map<std::tuple<std::string, int32_t, int32_t>, std::vector<GrassRect>> cache;
    return cache;
}

std::string Lower(const char* text)
{
    std::string s(text ? text : "");
    // The cast to unsigned char matters: tolower is undefined for negative values, which plain
    // char can give for characters above 127. A null text has already become an empty string.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

IDirect3DDevice9* Device()
{
    return g_graphics ? g_graphics->GetDevice() : nullptr;
}

void SetGlobal(ShaderProgram* program, const char* name, const float* values, uint32_t registers)
{
    IDirect3DDevice9* device = Device();
    if (!device || !program)
        return;
    // The register is looked up by name on each call, unlike the five cached in m_registers. A
    // negative register means the program has no such constant, and the upload is skipped.
    const int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(program, name);
    if (reg >= 0)
        device->SetVertexShaderConstantF(uint32_t(reg), values, registers);
}

float Fraction(double v)
{
    // The whole part is removed while the value is still a double, so the phase stays fine-grained
    // after long running times; converting first would lose the small digits. For example 7.25
    // gives 0.25, and -0.25 gives 0.75.
    return float(v - std::floor(v));
}

} // namespace

// ---------------------------------------------------------------------------
// Resources

void HexmapGrass::ResetSlotLists()
{
    // Puts each slot back on the free list and forgets the two waiting lists. This is only right
    // while no node holds slots, otherwise one slot could be handed out twice. Slots are taken
    // from the back, so the highest numbers go first.
    m_free.resize(kGrassSlots);
    for (uint32_t i = 0; i < kGrassSlots; ++i)
        m_free[i] = i;
    m_freedLastFrame.clear();
    m_freedThisFrame.clear();
}

// Creates what is still missing and keeps what exists, then starts slots, queries and frame count
// afresh. Only a missing device or buffer makes it fail; a shader that did not load leaves a null
// pointer, and DrawList draws nothing without the vertex shader.
bool HexmapGrass::OnDeviceRestored()
{
    if (!Device())
        return false;
    if (!m_indexBuffer &&
        (g_graphics->CreateIndexBuffer(kIndexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX32,
                                       D3DPOOL_DEFAULT, m_indexBuffer, __FILE__, __LINE__) < 0 ||
         !m_indexBuffer))
    {
        m_indexBuffer = nullptr;
        LogError("error create grass index buffer");
        return false;
    }
    if (!m_vertexBuffer &&
        (g_graphics->CreateVertexBuffer(kVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                        m_vertexBuffer, __FILE__, __LINE__) < 0 ||
         !m_vertexBuffer))
    {
        m_vertexBuffer = nullptr;
        LogError("error create grass vertex buffer");
        return false;
    }
    void* data = nullptr;
    if (m_vertexBuffer->Lock(0, kVertexBytes, &data, 0) >= 0 && data)
    {
        // Each vertex gets its corner number 0 to 3 here, for example vertex 6 is corner 2.
        // WriteBlade never writes indices[0], so these numbers must stay in place for as long as
        // the buffer lives.
        GrassVertex* v = static_cast<GrassVertex*>(data);
        std::memset(v, 0, kVertexBytes);
        for (uint32_t i = 0; i < kGrassSlots * 4; ++i)
            v[i].indices[0] = uint8_t(i & 3);
        m_vertexBuffer->Unlock();
    }
    if (!m_declaration)
        m_declaration = std::make_unique<ZPVertexDecl>();
    if (!m_declaration->GetDeclaration())
        m_declaration->Create(kGrassElements);
    if (!m_vertexShader)
        m_vertexShader = g_graphics->LoadVertexShader("System\\Shaders\\GrassVS.fx", "");
    if (!m_pixelShaders[0])
        m_pixelShaders[0] = g_graphics->LoadPixelShader("System\\Shaders\\GrassPS.fx", "");
    if (!m_pixelShaders[1])
        m_pixelShaders[1] = g_graphics->LoadPixelShader("System\\Shaders\\GrassPS.fx", "SELF_ILLUMINATION");
    // A register of -1 stands for a missing shader or constant. DrawList and Flush test for it
    // before each upload that uses m_registers.
    for (uint32_t i = 0; i < 5; ++i)
        m_registers[i] = m_vertexShader ? ZP_SHADER_LIBRARY::GetConstantRegister(m_vertexShader, kConstantNames[i]) : -1;
    m_technique = g_graphics->FindTechnique("HexmapGrass");
    for (uint32_t i = 0; i < 2; ++i)
        if (!m_queries[i])
            m_queries[i] = GpuQuery::Create(GpuQuery::KIND_EVENT);
    // No query has been issued for the new buffers, so RecycleSlots must not ask for a result
    // until DrawList has issued one.
    m_queryIssued[0] = m_queryIssued[1] = false;
    ResetSlotLists();
    m_frame = 0;
    return true;
}

void HexmapGrass::OnDeviceLost()
{
    // The order matters: a locked buffer is unlocked first, then both buffers are unbound, because
    // the device keeps a reference to what is bound, and only then are they released. Buffers in
    // the default pool have to be gone before the device can be reset.
    UnlockVertices();
    if (IDirect3DDevice9* device = Device())
    {
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
    if (g_graphics)
    {
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
        g_graphics->ReleaseIndexBuffer(m_indexBuffer);
    }
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
    m_declaration.reset();
    for (ShaderProgram** p : {&m_vertexShader, &m_pixelShaders[0], &m_pixelShaders[1]})
    {
        if (*p)
            (*p)->Release();
        *p = nullptr;
    }
    m_queryIssued[0] = m_queryIssued[1] = false;
    // The textures' device copies go with the texture manager's own loss.
    for (GrassCellNode* node = m_uploaded.head; node;)
    {
        // The successor is read first because ReleaseSlots takes the node off m_uploaded and may
        // put it on m_resident, which changes its next pointer. The slots returned here need no
        // ageing, since ResetSlotLists rebuilds the lists when the device comes back.
        GrassCellNode* next = node->next;
        ReleaseSlots(*node);
        node = next;
    }
    m_drawList.clear();
    m_candidates.clear();
}

void HexmapGrass::ReleaseQueries()
{
    // Taken by reference so that the array entries themselves become null; OnDeviceRestored
    // creates a query only for a null entry.
    for (GpuQuery*& q : m_queries)
    {
        if (q)
            q->Release();
        q = nullptr;
    }
}

void HexmapGrass::LoadBatchTextures(GrassTextureBatch& batch)
{
    if (g_graphics && Device())
    {
        batch.textureHandle = g_graphics->LoadTexture(batch.texture.GetText(), nullptr, false, false);
        if (!batch.extension.IsEmpty())
            batch.extensionHandle = g_graphics->LoadTexture(batch.extension.GetText(), nullptr, false, false);
    }
    // The divisions belong to the key because the same picture cut into another grid has other
    // rectangles. The lower-case name makes spellings that differ only in case share one entry.
    const auto key = std::make_tuple(Lower(batch.texture.GetText()), batch.divX, batch.divY);
    auto& cache = RectangleCache();
    auto found = cache.find(key);
    if (found != cache.end())
    {
        batch.rectangles = found->second;
        return;
    }
    std::vector<uint8_t> alpha;
    uint32_t w = 0, h = 0;
    if (batch.textureHandle)
    {
        w = batch.textureHandle->GetWidth();
        h = batch.textureHandle->GetHeight();
        std::vector<uint32_t> pixels(size_t(w) * h);
        if (w > 0 && h > 0 && w <= 8192 && h <= 8192 && batch.textureHandle->ReadPixels(pixels.data(), w, h))
        {
            // Only the alpha byte is needed, and it is the top one: 0x80FFFFFF gives 0x80. The
            // vector stays empty when the pixels could not be read, which later decides both what
            // is passed to the measuring and whether the result is cached.
            alpha.resize(pixels.size());
            for (size_t i = 0; i < pixels.size(); ++i)
                alpha[i] = uint8_t(pixels[i] >> 24);
        }
    }
    MeasureGrassRectangles(alpha.empty() ? nullptr : alpha.data(), w, h, batch.divX, batch.divY, batch.rectangles);
    // A texture that could not be read is measured again next time.
    if (!alpha.empty())
        cache[key] = batch.rectangles;
}

void HexmapGrass::ReleaseBatchTextures(GrassTextureBatch& batch)
{
    if (batch.textureHandle)
        batch.textureHandle->Release();
    if (batch.extensionHandle)
        batch.extensionHandle->Release();
    // The handles are cleared so that a second call releases nothing twice and QueueNode skips the
    // batch. The measured rectangles stay in the batch.
    batch.textureHandle = batch.extensionHandle = nullptr;
    batch.pending.clear();
}

uint32_t HexmapGrass::ShaderRectangles(const GrassTextureBatch& batch, float* out) const
{
    const uint32_t wanted = uint32_t(GrassDrawDivision(batch.divX) * GrassDrawDivision(batch.divY));
    // Three limits apply: the cells that are drawn, the size of the shader array, and what was
    // really measured. The caller's array needs room for kGrassMaxRectangles * 4 floats. With draw
    // divisions of 4 and 2 and enough rectangles measured, 8 registers are filled; the result may
    // be 0.
    const uint32_t count = std::min({wanted, kGrassMaxRectangles, uint32_t(batch.rectangles.size())});
    for (uint32_t i = 0; i < count; ++i)
    {
        const GrassRect& r = batch.rectangles[i];
        out[i * 4 + 0] = r.left;
        out[i * 4 + 1] = r.top;
        out[i * 4 + 2] = r.width;
        out[i * 4 + 3] = r.height;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Slots

void HexmapGrass::ReleaseSlot(GrassCellNode& node, uint32_t slot)
{
    // The stamp is the frame in which the node was last used, so it tells whether the GPU may
    // still read the slot. In frame 10 a slot of a node stamped 10 has to pass through both
    // waiting lists, one stamped 9 through one, and one stamped 8 is free at once.
    if (node.stamp == m_frame)
        m_freedThisFrame.push_back(slot);
    else if (node.stamp + 1 == m_frame)
        m_freedLastFrame.push_back(slot);
    else
        m_free.push_back(slot);
}

void HexmapGrass::ReleaseSlots(GrassCellNode& node)
{
    if (!(node.flags & GRASSNODE_UPLOADED))
        return;
    for (const GrassBlade& b : node.blades)
        ReleaseSlot(node, b.firstVertex / 4);
    // Read before Unlink, so that a node which was on a list moves to m_resident while one that
    // was on none stays off the lists.
    const bool linked = (node.flags & GRASSNODE_LINKED) != 0;
    Unlink(&node);
    node.flags &= uint8_t(~GRASSNODE_UPLOADED);
    if (linked)
        LinkHead(m_resident, &node);
}

void HexmapGrass::RecycleSlots()
{
    // The query issued after the last draw tells when the GPU is done with
    // it; only then may slots freed two frames ago be written.
    const uint32_t last = m_queryCurrent ^ 1u;
    // DrawList flips m_queryCurrent after issuing, so the other index is the query issued last.
    // Clearing the flag keeps a frame without a draw from asking for the same query again.
    if (m_queryIssued[last] && m_queries[last])
    {
        m_queries[last]->GetResult(nullptr);
        m_queryIssued[last] = false;
    }
    // Moves the slots one step on: last frame's become free, this frame's become last frame's. The
    // clear before the swap is what leaves m_freedThisFrame empty for the new frame.
    m_free.insert(m_free.end(), m_freedLastFrame.begin(), m_freedLastFrame.end());
    m_freedLastFrame.clear();
    std::swap(m_freedLastFrame, m_freedThisFrame);
}

bool HexmapGrass::LockVertices()
{
    // Repeated calls share one lock, which stays open over all uploads of a frame until
    // UnlockVertices. D3DLOCK_NOOVERWRITE promises Direct3D that no vertex still in use is
    // overwritten; the waiting lists for freed slots are what keep that promise.
    if (m_locked)
        return true;
    if (!m_vertexBuffer)
        return false;
    void* data = nullptr;
    if (m_vertexBuffer->Lock(0, kVertexBytes, &data, D3DLOCK_NOOVERWRITE) < 0 || !data)
        return false;
    m_locked = static_cast<GrassVertex*>(data);
    return true;
}

void HexmapGrass::UnlockVertices()
{
    if (m_locked && m_vertexBuffer)
        m_vertexBuffer->Unlock();
    m_locked = nullptr;
}

void HexmapGrass::WriteBlade(const GrassBlade& b, uint32_t slot)
{
    if (!m_locked)
        return;
    // The four vertices differ only in the corner number in indices[0], which is left as
    // OnDeviceRestored wrote it. A D3DCOLOR lies in memory as blue, green, red, alpha, so the
    // shader sees width in x, spare in y, moveAmplitude in z and height in w.
    GrassVertex* v = m_locked + size_t(slot) * 4;
    for (uint32_t i = 0; i < 4; ++i)
    {
        v[i].x = b.x;
        v[i].z = b.z;
        v[i].colour0[0] = b.moveAmplitude;
        v[i].colour0[1] = b.spare;
        v[i].colour0[2] = b.width;
        v[i].colour0[3] = b.height;
        std::memcpy(v[i].colour1, b.deviation, 4);
        v[i].indices[1] = b.tilt;
        v[i].indices[2] = b.moveDirection;
        v[i].indices[3] = b.textureCell;
        v[i].impulseTime = b.impulseTime;
    }
}

bool HexmapGrass::UploadNode(GrassCellNode& node)
{
    LockVertices();
    if (!(node.flags & GRASSNODE_UPLOADED))
    {
        // A node without slots is uploaded whole or not at all. The check comes before the first
        // slot is taken, so a refusal leaves both the node and the free list unchanged.
        if (m_free.size() < node.blades.size())
            return false;
        for (GrassBlade& b : node.blades)
        {
            const uint32_t slot = m_free.back();
            m_free.pop_back();
            b.firstVertex = slot * 4;
            b.dirty = 0;
            WriteBlade(b, slot);
        }
        Unlink(&node);
        node.flags = uint8_t((node.flags | GRASSNODE_UPLOADED) & ~GRASSNODE_DIRTY);
        node.stamp = m_frame;
        LinkHead(m_uploaded, &node);
        return true;
    }
    for (GrassBlade& b : node.blades)
    {
        if (!b.dirty || m_free.empty())
            continue;
        // A changed blade moves to another slot rather than being rewritten, because the GPU may
        // still be drawing the old vertices. If the node was last used two or more frames ago, its
        // slot goes straight onto m_free and the next line takes that same slot again.
        ReleaseSlot(node, b.firstVertex / 4);
        const uint32_t slot = m_free.back();
        m_free.pop_back();
        b.firstVertex = slot * 4;
        b.dirty = 0;
        WriteBlade(b, slot);
    }
    node.flags &= uint8_t(~GRASSNODE_DIRTY);
    return true;
}

uint32_t HexmapGrass::BuildDrawList()
{
    // Works from the nearest candidate outwards, so near grass gets slots first. Once a node does
    // not fit, nothing more is uploaded in this frame, and far nodes are left out instead so that
    // their slots become available in the frames after.
    m_drawList.clear();
    std::sort(m_candidates.begin(), m_candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    size_t cutoff = m_candidates.size();
    bool deferred = false;
    uint64_t room = 0, wanted = 0;
    for (size_t i = 0; i < cutoff; ++i)
    {
        GrassCellNode& node = *m_candidates[i].node;
        const bool needs = !(node.flags & GRASSNODE_UPLOADED) || (node.flags & GRASSNODE_DIRTY);
        if (needs && !deferred)
        {
            const size_t n = node.blades.size();
            // The tail of m_uploaded is the node unused for longest. Only one at least two frames
            // old is evicted, because its slots then go directly to m_free; younger ones would
            // only fill the waiting lists and bring no room now.
            while (m_free.size() < n && m_uploaded.tail && m_frame - m_uploaded.tail->stamp > 1u)
            {
                GrassCellNode* old = m_uploaded.tail;
                // The slots must be released before the stamp is renewed. With the new stamp
                // ReleaseSlot would put them on m_freedThisFrame and this loop would gain nothing.
                ReleaseSlots(*old);
                old->stamp = m_frame;
            }
            if (m_free.size() >= n)
            {
                // UploadNode needs the stamp of the node's last use to sort the old slots of dirty
                // blades, so the stamp is renewed only afterwards. Relinking here also covers the
                // dirty case, in which UploadNode leaves the node where it is in the list.
                UploadNode(node);
                Unlink(&node);
                node.stamp = m_frame;
                LinkHead(m_uploaded, &node);
                m_drawList.push_back(&node);
                continue;
            }
            deferred = true;
            // An estimate of what the next frame can hand out: slots free now plus those that
            // RecycleSlots will release next.
            room = m_free.size() + m_freedLastFrame.size();
        }
        if (needs && deferred)
        {
            wanted += node.blades.size();
            // Drops candidates from the far end until the estimate covers what is wanted, but
            // never the current one. With room 100, wanted 150 and a farthest uploaded node of 80
            // blades, one step raises room to 180. Dropped nodes keep their old stamp, so they
            // soon count as old enough to evict.
            while (room < wanted && cutoff > i + 1)
            {
                --cutoff;
                const GrassCellNode& skipped = *m_candidates[cutoff].node;
                if (skipped.flags & GRASSNODE_UPLOADED)
                    room += skipped.blades.size();
            }
        }
        // Uploaded nodes are drawn (dirty ones with their old vertices);
        // resident ones only count as used.
        const bool uploaded = (node.flags & GRASSNODE_UPLOADED) != 0;
        if (uploaded)
            m_drawList.push_back(&node);
        if (node.stamp != m_frame || uploaded)
        {
            Unlink(&node);
            node.stamp = m_frame;
            LinkHead(uploaded ? m_uploaded : m_resident, &node);
        }
    }
    m_lastDrawn = uint32_t(m_drawList.size());
    return m_lastDrawn;
}

// ---------------------------------------------------------------------------
// Drawing

void HexmapGrass::BeginFrame(float step)
{
    // Remembering the frame number keeps Render from advancing the grass a second time in the same
    // frame. Without graphics the old number stays.
    m_graphicsFrame = g_graphics ? int32_t(g_graphics->GetFrameCount()) : m_graphicsFrame;
    NewFrame(step);
    m_bladesDrawn = 0;
}

void HexmapGrass::Render(GENERAL_TEXTURE* fog)
{
    if (!HasBuffers() || !g_graphics)
        return;
    const int32_t frame = int32_t(g_graphics->GetFrameCount());
    // Reached when BeginFrame was not called for this frame; the step is then done here, with the
    // kernel's time step.
    if (frame != m_graphicsFrame)
    {
        m_graphicsFrame = frame;
        NewFrame(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
        m_bladesDrawn = 0;
    }
    m_fog = fog;
    GrassView view;
    Vector3 eye, target, up;
    g_graphics->GetCameraPosition(&eye, &target, &up);
    view.camera = eye;
    view.direction = Vector3(target.x - eye.x, target.y - eye.y, target.z - eye.z);
    // An eye that coincides with its target gives no direction, so the view falls back to the z
    // axis and the billboard axes stay defined.
    if (Vec3Normalize(view.direction) <= 0.0f)
        view.direction = Vector3(0.0f, 0.0f, 1.0f);
    g_graphics->GetFrustum().GetWorldPlanes(view.planes, GrassVisibilityDistance);
    CellPass(view);
    BuildDrawList();
    // BuildDrawList may leave the vertex buffer locked by its uploads, and Direct3D cannot draw
    // from a locked buffer.
    UnlockVertices();
    if (!m_drawList.empty())
        DrawList();
    m_drawList.clear();
    m_candidates.clear();
}

void HexmapGrass::DrawList()
{
    IDirect3DDevice9* device = Device();
    if (!device || !m_vertexShader)
        return;
    ShaderProgram* vs = m_vertexShader;
    // Points are row vectors here, so after the transpose each of the four registers holds one
    // column of the product, and one dot product gives one clip coordinate.
    Matrix4 viewProjection = MatrixMultiply(g_graphics->GetViewMatrix(), g_graphics->GetProjectionMatrix());
    MatrixTranspose(viewProjection);
    g_graphics->SetVertexShader(vs);
    SetGlobal(vs, "mWVPTranspose", viewProjection.m, 4);
    const float camera[4] = {m_view.camera.x, m_view.camera.y, m_view.camera.z, 1.0f};
    SetGlobal(vs, "vCameraPos", camera, 1);
    if (g_geometry)
        g_geometry->ApplyShadowMap(2);
    // A border of zero or less counts as 1, and the floor of 1e-6 keeps the second quotient finite
    // at distance 0. A border of 0.2 with a distance of 50 gives 5 and 0.1.
    const float border = GrassVisibilityBorder > 0.0f ? GrassVisibilityBorder : 1.0f;
    const float distance[4] = {1.0f / border, 1.0f / std::max(GrassVisibilityDistance * border, 1e-6f),
                               GrassMaxMoveAmplitude, 0.0f};
    SetGlobal(vs, "vDist", distance, 1);
    const float wind = WindDirection * 0.017453292f;
    const float dir[4] = {std::cos(wind), 0.0f, std::sin(wind), 0.0f};
    SetGlobal(vs, "vDir", dir, 1);
    // Reciprocals of the map's extent between first and last column and row: 101 columns with a
    // step of 2 give 1/200. A map one column wide has extent 0, which the floor catches.
    const float terrain[4] = {1.0f / std::max(float(m_width - 1) * m_columnStep, 1e-6f),
                              1.0f / std::max(float(m_height - 1) * m_rowStep, 1e-6f), 0.0f, 0.0f};
    SetGlobal(vs, "vTerrainData", terrain, 1);
    const uint32_t packed = g_graphics->GetRenderParamsRef().ambientColor;
    float colour[4] = {float((packed >> 16) & 0xff) / 255.0f, float((packed >> 8) & 0xff) / 255.0f,
                       float(packed & 0xff) / 255.0f, 1.0f};
    if (ZPLight* light = g_geometry ? g_geometry->GetMainLight() : nullptr)
    {
        const D3DLIGHT9& l = light->light;
        Vector3 d(l.Direction.x, l.Direction.y, l.Direction.z);
        // Only the downward part of the main light counts, as if the ground were level: a light
        // straight down gives 1, a level one or one from below gives 0. Without a main light the
        // ambient colour is replaced by white.
        const float lit = Vec3Dot(d, d) > 1e-12f ? std::max(0.0f, -Vec3Normalized(d).y) : 0.0f;
        colour[0] += l.Diffuse.r * lit;
        colour[1] += l.Diffuse.g * lit;
        colour[2] += l.Diffuse.b * lit;
    }
    else
        colour[0] = colour[1] = colour[2] = 1.0f;
    SetGlobal(vs, "vColor", colour, 1);
    const double moving = GrassMovingTime > 0.0f ? double(GrassMovingTime) : 1.0;
    const float moveTime[4] = {float(m_time), float(1.0 / moving),
                               GrassImpulsePeriod > 0.0f ? Fraction(m_time / double(GrassImpulsePeriod)) : 0.0f,
                               GrassShakePeriod > 0.0f ? Fraction(m_time / double(GrassShakePeriod)) : 0.0f};
    SetGlobal(vs, "vSpriteMoveTime", moveTime, 1);

    // Billboard axes, tilted 32 ways.
    Vector3 v = m_view.direction;
    // Looking almost straight up or down would leave no horizontal part to build the sideways axis
    // from. The y part is held at 0.95, and 0.0975 is 1 - 0.95 * 0.95, so the vector keeps length
    // 1. With no horizontal part at all, x is chosen.
    if (std::fabs(v.y) > 0.95f)
    {
        const float len = std::sqrt(v.x * v.x + v.z * v.z);
        const float scale = len > 0.0f ? std::sqrt(0.0975f) / len : 0.0f;
        v = Vector3(v.x * scale, v.y > 0.0f ? 0.95f : -0.95f, v.z * scale);
        if (len <= 0.0f)
            v.x = std::sqrt(0.0975f);
    }
    Vector3 hor(v.z, 0.0f, -v.x);
    Vec3Normalize(hor);
    const float ay = std::fabs(v.y);
    // For a level view this is straight up. Looking down it leans forward until it is
    // perpendicular to the view: at y = -0.95 the upward part before normalizing is 1 - 0.9025 =
    // 0.0975. It is perpendicular to hor in each case.
    Vector3 ver(ay * v.x, ay * v.y + 1.0f, ay * v.z);
    Vec3Normalize(ver);
    float axisHor[32][4], axisVer[32][4];
    for (uint32_t i = 0; i < 32; ++i)
    {
        const float* m = m_tilt[i];
        auto turn = [&](const Vector3& a, float* out) {
            out[0] = a.x * m[0] + a.y * m[3] + a.z * m[6];
            out[1] = a.x * m[1] + a.y * m[4] + a.z * m[7];
            out[2] = a.x * m[2] + a.y * m[5] + a.z * m[8];
            out[3] = 0.0f;
        };
        turn(hor, axisHor[i]);
        turn(ver, axisVer[i]);
    }
    if (m_registers[REG_AXIS_HOR] >= 0)
        device->SetVertexShaderConstantF(uint32_t(m_registers[REG_AXIS_HOR]), &axisHor[0][0], 32);
    if (m_registers[REG_AXIS_VER] >= 0)
        device->SetVertexShaderConstantF(uint32_t(m_registers[REG_AXIS_VER]), &axisVer[0][0], 32);
    if (m_registers[REG_MOVE_DIRECTION] >= 0)
        device->SetVertexShaderConstantF(uint32_t(m_registers[REG_MOVE_DIRECTION]), &m_moveDirections[0][0], 24);
    // Without the map's fog the blades stand in the open.
    g_graphics->SetTexture(m_fog ? m_fog : g_graphics->GetDefaultTexture(), 1);
    if (m_declaration)
        m_declaration->Apply();
    device->SetIndices(m_indexBuffer);
    device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(GrassVertex));
    g_graphics->BeginTechnique("HexmapGrass", m_technique);

    m_queued = 0;
    m_batchStart = 0;
    m_pendingBatches.clear();
    // The draw list runs from near to far, so walking it backwards queues the farthest nodes
    // first. That order survives between textures only when GrassSortByDistance is set; otherwise
    // the blades are grouped by texture.
    for (auto it = m_drawList.rbegin(); it != m_drawList.rend(); ++it)
        QueueNode(**it);
    Flush(false);

    g_graphics->EndTechnique("HexmapGrass", m_technique);
    g_graphics->SetTexture(nullptr, 0);
    g_graphics->SetTexture(nullptr, 1);
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
    // Issued after the last draw of the frame, so its completion covers the blades drawn before
    // it. The flip makes it the query that RecycleSlots looks at next.
    GpuQuery* query = m_queries[m_queryCurrent];
    if (query)
    {
        query->Issue();
        m_queryIssued[m_queryCurrent] = true;
        m_queryCurrent ^= 1u;
    }
}

void HexmapGrass::QueueNode(GrassCellNode& node)
{
    GrassLayerRef ref;
    if (!CellLayer((*m_cells)[uint32_t(node.cell)], &ref) || ref.batch >= m_batches.size())
        return;
    GrassTextureBatch& batch = m_batches[ref.batch];
    if (!batch.textureHandle)
        return;
    // When sorting by distance, one flush holds a single texture, so a change of texture draws
    // what is waiting before the new node joins.
    if (GrassSortByDistance != 0 && !m_pendingBatches.empty() && m_pendingBatches.front() != ref.batch)
        Flush(false);
    // The index buffer holds kGrassSlots quads. A node that would run past the end first draws the
    // waiting ones and restarts at the beginning, where the next lock discards the old contents.
    if (m_queued + node.drawable > kGrassSlots)
        Flush(true);
    m_queued += node.drawable;
    // A batch enters m_pendingBatches only with its first waiting node, so it appears there once
    // however many nodes follow.
    if (batch.pending.empty())
        m_pendingBatches.push_back(ref.batch);
    batch.pending.push_back(&node);
}

void HexmapGrass::Flush(bool restart)
{
    IDirect3DDevice9* device = Device();
    auto dropPending = [&]() {
        for (uint32_t b : m_pendingBatches)
            m_batches[b].pending.clear();
        m_pendingBatches.clear();
    };
    // The range from m_batchStart to m_queued counts blades not yet drawn. It can be empty
    // although nodes wait, when none of them has a drawable blade.
    if (m_queued == m_batchStart || !device)
    {
        dropPending();
        if (restart)
            m_queued = m_batchStart = 0;
        return;
    }
    UnlockVertices();
    const uint32_t count = m_queued - m_batchStart;
    m_bladesDrawn += int32_t(count);
    void* data = nullptr;
    // Offsets are in bytes, 24 per blade: start 100 and count 50 lock bytes 2400 to 3600. The
    // first range discards the buffer, later ones append behind indexes the GPU may still be
    // reading.
    if (m_indexBuffer->Lock(m_batchStart * 24, count * 24, &data,
                            m_batchStart > 0 ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD) < 0 ||
        !data)
    {
        dropPending();
        m_queued = m_batchStart = 0;
        return;
    }
    uint32_t* out = static_cast<uint32_t*>(data);
    for (uint32_t b : m_pendingBatches)
    {
        GrassTextureBatch& batch = m_batches[b];
        batch.written = 0;
        for (GrassCellNode* node : batch.pending)
            for (uint32_t i = 0; i < node->drawable && i < node->blades.size(); ++i)
            {
                // Two triangles sharing the edge between corners 1 and 2: a first vertex of 40
                // gives 40 41 42 and 41 43 42. Corner numbers follow the corners table below,
                // where 0 is (0, 0) and 3 is (1, 1).
                const uint32_t v = node->blades[i].firstVertex;
                out[0] = v;
                out[1] = v + 1;
                out[2] = v + 2;
                out[3] = v + 1;
                out[4] = v + 3;
                out[5] = v + 2;
                out += 6;
                ++batch.written;
            }
        batch.pending.clear();
    }
    m_indexBuffer->Unlock();
    // The second pass walks the batches in the order in which their indexes were written, so
    // adding up written finds each one's start. This counts indexes, not bytes.
    uint32_t index = m_batchStart * 6;
    for (uint32_t b : m_pendingBatches)
    {
        GrassTextureBatch& batch = m_batches[b];
        const float dx = float(GrassDrawDivision(batch.divX)), dy = float(GrassDrawDivision(batch.divY));
        // The fifth register carries the size of one texture cell, 0.25 by 0.5 for divisions of 4
        // and 2, followed by the largest blade size.
        const float corners[5][4] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 1, 1},
                                     {1.0f / dx, 1.0f / dy, m_maxW, m_maxH}};
        if (m_registers[REG_CORNERS] >= 0)
            device->SetVertexShaderConstantF(uint32_t(m_registers[REG_CORNERS]), &corners[0][0], 5);
        float rectangles[kGrassMaxRectangles * 4];
        const uint32_t n = ShaderRectangles(batch, rectangles);
        if (m_registers[REG_RECTANGLES] >= 0 && n > 0)
            device->SetVertexShaderConstantF(uint32_t(m_registers[REG_RECTANGLES]), rectangles, n);
        g_graphics->SetTexture(batch.textureHandle, 0);
        const bool glow = batch.extensionHandle != nullptr;
        if (glow)
            g_graphics->SetTexture(batch.extensionHandle, 4);
        g_graphics->SetPixelShader(m_pixelShaders[glow ? 1 : 0]);
        // The blades of a batch can lie anywhere in the buffer, so the whole vertex range is
        // given. Each written blade is two triangles.
        if (batch.written > 0)
            g_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kGrassSlots * 4, index, batch.written * 2);
        index += batch.written * 6;
    }
    // The next flush appends after this range, unless a restart sends it back to the beginning.
    m_batchStart = m_queued;
    if (restart)
        m_queued = m_batchStart = 0;
    m_pendingBatches.clear();
}

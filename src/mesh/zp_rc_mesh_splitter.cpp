// Mesh parts, the builders by vertex format, bone-palette splitting and morph
// playback.
#include "mesh/zp_rc_mesh_splitter.h"

#include "base/crt_rand.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_collision_object.h"
#include "Headers/igui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char kSplitterSource[] = "zp_rc_mesh_splitter";
#define MESH_CHECK_FAILED() ZP_LOG_CHECK_FAILED(kSplitterSource)

// Triangles per draw of the sorted path in Draw. A full chunk asks LockIndexStream for 16384
// triangles and fills 3 x 16384 = 49152 indices of four bytes.
constexpr uint32_t kSortChunk = 16384;
// Longest bone name record ReadGeometry accepts. It sizes the name buffer there, which has one
// more zeroed byte, so a name of exactly 512 bytes still ends in a terminator.
constexpr uint32_t kBoneNameBytes = 512;

// Rows are indexed by format and give stride, then the offsets of weights, bone indices, normal,
// colour and texture coordinate. Row 3 reads: position 0 to 11, two weight floats at 12, four
// index bytes at 20, normal at 24, colour at 36, coordinates at 40, end at 48. BuildVertexElements
// lays its elements out by the same arithmetic, so a change here has to be made there too. A
// weight offset of 0 marks a format without skinning, because position occupies that place.
const MeshVertexLayout kLayouts[5] = {
    {36, 0, 0, 12, 24, 28}, {36, 0, 0, 12, 24, 28}, {44, 12, 16, 20, 32, 36},
    {48, 12, 20, 24, 36, 40}, {52, 12, 24, 28, 40, 44},
};

// Offsets of the vertex records of the geometry stream.
constexpr uint32_t kRecordPosition = 4;
constexpr uint32_t kRecordNormal = 16;
constexpr uint32_t kRecordColour = 28;
constexpr uint32_t kRecordUv = 32;
// The fixed part of a record ends here, so an unskinned record is 40 bytes. Skinned ones go on
// with one float fewer than the weights and one bone byte per weight: 40 + 4 + 2 = 46 bytes for
// two weights, 51 for three, 56 for four.
constexpr uint32_t kRecordWeights = 40;

// Copies bytes instead of casting the pointer, since records of 46 or 51 bytes put most floats at
// unaligned addresses.
float GetF(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void PutF(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// Puts the number together low byte first, so the result depends neither on alignment nor on the
// byte order of the processor. PutU is the inverse.
uint32_t GetU(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Compares the count with what is left before reading, so a truncated stream fails without a
// partial read. The count is 64 bits wide to let callers pass products such as vertices x record
// size without wrapping. A count of zero succeeds and leaves the stream alone.
bool ReadBytes(IAttributeStream& stream, void* out, uint64_t count)
{
    if (count > stream.GetRemaining() || count > 0xFFFFFFFFu)
        return false;
    return count == 0 || stream.Read(out, uint32_t(count));
}

const char* MeshName(ZP_ATTRIBUTES& attributes)
{
    const char* name = attributes.GetString("name");
    return name && *name ? name : "unknown mesh";
}

// Turns the box inside out, so that the first point given to GrowBox becomes both its minimum and
// its maximum. Every pass that rewrites positions has to start with this, or the box would keep
// the extent of the previous pose.
void ResetBox(RcMeshSplitter& part)
{
    for (int i = 0; i < 3; ++i)
    {
        part.boxMin[i] = 1e20f;
        part.boxMax[i] = -1e20f;
    }
}

void GrowBox(RcMeshSplitter& part, const float* p)
{
    for (int i = 0; i < 3; ++i)
    {
        part.boxMin[i] = std::min(part.boxMin[i], p[i]);
        part.boxMax[i] = std::max(part.boxMax[i], p[i]);
    }
}

// Locks the whole stream-0 buffer with discard, copies the memory image.
bool WriteVertexBuffer(RcMeshSplitter& part)
{
    if (!part.vertexBuffer)
        return false;
    void* data = nullptr;
    // Discard gives up the old contents of the buffer, so the copy below has to cover all of it.
    // Writing just the changed vertices would leave the others undefined.
    if (FAILED(part.vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data)
        return false;
    std::memcpy(data, part.vertices.data(), part.vertices.size());
    part.vertexBuffer->Unlock();
    return true;
}

// Gives null without a graphics service, for zero bytes, or when creation fails. The caller owns
// the buffer and returns it through the graphics service's ReleaseVertexBuffer.
IDirect3DVertexBuffer9* MakeFilledBuffer(const void* data, uint32_t bytes, uint32_t usage, D3DPOOL pool)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!g_graphics || bytes == 0 ||
        FAILED(g_graphics->CreateVertexBuffer(bytes, usage, 0, pool, buffer, kSplitterSource, __LINE__)) || !buffer)
        return nullptr;
    void* target = nullptr;
    if (SUCCEEDED(buffer->Lock(0, 0, &target, 0)) && target)
    {
        std::memcpy(target, data, bytes);
        buffer->Unlock();
    }
    return buffer;
}

} // namespace

// A format above 4 falls back to row 0, the unskinned layout, so the table is not read past its
// end.
const MeshVertexLayout& GetMeshVertexLayout(uint32_t format)
{
    return kLayouts[format <= 4 ? format : 0];
}

// The bone count above which BuildMeshParts chooses the split builders, which then hold each
// palette to one less. With the fallback of 22, a mesh of 22 bones is built whole, while one of 23
// is cut into parts of at most 21 bones.
int32_t GetBoneBudget()
{
    ZP_ATTRIBUTES* list = g_kernel ? g_kernel->GetMemoryStatistics() : nullptr;
    return list ? list->GetInt("MaxVertexBlendMatrixIndex") : 22;
}

// ---- the part --------------------------------------------------------------

RcMeshSplitter::RcMeshSplitter() : declaration(std::make_unique<ZPVertexDecl>()) {}

RcMeshSplitter::~RcMeshSplitter()
{
    // This returns early while an upload is pending, which is why the texture-coordinate streams
    // get a loop of their own afterwards.
    ReleaseDeviceBuffers();
    // Buffers made before any upload (there are none then), and the streams.
    for (MeshUvStream& stream : uvStreams)
        if (stream.buffer && g_graphics)
            g_graphics->ReleaseVertexBuffer(stream.buffer);
}

IDirect3DVertexBuffer9* RcMeshSplitter::GetVertexBuffer(uint32_t& count)
{
    count = vertexCount;
    return vertexBuffer;
}

IDirect3DIndexBuffer9* RcMeshSplitter::GetIndexBuffer(uint32_t& count)
{
    // The count handed out is in triangles, not indices; a caller that needs indices multiplies by
    // three.
    count = triangleCount;
    return indexBuffer;
}

IDirect3DVertexDeclaration9* RcMeshSplitter::GetVertexDeclaration()
{
    return declaration->GetDeclaration();
}

// Fills out with the elements in stream order, closes them with the end marker and returns their
// number, marker included. Weights is 0 for no skinning, else 2 to 4 as the builders here pass it.
// For three weights the offsets come out as 12, 20, 24, 36 and 40, the same as row 3 of kLayouts.
uint32_t BuildVertexElements(uint32_t weights, uint32_t tangentVectorsPlusOne, bool floatStream, uint32_t colours,
                             uint32_t uvSets, D3DVERTEXELEMENT9* out)
{
    uint32_t n = 0;
    uint16_t offset = 0;
    auto add = [&](uint16_t stream, uint16_t at, uint8_t type, uint8_t usage, uint8_t index) {
        out[n++] = {stream, at, type, D3DDECLMETHOD_DEFAULT, usage, index};
    };
    add(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    offset = 12;
    if (weights != 0)
    {
        // One float fewer than the weights is stored, because the last weight is what the others
        // leave of 1. SkinPositions rebuilds it the same way.
        uint8_t type = weights == 2 ? D3DDECLTYPE_FLOAT1 : weights == 3 ? D3DDECLTYPE_FLOAT2 : D3DDECLTYPE_FLOAT3;
        add(0, offset, type, D3DDECLUSAGE_BLENDWEIGHT, 0);
        offset = uint16_t(offset + 4 * (weights - 1));
        add(0, offset, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0);
        offset = uint16_t(offset + 4);
    }
    add(0, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    offset = uint16_t(offset + 12);
    for (uint32_t c = 0; c < colours; ++c)
    {
        add(0, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, uint8_t(c));
        offset = uint16_t(offset + 4);
    }
    add(0, offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
    for (uint32_t k = 1; k < uvSets; ++k)
        add(uint16_t(k), 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, uint8_t(k));
    // Tangent and binormal share the stream right after the last coordinate set, at 0 and 12 of a
    // 24-byte entry. With two extra sets, uvSets is 3, streams 1 and 2 hold coordinates and stream
    // 3 the tangents. BindExtraStreams must number its streams alike.
    for (uint32_t j = 1; j < tangentVectorsPlusOne && j <= 2; ++j)
        add(uint16_t(uvSets), uint16_t(12 * (j - 1)), D3DDECLTYPE_FLOAT3,
            j == 1 ? D3DDECLUSAGE_TANGENT : D3DDECLUSAGE_BINORMAL, 0);
    // The float stream has the fixed number 7 and coordinate index 15, clear of the coordinate and
    // tangent streams however many of those there are. Draw binds floatBuffer to this same number.
    if (floatStream)
        add(7, 0, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 15);
    out[n++] = D3DDECL_END();
    return n;
}

void BuildVertexDeclaration(uint32_t weights, uint32_t tangentVectorsPlusOne, bool floatStream, uint32_t colours,
                            uint32_t uvSets, ZPVertexDecl& out)
{
    // Sixteen is exactly the worst case: position, two skinning elements, normal, four colours,
    // four coordinate sets, two tangent vectors, the float stream and the end marker. The two
    // limits of 4 below keep the count there, so raising either needs a larger array.
    D3DVERTEXELEMENT9 elements[16];
    BuildVertexElements(weights, tangentVectorsPlusOne, floatStream, std::min(colours, 4u), std::min(uvSets, 4u),
                        elements);
    out.Create(elements);
}

// Reads uvStreams and hexFlags to decide which streams to declare, so it has to run after FillPart
// and MarkHexVertices. One to three extra streams give two to four sets; other counts declare the
// base set alone.
void RcMeshSplitter::CreateVertexDeclaration(RcMeshSplitter& part, uint32_t tangentVectorsPlusOne, uint32_t weights)
{
    size_t extra = part.uvStreams.size();
    uint32_t sets = extra >= 1 && extra <= 3 ? uint32_t(extra) + 1 : 1;
    BuildVertexDeclaration(weights, tangentVectorsPlusOne, !part.hexFlags.empty(), 1, sets, *part.declaration);
}

// Gives every palette slot a mesh bone, then copies that bone's name and offset matrix into the
// slot, so later code works with slots and needs no mesh-wide tables. A null paletteBones means
// slot i is bone i. Resolved bones start at -1, meaning not looked up.
void RcMeshSplitter::SetupBones(const int32_t* paletteBones, uint32_t vertexStride, uint32_t triangles,
                                uint32_t material, void* textureSetHandle, uint32_t weights, uint32_t paletteSize,
                                const std::vector<CString>& meshBoneNames, const std::vector<Matrix4>& meshBoneOffsets)
{
    stride = vertexStride;
    triangleCount = triangles;
    materialIndex = material;
    textureSet = textureSetHandle;
    weightsPerVertex = weights;
    palette.resize(paletteSize);
    for (uint32_t i = 0; i < paletteSize; ++i)
        palette[i] = paletteBones ? paletteBones[i] : int32_t(i);
    boneNames.assign(paletteSize, CString());
    boneOffsets.assign(paletteSize, Matrix4());
    skinningMatrices.assign(paletteSize, Matrix4());
    resolvedBones.assign(paletteSize, -1);
    for (uint32_t i = 0; i < paletteSize; ++i)
    {
        // The cast turns a negative bone into a huge number, so the single comparison with each
        // list's size rejects both ends. Such a slot keeps an empty name and a default matrix.
        size_t bone = size_t(palette[i]);
        if (bone < meshBoneNames.size())
            boneNames[i] = meshBoneNames[bone];
        if (bone < meshBoneOffsets.size())
            boneOffsets[i] = meshBoneOffsets[bone];
    }
}

// Makes the device buffers from the memory copies, which stay in the part so that the same call
// can restore it after ReleaseDeviceBuffers. When the vertex buffer cannot be made it returns
// false with needsUpload still set, and a later call tries again. A failed coordinate stream is
// logged and does not stop the upload.
bool RcMeshSplitter::Upload()
{
    if (!needsUpload)
        return true;
    if (vertices.empty() || !g_graphics)
        return false;
    if (g_gui)
        g_gui->FadeInTitleScreen();
    g_graphics->ReleaseVertexBuffer(vertexBuffer);
    // Morphed parts rewrite their vertices again and again and so get a dynamic buffer. Direct3D 9
    // does not allow dynamic buffers in the managed pool, hence the default pool, whose resources
    // must be released before a device reset.
    uint32_t usage = dynamic ? D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC : D3DUSAGE_WRITEONLY;
    vertexBuffer = MakeFilledBuffer(vertices.data(), uint32_t(vertices.size()), usage,
                                    dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED);
    if (!vertexBuffer)
        return false;
    for (size_t n = 0; n < uvStreams.size() && n < 3; ++n)
    {
        if (uvSets[n].empty())
            continue;
        if (!uvStreams[n].buffer)
            uvStreams[n].buffer = MakeFilledBuffer(uvSets[n].data(), vertexCount * 8, D3DUSAGE_WRITEONLY,
                                                   D3DPOOL_MANAGED);
        if (!uvStreams[n].buffer)
            LogError("UVSet CreateVertexBuffer error");
    }
    g_graphics->ReleaseIndexBuffer(indexBuffer);
    // Sixteen-bit indices serve up to 65534 vertices, so the value 65535 does not occur as an
    // index. A part of 65534 vertices takes 6 bytes a triangle, one of 65535 takes 12.
    bool sixteen = vertexCount < 65535;
    uint32_t bytes = triangleCount * (sixteen ? 6 : 12);
    if (bytes > 0 &&
        SUCCEEDED(g_graphics->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, sixteen ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                                D3DPOOL_MANAGED, indexBuffer, kSplitterSource, __LINE__)) &&
        indexBuffer)
    {
        void* data = nullptr;
        if (SUCCEEDED(indexBuffer->Lock(0, 0, &data, 0)) && data)
        {
            if (sixteen)
                for (size_t i = 0; i < indices.size() && i < size_t(triangleCount) * 3; ++i)
                    static_cast<uint16_t*>(data)[i] = uint16_t(indices[i]);
            else
                std::memcpy(data, indices.data(), std::min<size_t>(bytes, indices.size() * 4));
            indexBuffer->Unlock();
        }
    }
    if (!tangents.empty() && !tangentBuffer)
        tangentBuffer = MakeFilledBuffer(tangents.data(), vertexCount * 24, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    if (!hexFlags.empty())
    {
        g_graphics->ReleaseVertexBuffer(floatBuffer);
        floatBuffer = MakeFilledBuffer(hexFlags.data(), vertexCount * 4, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    }
    needsUpload = false;
    return true;
}

// Drops the device side and marks the part for Upload, leaving the memory copies in place. Upload
// remakes coordinate and tangent buffers only where their pointers are null, so it counts on the
// releases here to clear them. Calling this twice is harmless, because the flag makes the second
// call return at once.
bool RcMeshSplitter::ReleaseDeviceBuffers()
{
    if (needsUpload || !g_graphics)
        return true;
    g_graphics->ReleaseVertexBuffer(vertexBuffer);
    g_graphics->ReleaseIndexBuffer(indexBuffer);
    for (MeshUvStream& stream : uvStreams)
        g_graphics->ReleaseVertexBuffer(stream.buffer);
    g_graphics->ReleaseVertexBuffer(tangentBuffer);
    g_graphics->ReleaseVertexBuffer(floatBuffer);
    needsUpload = true;
    return true;
}

// Draw sets streams 0 and 7 alone, so a part with extra coordinate sets or tangents needs this
// call before it. The stream numbers follow the declaration: extra sets from 1 upward, 8 bytes a
// vertex, then the tangents at 24 bytes.
void RcMeshSplitter::BindExtraStreams(IDirect3DDevice9* device)
{
    if (!device)
        return;
    for (size_t n = 0; n < uvStreams.size(); ++n)
        device->SetStreamSource(UINT(n + 1), uvStreams[n].buffer, 0, 8);
    if (tangentBuffer)
        device->SetStreamSource(UINT(uvStreams.size() + 1), tangentBuffer, 0, 24);
}

void RcMeshSplitter::Draw(ZPXShaderClass*, GeometryNodeRecord*)
{
    Draw(Matrix4(), nullptr, 0, false);
}

// Unsorted parts are drawn from the index buffer in one call. Sorted ones have their triangles
// ordered by depth on the processor, and the indices go out through the graphics service's index
// stream, leaving the part's own index order and buffer untouched.
void RcMeshSplitter::Draw(const Matrix4& world, const Matrix4* skinning, uint32_t matrixCount, bool sorted)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !vertexBuffer)
        return;
    if (declaration->GetDeclaration())
        device->SetVertexDeclaration(declaration->GetDeclaration());
    device->SetStreamSource(0, vertexBuffer, 0, stride);
    if (floatBuffer)
        device->SetStreamSource(7, floatBuffer, 0, 4);
    if (!sorted)
    {
        device->SetIndices(indexBuffer);
        g_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangleCount);
        return;
    }
    m_sortPositions.assign(size_t(vertexCount) * 3, 0.0f);
    // When a matrix is missing, the positions may be half written, so they are all set to zero.
    // Every key is then equal and the stable sort leaves the triangles in their stored order.
    if (!SkinPositions(m_sortPositions.data(), skinning, matrixCount, skinning != nullptr))
        std::fill(m_sortPositions.begin(), m_sortPositions.end(), 0.0f);
    const Matrix4& view = g_graphics->GetViewMatrix();
    float axis[3] = {view(0, 2), view(1, 2), view(2, 2)};
    // Positions that no blend has moved are still in the part's own space. Turning the one view
    // axis into that space costs three dot products, against transforming every vertex. The world
    // translation is left out because it would add the same amount to every key.
    if (weightsPerVertex < 2 || !skinning)
    {
        float local[3];
        for (int r = 0; r < 3; ++r)
            local[r] = world(r, 0) * axis[0] + world(r, 1) * axis[1] + world(r, 2) * axis[2];
        std::memcpy(axis, local, sizeof axis);
    }
    m_sortKeys.resize(triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        // The three corners are summed without dividing by three, since a common factor does not
        // alter the order. An index at or beyond the vertex count adds nothing.
        float sum[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            uint32_t v = indices[3 * t + k];
            for (int c = 0; c < 3 && v < vertexCount; ++c)
                sum[c] += m_sortPositions[3 * size_t(v) + c];
        }
        float key = axis[0] * sum[0] + axis[1] * sum[1] + axis[2] * sum[2];
        // A NaN key would break the ordering std::stable_sort requires, so it counts as zero.
        m_sortKeys[t] = {std::isnan(key) ? 0.0f : key, t};
    }
    // Larger depth along the view axis comes first. Stability keeps triangles of equal depth in
    // the same order from frame to frame, which avoids flicker between them.
    std::stable_sort(m_sortKeys.begin(), m_sortKeys.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Sends the sorted triangles in pieces the index stream is asked to hold: 40000 triangles go
    // out as 16384, 16384 and 7232. If a lock fails, the remaining pieces are not drawn.
    for (uint32_t first = 0; first < triangleCount; first += kSortChunk)
    {
        uint32_t count = std::min(kSortChunk, triangleCount - first);
        uint32_t* room = g_graphics->LockIndexStream(count);
        if (!room)
            return;
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(room + 3 * i, &indices[3 * size_t(m_sortKeys[first + i].second)], 12);
        g_graphics->FlushIndexStream(vertexCount);
    }
}

// Writes three floats per vertex in vertex order. Unskinned formats use the first matrix when
// apply is set and otherwise copy the position; skinned formats blend by their bone bytes whatever
// apply says. It returns false on missing matrices or a bone byte at or above matrixCount, and out
// is then incomplete. Translation is read from column 3 of each row.
bool RcMeshSplitter::SkinPositions(float* out, const Matrix4* matrices, uint32_t matrixCount, bool apply) const
{
    const MeshVertexLayout& layout = GetMeshVertexLayout(format);
    auto transform = [](const Matrix4& m, const float* p, float* r, float w) {
        for (int row = 0; row < 3; ++row)
            r[row] += w * (m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3));
    };
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* vertex = vertices.data() + size_t(v) * stride;
        float p[3] = {GetF(vertex), GetF(vertex + 4), GetF(vertex + 8)};
        float* r = out + 3 * size_t(v);
        if (format <= MESH_FORMAT_STATIC)
        {
            if (apply && matrices && matrixCount > 0)
            {
                r[0] = r[1] = r[2] = 0.0f;
                transform(matrices[0], p, r, 1.0f);
            }
            else
                std::memcpy(r, p, sizeof p);
            continue;
        }
        if (!matrices)
            return false;
        uint32_t stored = format - 1;
        float rest = 1.0f;
        r[0] = r[1] = r[2] = 0.0f;
        for (uint32_t k = 0; k <= stored; ++k)
        {
            uint8_t bone = vertex[layout.indices + k];
            if (bone >= matrixCount)
                return false;
            // The last influence takes what is left of 1. With stored weights 0.5 and 0.3 in
            // format 3, the third bone gets 0.2.
            float w = k < stored ? GetF(vertex + layout.weights + 4 * k) : rest;
            rest -= w;
            transform(matrices[bone], p, r, w);
        }
    }
    return true;
}

// Scales the colours kept in vertexCopy and not those in the vertices, so repeated calls do not
// darken the part step by step. A channel of 200 at level 128 gives 200 x 128 / 255 = 100. Alpha
// passes through unscaled. The result goes to the memory image as well as the buffer, so a later
// Upload shows the same light. Callers check first that vertexBuffer exists.
void RcMeshSplitter::WriteLevels(const uint8_t* perVertex, uint8_t level)
{
    void* data = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &data, 0)) || !data)
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* copy = vertexCopy.data() + 28 * size_t(v) + 24;
        uint32_t l = perVertex ? perVertex[v] : level;
        uint8_t colour[4];
        for (int c = 0; c < 3; ++c)
            colour[c] = uint8_t(uint32_t(copy[c]) * l / 255); // channel / 255 x L / 255 x 255, exactly
        colour[3] = copy[3];
        std::memcpy(vertices.data() + size_t(v) * stride + 24, colour, 4);
        std::memcpy(static_cast<uint8_t*>(data) + size_t(v) * stride + 24, colour, 4);
    }
    vertexBuffer->Unlock();
}

// Replaces all levels by one value. It needs an unskinned part with a vertex copy and a level
// array already sized for its vertices; otherwise it returns without effect.
void RcMeshSplitter::SetVertexLevel(uint8_t level)
{
    if (weightsPerVertex != 0 || vertexCopy.empty() || !vertexBuffer || vertexLevels.size() < vertexCount)
        return;
    std::fill(vertexLevels.begin(), vertexLevels.begin() + vertexCount, level);
    WriteLevels(nullptr, level);
}

// Sends the stored levels to the buffer again. Without a level for every vertex it uses 255, which
// leaves each colour as it was, since c x 255 / 255 = c.
void RcMeshSplitter::ApplyVertexLevels()
{
    if (weightsPerVertex != 0 || vertexCopy.empty() || !vertexBuffer)
        return;
    if (vertexLevels.size() >= vertexCount)
        WriteLevels(vertexLevels.data(), 0);
    else
        WriteLevels(nullptr, 255);
}

// Lights the part by a circle in the x-z plane; height plays no role. Inside the box a vertex's
// level can rise but not fall, so several circles can be applied one after another. The offset
// moves the vertex for the box test alone, and the distance to the centre uses its unmoved
// position.
void RcMeshSplitter::RaiseVertexLevels(const float* centre, float innerRadius, float outerRadius, uint8_t innerLevel,
                                       uint8_t outerLevel, const float* offset, const float* box)
{
    if (weightsPerVertex != 0 || vertexCopy.empty() || !vertexBuffer || vertexLevels.size() < vertexCount)
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* copy = vertexCopy.data() + 28 * size_t(v);
        float x = GetF(copy), z = GetF(copy + 8);
        uint8_t& level = vertexLevels[v];
        if (box)
        {
            float px = x + (offset ? offset[0] : 0.0f), pz = z + (offset ? offset[2] : 0.0f);
            // The box is read as a centre in elements 0 to 2 and half sizes in 3 to 5. A vertex on
            // its edge counts as outside and takes the outer level even where that lowers it.
            if (std::fabs(px - box[0]) >= box[3] || std::fabs(pz - box[2]) >= box[5])
            {
                level = outerLevel;
                continue;
            }
        }
        float d = std::hypot(x - centre[0], z - centre[2]);
        if (d < innerRadius)
            level = std::max(level, innerLevel);
        else if (d < outerRadius)
        {
            // This branch has innerRadius <= d < outerRadius, so the divisor is above zero. With
            // radii 2 and 4 and levels 255 and 55, a vertex at distance 3 gets t = 0.5 and a level
            // of about 155.
            float t = (d - innerRadius) / (outerRadius - innerRadius);
            float value = (1.0f - t) * float(innerLevel) / 255.0f + t * float(outerLevel) / 255.0f;
            uint8_t wanted = uint8_t(value * 255.0f);
            if (level < wanted)
                level = wanted;
        }
        else if (level <= outerLevel)
            level = outerLevel;
    }
    WriteLevels(vertexLevels.data(), 0);
}

// Fades alpha with height: 0 at base, 255 at top, clamped beyond them. With base 0 and top 10, a
// vertex at height 5 gets 127. If top equals base, a vertex at that height divides 0 by 0, and the
// NaN test turns this into 0.
void RcMeshSplitter::SetAlphaByHeight(float top, float base)
{
    if (weightsPerVertex != 0 || vertexCopy.empty() || !vertexBuffer)
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint8_t* copy = vertexCopy.data() + 28 * size_t(v);
        float t = (GetF(copy + 4) - base) / (top - base);
        // Byte 27 is the alpha of the colour stored at 24. Writing it into the copy makes the fade
        // last, because WriteLevels takes alpha from there each time.
        copy[27] = uint8_t(255.0f * std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f));
    }
    ApplyVertexLevels();
}

// Kinds 3, 4 and 5 set the morph target for positions, normals and texture coordinates, and
// BlendTargets moves from the previous target to the current one. The pointers are kept, not the
// data, so the arrays must outlive their use. Kind 33 replaces the geometry.
void RcMeshSplitter::SetData(int32_t kind, const void* data)
{
    // Makes the next BlendTargets start its clock from 0. Without it a new target would take over
    // at whatever point the last blend had reached.
    blendRunning = false;
    if (kind >= 3 && kind <= 5)
    {
        int slot = kind - 3;
        const float* values = static_cast<const float*>(data);
        // With no earlier target, both ends of the blend become the new array, so the first target
        // appears at once instead of blending from nothing.
        previousTarget[slot] = currentTarget[slot] ? currentTarget[slot] : values;
        currentTarget[slot] = values;
    }
    else if (kind == 33 && data)
        ReplaceGeometry(static_cast<const uint8_t*>(data));
}

// A packed static mesh {triangles, vertices, indices, vertices of position,
// normal and texture coordinates} in place of the part's geometry. The memory
// image follows too, so that a device loss restores the new geometry.
void RcMeshSplitter::ReplaceGeometry(const uint8_t* packed)
{
    uint32_t triangles = GetU(packed), count = GetU(packed + 4);
    const uint8_t* source = packed + 8;
    triangleCount = triangles;
    vertexCount = count;
    format = MESH_FORMAT_STATIC;
    stride = 36;
    indices.resize(size_t(triangles) * 3);
    for (size_t i = 0; i < indices.size(); ++i, source += 4)
        indices[i] = GetU(source);
    ResetBox(*this);
    vertices.assign(size_t(count) * 36, 0);
    // A packed vertex is 32 bytes and a stored one 36. The difference is the colour at 24, which
    // the packed form lacks and which is set to opaque white, pushing the coordinates from 24 to
    // 28.
    for (uint32_t v = 0; v < count; ++v, source += 32)
    {
        uint8_t* vertex = vertices.data() + size_t(v) * 36;
        std::memcpy(vertex, source, 24);
        PutU(vertex + 24, 0xFFFFFFFFu);
        std::memcpy(vertex + 28, source + 24, 8);
        float p[3] = {GetF(source), GetF(source + 4), GetF(source + 8)};
        GrowBox(*this, p);
    }
    if (!g_graphics)
        return;
    g_graphics->ReleaseVertexBuffer(vertexBuffer);
    g_graphics->ReleaseIndexBuffer(indexBuffer);
    if (triangles > 0 &&
        SUCCEEDED(g_graphics->CreateIndexBuffer(triangles * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                                indexBuffer, kSplitterSource, __LINE__)) &&
        indexBuffer)
    {
        void* target = nullptr;
        if (SUCCEEDED(indexBuffer->Lock(0, 0, &target, 0)) && target)
        {
            std::memcpy(target, indices.data(), indices.size() * 4);
            indexBuffer->Unlock();
        }
    }
    vertexBuffer = MakeFilledBuffer(vertices.data(), uint32_t(vertices.size()), D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT);
    // The buffers were made here directly, so the upload flag is cleared to keep Upload from
    // building them a second time. Without a graphics service the function has returned earlier
    // and the flag keeps its value.
    needsUpload = false;
}

namespace {

// Shared by all parts and filled through SetMeshSkeletonHooks. The functions below test each hook
// for null before calling it, so parts also work with none installed; their bones then stay
// unresolved.
MeshSkeletonHooks s_skeletonHooks;

} // namespace

void SetMeshSkeletonHooks(const MeshSkeletonHooks& hooks) { s_skeletonHooks = hooks; }
const MeshSkeletonHooks& GetMeshSkeletonHooks() { return s_skeletonHooks; }

void RcMeshSplitter::ResolveBones()
{
    if (!g_geometry || !s_skeletonHooks.geometryFindBone)
        return;
    for (size_t i = 0; i < resolvedBones.size() && i < boneNames.size(); ++i)
        resolvedBones[i] = s_skeletonHooks.geometryFindBone(skeleton, boneNames[i].GetText());
}

// Fills out with one matrix per palette slot, up to capacity, and returns how many were written; 0
// means the skeleton was not found or out is null. Bones are looked up by name on every call, so
// another skeleton may be passed each time. A result below the palette size means the caller's
// array was too short.
uint32_t RcMeshSplitter::PoseBonePalette(const ZPUID& skeletonId, Matrix4* out, uint32_t capacity)
{
    SkeletonInterface* bones = s_skeletonHooks.findSkeleton ? s_skeletonHooks.findSkeleton(skeletonId) : nullptr;
    if (!bones || !out)
        return 0;
    const uint32_t count = std::min(capacity, uint32_t(palette.size()));
    resolvedBones.resize(palette.size(), -1);
    skinningMatrices.resize(palette.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        resolvedBones[i] = s_skeletonHooks.skeletonFindBone && i < boneNames.size()
                               ? s_skeletonHooks.skeletonFindBone(skeletonId, boneNames[i].GetText())
                               : -1;
        // A bone the skeleton lacks stays where its bind pose puts it.
        if (!s_skeletonHooks.boneMatrix || !s_skeletonHooks.boneMatrix(bones, resolvedBones[i], skinningMatrices[i]))
            skinningMatrices[i] = Matrix4();
        // The bone's offset matrix is combined with its current pose, and a slot without an offset
        // uses the default matrix. The product is then transposed in place, while skinningMatrices
        // keeps the pose as the hook gave it.
        out[i] = MatrixMultiply(i < boneOffsets.size() ? boneOffsets[i] : Matrix4(), skinningMatrices[i]);
        MatrixTranspose(out[i]);
    }
    return count;
}

// Looks the bones up again when the reference's state definition differs from the one last used.
// Other reference kinds than 9 are ignored. skeletonName serves as the memory of the last
// definition, so a repeated call with the same one costs a string comparison.
void RcMeshSplitter::CheckResetup(const ZPUID& reference)
{
    if (reference.kind != 9 || !g_geometry || !s_skeletonHooks.skeletonFindBone)
        return;
    const char* definition =
        s_skeletonHooks.stateDefinitionName ? s_skeletonHooks.stateDefinitionName(reference) : nullptr;
    if (definition && skeletonName.GetText() && std::strcmp(definition, skeletonName.GetText()) == 0)
        return;
    skeletonName = CString(definition ? definition : "");
    for (size_t i = 0; i < resolvedBones.size() && i < boneNames.size(); ++i)
    {
        resolvedBones[i] = s_skeletonHooks.skeletonFindBone(reference, boneNames[i].GetText());
        // One missing bone replaces the remembered name by this marker. The next call then finds
        // no match with the definition's name and repeats the lookup, so a bone that appears later
        // is still picked up.
        if (resolvedBones[i] < 0)
            skeletonName = CString("need_resetup");
    }
}

// ---- building ----------------------------------------------------------------

namespace {

// What every builder reads before its parts.
struct MeshGeometry
{
    uint32_t recordSize = 40;
    std::vector<uint8_t> records;
    std::vector<uint32_t> triangles;
    std::vector<float> uvSets[3];
    // Three floats per mesh vertex, frame after frame, in mesh vertex order.
    std::vector<float> frames;
    uint32_t frameCount = 0;
    uint32_t fps = 0;
    // Number of frames at the end of the animation that are mixed with its beginning. ReadGeometry
    // keeps it below half the frame count.
    uint32_t cyclic = 0;
    std::vector<float> tangents; // the single block of a skinned mesh
};

// The order matters twice: the sets are read from the stream in it, and FillPart hands out the
// extra streams in it.
const char* const kUvAttributes[3] = {"lmuvdata", "bumpuvdata", "detailuvdata"};

// The collision form of a mesh: positions (three floats at `offset` of each
// `stride`-byte entry) and triangles as given. A mesh without vertices or
// triangles keeps an empty form.
void FillMeshCollision(ZPCollisionObject& collision, const uint8_t* entries, uint32_t stride, uint32_t offset,
                   uint32_t vertexCount, const uint32_t* corners, uint32_t triangleCount)
{
    collision.ReleaseBuffers();
    if (!collision.Reserve(vertexCount, triangleCount))
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* p = entries + size_t(v) * stride + offset;
        collision.SetVertex(v, GetF(p), GetF(p + 4), GetF(p + 8));
    }
    for (uint32_t t = 0; t < triangleCount; ++t)
        collision.SetTriangle(t, corners[3 * size_t(t)], corners[3 * size_t(t) + 1], corners[3 * size_t(t) + 2]);
    collision.ComputeBounds();
}

// Skips an 8-byte head, then reads six floats per vertex, tangent before binormal, in the form the
// 24-byte tangent stream uses.
bool ReadTangentBlock(IAttributeStream& stream, uint32_t vertices, std::vector<float>& out)
{
    uint8_t head[8];
    out.resize(size_t(vertices) * 6);
    return ReadBytes(stream, head, 8) && ReadBytes(stream, out.data(), uint64_t(vertices) * 24);
}

// Vertices, triangles, texture-coordinate sets and morph frames, then for
// skinned meshes the bones and the tangent block.
bool ReadGeometry(MeshBuild& build, uint32_t recordSize, bool skinned, MeshGeometry& g)
{
    ZP_ATTRIBUTES& attributes = *build.attributes;
    IAttributeStream& stream = *build.stream;
    uint32_t V = build.header.vertexCount, T = build.header.triangleCount;
    g.recordSize = recordSize;
    // The size is compared with the rest of the stream before anything is allocated, so a damaged
    // vertex count fails here and does not ask for gigabytes.
    if (uint64_t(V) * recordSize > stream.GetRemaining())
    {
        MESH_CHECK_FAILED();
        return false;
    }
    g.records.resize(size_t(V) * recordSize);
    if (!ReadBytes(stream, g.records.data(), g.records.size()))
    {
        MESH_CHECK_FAILED();
        return false;
    }
    if (uint64_t(T) * 12 > stream.GetRemaining())
    {
        MESH_CHECK_FAILED();
        return false;
    }
    g.triangles.resize(size_t(T) * 3);
    if (!ReadBytes(stream, g.triangles.data(), uint64_t(T) * 12))
    {
        MESH_CHECK_FAILED();
        return false;
    }
    // Later steps use these indices to address records and remap tables without a test of their
    // own, so one bad index rejects the whole mesh.
    for (uint32_t index : g.triangles)
        if (index >= V)
        {
            LogError("Mesh '%s': triangle vertex index %u is not below the vertex count %u", MeshName(attributes),
                     index, V);
            return false;
        }
    if (build.collision)
        FillMeshCollision(*build.collision, g.records.data(), recordSize, kRecordPosition, V, g.triangles.data(), T);
    // The stream has no markers between blocks, so the order of the reads is the file format. An
    // absent set reads nothing, and moving one of these calls would shift every block after it.
    for (int s = 0; s < 3; ++s)
        g.uvSets[s] = ReadUvData(attributes, kUvAttributes[s], stream);
    int32_t frames = attributes.GetInt("morph_frames");
    if (frames > 0)
    {
        uint64_t bytes = uint64_t(frames) * V * 12;
        if (bytes > stream.GetRemaining())
        {
            MESH_CHECK_FAILED();
            return false;
        }
        g.frameCount = uint32_t(frames);
        g.frames.resize(size_t(bytes / 4));
        ReadBytes(stream, g.frames.data(), bytes);
    }
    g.fps = uint32_t(std::max(0, attributes.GetInt("fps")));
    g.cyclic = uint32_t(std::max(0, attributes.GetInt("morph_cyclic_blend")));
    // Keeps the mixed tail and the beginning it is mixed with from overlapping. With 10 frames and
    // a blend of 5, 2 x 5 reaches 10, and the blend becomes 9 / 2 = 4.
    if (g.frameCount > 0 && 2 * uint64_t(g.cyclic) >= g.frameCount)
        g.cyclic = (g.frameCount - 1) / 2;
    if (!skinned)
        return true;
    if (attributes.Find("bones_num") >= 0)
    {
        int32_t bones = attributes.GetInt("bones_num");
        // A bone takes at least 68 bytes, 4 for the name length and 64 for the matrix, so a bone
        // count the stream cannot hold is refused before the lists are sized.
        if (bones < 0 || uint64_t(bones) * 68 > stream.GetRemaining())
        {
            MESH_CHECK_FAILED();
            return false;
        }
        build.boneNames->assign(size_t(bones), CString());
        build.boneOffsets->assign(size_t(bones), Matrix4());
        for (int32_t b = 0; b < bones; ++b)
        {
            uint8_t countBytes[4];
            if (!ReadBytes(stream, countBytes, 4))
            {
                MESH_CHECK_FAILED();
                return false;
            }
            uint32_t length = GetU(countBytes);
            if (length == 0 || length > kBoneNameBytes)
            {
                LogError("Mesh '%s': bone %d has a name record of %u bytes", MeshName(attributes), b, length);
                return false;
            }
            char name[kBoneNameBytes + 1] = {};
            float matrix[16];
            if (!ReadBytes(stream, name, length) || !ReadBytes(stream, matrix, 64))
            {
                MESH_CHECK_FAILED();
                return false;
            }
            (*build.boneNames)[size_t(b)] = CString(name);
            std::memcpy((*build.boneOffsets)[size_t(b)].m, matrix, 64);
        }
    }
    // A skinned mesh has one tangent block for all its vertices, after the bones. Static meshes
    // have one per material instead, which BuildByMaterial reads as it reaches each.
    if (attributes.Find("tangent") >= 0 && !ReadTangentBlock(stream, V, g.tangents))
    {
        MESH_CHECK_FAILED();
        return false;
    }
    return true;
}

// Triangle counts of every material; false (logged) when one is missing or
// they add up past the mesh's triangles.
bool ReadMaterialCounts(ZP_ATTRIBUTES& attributes, uint32_t triangles, std::vector<uint32_t>& counts)
{
    int32_t materials = std::max(0, attributes.GetInt("materials_num"));
    // Summed in 64 bits so that large counts cannot wrap around and pass the comparison with the
    // mesh's triangles.
    uint64_t sum = 0;
    for (int32_t d = 0; d < materials; ++d)
    {
        char name[48];
        std::snprintf(name, sizeof name, "material%d_triangles_num", d);
        if (attributes.Find(name) < 0)
        {
            MESH_CHECK_FAILED();
            return false;
        }
        int32_t n = attributes.GetInt(name);
        sum += uint32_t(std::max(0, n));
        if (n < 0 || sum > triangles)
        {
            LogError("Mesh '%s': the triangles of material %d run past the %u triangles of the mesh",
                     MeshName(attributes), d, triangles);
            return false;
        }
        counts.push_back(uint32_t(n));
    }
    return true;
}

// Bone index bytes must name one of the mesh's bones.
bool CheckBoneBytes(ZP_ATTRIBUTES& attributes, const MeshGeometry& g, uint32_t bytesPerVertex, uint32_t weightFloats)
{
    // ConvertVertex and BuildSplit use these bytes to index tables with one entry per bone,
    // without a further test. Every byte is checked, also one whose weight is zero.
    int32_t bones = std::max(0, attributes.GetInt("bones_num"));
    for (size_t at = 0; at + g.recordSize <= g.records.size(); at += g.recordSize)
        for (uint32_t k = 0; k < bytesPerVertex; ++k)
            if (g.records[at + kRecordWeights + 4 * weightFloats + k] >= bones)
            {
                LogError("Mesh '%s': vertex %zu names bone %u of %d", MeshName(attributes), at / g.recordSize,
                         g.records[at + kRecordWeights + 4 * weightFloats + k], bones);
                return false;
            }
    return true;
}

// A material without a texture set gives a null handle and leaves names as it was.
void* TextureSetOf(MeshBuild& build, uint32_t material, std::vector<std::string>& names)
{
    if (material >= build.textureSets->size())
        return nullptr;
    names = (*build.textureSets)[material].names;
    return (*build.textureSets)[material].handle;
}

// One vertex record into the part's format.
void ConvertVertex(const uint8_t* record, uint32_t weightFloats, uint32_t boneBytes, const int32_t* slots,
                   RcMeshSplitter& part, uint8_t* out)
{
    // The part's format decides the layout, so it must be set before this call. Normals are
    // brought to length 1, and one of zero length stays zero instead of dividing by it.
    const MeshVertexLayout& layout = GetMeshVertexLayout(part.format);
    std::memcpy(out, record + kRecordPosition, 12);
    float n[3] = {GetF(record + kRecordNormal), GetF(record + kRecordNormal + 4), GetF(record + kRecordNormal + 8)};
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; ++i)
        PutF(out + layout.normal + 4 * i, length > 0.0f ? n[i] / length : 0.0f);
    std::memcpy(out + layout.colour, record + kRecordColour, 4);
    std::memcpy(out + layout.uv, record + kRecordUv, 8);
    if (layout.weights == 0)
        return;
    std::memcpy(out + layout.weights, record + kRecordWeights, 4 * weightFloats);
    // All four index bytes are cleared first, because a vertex with two or three influences fills
    // fewer of them and the rest must still name a slot that exists.
    std::memset(out + layout.indices, 0, 4);
    for (uint32_t k = 0; k < boneBytes && k < 4; ++k)
    {
        // With a slot table, the mesh's bone number is replaced by its place in the part's
        // palette. A null table means the palette is the full bone list and the numbers already
        // fit.
        uint8_t bone = record[kRecordWeights + 4 * weightFloats + k];
        out[layout.indices + k] = slots ? uint8_t(slots[bone]) : bone;
    }
}

// The vertex copy record: position, normal as stored, colour.
void CopyVertex(const uint8_t* record, uint8_t* out)
{
    // Position and normal lie side by side in the record, so one copy of 24 bytes takes both. With
    // the colour an entry is 28 bytes, the step used by the brightness functions.
    std::memcpy(out, record + kRecordPosition, 24);
    std::memcpy(out + 24, record + kRecordColour, 4);
}

struct PartVertices
{
    std::vector<uint32_t> list;  // mesh vertex of each part vertex
    std::vector<int32_t> remap;  // part vertex of each mesh vertex, or -1
};

// Fills the part's vertices, texture-coordinate sets and tangents from the
// mesh vertices of its list.
void FillPart(RcMeshSplitter& part, const MeshGeometry& g, const std::vector<uint32_t>& list, uint32_t weightFloats,
              uint32_t boneBytes, const int32_t* slots, const std::vector<float>* tangents)
{
    // Format and stride have to be set beforehand, since the vertex image is sized and written by
    // them. The list also orders the coordinate sets and tangents, so all streams agree on the
    // numbering.
    part.vertexCount = uint32_t(list.size());
    part.vertices.assign(list.size() * part.stride, 0);
    for (size_t i = 0; i < list.size(); ++i)
        ConvertVertex(g.records.data() + size_t(list[i]) * g.recordSize, weightFloats, boneBytes, slots, part,
                      part.vertices.data() + i * part.stride);
    for (int s = 0; s < 3; ++s)
    {
        if (g.uvSets[s].empty())
            continue;
        // Sets that are present take the next free stream, so a missing one leaves no gap. If the
        // mesh has just the second and third set, they go to uvSets[0] and uvSets[1].
        part.uvStreams.push_back({});
        std::vector<float>& set = part.uvSets[part.uvStreams.size() - 1];
        set.assign(list.size() * 2, 0.0f);
        // A set shorter than the mesh leaves the remaining vertices at 0, 0.
        for (size_t i = 0; i < list.size(); ++i)
            if (2 * size_t(list[i]) + 1 < g.uvSets[s].size())
                std::memcpy(&set[2 * i], &g.uvSets[s][2 * size_t(list[i])], 8);
    }
    if (tangents && !tangents->empty())
    {
        part.tangents.assign(list.size() * 6, 0.0f);
        for (size_t i = 0; i < list.size(); ++i)
            std::memcpy(&part.tangents[6 * i], &(*tangents)[6 * size_t(list[i])], 24);
    }
}

// The part's vertices: all of them in order for a single material, else the
// ones its triangles reference in order of first appearance.
void GatherVertices(const MeshGeometry& g, uint32_t V, uint32_t first, uint32_t count, bool all, PartVertices& pv)
{
    // For triangles (5, 2, 5) and (2, 7, 5) the list becomes 5, 2, 7, and remap sends 5 to 0, 2 to
    // 1 and 7 to 2. The remap is cleared for each part, so a vertex used by two materials is
    // copied into both.
    pv.list.clear();
    pv.remap.assign(V, -1);
    if (all)
    {
        // A single part keeps the mesh's own vertex numbers, including vertices no triangle uses.
        // Morph frames are stored per mesh vertex and can therefore be applied to it directly.
        for (uint32_t v = 0; v < V; ++v)
        {
            pv.list.push_back(v);
            pv.remap[v] = int32_t(v);
        }
        return;
    }
    for (size_t i = size_t(first) * 3; i < size_t(first + count) * 3; ++i)
        if (pv.remap[g.triangles[i]] < 0)
        {
            pv.remap[g.triangles[i]] = int32_t(pv.list.size());
            pv.list.push_back(g.triangles[i]);
        }
}

// The remap must come from the same triangle range, or a corner could still be -1 and turn into a
// huge index.
void WriteIndices(RcMeshSplitter& part, const MeshGeometry& g, uint32_t first, uint32_t count,
                  const std::vector<int32_t>& remap)
{
    part.indices.resize(size_t(count) * 3);
    for (size_t i = 0; i < part.indices.size(); ++i)
        part.indices[i] = uint32_t(remap[g.triangles[size_t(first) * 3 + i]]);
}

// Static meshes have no bones. Rigid ones read a bone list but keep the 40-byte record and
// unskinned format, moving as a whole. Skinned ones carry weights and bone bytes in each vertex.
enum class BuildKind
{
    Static,
    Rigid,
    Skinned,
};

void DropParts(MeshBuild& build) { build.parts->clear(); }

// Static, rigid and skinned builds (weights 2 to 4) by material.
bool BuildByMaterial(MeshBuild& build, BuildKind kind, uint32_t weights)
{
    ZP_ATTRIBUTES& attributes = *build.attributes;
    DropParts(build);
    // These sizes fix where each record starts, so they must match the file exactly. Two weights
    // give 1 float and 2 bone bytes, a record of 46 bytes.
    uint32_t weightFloats = kind == BuildKind::Skinned ? std::max(1u, weights - 1) : 0;
    uint32_t boneBytes = kind == BuildKind::Skinned ? std::max(2u, weights) : 0;
    uint32_t recordSize = 40 + 4 * weightFloats + boneBytes;
    MeshGeometry g;
    if (!ReadGeometry(build, recordSize, kind != BuildKind::Static, g))
        return false;
    if (kind == BuildKind::Skinned && !CheckBoneBytes(attributes, g, boneBytes, weightFloats))
        return false;
    uint32_t V = build.header.vertexCount;
    if (kind != BuildKind::Static && build.skinCopy)
    {
        build.skinCopy->assign(V, MeshSkinVertex());
        for (uint32_t v = 0; v < V; ++v)
        {
            const uint8_t* record = g.records.data() + size_t(v) * recordSize;
            MeshSkinVertex& skin = (*build.skinCopy)[v];
            std::memcpy(skin.position, record + kRecordPosition, 12);
            if (kind == BuildKind::Rigid)
                continue;
            std::memcpy(skin.weights, record + kRecordWeights, 4 * weightFloats);
            std::memcpy(skin.bones, record + kRecordWeights + 4 * weightFloats, boneBytes);
        }
    }
    bool morph = attributes.Find("morph") >= 0;
    if (build.normalLines)
        BuildNormalLines(kind != BuildKind::Static || morph, g.records.data(), recordSize, V, build.normalLines);
    std::vector<uint32_t> counts;
    if (!ReadMaterialCounts(attributes, build.header.triangleCount, counts))
        return false;
    bool single = counts.size() == 1;
    // The copy is kept unless the attribute is there and zero. Without it SetVertexLevel,
    // RaiseVertexLevels and SetAlphaByHeight return without effect.
    bool keepCopy = attributes.Find("vertexs_copy") < 0 || attributes.GetInt("vertexs_copy") != 0;
    bool tangent = attributes.Find("tangent") >= 0;
    int32_t bones = std::max(0, attributes.GetInt("bones_num"));
    uint32_t first = 0;
    bool framesGiven = false;
    PartVertices pv;
    for (uint32_t d = 0; d < counts.size(); ++d)
    {
        uint32_t n = counts[d];
        if (n == 0)
        {
            LogWarning("0 triangles in object: '%s' with material: %u", MeshName(attributes), d);
            continue;
        }
        // Static tangent blocks follow each other in the stream, one per material with triangles
        // and each covering all V vertices. They must be read in this loop, in material order,
        // even though a part uses just its own vertices.
        std::vector<float> staticTangents;
        if (kind == BuildKind::Static && tangent &&
            !ReadTangentBlock(*build.stream, V, staticTangents))
        {
            MESH_CHECK_FAILED();
            return false;
        }
        auto part = std::make_unique<RcMeshSplitter>();
        RcMeshSplitter& p = *part;
        build.parts->push_back(std::move(part));
        p.format = kind == BuildKind::Skinned ? weights : MESH_FORMAT_STATIC;
        if (kind == BuildKind::Skinned && weights == 1)
            p.format = MESH_FORMAT_WEIGHTS2;
        p.stride = GetMeshVertexLayout(p.format).stride;
        p.materialIndex = d;
        p.triangleCount = n;
        p.textureSet = TextureSetOf(build, d, p.textureNames);
        // The null palette gives the part every bone of the mesh under its own number. The weight
        // count stored comes from the attribute and not from the format, so a mesh with one weight
        // per vertex keeps 1 here although it is built in the two-weight format.
        if (kind != BuildKind::Static)
            p.SetupBones(nullptr, p.stride, n, d, p.textureSet, uint32_t(attributes.GetInt("weights_on_vertex")),
                         uint32_t(bones), *build.boneNames, *build.boneOffsets);
        GatherVertices(g, V, first, n, single, pv);
        FillPart(p, g, pv.list, weightFloats, boneBytes, nullptr,
                 kind == BuildKind::Static ? &staticTangents : &g.tangents);
        if (kind == BuildKind::Static)
        {
            p.dynamic = morph;
            if (keepCopy)
            {
                p.vertexCopy.resize(pv.list.size() * 28);
                for (size_t i = 0; i < pv.list.size(); ++i)
                    CopyVertex(g.records.data() + size_t(pv.list[i]) * recordSize, p.vertexCopy.data() + 28 * i);
            }
            // Frames are indexed by mesh vertex, which fits a part's numbering only when there is
            // one material. A mesh with several materials gets no frames of its own from here.
            if (single)
            {
                p.uvCopy.resize(size_t(V) * 2);
                for (uint32_t v = 0; v < V; ++v)
                    std::memcpy(&p.uvCopy[2 * size_t(v)], g.records.data() + size_t(v) * recordSize + kRecordUv, 8);
                if (!framesGiven)
                {
                    framesGiven = true;
                    p.ownFrames = g.frames;
                    p.morphFrameCount = g.frameCount;
                    p.framesPerSecond = g.fps;
                    p.cyclicBlend = g.cyclic;
                }
            }
        }
        // Order matters: the flags are computed from finished vertices, and the declaration below
        // adds the float stream only when they exist.
        MarkHexVertices(attributes, p);
        bool tangents = !p.tangents.empty();
        RcMeshSplitter::CreateVertexDeclaration(p, tangents ? 3 : 1,
                                                kind == BuildKind::Skinned ? std::max(2u, weights) : 0);
        WriteIndices(p, g, first, n, pv.remap);
        // Triangles are stored material after material, so the next part starts where this one
        // ends. Materials without triangles are skipped above and move nothing.
        first += n;
    }
    for (auto& part : *build.parts)
        part->Upload();
    return true;
}

// Parts cut so that each palette holds at most budget - 1 bones.
bool BuildSplit(MeshBuild& build, uint32_t weights)
{
    ZP_ATTRIBUTES& attributes = *build.attributes;
    DropParts(build);
    uint32_t weightFloats = weights - 1, boneBytes = weights;
    uint32_t recordSize = 40 + 4 * weightFloats + boneBytes;
    MeshGeometry g;
    if (!ReadGeometry(build, recordSize, true, g) || !CheckBoneBytes(attributes, g, boneBytes, weightFloats))
        return false;
    uint32_t V = build.header.vertexCount, T = build.header.triangleCount;
    if (build.skinCopy)
    {
        build.skinCopy->assign(V, MeshSkinVertex());
        for (uint32_t v = 0; v < V; ++v)
        {
            const uint8_t* record = g.records.data() + size_t(v) * recordSize;
            MeshSkinVertex& skin = (*build.skinCopy)[v];
            std::memcpy(skin.position, record + kRecordPosition, 12);
            std::memcpy(skin.weights, record + kRecordWeights, 4 * weightFloats);
            std::memcpy(skin.bones, record + kRecordWeights + 4 * weightFloats, boneBytes);
        }
    }
    if (build.normalLines)
        BuildNormalLines(true, g.records.data(), recordSize, V, build.normalLines);
    std::vector<uint32_t> counts;
    if (!ReadMaterialCounts(attributes, T, counts))
        return false;
    for (uint32_t d = 0; d < counts.size(); ++d)
        if (counts[d] == 0)
            LogWarning("0 triangles in object: '%s' with material: %u", MeshName(attributes), d);
    int32_t budget = GetBoneBudget();
    if (budget < 2)
    {
        MESH_CHECK_FAILED();
        return false;
    }
    size_t limit = size_t(budget - 1);
    uint32_t bones = uint32_t(std::max(0, attributes.GetInt("bones_num")));
    uint32_t weightsOnVertex = uint32_t(attributes.GetInt("weights_on_vertex"));
    // Working tables of the part being collected: slots gives the palette place of each bone,
    // remap the part vertex of each mesh vertex, both -1 when absent; palette and list are their
    // inverses. They have to be back to -1 whenever a new part begins.
    std::vector<int32_t> slots(bones, -1), remap(V, -1), palette;
    std::vector<uint32_t> list;
    uint32_t material = 0, takenInMaterial = 0, partFirst = 0, taken = 0, partTriangles = 0;
    // Turns the collected triangles into a part and empties the tables. Just the entries named in
    // list and palette are reset, so closing costs time by the size of the part and not of the
    // mesh.
    auto close = [&]() {
        auto part = std::make_unique<RcMeshSplitter>();
        RcMeshSplitter& p = *part;
        build.parts->push_back(std::move(part));
        p.format = weights;
        p.textureSet = TextureSetOf(build, material, p.textureNames);
        p.SetupBones(palette.data(), GetMeshVertexLayout(weights).stride, partTriangles, material, p.textureSet,
                     weightsOnVertex, uint32_t(palette.size()), *build.boneNames, *build.boneOffsets);
        FillPart(p, g, list, weightFloats, boneBytes, slots.data(), &g.tangents);
        RcMeshSplitter::CreateVertexDeclaration(p, p.tangents.empty() ? 1 : 3, weights);
        WriteIndices(p, g, partFirst, partTriangles, remap);
        for (uint32_t v : list)
            remap[v] = -1;
        for (int32_t bone : palette)
            slots[size_t(bone)] = -1;
        palette.clear();
        list.clear();
        partFirst = taken;
        partTriangles = 0;
    };
    // Takes triangles in file order and adds each to the open part while its bones fit the
    // palette. A part is closed when the next triangle does not fit, when its material ends, or
    // when the triangles run out. A vertex shared across a cut is copied into both parts.
    while (!counts.empty())
    {
        if (taken == T)
        {
            close();
            break;
        }
        // A part has one material and one texture set, so a new material starts a new part even if
        // the palette has room.
        if (takenInMaterial == counts[material])
        {
            close();
            takenInMaterial = 0;
            if (++material >= counts.size())
                break;
            continue;
        }
        // The palette is extended on trial, and its old size is the point to return to if the
        // triangle does not fit.
        size_t before = palette.size();
        const uint32_t* corners = &g.triangles[size_t(taken) * 3];
        for (int k = 0; k < 3; ++k)
            for (uint32_t b = 0; b < boneBytes; ++b)
            {
                uint8_t bone = g.records[size_t(corners[k]) * recordSize + kRecordWeights + 4 * weightFloats + b];
                if (slots[bone] < 0)
                {
                    slots[bone] = int32_t(palette.size());
                    palette.push_back(bone);
                }
            }
        if (palette.size() <= limit)
        {
            for (int k = 0; k < 3; ++k)
                if (remap[corners[k]] < 0)
                {
                    remap[corners[k]] = int32_t(list.size());
                    list.push_back(corners[k]);
                }
            ++taken;
            ++takenInMaterial;
            ++partTriangles;
            continue;
        }
        // Undoes the trial before closing, because close resets the slots of the bones in palette
        // and would miss those cut off. With a limit of 21 and 20 bones held, a triangle bringing
        // three new ones makes 23; the three are removed, the part is closed and the same triangle
        // is tried again with an empty palette.
        for (size_t i = before; i < palette.size(); ++i)
            slots[size_t(palette[i])] = -1;
        palette.resize(before);
        // With nothing else in the part, the triangle alone needs too many bones. Closing would
        // present the same triangle again forever, so the build gives up and drops all parts.
        if (partTriangles == 0)
        {
            LogError("Mesh '%s': triangle %u needs more than %zu bones", MeshName(attributes), taken, limit);
            DropParts(build);
            return false;
        }
        close();
    }
    for (auto& part : *build.parts)
        part->Upload();
    return true;
}

} // namespace

// The attribute's value is the number of coordinate pairs, 8 bytes each. An absent set, a count of
// zero or less, or one larger than the rest of the stream gives an empty result and reads nothing.
std::vector<float> ReadUvData(ZP_ATTRIBUTES& attributes, const char* name, IAttributeStream& stream)
{
    std::vector<float> out;
    if (!name || attributes.Find(name) < 0)
        return out;
    int32_t n = attributes.GetInt(name);
    if (n <= 0 || uint64_t(n) * 8 > stream.GetRemaining())
        return out;
    out.resize(size_t(n) * 2);
    if (!ReadBytes(stream, out.data(), uint64_t(n) * 8))
        out.clear();
    return out;
}

void ReleaseTextureSets(std::vector<MeshTextureSet>& sets)
{
    if (g_graphics)
        for (const MeshTextureSet& set : sets)
            g_graphics->ReleaseTextureSet(set.handle);
    sets.clear();
}

void AssignMaterials(const MeshRecord& header, ZP_ATTRIBUTES& attributes, std::vector<MeshTextureSet>& sets)
{
    // The default material is written into the mesh's attributes themselves, with all triangles
    // assigned to it. ReadMaterialCounts then finds one ordinary material and the builders need no
    // special case.
    if (attributes.GetInt("materials_num") == 0)
    {
        const char* name = attributes.GetString("name");
        LogWarning("Object '%s' have no material - checker assigned", name ? name : "?");
        attributes.SetInt("materials_num", 1);
        attributes.SetString("material0_diffuse", "checker");
        attributes.SetInt("material0_triangles_num", int32_t(header.triangleCount));
    }
    // Sets from an earlier build are handed back first, otherwise the new ones would be appended
    // behind them and the material numbers would no longer match.
    ReleaseTextureSets(sets);
    int32_t materials = attributes.GetInt("materials_num");
    static const char* const kinds[4] = {"diffuse", "lightmap", "bump", "detail"};
    for (int32_t d = 0; d < materials; ++d)
    {
        MeshTextureSet set;
        for (const char* kind : kinds)
        {
            char attribute[32];
            std::snprintf(attribute, sizeof attribute, "material%d_%s", d, kind);
            const char* value = attributes.GetString(attribute);
            // A kind that is not given is left out of the list, with no empty place for it.
            if (attributes.Find(attribute) < 0 || !value)
                continue;
            std::string file = value;
            size_t dot = file.rfind('.');
            std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
            // Names ending in dds, in upper or lower case, are kept. Any other extension is
            // replaced: "wall.tga" and "wall" both become "wall.t", while ".tga" leaves an empty
            // name and is skipped with a warning.
            bool dds = extension.size() == 3 && std::tolower(extension[0]) == 'd' &&
                       std::tolower(extension[1]) == 'd' && std::tolower(extension[2]) == 's';
            if (!dds)
            {
                file = file.substr(0, dot);
                if (file.empty())
                {
                    LogWarning("%s has empty texture", attribute);
                    continue;
                }
                file += ".t";
            }
            set.names.push_back(file);
        }
        // The pointers are gathered after all names are in place, because adding another could
        // move the strings they point to.
        std::vector<const char*> names;
        for (const std::string& name : set.names)
            names.push_back(name.c_str());
        set.handle = g_graphics ? g_graphics->GetTextureSet(names.data(), int32_t(names.size()), false) : nullptr;
        sets.push_back(std::move(set));
    }
}

bool BuildStaticParts(MeshBuild& build) { return BuildByMaterial(build, BuildKind::Static, 0); }
bool BuildRigidParts(MeshBuild& build) { return BuildByMaterial(build, BuildKind::Rigid, 1); }
// Meshes with one weight per vertex but not exactly one bone come this way too, so their records
// also have to hold 46 bytes.
bool BuildSkinnedParts2(MeshBuild& build) { return BuildByMaterial(build, BuildKind::Skinned, 2); }
bool BuildSkinnedParts3(MeshBuild& build) { return BuildByMaterial(build, BuildKind::Skinned, 3); }
bool BuildSkinnedParts4(MeshBuild& build) { return BuildByMaterial(build, BuildKind::Skinned, 4); }
bool BuildSplitParts2(MeshBuild& build) { return BuildSplit(build, 2); }
bool BuildSplitParts3(MeshBuild& build) { return BuildSplit(build, 3); }
bool BuildSplitParts4(MeshBuild& build) { return BuildSplit(build, 4); }

bool BuildMeshParts(MeshBuild& build)
{
    build.context.graphics = g_graphics;
    build.context.device = g_graphics ? g_graphics->GetDevice() : nullptr;
    build.context.frustum = g_graphics ? &g_graphics->GetFrustum() : nullptr;
    // The frustum stands for the graphics service: without the service it is null, and the build
    // fails here before any texture set is made.
    if (!build.context.frustum || !build.attributes || !build.stream || !build.parts || !build.textureSets ||
        !build.boneNames || !build.boneOffsets)
    {
        MESH_CHECK_FAILED();
        return false;
    }
    ZP_ATTRIBUTES& attributes = *build.attributes;
    // Every material needs its own triangle-count attribute: more materials
    // than attributes can never build, and would only make texture sets.
    if (attributes.GetInt("materials_num") > attributes.GetCount())
    {
        LogError("Mesh '%s': %d materials but %d attributes", MeshName(attributes),
                 attributes.GetInt("materials_num"), attributes.GetCount());
        return false;
    }
    // Must come before the builders, which read the material attributes this may add and the
    // texture sets it fills.
    AssignMaterials(build.header, attributes, *build.textureSets);
    int32_t weights = attributes.GetInt("weights_on_vertex");
    bool built = false;
    if (weights == 0)
        built = BuildStaticParts(build);
    else
    {
        int32_t bones = attributes.GetInt("bones_num");
        // Too many bones for one palette calls for the split builders, which exist for two to four
        // weights; one weight with that many bones fails. Within the budget, a single weight and a
        // single bone make a rigid mesh.
        if (bones > GetBoneBudget())
            built = weights == 2   ? BuildSplitParts2(build)
                    : weights == 3 ? BuildSplitParts3(build)
                    : weights == 4 ? BuildSplitParts4(build)
                                   : false;
        else if (weights == 1 && bones == 1)
            built = BuildRigidParts(build);
        else if (weights == 1 || weights == 2)
            built = BuildSkinnedParts2(build);
        else if (weights == 3)
            built = BuildSkinnedParts3(build);
        else if (weights == 4)
            built = BuildSkinnedParts4(build);
    }
    bool blendUv = attributes.Find("morph_uv0") >= 0;
    for (auto& part : *build.parts)
        part->blendUv = blendUv;
    return built;
}

void BuildNormalLines(bool dynamic, const uint8_t* records, uint32_t recordSize, uint32_t count,
                      IDirect3DVertexBuffer9** out)
{
    // Makes a line list that shows the normals: two 16-byte points per vertex, each a position and
    // a colour. The line runs from the vertex to a point 0.03 along its normal, white at the start
    // and red at the tip. A zero normal gives two equal points and no visible line.
    if (!out || !g_graphics)
        return;
    g_graphics->ReleaseVertexBuffer(*out);
    std::vector<uint8_t> lines(size_t(count) * 32);
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* record = records + size_t(v) * recordSize;
        uint8_t* line = lines.data() + size_t(v) * 32;
        float n[3] = {GetF(record + kRecordNormal), GetF(record + kRecordNormal + 4), GetF(record + kRecordNormal + 8)};
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        std::memcpy(line, record + kRecordPosition, 12);
        PutU(line + 12, 0x00FFFFFFu);
        for (int i = 0; i < 3; ++i)
            PutF(line + 16 + 4 * i, GetF(record + kRecordPosition + 4 * i) + (length > 0 ? 0.03f * n[i] / length : 0));
        PutU(line + 28, 0x00FF0000u);
    }
    *out = MakeFilledBuffer(lines.data(), uint32_t(lines.size()),
                            dynamic ? D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC : D3DUSAGE_WRITEONLY,
                            dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED);
}

// Marks the vertices near height 0 that lie on chosen points of a grid with steps of 0.75 in x and
// 1.299038 in z. The flags go to the float stream as 1 or 0. Without the attribute hexFlags stays
// empty, and no stream is declared or made.
void MarkHexVertices(ZP_ATTRIBUTES& attributes, RcMeshSplitter& part)
{
    if (attributes.Find("hex") < 0)
        return;
    part.hexFlags.assign(part.vertexCount, 0.0f);
    for (uint32_t v = 0; v < part.vertexCount; ++v)
    {
        const uint8_t* vertex = part.vertices.data() + size_t(v) * part.stride;
        float x = GetF(vertex), y = GetF(vertex + 4), z = GetF(vertex + 8);
        // Written as a negated comparison so that a NaN coordinate is skipped as well.
        if (!(std::fabs(y) < 0.1f))
            continue;
        // Rounds to the nearest grid column and row; the two factors are 1 / 0.75 and 1 /
        // 1.299038. The vertex counts if it lies within 0.1 of that point on both axes, and the
        // limit of a million keeps the integer conversions below in range.
        double c = std::floor(double(x * 1.3333334f + 0.5f)), r = std::floor(double(z * 0.76980036f + 0.5f));
        if (!(std::fabs(float(c) * 0.75f - x) < 0.1f) || !(std::fabs(float(r) * 1.299038f - z) < 0.1f) ||
            std::fabs(c) > 1e6 || std::fabs(r) > 1e6)
            continue;
        // Odd rows are shifted against even ones. At x = 1.5, z = 0 the column is 2, shifted to 4,
        // and the vertex is marked; at x = 0 it is 0, shifted to 2, and is not.
        int64_t column = int64_t(c) + ((int64_t(r) & 1) ? -1 : 2);
        // 60000 is a multiple of 6 and does not change the remainder. The second step brings
        // negative remainders up to 0 to 5, so the pattern continues unbroken left of zero: column
        // -2 gives 4.
        int64_t m = ((column + 60000) % 6 + 6) % 6;
        if (m == 0 || m == 4)
            part.hexFlags[v] = 1.0f;
    }
}

// Builds one unskinned part from arrays in memory and puts it in place of all parts held. It keeps
// no vertex copy, so the brightness functions have no effect on it. The part stays in the list
// even when its upload fails and the result is false; a source without positions ends that way.
bool BuildPartFromSource(MeshBuildContext& context, const MeshSource& source,
                         std::vector<std::unique_ptr<RcMeshSplitter>>& parts, ZPCollisionObject* collision)
{
    context.graphics = g_graphics;
    context.frustum = g_graphics ? &g_graphics->GetFrustum() : nullptr;
    if (!context.frustum)
    {
        MESH_CHECK_FAILED();
        return false;
    }
    parts.clear();
    uint32_t positions = uint32_t(source.positions.size() / 3);
    auto part = std::make_unique<RcMeshSplitter>();
    RcMeshSplitter& p = *part;
    p.format = MESH_FORMAT_STATIC;
    p.stride = 36;
    p.vertexCount = positions;
    p.triangleCount = uint32_t(source.triangles.size() / 3);
    p.vertices.assign(size_t(positions) * 36, 0);
    p.uvCopy.assign(size_t(positions) * 2, 0.0f);
    // Normals and coordinates may be shorter than the positions; what is missing reads as 0.
    // Coordinates come three to a vertex, of which the first two are used.
    auto at = [](const std::vector<float>& values, size_t i) { return i < values.size() ? values[i] : 0.0f; };
    for (uint32_t j = 0; j < positions; ++j)
    {
        uint8_t* vertex = p.vertices.data() + size_t(j) * 36;
        float n[3] = {at(source.normals, 3 * j), at(source.normals, 3 * j + 1), at(source.normals, 3 * j + 2)};
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int i = 0; i < 3; ++i)
        {
            PutF(vertex + 4 * i, source.positions[3 * size_t(j) + i]);
            PutF(vertex + 12 + 4 * i, length > 0 ? n[i] / length : 0.0f);
        }
        PutU(vertex + 24, 0xFFFFFFFFu);
        p.uvCopy[2 * size_t(j)] = at(source.uvs, 3 * size_t(j));
        p.uvCopy[2 * size_t(j) + 1] = at(source.uvs, 3 * size_t(j) + 1);
        PutF(vertex + 28, p.uvCopy[2 * size_t(j)]);
        PutF(vertex + 32, p.uvCopy[2 * size_t(j) + 1]);
    }
    // Corners left over after the last full triangle are dropped: 10 indices give 3 triangles and
    // 9 indices.
    p.indices.assign(source.triangles.begin(), source.triangles.begin() + size_t(p.triangleCount) * 3);
    // An index past the last position is pointed at vertex 0, so collision and drawing stay within
    // the vertices.
    for (uint32_t& index : p.indices)
        if (index >= positions)
            index = 0;
    if (collision)
        FillMeshCollision(*collision, p.vertices.data(), 36, 0, positions, p.indices.data(), p.triangleCount);
    BuildVertexDeclaration(0, 1, false, 1, 1, *p.declaration);
    parts.push_back(std::move(part));
    return parts.back()->Upload();
}

// ---- morph frames ------------------------------------------------------------

namespace {

// Changes the memory image and grows the box; nothing is visible until WriteVertexBuffer runs.
// Callers reset the box before the first vertex. A null n leaves the stored normal alone.
void WritePositionAndNormal(RcMeshSplitter& part, uint32_t v, const float* p, const float* n)
{
    const MeshVertexLayout& layout = GetMeshVertexLayout(part.format);
    uint8_t* vertex = part.vertices.data() + size_t(v) * part.stride;
    for (int i = 0; i < 3; ++i)
    {
        PutF(vertex + 4 * i, p[i]);
        if (n)
            PutF(vertex + layout.normal + 4 * i, n[i]);
    }
    GrowBox(part, p);
}

// Moves the part from its previous targets to the current ones. The clock runs from 0 to 1 and
// then stays there, so a finished blend holds the new pose until SetData starts another.
bool BlendTargets(RcMeshSplitter& part, float& clock)
{
    if (!part.blendRunning)
    {
        part.blendRunning = true;
        clock = 0.0f;
    }
    // One blend lasts a single frame period. At 10 frames per second and a time step of 0.02 each
    // call adds 0.2, and the fifth reaches the target.
    clock = std::min(1.0f, clock + (g_kernel ? g_kernel->GetTimeStep() : 0.0f) * float(part.framesPerSecond));
    const MeshVertexLayout& layout = GetMeshVertexLayout(part.format);
    float f = clock;
    for (uint32_t v = 0; v < part.vertexCount; ++v)
    {
        float p[3], n[3];
        const float* prev = part.previousTarget[0];
        const float* cur = part.currentTarget[0];
        for (int i = 0; i < 3 && prev && cur; ++i)
            p[i] = cur[3 * v + i] * f + prev[3 * v + i] * (1.0f - f);
        bool normals = part.previousTarget[1] && part.currentTarget[1];
        for (int i = 0; i < 3 && normals; ++i)
            n[i] = part.currentTarget[1][3 * v + i] * f + part.previousTarget[1][3 * v + i] * (1.0f - f);
        if (prev && cur)
            WritePositionAndNormal(part, v, p, normals ? n : nullptr);
        if (part.blendUv && part.previousTarget[2] && part.currentTarget[2])
            for (int i = 0; i < 2; ++i)
                PutF(part.vertices.data() + size_t(v) * part.stride + layout.uv + 4 * i,
                     part.currentTarget[2][2 * v + i] * f + part.previousTarget[2][2 * v + i] * (1.0f - f));
    }
    return WriteVertexBuffer(part);
}

// One pointer in either array is enough, and stored frames are then left aside in favour of the
// targets.
bool InTargetMode(const RcMeshSplitter& part)
{
    for (int i = 0; i < 3; ++i)
        if (part.previousTarget[i] || part.currentTarget[i])
            return true;
    return false;
}

} // namespace

// Plays the part's frames on its own clock and writes the pose between two of them. External
// frames take the place of its own when set. It returns false, with nothing written, when there
// are no frames, no speed or no buffer. Frame and clock belong to the caller and carry the
// playback position between calls.
bool AdvancePartMorph(RcMeshSplitter& part, int32_t& frame, float& clock)
{
    const float* frames = part.externalFrames ? part.externalFrames : part.ownFrames.data();
    uint32_t F = part.morphFrameCount;
    bool normals = part.externalFrames && part.externalFramesHaveNormals;
    if (InTargetMode(part))
        return part.framesPerSecond && part.vertexBuffer ? (ResetBox(part), BlendTargets(part, clock)) : false;
    if (!frames || F == 0 || part.framesPerSecond == 0 || !part.vertexBuffer ||
        (!part.externalFrames && part.ownFrames.size() < size_t(F) * part.vertexCount * 3))
        return false;
    ResetBox(part);
    uint32_t R = part.cyclicBlend;
    // A negative frame asks for a random start from 0 to F - 1, so that copies of one mesh do not
    // move in step. A frame past the end goes to R.
    if (frame < 0 || uint32_t(frame) >= F)
        frame = frame < 0 ? int32_t(crt_rand() * int(F - 1) / CRT_RAND_MAX) : int32_t(R);
    float period = 1.0f / float(part.framesPerSecond);
    clock += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    if (clock >= period)
    {
        // Keeps just the part of the clock within a period. With a period of 0.1 a clock of 0.25
        // becomes 0.05 and the frame moves on by one, so a long step slows the animation instead
        // of skipping frames.
        clock -= std::floor(clock / period) * period;
        // The restart is at R and not at 0, because frames 0 to R - 1 have already been mixed into
        // the last R frames.
        if (uint32_t(++frame) >= F)
            frame = int32_t(R);
    }
    float d = clock / period;
    uint32_t c = uint32_t(frame);
    uint32_t g = c + 1 < F ? c + 1 : R;
    size_t frameSize = size_t(part.vertexCount) * 3 * (normals ? 2 : 1);
    // Each frame holds all positions first and then, if there are any, all normals; frameSize
    // covers both halves.
    auto at = [&](uint32_t f, uint32_t v, bool normal) {
        return frames + size_t(f) * frameSize + (normal ? size_t(part.vertexCount) * 3 : 0) + 3 * size_t(v);
    };
    // The last R frames fade into the first ones. With F = 10 and R = 4, frame 6 is paired with
    // frame 0 and frame 9 with frame 3, while x climbs from 0 to 1. At the end of frame 9 the pose
    // has reached frame 4, which is where playback continues, so the loop has no jump.
    bool loop = R > 0 && c + R >= F;
    uint32_t e = loop ? R + c - F : 0;
    uint32_t e2 = e + 1 >= F ? 0 : e + 1;
    float x = loop ? (float(e) + d) / float(R) : 0.0f;
    for (uint32_t v = 0; v < part.vertexCount; ++v)
    {
        float pose[2][3];
        for (int half = 0; half < (normals ? 2 : 1); ++half)
            for (int i = 0; i < 3; ++i)
            {
                float value = at(c, v, half)[i] * (1.0f - d) + at(g, v, half)[i] * d;
                if (loop)
                    value = value * (1.0f - x) + (at(e, v, half)[i] * (1.0f - d) + at(e2, v, half)[i] * d) * x;
                pose[half][i] = value;
            }
        WritePositionAndNormal(part, v, pose[0], normals ? pose[1] : nullptr);
    }
    return WriteVertexBuffer(part);
}

// For a part driven from outside this shows the frame and clock it is given and adds no time
// itself; other parts go to AdvancePartMorph. A second animation can be mixed in, weighted by its
// weight field. A frame beyond the last gives false and no wrap, so the driver decides what
// follows.
bool UpdatePartMorph(int32_t& frame, const ZPUID& owner, RcMeshSplitter& part, float& clock,
                     const MorphSecond* second)
{
    if (!part.externallyDriven)
        return AdvancePartMorph(part, frame, clock);
    // The second set is ignored once the owner is no longer valid, so its frames are not read.
    if (g_kernel && !g_kernel->IsObjectValid(owner))
        second = nullptr;
    if (InTargetMode(part))
        return part.framesPerSecond && part.vertexBuffer ? (ResetBox(part), BlendTargets(part, clock)) : false;
    const float* frames = part.externalFrames ? part.externalFrames : part.ownFrames.data();
    uint32_t F = part.morphFrameCount;
    if (!frames || F == 0 || part.framesPerSecond == 0 || !part.vertexBuffer)
        return false;
    // A part's own frames hold F frames, external sets F + 1: frame F is read
    // only from an external set.
    uint32_t last = part.externalFrames ? F : F - 1;
    if (frame < 0)
        frame = int32_t(crt_rand() * int(F - 1) / CRT_RAND_MAX);
    float period = 1.0f / float(part.framesPerSecond);
    if (clock >= period)
    {
        clock -= std::floor(clock / period) * period;
        ++frame;
    }
    if (uint32_t(frame) > last)
        return false;
    ResetBox(part);
    if (part.weightsPerVertex == 1)
        return WriteVertexBuffer(part);
    bool normals = part.externalFrames && part.externalFramesHaveNormals;
    float d = clock / period;
    uint32_t c = uint32_t(frame);
    // A loop frame past the end of the set is replaced by 0.
    uint32_t loop = part.externalLoopFrame > F ? 0 : part.externalLoopFrame;
    uint32_t g = c + 1 <= F ? c + 1 : loop;
    // With its own 10 frames, frame 9 would blend toward frame 10, which does not exist there, so
    // it is held. In an external set frame 10 exists, and from it the blend goes to the loop
    // frame.
    if (g > last)
        g = c;
    size_t frameSize = size_t(part.vertexCount) * 3 * (normals ? 2 : 1);
    auto at = [&](const float* set, size_t size, uint32_t f, uint32_t v, bool normal) {
        return set + size_t(f) * size + (normal ? size_t(part.vertexCount) * 3 : 0) + 3 * size_t(v);
    };
    // Mixing is limited to unskinned parts and to a second frame below F. Both sets are indexed by
    // the same vertex numbers, so they must describe the same mesh.
    bool cross = part.weightsPerVertex == 0 && second && second->frames && second->frame >= 0 &&
                 uint32_t(second->frame) < F;
    uint32_t s = cross ? uint32_t(second->frame) : 0;
    uint32_t s2 = cross && s + 1 < F ? s + 1 : s;
    // The second set may come with or without normals independently of the first, so it needs a
    // frame size of its own.
    size_t secondSize = size_t(part.vertexCount) * 3 * (cross && second->normals ? 2 : 1);
    for (uint32_t v = 0; v < part.vertexCount; ++v)
    {
        float pose[2][3];
        for (int half = 0; half < (normals ? 2 : 1); ++half)
            for (int i = 0; i < 3; ++i)
            {
                float value = at(frames, frameSize, c, v, half)[i] * (1.0f - d) + at(frames, frameSize, g, v, half)[i] * d;
                // Normals are mixed when both sets have them; otherwise the first set's normals
                // are used as they are.
                if (cross && (half == 0 || second->normals))
                {
                    float other = at(second->frames, secondSize, s, v, half)[i] * (1.0f - d) +
                                  at(second->frames, secondSize, s2, v, half)[i] * d;
                    // A weight of 1 shows the first animation alone and 0 the second alone. Both
                    // were blended with the same d, so they share one position within the frame.
                    value = value * second->weight + other * (1.0f - second->weight);
                }
                pose[half][i] = value;
            }
        WritePositionAndNormal(part, v, pose[0], normals ? pose[1] : nullptr);
    }
    return WriteVertexBuffer(part);
}

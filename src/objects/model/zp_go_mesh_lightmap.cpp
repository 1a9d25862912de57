// The mesh object's lightmap baking: its surface captured in lightmap
// coordinates through float targets, one directional light's level per
// texel with shadows from a depth image or rays, the gaps filled, and the
// texture saved.
#include "objects/model/zp_go_mesh.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "objects/model/zp_lightmap_bake.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kFormatX8R8G8B8 = 4;
constexpr int32_t kFormatR32F = 9;
constexpr uint32_t kUseBakedFlag = 1;
constexpr uint32_t kRaysFlag = 2;

// The order is a contract with Component: entries 0 to 2 write position x, y, z and entries 3 to 5
// normal x, y, z. Reordering the list would put values into the wrong field.
const char* const kSurfacePrograms[6] = {
    "system\\shaders\\BuildObjectSurface_Pos_X.fx",    "system\\shaders\\BuildObjectSurface_Pos_Y.fx",
    "system\\shaders\\BuildObjectSurface_Pos_Z.fx",    "system\\shaders\\BuildObjectSurface_Normal_X.fx",
    "system\\shaders\\BuildObjectSurface_Normal_Y.fx", "system\\shaders\\BuildObjectSurface_Normal_Z.fx",
};
// Shared by the six passes, whatever its name says, so the choice of component rests on the vertex
// program.
const char kSurfacePixelProgram[] = "system\\shaders\\BuildObjectSurface_Pos_X_PS.fx";

// Maps a pass number to its field: 1 is position[1], and 4 is normal[1], since 4 - 3 = 1. Valid
// for 0 to 5.
float& Component(LightmapTexel& texel, int32_t k) { return k < 3 ? texel.position[k] : texel.normal[k - 3]; }

// The light's look-at view; a light straight along the up axis looks with
// the z axis as its up instead.
Matrix4 LightView(const Vector3& eye, const Vector3& target)
{
    Matrix4 view;
    if (!MatrixLookAt(view, eye, target, Vector3(0.0f, 1.0f, 0.0f)))
        MatrixLookAt(view, eye, target, Vector3(0.0f, 0.0f, 1.0f));
    return view;
}

// Whether the segment meets the surface of any mesh object of the scene
// list (groups and helpers have boxes, not surfaces).
bool SceneHit(const Vector3& start, const Vector3& end)
{
    // A negative distance means a miss, and the search ends at the first hit because a shadow
    // needs just one. The mesh being baked is not left out, so the caller must start the segment
    // slightly off its surface.
    for (const ZPUID& id : ZPRenderable::GetSceneList())
        if (ZPIGObject* object = id.kind == 3 ? ZPIGObject::FromUid(id) : nullptr)
            if (object->RayHitDistance(start, end, nullptr) >= 0.0f)
                return true;
    return false;
}

// Releases its surface when the scope ends, which covers the early returns below. It must not be
// copied, as both copies would release the same surface, and should be filled once, since a second
// write would lose the first reference.
class ScopedSurface
{
public:
    ~ScopedSurface()
    {
        if (surface)
            surface->Release();
    }
    IDirect3DSurface9* surface = nullptr;
};

} // namespace

ZPMeshResource* ZPMesh::LightmapResource()
{
    if (ZPMeshResource* current = CurrentResource())
        return current;
    // The first entry starts at -1 so that, if GetLodMesh leaves it alone, the test below gives
    // null rather than asking for mesh 0.
    int32_t ref[2] = {-1, 0};
    GetLodMesh(ref, 0);
    return m_geometry && ref[0] >= 0 ? m_geometry->GetMeshResource(ref) : nullptr;
}

// Draws the mesh into a one-channel float target, copies that back to system memory and stores the
// values as component k of the texels. If the resource or a shader is missing, nothing is drawn
// and the cleared zeros are read back, so the call can succeed without marking a texel valid.
bool ZPMesh::CaptureSurface(int32_t k, uint32_t width, uint32_t height)
{
    if (m_texels.empty() || (height == 0 && width != 0) || !g_graphics)
        return false;
    ZP_GRAPHICS& graphics = *g_graphics;
    IDirect3DDevice9* device = graphics.GetDevice();
    if (!device)
        return false;
    // A float channel keeps world coordinates and negative normal parts as they are, where an
    // 8-bit channel would clamp them to 0 to 1.
    GENERAL_TEXTURE* target = graphics.CreateTexture(kFormatR32F, int32_t(width), int32_t(height), 1, true, false,
                                                     false, false);
    if (!target)
        return false;
    // A depth surface of the target's size, as a target larger than the
    // screen's own depth surface needs.
    ScopedSurface depthSurface;
    // SaveRenderTarget comes last in the condition, so a failure here leaves nothing to restore.
    // From this point on, each exit must call RestoreRenderTarget.
    if (FAILED(device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 &depthSurface.surface, nullptr)) ||
        !graphics.SaveRenderTarget())
    {
        target->Release();
        return false;
    }
    if (!graphics.SetRenderTarget(target, depthSurface.surface, nullptr))
    {
        graphics.RestoreRenderTarget();
        target->Release();
        return false;
    }
    graphics.SetViewport(RECT{0, 0, LONG(width), LONG(height)});
    // The clear to zero matters to the result: the read-back below treats a nonzero value as a
    // sign that the mesh covered the texel.
    graphics.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0, nullptr);
    ShaderProgram* vertex = graphics.LoadVertexShader(kSurfacePrograms[k], nullptr);
    ShaderProgram* pixel = graphics.LoadPixelShader(kSurfacePixelProgram, nullptr);
    // Works on a copy, as the object's own matrix is still needed for Render. Normals are
    // directions, so passes 3 to 5 drop the translation in the last row; otherwise an object's
    // place in the world would be added to them.
    Matrix4 world = worldMatrix;
    if (k >= 3)
        world(3, 0) = world(3, 1) = world(3, 2) = 0.0f;
    // After the transpose each row holds the factors for one output coordinate, so a shader can
    // get it with a single dot product.
    MatrixTranspose(world);
    graphics.SetShaderConstant(9, ZPShaderValue::Matrix(world));
    ZPMeshResource* resource = LightmapResource();
    if (resource && vertex && vertex->HasShader() && pixel && pixel->HasShader())
    {
        graphics.BeginTechnique("lmbuild", -1);
        graphics.BeginTechnique("line", -1);
        graphics.SetRenderState(D3DRS_CLIPPING, 0);
        graphics.SetVertexShader(vertex);
        graphics.SetPixelShader(pixel);
        // These settings stay on the resource after the draw, so they are undone right after
        // Render. Left in place, later draws of the same resource would keep using the bake's
        // programs.
        resource->SetVertexShaderOverride(vertex->GetVertexShader());
        resource->SetPixelShaderOverride(pixel->GetPixelShader());
        // Triangles laid out in lightmap coordinates may be mirrored and wind the other way, and
        // culling would leave holes where they belong.
        resource->noCulling = true;
        OrientedBox box = m_box;
        resource->Render(worldMatrix, &box, -1, true, nullptr, nullptr);
        resource->noCulling = false;
        resource->SetVertexShaderOverride(nullptr);
        resource->SetPixelShaderOverride(nullptr);
        graphics.EndTechnique("line", -1);
        graphics.SetRenderState(D3DRS_CLIPPING, 1);
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
        graphics.EndTechnique("lmbuild", -1);
    }
    if (vertex)
        vertex->Release();
    if (pixel)
        pixel->Release();
    graphics.RestoreRenderTarget();
    bool read = false;
    ScopedSurface copy, surface;
    auto* texture = static_cast<IDirect3DTexture9*>(target->GetD3DTexture());
    // Direct3D 9 cannot lock an ordinary render target texture, so the pixels go through a system
    // memory surface of the same size and format.
    if (texture &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &copy.surface,
                                                      nullptr)) &&
        SUCCEEDED(texture->GetSurfaceLevel(0, &surface.surface)) &&
        SUCCEEDED(device->GetRenderTargetData(surface.surface, copy.surface)))
    {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(copy.surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)) && locked.pBits)
        {
            for (uint32_t y = 0; y < height; ++y)
            {
                // Rows are stepped by the pitch because the driver may pad them beyond width times
                // 4 bytes.
                const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
                for (uint32_t x = 0; x < width; ++x)
                {
                    float value;
                    std::memcpy(&value, row + size_t(x) * 4, 4);
                    LightmapTexel& texel = m_texels[size_t(y) * width + x];
                    Component(texel, k) = value;
                    // The mark is set by whichever pass finds a nonzero value and is not cleared
                    // by the others. A texel at x = 0 with normal (0, 1, 0) stores 0 in pass 0 but
                    // is marked in pass 4 at the latest.
                    if (value != 0.0f)
                        texel.valid = 1;
                }
            }
            copy.surface->UnlockRect();
            read = true;
        }
    }
    target->Release();
    return read;
}

// A texture that already has a name keeps it through a new bake. Otherwise the name comes from the
// object: one called crate gives resources\crate_lightmap.t.
std::string ZPMesh::LightmapFileName()
{
    if (m_lightmapTexture && m_lightmapTexture->GetName() && m_lightmapTexture->GetName()[0])
        return m_lightmapTexture->GetName();
    return "resources\\" + std::string(name.GetText()) + "_lightmap.t";
}

// Captures the surface, builds the shadow source, shades each covered texel, then fills the rest.
// The light vector points the way the light travels. The old lightmap is gone from the start, so a
// false return leaves the mesh without one.
bool ZPMesh::BakeLightmap(uint32_t width, uint32_t height, const Vector3& light)
{
    m_texels.clear();
    // Must come before the release below, or the active pointer would be left on a texture this
    // mesh has given up. An active lightmap from elsewhere is kept.
    if (m_activeLightmap == m_lightmapTexture)
        m_activeLightmap = nullptr;
    // Read before the old texture is released, because the name may come from it.
    const std::string fileName = LightmapFileName();
    if (m_lightmapTexture)
        m_lightmapTexture->Release();
    m_lightmapTexture = nullptr;
    m_texels.assign(size_t(width) * height, LightmapTexel());
    for (int32_t k = 0; k < 6; ++k)
        if (!CaptureSurface(k, width, height))
            return false;
    if (!g_graphics)
        return false;
    ZP_GRAPHICS& graphics = *g_graphics;

    // The light's frame around the object's box.
    const Vector3 direction = Vec3Normalized(light);
    const Vector3 centre = m_box.worldCentre;
    const float diagonal = 2.0f * Vec3Length(m_box.worldExtents);
    // Half the diagonal is the radius of a sphere around the box, so the far side of the box ends
    // up at the depth range. With a range of 1000 and a radius of 50, the eye stands 950 before
    // the centre and the farthest point is at most 1000 away.
    const Vector3 eye = centre - direction * (kLightmapDepthRange - diagonal / 2.0f);
    const Matrix4 view = LightView(eye, centre + direction);
    // Starting values beyond real coordinates, so the first corner replaces them.
    Vector3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    for (int i = 0; i < 8; ++i)
    {
        const Vector3 p = Vec3TransformPoint(m_box.GetCorner(i), view);
        low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    // The short inverse is enough, as a look-at view holds just rotation and translation.
    Matrix4 toWorld = view;
    toWorld.InvertOrthonormal();
    // The half unit on each side keeps the box's edges off the border of the depth image. Corners
    // from -10 to 10 give a box 21 wide. Depth runs from the nearest corner to the full range.
    ObbFromMinMax(m_lightBox, toWorld, Vector3(low.x - 0.5f, low.y - 0.5f, low.z),
                  Vector3(high.x + 0.5f, high.y + 0.5f, kLightmapDepthRange));

    // The depth image from the light, unless rays are asked for.
    std::vector<float> depth;
    Matrix4 lightViewProjection;
    // Without a geometry service, or if it returns no image, depth stays empty, and that is what
    // sends the shading loop to rays.
    if (!(m_lightmapFlags & kRaysFlag) && m_geometry)
    {
        HeightFieldRequest request;
        request.eye = eye;
        request.target = eye + direction * kLightmapDepthRange;
        request.areaWidth = 2.0f * m_lightBox.extents.x;
        request.areaHeight = 2.0f * m_lightBox.extents.y;
        request.depthOffset = 2.0f * m_lightBox.extents.z;
        request.width = request.height = int32_t(kLightmapDepthSize);
        if (float* image = m_geometry->RenderHeightField(&request))
        {
            // The image is copied and then freed with MemFree, since this caller owns the returned
            // block.
            depth.assign(image, image + size_t(kLightmapDepthSize) * kLightmapDepthSize);
            MemFree(image);
            StoreLightDepthTexture(depth);
            Matrix4 scale;
            // Maps the covered area to -1 to 1: with a width of 21, x = 10.5 becomes 1. The area
            // and the scale must come from the same request, or texels would look up the wrong
            // depth.
            scale(0, 0) = 1.0f / (request.areaWidth / 2.0f);
            scale(1, 1) = 1.0f / (request.areaHeight / 2.0f);
            scale(2, 2) = 1.0f / (kLightmapDepthRange + request.depthOffset);
            lightViewProjection = MatrixMultiply(LightView(eye, request.target), scale);
        }
    }

    GENERAL_TEXTURE* texture =
        graphics.CreateTexture(kFormatX8R8G8B8, int32_t(width), int32_t(height), 1, false, false, false, false);
    if (!texture)
        return false;
    texture->SetName(fileName.c_str());
    auto* deviceTexture = static_cast<IDirect3DTexture9*>(texture->GetD3DTexture());
    D3DLOCKED_RECT locked{};
    if (!deviceTexture || FAILED(deviceTexture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
    {
        texture->Release();
        return false;
    }
    // Flips the rows: texel row 0 goes to the bottom of the texture, so with a height of 256 it
    // lands in row 255.
    auto put = [&](uint32_t x, uint32_t y, uint32_t colour) {
        auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(height - 1 - y) * size_t(locked.Pitch);
        std::memcpy(row + size_t(x) * 4, &colour, 4);
    };

    // Shading.
    std::vector<uint32_t> colours(m_texels.size(), 0);
    std::vector<uint8_t> covered(m_texels.size(), 0);
    std::vector<uint32_t> secondRow(width, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const size_t at = size_t(y) * width + x;
            const LightmapTexel& texel = m_texels[at];
            uint32_t colour = 0;
            if (texel.valid)
            {
                covered[at] = 1;
                const Vector3 n = Vec3Normalized(Vector3(texel.normal[0], texel.normal[1], texel.normal[2]));
                const Vector3 p(texel.position[0], texel.position[1], texel.position[2]);
                // The small step along the normal keeps a surface from shadowing itself through
                // rounding.
                const Vector3 offset = p + n * kLightmapNormalOffset;
                bool shadowed = false;
                // A surface faces the light when its normal runs against it. With light (0, -1,
                // 0), a floor with normal (0, 1, 0) gives -1 and is tested, while a ceiling with
                // normal (0, -1, 0) gives 1 and skips the shadow search.
                if (Vec3Dot(n, light) <= 0.0f)
                {
                    if (!depth.empty())
                    {
                        const Vector3 projected = Vec3TransformPoint(p, lightViewProjection);
                        // Image rows run downwards while y runs upwards, hence the 1 minus: y = 1
                        // gives row 0, and x = y = 0 gives the middle of the image.
                        const int64_t row = int64_t((1.0f - (projected.y + 1.0f) / 2.0f) * float(kLightmapDepthSize));
                        const int64_t column = int64_t((projected.x + 1.0f) / 2.0f * float(kLightmapDepthSize));
                        float stored = LightmapDepthAt(depth, row * int64_t(kLightmapDepthSize) + column);
                        // Where nothing was drawn the image holds 0: nothing
                        // stands between the light and the texel.
                        if (!(stored > 0.0f))
                            stored = kLightmapDepthRange;
                        const float z = Vec3TransformPoint(offset, lightViewProjection).z;
                        // In shadow when the image holds something nearer to the light than the
                        // shifted point.
                        shadowed = stored < z * kLightmapDepthRange;
                    }
                    else
                        shadowed = SceneHit(offset, offset - light * kLightmapRayLength);
                }
                colour = LightmapGrey(LightmapLevel(n, light, shadowed));
            }
            colours[at] = colour;
            put(x, y, colour);
            if (y == 1)
                secondRow[x] = colour;
        }
    // The texture's first row repeats texel row 1.
    if (height > 1)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(x) * 4, &secondRow[x], 4);

    // Runs after shading because it needs the finished colours and the covered marks. Without it,
    // texture filtering at the edges of covered areas would blend in the black of empty texels.
    FillLightmapGaps(colours, covered, width, height, kLightmapGapPasses);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (!m_texels[size_t(y) * width + x].valid)
                put(x, y, colours[size_t(y) * width + x]);
    deviceTexture->UnlockRect(0);
    // Stored only once the texture is complete and unlocked, so earlier failures do not leave a
    // half-written one behind.
    m_lightmapTexture = texture;
    if (m_lightmapFlags & kUseBakedFlag)
        m_activeLightmap = texture;
    return true;
}

void ZPMesh::StoreLightDepthTexture(const std::vector<float>& depth)
{
    if (m_lightDepthTexture)
        m_lightDepthTexture->Release();
    m_lightDepthTexture = g_graphics->CreateTexture(kFormatX8R8G8B8, int32_t(kLightmapDepthSize),
                                                    int32_t(kLightmapDepthSize), 1, false, false, false, false);
    auto* texture = m_lightDepthTexture ? static_cast<IDirect3DTexture9*>(m_lightDepthTexture->GetD3DTexture()) : nullptr;
    D3DLOCKED_RECT locked{};
    if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
        return;
    // Scales the depth range to 0 to 255, which falls in the lowest byte, the blue channel. Half
    // the range gives 127.5, stored as 127.
    const float scale = 255.0f / kLightmapDepthRange;
    for (uint32_t y = 0; y < kLightmapDepthSize; ++y)
    {
        auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(kLightmapDepthSize - 1 - y) * size_t(locked.Pitch);
        for (uint32_t x = 0; x < kLightmapDepthSize; ++x)
        {
            const float v = depth[size_t(y) * kLightmapDepthSize + x] * scale;
            // Converting a float outside the integer's range is undefined in C++, so the value is
            // bounded first; the limit is the largest float below 2 to the 32nd. Negative values
            // and NaN fail the first test and become 0.
            const uint32_t texel = v > 0.0f && v < 4294967040.0f ? uint32_t(v) : 0u;
            std::memcpy(row + size_t(x) * 4, &texel, 4);
        }
    }
    texture->UnlockRect(0);
}

// Needs a completed bake. A given name stays on the texture, so a later save with null, and the
// next bake, use it again.
bool ZPMesh::SaveLightmap(const char* lightmapName)
{
    if (!m_lightmapTexture)
        return false;
    if (lightmapName)
        m_lightmapTexture->SetName(lightmapName);
    // The file is written from the texture's mirror in the saved format.
    if (!m_lightmapTexture->MakeMirror(kFormatX8R8G8B8))
        return false;
    return m_lightmapTexture->SaveT(m_lightmapTexture->GetName());
}

/*
 * Keeps a scrolling cloud layer: a disc mesh drawn around the camera during reflection rendering,
 * and a pair of shadow planes passed to the geometry service. Process advances the scroll offsets
 * and derives the planes from them, and Render uses the same offsets for the disc's texture.
 * Loading from script and editing in the panel both change the public fields and then call
 * RebuildClouds, which reloads the texture and refills the buffers. One field table serves script
 * reading, script writing and the editor controls.
 */
#include "objects/scenery/zp_go_clouds.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_light.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_vertex_decls.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoClouds, "ZPGoClouds");

namespace {

constexpr const char* kCloudsSource = "zp_go_clouds";
constexpr uint32_t kCloudsType = 41;
constexpr const char* kCloudsDefaultTexture = "resources\\hexagons\\models\\clouds\\clouds_big.t";

enum : int32_t
{
    kCloudKeySpeed = 395,
    kCloudKeyDirection = 479,
    kCloudKeyTexture = 106,
    kCloudKeyScale = 480,
    kCloudKeyRadius = 285,
    kCloudKeyFadePart = 481,
    kCloudKeyHeight = 280,
};

const char* const kCloudPages[1] = {"system\\tools\\scrollclouds.rs"};

// The editor page's controls.
enum : int32_t
{
    kCloudIdSpeed = 1000,
    kCloudIdDirection = 1001,
    kCloudIdScale = 1002,
    kCloudIdRadius = 1003,
    kCloudIdFadePart = 1004,
    kCloudIdTexture = 1005,
    kCloudIdHeight = 1006,
};

// Texture repeats per world unit: a scale of 1000 gives 0.001, so one repeat spans 1000 units. A
// scale of zero or less gives 0 instead of a division by zero, which also stops the scroll.
float CloudStep(float scale)
{
    return scale > 0.0f ? 1.0f / scale : 0.0f;
}

} // namespace

// Vertex 0 is the centre; step k puts its inner point at 1 + 2k and its outer point at 2 + 2k. A
// radius of 10000 with a fade part of 0.1 places the inner ring at 9000. Alpha is full up to there
// and zero at the outer rim, so the edge fades out.
void BuildCloudDisc(float radius, float fadePart, std::array<CloudVertex, CLOUD_DISC_VERTICES>& vertices,
                    std::array<uint16_t, CLOUD_DISC_TRIANGLES * 3>& indices)
{
    const float inner = (1.0f - fadePart) * radius;
    vertices[0] = {0.0f, 0.0f, 0.0f, 0xFFFFFFFFu};
    for (uint32_t k = 0; k < 16; ++k)
    {
        // Each step turns by 2 * 0.19634955 radians, which is 22.5 degrees, so 16 steps close the
        // circle.
        const float a = float(2 * k) * 0.19634955f;
        vertices[1 + 2 * k] = {std::cos(a) * inner, 0.0f, std::sin(a) * inner, 0xFFFFFFFFu};
        vertices[2 + 2 * k] = {std::cos(a) * radius, 0.0f, std::sin(a) * radius, 0x00FFFFFFu};
    }
    uint32_t n = 0;
    for (uint32_t k = 0; k < 16; ++k)
    {
        // The modulo joins the last step to the first: for k = 15 the points are 31 and 32, and
        // the next ones are 1 and 2.
        const uint16_t i = uint16_t(1 + 2 * k), o = uint16_t(i + 1);
        const uint16_t i2 = uint16_t(1 + 2 * ((k + 1) % 16)), o2 = uint16_t(i2 + 1);
        // One triangle runs from the centre to the inner ring, and two fill the band between the
        // rings. Nine indices over 16 steps make 144, exactly the size of the array.
        for (uint16_t index : {uint16_t(0), i, i2, i, o2, i2, i, o, o2})
            indices[n++] = index;
    }
}

// The offsets move against the wind vector. With direction 315, speed 3, scale 1000 and a step of
// one second, U falls by about 0.0021 and wraps from 0 to about 0.9979, while V rises by about
// 0.0021.
void AdvanceCloudScroll(float& scrollU, float& scrollV, float direction, float speed, float scale, float dt)
{
    const float a = direction * 0.017453292f;
    const float s = CloudStep(scale);
    scrollU -= std::cos(a) * speed * s * dt;
    scrollV -= std::sin(a) * speed * s * dt;
    // Subtracting the floor wraps in both directions, so one large time step is handled like many
    // small ones.
    scrollU -= std::floor(scrollU);
    scrollV -= std::floor(scrollV);
    // For a tiny negative offset the subtraction rounds up to exactly 1.
    if (!(scrollU < 1.0f))
        scrollU = 0.0f;
    // The negated comparison also catches NaN, which would otherwise stay in the offset for good.
    if (!(scrollV < 1.0f))
        scrollV = 0.0f;
}

// Each plane holds factors for x, y and z and a constant. Without a sun row, at scale 1000 and
// height 150, the default direction ends up as (-1, 1, -1), so u becomes 0.001, -0.001, 0 and
// -0.15 minus the scroll.
void CloudShadowPlanes(float scrollU, float scrollV, float scale, float height, const float* sunRow, float u[4],
                       float v[4])
{
    const float s = CloudStep(scale);
    float d[3] = {1.0f, -1.0f, 1.0f};
    if (sunRow)
        std::memcpy(d, sunRow, sizeof d);
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0.0f)
        for (float& c : d)
            c /= length;
    // Only a downward direction is divided by its y, which turns x and z into the sideways shift
    // per unit of height. A level direction is left at unit length, so there is no division by
    // zero.
    if (d[1] < 0.0f)
    {
        // The divisor is copied first because the loop overwrites d[1] with 1 before it reaches
        // d[2].
        const float y = d[1];
        for (float& c : d)
            c /= y;
    }
    u[0] = s, u[1] = s * d[0], u[2] = 0.0f, u[3] = s * d[0] * height - scrollU;
    v[0] = 0.0f, v[1] = s * d[2], v[2] = s, v[3] = s * d[2] * height - scrollV;
}

// The default texture name has to be set before RebuildClouds loads it. Without a device the
// declaration and the shader stay null, and Render returns early on either.
ZPGoClouds::ZPGoClouds(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoClouds"), m_owner(owner)
{
    texture = kCloudsDefaultTexture;
    uid.kind = kCloudsType;
    plvl = 0;
    if (g_graphics && g_graphics->GetDevice())
    {
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END(),
        };
        m_decl = std::make_unique<ZPVertexDecl>();
        m_decl->Create(elements);
        m_vertexShader = g_graphics->LoadVertexShader("system\\shaders\\clouds.fx", nullptr);
        m_technique = g_graphics->FindTechnique("clouds");
    }
    RebuildClouds();
}

ZPGoClouds::~ZPGoClouds()
{
    if (m_vertexShader)
        m_vertexShader->Release();
    if (m_texture)
        m_texture->Release();
    ReleaseBuffers();
    m_decl.reset();
}

void ZPGoClouds::ReleaseBuffers()
{
    if (!g_graphics)
        return;
    g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
    g_graphics->ReleaseIndexBuffer(m_indexBuffer);
}

// Old buffers and texture go first, so a rebuild does not leak them. On failure one buffer may
// already exist; RebuildClouds releases it. The texture is kept even when a buffer cannot be made.
bool ZPGoClouds::BuildCloudGeometry()
{
    ReleaseBuffers();
    if (m_texture)
        m_texture->Release();
    // Cleared before the graphics check, so that no released pointer is left behind on the early
    // return.
    m_texture = nullptr;
    if (!g_graphics)
        return false;
    m_texture = g_graphics->LoadTexture(texture.GetText(), nullptr, false, false);
    m_vertexCount = CLOUD_DISC_VERTICES;
    m_triangleCount = CLOUD_DISC_TRIANGLES;
    std::array<CloudVertex, CLOUD_DISC_VERTICES> vertices;
    std::array<uint16_t, CLOUD_DISC_TRIANGLES * 3> indices;
    BuildCloudDisc(radius, fadePart, vertices, indices);
    void* lock = nullptr;
    if (FAILED(g_graphics->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                              m_vertexBuffer, kCloudsSource, __LINE__)) ||
        !m_vertexBuffer || FAILED(m_vertexBuffer->Lock(0, sizeof vertices, &lock, 0)) || !lock)
        return false;
    std::memcpy(lock, vertices.data(), sizeof vertices);
    m_vertexBuffer->Unlock();
    // Reset so that the null test below judges the index buffer's lock and not the earlier
    // pointer.
    lock = nullptr;
    if (FAILED(g_graphics->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                             m_indexBuffer, kCloudsSource, __LINE__)) ||
        !m_indexBuffer || FAILED(m_indexBuffer->Lock(0, sizeof indices, &lock, 0)) || !lock)
        return false;
    std::memcpy(lock, indices.data(), sizeof indices);
    m_indexBuffer->Unlock();
    return true;
}

// The layer has both buffers or neither, so a failed build leaves no half-made disc.
void ZPGoClouds::RebuildClouds()
{
    if (!BuildCloudGeometry())
        ReleaseBuffers();
}

// The scroll advances first, so the planes handed over belong to this frame. Without a kernel the
// time step is 0 and the clouds stand still.
void ZPGoClouds::Process()
{
    AdvanceCloudScroll(m_scrollU, m_scrollV, direction, speed, scale, g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry;
    float sun[3];
    const float* row = nullptr;
    if (geometry)
        if (ZPLight* light = geometry->GetMainLight())
        {
            // Row 2 of the light's world matrix serves as the sun direction. With no main light
            // the row stays null and CloudShadowPlanes falls back to its default.
            const Vector3 r = light->worldMatrix.GetRow(2);
            sun[0] = r.x, sun[1] = r.y, sun[2] = r.z;
            row = sun;
        }
    CloudShadowPlanes(m_scrollU, m_scrollV, scale, height, row, m_shadowU, m_shadowV);
    if (geometry)
        geometry->SetCloudShadow(m_texture, m_shadowU, m_shadowV);
}

// Between two cloud layers the higher one yields true: 200 against 150 is true, the reverse is
// false, and equal heights are false both ways, as a strict ordering needs. Against other objects
// the kind number decides.
bool ZPGoClouds::CompareForSort(ZPRenderable* other)
{
    if (!other)
        return false;
    if (other->uid.kind == kCloudsType)
        if (auto* clouds = dynamic_cast<ZPGoClouds*>(other))
            return height > clouds->height;
    return uid.kind < other->uid.kind;
}

// Only the texture is dropped here. The vertex and index buffers were created in the managed pool,
// which Direct3D 9 restores by itself after a reset.
void ZPGoClouds::Process_DeviceLost()
{
    if (m_texture)
        m_texture->Release();
    m_texture = nullptr;
}

void ZPGoClouds::Process_DeviceRestored()
{
    // The null test keeps a texture that is still held from being loaded a second time and its
    // reference lost.
    if (g_graphics && !m_texture)
        m_texture = g_graphics->LoadTexture(texture.GetText(), nullptr, false, false);
}

// Draws only while the geometry service renders the reflection, and only when buffers, shader and
// declaration all exist.
void ZPGoClouds::Render()
{
    ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry;
    if (!m_vertexBuffer || !m_indexBuffer || !m_vertexShader || !g_graphics || !geometry ||
        !geometry->IsRenderingReflection() || !m_decl)
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    Vector3 eye;
    graphics.GetCameraPosition(&eye, nullptr, nullptr);
    Matrix4 world;
    world.SetIdentity();
    // The disc follows the camera in x and z but keeps its own height, so its rim stays equally
    // far away on all sides.
    world.SetRow(3, Vector3(eye.x, height, eye.z));
    Matrix4 wvp = MatrixMultiply(MatrixMultiply(world, graphics.GetViewMatrix()), graphics.GetProjectionMatrix());
    MatrixTranspose(wvp);
    graphics.SetShaderConstant(9, ZPShaderValue::Matrix(wvp));
    const float s = CloudStep(scale);
    // Adding the scaled eye position offsets the disc's movement, so the pattern stays put in the
    // world as the camera travels. At scale 1000, an eye at x = 500 adds 0.5 to U.
    graphics.SetShaderConstant(99, ZPShaderValue::Vector(s, 0.0f, 0.0f, s * eye.x + m_scrollU));
    graphics.SetShaderConstant(100, ZPShaderValue::Vector(0.0f, 0.0f, s, s * eye.z + m_scrollV));
    graphics.SetTexture(m_texture, 0);
    graphics.SetVertexShader(m_vertexShader);
    graphics.SetPixelShader(nullptr);
    IDirect3DDevice9* device = graphics.GetDevice();
    device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(CloudVertex));
    device->SetIndices(m_indexBuffer);
    m_decl->Apply();
    graphics.BeginTechnique(nullptr, m_technique);
    graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_vertexCount, 0, m_triangleCount);
    graphics.EndTechnique(nullptr, m_technique);
    // Shader and texture are unbound so that later draws do not inherit them.
    graphics.SetVertexShader(nullptr);
    graphics.SetTexture(nullptr, 0);
}

// The owner given at construction is preferred over the global service; RemoveFromScene chooses
// the same way, so both address the same scene.
void ZPGoClouds::AddToScene()
{
    if (ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry)
        geometry->AddObjectToScene(this, 0);
}

void ZPGoClouds::RemoveFromScene()
{
    if (ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry)
        geometry->RemoveObjectFromScene(this, 0);
}

const char* ZPGoClouds::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kCloudPages);
}

// The table is built once, on the first call. The texture row has no edit control attached, which
// is why the panel code below handles that field by hand.
GoFieldTable ZPGoClouds::Fields()
{
    using C = ZPGoClouds;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoMemberField<&C::speed>(kCloudKeySpeed, "speed").Edit(kCloudIdSpeed, "%.1f"),
        GoMemberField<&C::direction>(kCloudKeyDirection, "direction").Edit(kCloudIdDirection, "%.1f"),
        GoMemberField<&C::texture>(kCloudKeyTexture, "texture"),
        GoMemberField<&C::scale>(kCloudKeyScale, "scale").Edit(kCloudIdScale, "%.1f"),
        GoMemberField<&C::radius>(kCloudKeyRadius, "radius").Edit(kCloudIdRadius, "%.1f"),
        GoMemberField<&C::fadePart>(kCloudKeyFadePart, "fade_part").Edit(kCloudIdFadePart, "%.2f"),
        GoMemberField<&C::height>(kCloudKeyHeight, "height").Edit(kCloudIdHeight, "%.1f"),
        GoSharedAttributes(),
    };
    return rows;
}

void ZPGoClouds::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK, GOKEY_UID});
    RegisterGoFields(Fields(), parser);
}

// Static, so that its address can be passed to ReadBlock as the per-key callback.
bool ZPGoClouds::ReadCloudKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoClouds::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPGoClouds::ReadCloudKey);
    // The buffers depend on the radius and fade part just read, and the texture on its name, so
    // the constructor's build from the defaults is replaced here.
    RebuildClouds();
    return true;
}

bool ZPGoClouds::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object flagged as not saved writes nothing and still reports success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoClouds\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

void ZPGoClouds::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    FillGoFieldControls(Fields(), *this, panel);
    // Fills in the texture name, the one field the table does not put into the panel.
    g_gui->SetTextByIndex(int32_t(g_gui->SendMessageByIndex(panel, kGoPanelFindControl, kCloudIdTexture, 0)),
                          texture.GetText());
}

// A new texture name or an accepted field edit triggers a full rebuild, even for values such as
// speed that do not shape the disc. The result is false in every case.
bool ZPGoClouds::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == kGoPanelTextEdited && control == kCloudIdTexture && g_gui)
    {
        // The buffer is one byte longer than the limit passed on and starts zeroed, so a
        // terminator remains after 512 characters.
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        texture = text;
        RebuildClouds();
    }
    else if (OnGoFieldEvent(Fields(), *this, message, window, control, value))
        RebuildClouds();
    return false;
}

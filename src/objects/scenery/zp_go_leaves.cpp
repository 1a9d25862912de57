/*
 * Turns the anchor objects under a child named "leaves" into a cloud of textured cards, drawn in
 * one indexed call. BuildLeaves reads the anchors' world positions, derives the random look of
 * every card from the seed, and fills the vertex and index buffers that Render later binds.
 * Loading a block, updating the world matrix and editing a value that shapes the cards lead back
 * to BuildLeaves, so the buffers follow the fields. One field table serves parsing, saving and
 * most of the editor page. Process advances the clock that Render hands to the vertex shader.
 */
#include "objects/scenery/zp_go_leaves.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_light.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_global_settings.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "graphics/zp_vertex_decls.h"
#include "Headers/igui.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoLeaves, "ZPGoLeaves");

namespace {

constexpr const char* kLeavesSource = "zp_go_leaves";
constexpr uint32_t kLeavesShadowFlag = 1u << 20;

// Token numbers that tie a keyword met by the parser to its row in Fields(), so they must stay
// distinct within the block.
enum : int32_t
{
    kLeavesKeyTex = 190,
    kLeavesKeySeed = 191,
    kLeavesKeyFrames = 192,
    kLeavesKeySizeMin = 193,
    kLeavesKeySizeMax = 194,
};

const char* const kLeavesPages[1] = {"system\\tools\\ScrollLeaves.rs"};

} // namespace

ZPGoLeaves::ZPGoLeaves(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoLeaves"), m_owner(owner)
{
    dwflags = GOFLAG_VISIBLE | kLeavesShadowFlag;
    if (g_graphics)
    {
        m_vertexShader = g_graphics->LoadVertexShader("system\\shaders\\leavesVS.fx", nullptr);
        m_pixelShader = g_graphics->LoadPixelShader("system\\shaders\\leavesPS.fx", nullptr);
        m_shadowPixelShader = g_graphics->LoadPixelShader("system\\shaders\\leavesSMPS.fx", nullptr);
    }
    SetLeavesTexture("Resources\\_test_tree\\empire_arena_tree_big_diffuse.t");
    // Scales the draw from 0..32767 to 0..50000; a draw of 16384 gives seed 25000. A seed read
    // from a scene block replaces it.
    seed = int32_t(float(crt_rand()) * 50000.0f / 32767.0f);
}

ZPGoLeaves::~ZPGoLeaves()
{
    ReleaseBuffers();
    if (m_texture)
        m_texture->Release();
    for (ShaderProgram* program : {m_vertexShader, m_pixelShader, m_shadowPixelShader})
        if (program)
            program->Release();
}

// The owner given at construction wins over the global geometry. The result can be null, so
// callers test it.
ZP_GEOMETRY* ZPGoLeaves::Geometry() const
{
    return m_owner ? m_owner : g_geometry;
}

// Used by the destructor, and by BuildLeaves before it makes new buffers and when a later step
// fails. Without graphics it leaves the pointers alone.
void ZPGoLeaves::ReleaseBuffers()
{
    if (!g_graphics)
        return;
    g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
    g_graphics->ReleaseIndexBuffer(m_indexBuffer);
}

// Drops the old texture before loading the new one. The name is stored even when there is no
// graphics to load it, so saving still writes it; a null name clears both.
void ZPGoLeaves::SetLeavesTexture(const char* fileName)
{
    if (m_texture)
        m_texture->Release();
    m_texture = nullptr;
    const CString name(fileName ? fileName : "");
    m_textureName = name;
    if (fileName && g_graphics)
        m_texture = g_graphics->LoadTexture(fileName, nullptr, false, false);
}

// Rebuilds everything from the anchors, the seed and the size and frame fields. The same seed and
// anchor order give the same leaves, because each card takes its six random numbers in a fixed
// order: column, row, size, offset, angle, animation. Moving or adding a draw changes the look of
// existing trees. Returns false without a "leaves" child or when a Direct3D step fails, and true
// when there are no anchors or no device.
bool ZPGoLeaves::BuildLeaves()
{
    TreeRandom random;
    random.Seed(uint32_t(seed));
    // The anchors: the children of the child named "leaves".
    ZPIGObject* holder = nullptr;
    for (int32_t i = 0; i < GetChildCount() && !holder; ++i)
    {
        ZPUID id;
        if (GetChild(i, id))
            if (ZPIGObject* child = ZPIGObject::FromUid(id); child && child->name == "leaves")
                holder = child;
    }
    if (!holder)
        return false;
    std::vector<Vector3> anchors;
    // The limits start inverted so that the first anchor replaces both.
    Vector3 low(1000000.0f, 1000000.0f, 1000000.0f), high(-1000000.0f, -1000000.0f, -1000000.0f);
    for (int32_t i = 0; i < holder->GetChildCount(); ++i)
    {
        ZPUID id;
        ZPIGObject* anchor = holder->GetChild(i, id) ? ZPIGObject::FromUid(id) : nullptr;
        if (!anchor)
            continue;
        // Row 3 of the world matrix is the translation, so the cards are stored in world space and
        // Render sends no world matrix.
        const Vector3 p = anchor->worldMatrix.GetRow(3);
        anchors.push_back(p);
        low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    // A card takes four vertices and the indices are 16 bits wide, so they can address at most
    // 65536 / 4 = 16384 cards. Surplus anchors are cut from the end of the list, after the limits
    // have already taken them in.
    if (anchors.size() > LEAVES_MAX_CARDS)
    {
        LogError("leaves \"%s\": %zu cards refused past %u", name.GetText(), anchors.size(), LEAVES_MAX_CARDS);
        anchors.resize(LEAVES_MAX_CARDS);
    }
    const Vector3 centre = (low + high) * 0.5f;
    Matrix4 axes;
    m_box.SetMinMax(low, high);
    m_box.SetTransform(axes);
    m_box.UpdateWorldExtents();
    m_leafCount = uint32_t(anchors.size());
    // The zero count set above makes Render skip the object, so the buffers need no change here.
    if (anchors.empty())
        return true;
    // A frame count below 1 would leave the atlas cell undefined.
    const uint32_t frames = uvFrames < 1 ? 1u : uint32_t(uvFrames);
    // Width and height of one atlas cell in uv: 4 frames a side give 0.25.
    const float t = 1.0f / float(frames);
    // Middle of the floor of the anchors' box. Card normals point away from it, which shades the
    // crown as one rounded volume.
    const Vector3 base(centre.x, low.y, centre.z);
    m_vertices.clear();
    m_vertices.reserve(anchors.size() * 4);
    for (const Vector3& p : anchors)
    {
        // With 4 frames a draw of 16384 gives cell 2, while the top draw of 32767 gives 4, one
        // past the end; the min below brings it back to 3.
        uint32_t column = uint32_t(random.Next()) * frames / 32767u;
        uint32_t row = uint32_t(random.Next()) * frames / 32767u;
        column = std::min(column, frames - 1);
        row = std::min(row, frames - 1);
        // Half of a size between sizeMin and sizeMax: for 1 and 3 the result runs from 0.5 to 1.5.
        const float s = (float(random.Next()) * (sizeMax - sizeMin) / 32767.0f + sizeMin) * 0.5f;
        // Shifts the left and right corners in opposite senses by up to 0.3 of the half size.
        const float offset = (float(random.Next()) * 0.6f / 32767.0f - 0.3f) * s;
        // A start angle of 0 to about 7 radians, a little over a full turn.
        const float phase = float(random.Next()) * 0.00021363f;
        // Spreads the cards over 0 to about 100 so that they need not move in step.
        const float animation = float(random.Next()) * 0.00305185f;
        Vector3 n = p - base;
        const float length = std::sqrt(Vec3Dot(n, n));
        // An anchor lying on the base has no direction and gets the up vector instead of a
        // division by zero. A single anchor is such a case, as it is its own base.
        n = length > 0.0f ? n * (1.0f / length) : Vector3(0.0f, 1.0f, 0.0f);
        // Per corner: u, v, angle, offset. The angles are a quarter turn apart, starting 45
        // degrees before the card's own angle. The four vertices share the anchor's position, so
        // the card has no area until the vertex shader spreads them.
        const float corners[4][5] = {
            {float(column) * t, float(row) * t, phase - 0.785398f, -offset, 0},
            {float(column + 1) * t, float(row) * t, phase + 0.785398f, offset, 0},
            {float(column + 1) * t, float(row + 1) * t, phase + 2.35619f, offset, 0},
            {float(column) * t, float(row + 1) * t, phase + 3.92699f, -offset, 0},
        };
        for (const auto& c : corners)
            m_vertices.push_back(LeafCardVertex{p.x, p.y, p.z, n.x, n.y, n.z, c[0], c[1], c[2], s, c[3], animation});
    }
    // Without a device the cards stay in m_vertices and the build counts as done.
    if (!g_graphics || !g_graphics->GetDevice())
        return true;
    if (!m_decl)
    {
        // Must match LeafCardVertex: position, normal, uv, then angle, half size, offset and
        // animation, 48 bytes in total.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
            D3DDECL_END(),
        };
        m_decl = std::make_unique<ZPVertexDecl>();
        m_decl->Create(elements);
        if (!m_decl->GetDeclaration())
        {
            LogError("ERROR: %s, %d", kLeavesSource, __LINE__);
            return false;
        }
    }
    ReleaseBuffers();
    // Four vertices of 48 bytes per card, and below it six 2-byte indices: 100 cards take 19200
    // and 1200 bytes.
    const uint32_t vertexBytes = m_leafCount * 192;
    const uint32_t indexBytes = m_leafCount * 12;
    // Direct3D keeps a system copy of managed buffers, so their contents survive a device reset
    // without a refill.
    if (FAILED(g_graphics->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, m_vertexBuffer,
                                              kLeavesSource, __LINE__)) ||
        !m_vertexBuffer)
    {
        LogError("ERROR: %s, %d", kLeavesSource, 502);
        return false;
    }
    if (FAILED(g_graphics->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                             m_indexBuffer, kLeavesSource, __LINE__)) ||
        !m_indexBuffer)
    {
        LogError("ERROR: %s, %d", kLeavesSource, 513);
        ReleaseBuffers();
        return false;
    }
    void* out = nullptr;
    if (FAILED(m_vertexBuffer->Lock(0, vertexBytes, &out, 0)) || !out)
    {
        LogError("ERROR: %s, %d", kLeavesSource, 523);
        ReleaseBuffers();
        return false;
    }
    std::memcpy(out, m_vertices.data(), vertexBytes);
    m_vertexBuffer->Unlock();
    if (FAILED(m_indexBuffer->Lock(0, indexBytes, &out, 0)) || !out)
    {
        ReleaseBuffers();
        return false;
    }
    auto* indices = static_cast<uint16_t*>(out);
    // Two triangles per card that share the diagonal from corner 0 to corner 2; card 1 gives 4, 5,
    // 6, 6, 7, 4.
    for (uint32_t k = 0; k < m_leafCount; ++k)
        for (uint32_t index : {4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 2, 4 * k + 3, 4 * k})
            *indices++ = uint16_t(index);
    m_indexBuffer->Unlock();
    return true;
}

void ZPGoLeaves::Process()
{
    m_time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
}

// The vertices hold world positions, so a new matrix means a full rebuild, buffers included. That
// makes this call costly for large trees.
void ZPGoLeaves::UpdateWorldMatrix()
{
    ZPIGObject::UpdateWorldMatrix();
    BuildLeaves();
}

void ZPGoLeaves::AddToScene()
{
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->AddObjectToScene(this, 1);
}

void ZPGoLeaves::RemoveFromScene()
{
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->RemoveObjectFromScene(this, 1);
}

// Tests the box that the last BuildLeaves set around the anchors.
bool ZPGoLeaves::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestBox(m_box, false);
}

const char* ZPGoLeaves::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kLeavesPages);
}

// Draws the cards for the main view, the shadow map and reflections alike; the pass decides the
// alpha setup and the pixel shader.
void ZPGoLeaves::Render()
{
    if (!g_graphics || !g_graphics->GetDevice() || !m_vertexBuffer || !m_indexBuffer || !m_decl ||
        !m_decl->GetDeclaration() || !m_vertexShader || !m_pixelShader || m_leafCount == 0)
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    if (!graphics.GetFrustum().TestBox(m_box, false))
        return;
    ZP_GEOMETRY* geometry = Geometry();
    Matrix4 view = graphics.GetViewMatrix();
    Matrix4 projection = graphics.GetProjectionMatrix();
    // Transposes local copies for the shader constants. Each matrix fills four registers, so view
    // takes 3 to 6 and projection 7 to 10.
    MatrixTranspose(view);
    MatrixTranspose(projection);
    // Light direction and colour used when the geometry has no main light.
    Vector3 direction(0.3f, 0.3f, 0.3f);
    Vector3 colour(1.0f, 1.0f, 1.0f);
    if (geometry)
        if (ZPLight* light = geometry->GetMainLight())
        {
            // Reversed to point towards the light and brought to unit length; a zero direction is
            // kept as it is to avoid dividing by zero.
            const Vector3 d = light->GetDirection() * -1.0f;
            const float length = std::sqrt(Vec3Dot(d, d));
            direction = length > 0.0f ? d * (1.0f / length) : d;
            colour = Vector3(light->light.Diffuse.r, light->light.Diffuse.g, light->light.Diffuse.b);
        }
    const bool shadowPass = geometry && geometry->IsRenderingShadowMap();
    if (geometry && !shadowPass && !geometry->IsRenderingReflection())
        SetAlpha(1.0f, true);
    // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
    // 0x804020 becomes about 0.50, 0.25, 0.13.
    const uint32_t ambient = graphics.GetRenderParamsRef().ambientColor;
    graphics.SetShaderConstant(20, ZPShaderValue::Vector(direction.x, direction.y, direction.z, 1.0f));
    graphics.SetShaderConstant(22, ZPShaderValue::Vector(colour.x, colour.y, colour.z, 1.0f));
    graphics.SetShaderConstant(21, ZPShaderValue::Vector(float((ambient >> 16) & 0xFF) / 255.0f,
                                                         float((ambient >> 8) & 0xFF) / 255.0f,
                                                         float(ambient & 0xFF) / 255.0f, 1.0f));
    graphics.SetShaderConstant(3, ZPShaderValue::Matrix(view));
    graphics.SetShaderConstant(7, ZPShaderValue::Matrix(projection));
    graphics.SetShaderConstant(64, ZPShaderValue::Vector(m_time * 0.7f, 0.06f, 1.0f, 1.0f));
    graphics.SetVertexShader(m_vertexShader);
    // A shadow pass falls back to the ordinary pixel shader when the shadow one did not load.
    graphics.SetPixelShader(shadowPass && m_shadowPixelShader ? m_shadowPixelShader : m_pixelShader);
    graphics.BeginTechnique("leavesSM", -1);
    graphics.BeginTechnique("fog", -1);
    graphics.SetTexture(m_texture, 0);
    IDirect3DDevice9* device = graphics.GetDevice();
    device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(LeafCardVertex));
    device->SetIndices(m_indexBuffer);
    m_decl->Apply();
    graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * m_leafCount, 0, 2 * m_leafCount);
    // Counter 0 adds up triangles, two per card, and counter 1 draw calls.
    g_drawCounters[0] += 2 * m_leafCount;
    g_drawCounters[1] += 1;
    graphics.EndTechnique("fog", -1);
    graphics.EndTechnique("leavesSM", -1);
    // Unbinds both shaders so that later draws do not inherit them.
    graphics.SetPixelShader(nullptr);
    graphics.SetVertexShader(nullptr);
}

// The rows drive keyword registration, reading, writing and the size controls of the editor page.
// Reading "tex" goes through SetLeavesTexture, so the texture is loaded along with the name. A new
// saved field needs a row here and its own token.
GoFieldTable ZPGoLeaves::Fields()
{
    using L = ZPGoLeaves;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedBonesUid(),
        GoSharedCoords(),
        GoSharedDwFlags(),
        GoSharedPlvl().When(nullptr), // written even when -1
        GoSharedAttributes(),
        GoSharedBonesLink(),
        GoMemberField<&L::m_textureName>(kLeavesKeyTex, "tex").Ends(';').Reads([](ZPIGObject& o, const GoValue& v) {
            static_cast<L&>(o).SetLeavesTexture(v.text.GetText());
        }),
        GoMemberField<&L::seed>(kLeavesKeySeed, "urand").Ends(';'),
        GoMemberField<&L::uvFrames>(kLeavesKeyFrames, "uvframes").Ends(';'),
        GoMemberField<&L::sizeMin>(kLeavesKeySizeMin, "sizemin").Ends(';').Edit(1003, "%0.3f"),
        GoMemberField<&L::sizeMax>(kLeavesKeySizeMax, "sizemax").Ends(';').Edit(1004, "%0.3f"),
    };
    return rows;
}

void ZPGoLeaves::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoBlockKeywords(parser);
    RegisterGoFields(Fields(), parser);
}

bool ZPGoLeaves::ReadLeavesKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

// Builds once after the whole block is read, since the cards depend on several fields together.
// The build's result is not passed on, so a block without a "leaves" child still loads.
bool ZPGoLeaves::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                ZPSceneReader* reader)
{
    dwflags &= ~GOFLAG_SELECTED;
    ReadBlock(newUid, parser, links, reader, false, &ZPGoLeaves::ReadLeavesKey);
    BuildLeaves();
    return true;
}

bool ZPGoLeaves::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Reports success with nothing written, so an unsaved object does not count as a failed write.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "goclass \"ZPGoLeaves\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPGoLeaves::FillEditorPanel(int32_t panel)
{
    m_panel = panel;
    if (!g_gui)
        return;
    // Message 9402 turns a control id into the window index that the text calls expect.
    auto control = [&](int32_t id) { return int32_t(g_gui->SendMessageByIndex(panel, 9402, id, 0)); };
    // Strips the path from a copy; m_textureName keeps it for saving.
    CString shown = m_textureName;
    shown.StripPath();
    g_gui->SetTextByIndex(control(1000), shown.GetText());
    char line[64];
    // The frame count has no editor control in its Fields() row, so it is filled here and read
    // back in OnEditorEvent.
    std::snprintf(line, sizeof line, "%d", uvFrames);
    g_gui->SetTextByIndex(control(1002), line);
    FillGoFieldControls(Fields(), *this, panel);
}

// Changes that affect the cards' geometry end in BuildLeaves; a new texture does not, because the
// vertices hold no trace of it.
bool ZPGoLeaves::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == 2 && control == 1000 && g_gui)
        g_gui->SetMessageHookTarget(this, 1000);
    else if (message == 2 && control == 1001)
    {
        seed = int32_t(float(crt_rand()) * 50000.0f / 32767.0f);
        BuildLeaves();
    }
    else if (message == 15 && g_gui && control == 1002)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        // Text that is not a number gives 0, which BuildLeaves treats as one frame.
        uvFrames = std::atoi(text);
        BuildLeaves();
    }
    else if (OnGoFieldEvent(Fields(), *this, message, window, control, value))
        BuildLeaves();
    else if (message == 8000 && value == 1000 && g_gui && window >= 0)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        SetLeavesTexture(text);
    }
    return false;
}

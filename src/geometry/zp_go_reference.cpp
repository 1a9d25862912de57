#include "geometry/zp_go_reference.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoRefSource, "ZPGoRefSource");
ZP_GO_REGISTER_CLASS(ZPGoRefCopy, "ZPGoRefCopy");
ZP_GO_REGISTER_CLASS(ZPGoRenderProxy, "ZPGoRenderProxy");
// Creation by name compares the whole string, so this name has to stay equal to the one
// WriteToScript puts in the goclass line.
ZP_GO_REGISTER_CLASS(ZPGoReference, "ZPGoReference");

namespace {

constexpr const char* kReferenceSourceName = "zp_go_reference";
// The id of the "sceneref" row in Fields(). A scene may number the word differently, and
// ReadReferenceKey translates between the two.
constexpr int32_t kSceneRefKeyword = 490;
// The scene's own id of "sceneref" while a scene reads, else the fixed one.
int32_t s_sceneRefKey = kSceneRefKeyword;
constexpr uint32_t kCastsShadow = 1u << 20;
constexpr int32_t kReferenceScrollWindow = 9402;
constexpr int32_t kControlSceneRef = 1101;
constexpr int32_t kBrowseButton = 1102;
constexpr int32_t kBrowseRequest = 1104;

// The offsets must follow RainVertex: position at 0, colour at 12, then u, v and offset as one
// triple at 16, and phase, speed and the unused word as another at 28. 28 plus 12 bytes gives the
// 40 checked below.
const D3DVERTEXELEMENT9 kRainElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 28, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};
static_assert(sizeof(RainVertex) == 40, "a drop vertex is 40 bytes");

float Random01()
{
    // For a rand that runs from 0 to 32767 the result covers 0 to 1 with both ends included.
    return float(crt_rand()) / 32767.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// Reference source

ZPGoRefSource::ZPGoRefSource(ZP_GEOMETRY* /*owner*/)
{
    dwflags = 0;
    uid.kind = 95;
}

void ZPGoRefSource::Process()
{
    // Puts the source back at the origin, undoing the placement the last copy left on it.
    SetPosition(Vector3());
    SetRotation(Vector3());
    UpdateWorldMatrix();
}

void ZPGoRefSource::AddToScene()
{
    // Goes through the global geometry service, as the constructor does not keep its owner
    // argument.
    if (g_geometry)
        g_geometry->AddObjectToScene(this, 1);
}

void ZPGoRefSource::RemoveFromScene()
{
    if (g_geometry)
        g_geometry->RemoveObjectFromScene(this, 1);
}

// The group must be set before this call, because its subtree is what fills the spawned list. A
// repeated call raises plvl by another 1000.
void ZPGoRefSource::Spawn()
{
    if (g_sceneGraph)
        g_sceneGraph->CollectSubtree(spawned, group, -1, 0, 0);
    SetRenderFlagB(true, true);
    if (FromUid(uid))
        AddProcessLevel(10000, true);
    plvl += 1000;
    // Taken out and added again after the level change, so the object enters the scene with its
    // new plvl already set.
    RemoveFromScene();
    AddToScene();
}

// ---------------------------------------------------------------------------
// Reference copy

ZPGoRefCopy::ZPGoRefCopy(ZP_GEOMETRY* /*owner*/)
{
    uid.kind = 96;
}

ZPGoRefSource* ZPGoRefCopy::PlaceSource()
{
    // A stale id and an object of another class both end as null here, since dynamic_cast passes
    // null through.
    auto* placed = dynamic_cast<ZPGoRefSource*>(FromUid(source));
    if (!placed)
        return nullptr;
    const Matrix4& w = worldMatrix;
    Vector3 angles;
    EulerFromMatrix(w, angles);
    // Just the translation and the angles are handed over, so a scale in this copy's matrix does
    // not reach the source.
    placed->SetPosition(w.GetRow(3));
    placed->SetRotation(angles);
    // The frustum test and the draw that follow need the source's matrix to match the placement
    // just set.
    placed->UpdateWorldMatrix();
    return placed;
}

bool ZPGoRefCopy::IsInFrustum(const Frustum& frustum)
{
    // Answers before the source is looked up, so such a copy passes culling even when its source
    // is stale.
    if (alwaysVisible)
        return true;
    ZPGoRefSource* placed = PlaceSource();
    if (!placed)
        return false;
    // The objects are tested where this copy has just put them. One visible object is enough,
    // stale ids are skipped, and an empty list counts as not visible.
    for (const ZPUID& id : placed->spawned)
        if (ZPIGObject* object = FromUid(id))
            if (object->IsInFrustum(frustum))
                return true;
    return false;
}

void ZPGoRefCopy::Render()
{
    // The source is placed again although culling did so already, because other copies may have
    // moved it since. The draw is issued at once, before the next copy can move it.
    ZPGoRefSource* placed = PlaceSource();
    if (placed && g_geometry)
        g_geometry->RenderObjectNow(placed->uid);
}

void ZPGoRefCopy::AddToScene()
{
    if (g_geometry)
        g_geometry->AddObjectToScene(this, 1);
}

void ZPGoRefCopy::RemoveFromScene()
{
    if (g_geometry)
        g_geometry->RemoveObjectFromScene(this, 1);
}

// ---------------------------------------------------------------------------
// Render proxy

ZPGoRenderProxy::ZPGoRenderProxy(ZP_GEOMETRY* geometry) : owner(geometry)
{
    dwflags |= kCastsShadow;
    plvl = 1024;
    uid.kind = 55;
}

void ZPGoRenderProxy::Render()
{
    // The target is looked up at each draw, so a target that has gone draws nothing instead of
    // leaving a dangling pointer.
    if (ZPIGObject* object = FromUid(target))
        object->PrepareRenderPass(pass);
}

void ZPGoRenderProxy::AddToScene()
{
    // The transparent flag chooses group 1 or 0 and must not change between adding and removing,
    // or RemoveFromScene would name the other group.
    if (owner)
        owner->AddObjectToScene(this, transparent ? 1 : 0);
}

void ZPGoRenderProxy::RemoveFromScene()
{
    if (owner)
        owner->RemoveObjectFromScene(this, transparent ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Scene reference with its rain

ZPGoReference::ZPGoReference(ZP_GEOMETRY* geometry) : owner(geometry)
{
    SetSceneList(geometry, 1);
    uid.kind = 40;
    // Without a device neither the declaration nor the shader is made, and Render returns early on
    // the null shader.
    if (g_graphics && g_graphics->GetDevice())
    {
        declaration.Create(kRainElements);
        vertexShader = g_graphics->LoadVertexShader("system\\shaders\\rain.fx", "");
    }
    BuildDrops();
}

ZPGoReference::~ZPGoReference()
{
    RemoveFromScene();
    // Used here for its effect of giving back the vertex buffer. The shader is not part of device
    // loss and is released separately.
    Process_DeviceLost();
    if (vertexShader)
        vertexShader->Release();
}

void ZPGoReference::Process_DeviceLost()
{
    if (vertexBuffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    // With the pointer cleared a second call has nothing to release, and Render skips drawing
    // until BuildDrops succeeds.
    vertexBuffer = nullptr;
}

void ZPGoReference::BuildDrops()
{
    // The old buffer goes first, so a rebuild that stops early leaves no rain instead of stale
    // drops.
    Process_DeviceLost();
    if (!g_graphics || dropCount <= 0)
        return;
    // Two vertices per drop: the default 2000 drops take 2000 * 2 * 40 = 160000 bytes.
    const uint32_t bytes = uint32_t(dropCount) * 2u * uint32_t(sizeof(RainVertex));
    if (FAILED(g_graphics->CreateVertexBuffer(bytes, 8, 0, D3DPOOL(0), vertexBuffer, kReferenceSourceName, 146)) ||
        !vertexBuffer)
    {
        vertexBuffer = nullptr;
        return;
    }
    void* locked = nullptr;
    if (FAILED(vertexBuffer->Lock(0, bytes, &locked, 0)) || !locked)
    {
        // A buffer that could not be filled is released, so Render does not draw undefined
        // contents.
        Process_DeviceLost();
        return;
    }
    auto* v = static_cast<RainVertex*>(locked);
    // Alpha goes into the top byte and replaces the one in colour. The default 0.5 gives 127.5,
    // cut to 127, so white becomes 0x7FFFFFFF. Alpha is expected to lie within 0 to 1, as the byte
    // has no room for more.
    const uint32_t lower = (uint32_t(alpha * 255.0f) << 24) | (colour & 0x00FFFFFFu);
    for (int32_t i = 0; i < dropCount; ++i)
    {
        // Spreads the drops over a square from -20 to 20 in x and z around the object.
        const float x = Random01() * 40.0f - 20.0f;
        const float z = Random01() * 40.0f - 20.0f;
        // This is the part above the minimum; lengthMin is added where the lower end is written.
        // With the defaults, 0 to 0.7 plus 0.3 gives drops 0.3 to 1 long.
        const float length = Random01() * (lengthMax - lengthMin);
        const float phase = Random01();
        const float speed = speedMin + Random01() * (speedMax - speedMin);
        // The upper end has colour 0 and the lower end the full colour, so the line fades along
        // its length. Both ends carry the same phase and speed, which lets the shader move them as
        // one drop.
        v[2 * i] = {x, 12.0f, z, 0u, 0.0f, 0.0f, -0.03f, phase, speed, 0.0f};
        v[2 * i + 1] = {x, 12.0f - (length + lengthMin), z, lower, 1.0f, 1.0f, 0.03f, phase, speed, 0.0f};
    }
    vertexBuffer->Unlock();
}

void ZPGoReference::Process()
{
    // Time stands still without a kernel, and the rain keeps its last state.
    if (g_kernel)
        time += g_kernel->GetTimeStep();
}

void ZPGoReference::Render()
{
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics || !vertexBuffer || dropCount <= 0 || !vertexShader || !graphics->GetDevice())
        return;
    graphics->SetObjectTransform(worldMatrix);
    const int32_t animation = FindStandardShaderConstant("vAnim");
    // The lookup can fail with a negative index, in which case the draw goes on without the time
    // being set.
    if (animation >= 0)
        graphics->SetShaderConstant(animation, ZPShaderValue::Vector(time, 0.0f, 0.0f, 0.0f));
    graphics->SetVertexShader(vertexShader);
    graphics->SetPixelShader(nullptr);
    IDirect3DDevice9* device = graphics->GetDevice();
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(RainVertex));
    device->SetIndices(nullptr);
    declaration.Apply();
    graphics->BeginTechnique("rain", -1);
    // Counts lines, not vertices. It must be the dropCount the buffer was built with, so a change
    // of that member needs BuildDrops before the next draw.
    graphics->DrawPrimitive(D3DPT_LINELIST, 0, uint32_t(dropCount));
    graphics->EndTechnique("rain", -1);
    ++drawCount;
}

const char* ZPGoReference::GetEditorScrollName(int32_t index)
{
    static const char* const kPages[] = {"system\\tools\\scrollreference.rs"};
    return GoEditorScrollName(index, kPages);
}

GoFieldTable ZPGoReference::Fields()
{
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&ZPGoReference::sceneReference>(kSceneRefKeyword, "sceneref"),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoReference::ReadReferenceKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    // The scene's reader gives "sceneref" an id of its own.
    if (token != s_sceneRefKey)
        return false;
    // The token has matched the scene's id, so the row is looked up under its fixed one. Other
    // keys were refused above and go on to the shared reader.
    return ReadGoField(Fields(), object, kSceneRefKeyword, parser);
}

bool ZPGoReference::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                   ZPSceneReader* reader)
{
    // Must be set before ReadBlock, whose hook compares against it. The variable is shared by all
    // references, so each read sets it afresh.
    s_sceneRefKey = reader ? reader->GetKeywordId("sceneref", "SCENEREF") : kSceneRefKeyword;
    parser.AddKeyword(s_sceneRefKey, "sceneref", "SCENEREF");
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPGoReference::ReadReferenceKey);
    BuildDrops();
    return read;
}

bool ZPGoReference::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoReference\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPGoReference::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

void ZPGoReference::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    const intptr_t index = g_gui->SendMessageByIndex(panel, kReferenceScrollWindow, kControlSceneRef, 0);
    // A missing name is shown as an empty text, since the member's text can be null.
    g_gui->SetTextByIndex(int32_t(index), sceneReference.GetText() ? sceneReference.GetText() : "");
}

bool ZPGoReference::OnEditorEvent(int32_t message, int32_t control, int32_t value, int32_t id)
{
    // Browsing takes two messages: the button press remembers which control was used, and the
    // later request takes the chosen text from that control.
    if (message == 2 && value == kBrowseButton)
        m_browserControl = control;
    else if (message == 8000 && id == kBrowseRequest && g_gui && m_browserControl >= 0)
    {
        // One byte more than the 256 asked for, all zero, so the text stays terminated even when
        // it fills the limit.
        char text[257] = {};
        g_gui->GetTextBufferByIndex(m_browserControl, text, 256);
        sceneReference = text;
    }
    // Runs for each message, so any event on the page also scatters the drops anew.
    BuildDrops();
    return false;
}

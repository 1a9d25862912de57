#include "objects/model/zp_go_2drender.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "objects/model/zp_go_bones.h"
#include "platform/d3d9/d3d9.h"
#include "script/zp_parser.h"

#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGo2DRender, "ZPGo2DRender");

namespace {

constexpr uint32_t kSpriteKind = 45;
constexpr uint32_t kQuadBytes = 120;
constexpr uint32_t kVertexStride = 20;

const char* const kSpritePages[] = {"system\\tools\\scroll2drender.rs"};

enum SpriteKeyword : int32_t
{
    kFov = 92,
    kAspect = 93,
    kPolySize = 94,
    kAnimationTime = 95,
    kAnimationFrame = 96,
    kUidRenderObject = 97,
    kFullTexture = 98,
    kNumSide = 99,
    kYOffset = 100,
    kXNumFrame = 101,
    kYNumFrame = 102,
};

bool Valid(const ZPUID& id)
{
    if (g_kernel)
        return g_kernel->IsObjectValid(id);
    return ZPIGObject::FromUid(id) != nullptr;
}

void ReleaseSurface(IDirect3DSurface9*& surface)
{
    if (surface)
        surface->Release();
    surface = nullptr;
}

// Copies height rows of rowBytes each between two locked areas of their own
// pitches.
void CopyRows(const D3DLOCKED_RECT& from, const D3DLOCKED_RECT& to, uint32_t rowBytes, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(to.pBits) + size_t(y) * size_t(to.Pitch),
                    static_cast<const uint8_t*>(from.pBits) + size_t(y) * size_t(from.Pitch), rowBytes);
}

// Drops the caller's reference to a texture it made or loaded.
void DropTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

IDirect3DTexture9* DeviceTexture(GENERAL_TEXTURE* texture)
{
    return texture ? static_cast<IDirect3DTexture9*>(texture->GetD3DTexture()) : nullptr;
}

} // namespace

ZPGo2DRender::ZPGo2DRender(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGo2DRender"), m_owner(owner)
{
    uid.kind = kSpriteKind;
    m_box.Reset();
    if (g_graphics)
    {
        m_frameTarget = g_graphics->CreateTexture(5, frameWidth, frameHeight, 1, true, false, false, false);
        if (g_graphics->CreateVertexBuffer(kQuadBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, m_quad, __FILE__,
                                           __LINE__) < 0)
            m_quad = nullptr;
    }
}

ZPGo2DRender::~ZPGo2DRender()
{
    ReleaseDeviceResources();
    if (sheet && g_graphics)
        DropTexture(sheet);
    sheet = nullptr;
    fullTexture = "";
}

void ZPGo2DRender::ReleaseFrames()
{
    for (GENERAL_TEXTURE* texture : frameTextures)
        if (texture && g_graphics)
        {
            GENERAL_TEXTURE* t = texture;
            DropTexture(t);
        }
    frameTextures.RemoveAll();
}

void ZPGo2DRender::ReleaseDeviceResources()
{
    if (m_frameTarget && g_graphics)
        DropTexture(m_frameTarget);
    m_frameTarget = nullptr;
    if (m_quad && g_graphics)
        g_graphics->ReleaseVertexBuffer(m_quad);
    m_quad = nullptr;
    ReleaseFrames();
}

const char* ZPGo2DRender::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kSpritePages);
}

void ZPGo2DRender::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, 1);
}

void ZPGo2DRender::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 1);
}

uint32_t ZPGo2DRender::CurrentFrame() const
{
    // Without an animation length the sprite shows its first frame.
    if (!(animationTime > 0.0f))
        return 0;
    const float f = animationClock / animationTime * float(animationFrame);
    return f > 0.0f ? uint32_t(f) : 0;
}

void ZPGo2DRender::Advance(float dt)
{
    animationClock += dt;
    if (animationClock > animationTime)
        animationClock = 0.0f;
}

void ZPGo2DRender::Process()
{
    Advance(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void ZPGo2DRender::SetObjectTreeInScene(const ZPUID& id, bool inScene)
{
    ZPIGObject* object = Valid(id) ? FromUid(id) : nullptr;
    if (!object)
        return;
    object->RemoveFromScene();
    if (inScene)
        object->AddToScene();
    for (int32_t i = 0; i < object->GetChildCount(); ++i)
    {
        ZPUID child;
        if (object->GetChild(i, child) && !(child == id))
            SetObjectTreeInScene(child, inScene);
    }
}

void ZPGo2DRender::SetRenderObject(const ZPUID& id)
{
    if (Valid(renderObject))
        SetObjectTreeInScene(renderObject, true);
    renderObject = id;
    SetObjectTreeInScene(renderObject, !showSprite);
}

void ZPGo2DRender::SetShowSprite(bool on)
{
    showSprite = on ? 1 : 0;
    SetObjectTreeInScene(renderObject, !showSprite);
}

bool ZPGo2DRender::FillQuad(float left, float bottom, float right, float top, float uL, float vT, float uR, float vB)
{
    if (!m_quad)
        return false;
    void* data = nullptr;
    if (m_quad->Lock(0, 0, &data, 0) < 0 || !data)
        return false;
    const float vertices[6][5] = {
        {left, bottom, 0.0f, uL, vB}, {left, top, 0.0f, uL, vT},     {right, top, 0.0f, uR, vT},
        {right, top, 0.0f, uR, vT},   {right, bottom, 0.0f, uR, vB}, {left, bottom, 0.0f, uL, vB},
    };
    std::memcpy(data, vertices, sizeof vertices);
    m_quad->Unlock();
    return true;
}

void ZPGo2DRender::Render()
{
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics)
        return;
    const uint32_t f = CurrentFrame();
    if (selected)
    {
        ObbFromMinMax(m_box, worldMatrix, Vector3(-1.5f, -1.0f, -1.5f), Vector3(1.5f, 7.0f, 1.5f));
        graphics->SetTexture(nullptr, 0);
        if (frameTextures.GetCount() > 0)
            graphics->SetTexture(f < frameTextures.GetCount() ? frameTextures[f] : nullptr, 0);
        graphics->BeginTechnique("copy", -1);
        graphics->DrawTexturedRect(RECT{0, 0, LONG(aspect * 300.0f), 300}, 0xFFFFFFFFu, nullptr);
        graphics->EndTechnique("copy", -1);
    }
    if (!m_quad || !showSprite || xNumFrame <= 0 || yNumFrame <= 0)
        return;
    const float w = aspect * polySize * 0.5f;
    const float y0 = yOffset * polySize, y1 = polySize + y0;
    const uint32_t columns = uint32_t(xNumFrame), rows = uint32_t(yNumFrame);
    const uint32_t c = f % columns, r = f / columns;
    if (!FillQuad(-w, y0, w, y1, float(c) / float(columns), float(r) / float(rows), float(c + 1) / float(columns),
                  float(r + 1) / float(rows)))
        return;
    Matrix4 placement = graphics->GetViewMatrix();
    placement.SetRow(3, Vector3(0.0f, 0.0f, 0.0f));
    placement.InvertOrthonormal();
    placement.SetRow(3, Vector3(0.0f, 0.0f, 0.0f));
    if (ZPIGObject* object = Valid(renderObject) ? FromUid(renderObject) : nullptr)
        placement.SetRow(3, object->worldMatrix.GetRow(3));
    graphics->SetTexture(sheet, 0);
    if (IDirect3DDevice9* device = graphics->GetDevice())
    {
        device->SetStreamSource(0, m_quad, 0, kVertexStride);
        device->SetIndices(nullptr);
    }
    graphics->SetObjectTransform(placement);
    graphics->SetVertexDeclById(6);
    graphics->BeginTechnique("modelalpha", -1);
    graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    graphics->EndTechnique("modelalpha", -1);
}

bool ZPGo2DRender::RenderFrames()
{
    ZP_GRAPHICS* graphics = g_graphics;
    animationFrame = xNumFrame * yNumFrame;
    if (!Valid(renderObject) || !graphics || !m_owner || xNumFrame <= 0 || yNumFrame <= 0 || !m_frameTarget)
        return false;
    ZPBones* bones = nullptr;
    animationTime = 0.0f;
    if (renderObject.kind == SKELETON_KIND)
    {
        if (ZPIGObject* object = FromUid(renderObject))
            bones = static_cast<ZPBones*>(object->GetInterface("Bones"));
        if (bones)
        {
            bones->SetStateByName("Idle", false, true);
            const AnimationState* state = bones->GetChannelA().state;
            if (!state)
            {
                int32_t frame = 0, length = 0;
                bones->GetStateProgress(frame, length);
                animationTime = bones->GetStateTime();
            }
            else if (state->fps > 0.0f)
                animationTime = float(uint32_t(state->lastFrame - state->firstFrame)) / state->fps;
        }
    }
    ReleaseFrames();
    IDirect3DDevice9* device = graphics->GetDevice();
    if (!device)
        return false;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DSurface9* system = nullptr;
    if (device->CreateDepthStencilSurface(UINT(frameWidth), UINT(frameHeight), D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                          FALSE, &depth, nullptr) < 0 ||
        device->CreateOffscreenPlainSurface(UINT(frameWidth), UINT(frameHeight), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                            &system, nullptr) < 0 ||
        !depth || !system)
    {
        // Whatever could be made is released again.
        ReleaseSurface(depth);
        ReleaseSurface(system);
        LogError("ZPGo2DRender: the frame surfaces could not be made");
        return false;
    }
    Vector3 eye, target, up;
    graphics->GetCameraPosition(&eye, &target, &up);
    const Matrix4 projection = graphics->GetProjectionMatrix();
    auto restore = [&]() {
        graphics->SetProjectionMatrix(projection);
        graphics->SetCameraLookAt(eye, target, up);
        ReleaseSurface(depth);
        ReleaseSurface(system);
    };
    const int32_t count = xNumFrame * yNumFrame;
    for (int32_t k = 0; k < count; ++k)
    {
        if (bones)
        {
            bones->Update(animationTime / float(animationFrame));
            m_owner->RenderShadowMap();
        }
        ZPIGObject* object = FromUid(renderObject);
        if (!object)
        {
            restore();
            return false;
        }
        Matrix4 turn;
        turn.SetIdentity();
        turn.RotateY(-4.712389f);
        const Matrix4 m = MatrixMultiply(object->worldMatrix, turn);
        const Vector3 frameEye = Vec3TransformPoint(Vector3(0.0f, 5.0f, 0.0f), m);
        const Vector3 frameTarget = Vec3TransformPoint(Vector3(0.0f, 0.0f, 0.0f), m);
        const Vector3 frameUp = Vec3TransformPoint(Vector3(-1.0f, 0.0f, 0.0f), m);
        Matrix4 p;
        PerspectiveFovLH(p, fov, aspect, 1.0f, 0.001f, 100.0f);
        graphics->SetProjectionMatrix(p);
        graphics->SetCameraLookAt(frameEye, frameTarget, frameUp);
        IDirect3DSurface9* out = nullptr;
        if (!graphics->SaveRenderTarget())
        {
            restore();
            return false;
        }
        if (!graphics->SetRenderTarget(m_frameTarget, depth, &out))
        {
            graphics->RestoreRenderTarget();
            restore();
            return false;
        }
        graphics->Clear(7, colourKey, 1.0f, 0, nullptr);
        m_owner->NextFrame();
        m_owner->QueueObjectRender(renderObject, false, -1, false, true, true);
        graphics->RestoreRenderTarget();
        GENERAL_TEXTURE* frame = graphics->CreateTexture(5, frameWidth, frameHeight, 1, false, false, false, false);
        frameTextures.Add(frame);
        if (out)
            device->GetRenderTargetData(out, system);
        IDirect3DTexture9* texture = DeviceTexture(frame);
        if (!frame || !texture)
        {
            ReleaseSurface(out);
            restore();
            return false;
        }
        D3DLOCKED_RECT from{}, to{};
        if (system->LockRect(&from, nullptr, 0) >= 0)
        {
            if (texture->LockRect(0, &to, nullptr, 0) >= 0)
            {
                // Row by row, each side by its own pitch.
                CopyRows(from, to, uint32_t(frameWidth) * 4u, uint32_t(frameHeight));
                texture->UnlockRect(0);
            }
            system->UnlockRect();
        }
        ReleaseSurface(out);
    }
    restore();
    return true;
}

bool ZPGo2DRender::BuildSpriteSheet()
{
    ZP_GRAPHICS* graphics = g_graphics;
    if (sheet && graphics)
        DropTexture(sheet);
    sheet = nullptr;
    if (!graphics || !graphics->GetDevice() || xNumFrame <= 0 || yNumFrame <= 0 || sheetWidth <= 0 || sheetHeight <= 0)
        return false;
    IDirect3DDevice9* device = graphics->GetDevice();
    GENERAL_TEXTURE* targetTexture = graphics->CreateTexture(4, sheetWidth, sheetHeight, 1, true, false, false, false);
    if (!targetTexture)
        return false;
    IDirect3DSurface9* out = nullptr;
    if (!graphics->SaveRenderTarget())
    {
        DropTexture(targetTexture);
        return false;
    }
    if (!graphics->SetRenderTarget(targetTexture, nullptr, &out))
    {
        graphics->RestoreRenderTarget();
        DropTexture(targetTexture);
        return false;
    }
    graphics->Clear(1, 0, 1.0f, 0, nullptr);
    Matrix4 identity;
    identity.SetIdentity();
    graphics->SetShaderConstant(104, ZPShaderValue::Matrix(identity));
    graphics->SetVertexDeclById(6);
    for (int32_t i = 0; i < yNumFrame; ++i)
        for (int32_t j = 0; j < xNumFrame; ++j)
        {
            const float left = 2.0f * float(j) / float(xNumFrame) - 1.0f;
            const float right = 2.0f * float(j + 1) / float(xNumFrame) - 1.0f;
            const float top = 1.0f - 2.0f * float(i) / float(yNumFrame);
            const float bottom = 1.0f - 2.0f * float(i + 1) / float(yNumFrame);
            if (!FillQuad(left, bottom, right, top, 0.0f, 0.0f, 1.0f, 1.0f))
                continue;
            const uint32_t index = uint32_t(j + xNumFrame * i);
            graphics->SetTexture(index < frameTextures.GetCount() ? frameTextures[index] : nullptr, 0);
            device->SetStreamSource(0, m_quad, 0, kVertexStride);
            device->SetIndices(nullptr);
            graphics->BeginTechnique("copy", -1);
            graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
            graphics->EndTechnique("copy", -1);
        }
    graphics->RestoreRenderTarget();
    graphics->SetWorldMatrix(graphics->GetWorldMatrix());
    graphics->SetProjectionMatrix(graphics->GetProjectionMatrix());
    graphics->SetViewMatrix(graphics->GetViewMatrix());
    sheet = graphics->CreateTexture(5, sheetWidth, sheetHeight, 1, false, false, false, false);
    IDirect3DSurface9* system = nullptr;
    bool done = false;
    IDirect3DTexture9* texture = DeviceTexture(sheet);
    if (texture && out &&
        device->CreateOffscreenPlainSurface(UINT(sheetWidth), UINT(sheetHeight), D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                            &system, nullptr) >= 0 &&
        system && device->GetRenderTargetData(out, system) >= 0)
    {
        D3DLOCKED_RECT from{}, to{};
        if (system->LockRect(&from, nullptr, 0) >= 0)
        {
            if (texture->LockRect(0, &to, nullptr, 0) >= 0)
            {
                CopyRows(from, to, uint32_t(sheetWidth) * 4u, uint32_t(sheetHeight));
                for (int32_t y = 0; y < sheetHeight; ++y)
                {
                    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to.pBits) + size_t(y) * size_t(to.Pitch));
                    for (int32_t x = 0; x < sheetWidth; ++x)
                    {
                        row[x] |= 0xFF000000u;
                        if (row[x] == colourKey)
                            row[x] = 0;
                    }
                }
                texture->UnlockRect(0);
                done = true;
            }
            system->UnlockRect();
        }
    }
    ReleaseSurface(system);
    ReleaseSurface(out);
    DropTexture(targetTexture);
    if (!done && sheet)
        DropTexture(sheet);
    if (!done)
        sheet = nullptr;
    return done;
}

bool ZPGo2DRender::SaveSpriteSheet(const char* fileName)
{
    if (!sheet || !fileName)
        return false;
    // The file is written from the texture's mirror in the saved format.
    const bool saved = sheet->MakeMirror(6) && sheet->SaveT(fileName);
    fullTexture = fileName;
    return saved;
}

bool ZPGo2DRender::LoadSpriteSheet(const char* fileName)
{
    if (sheet && g_graphics)
        DropTexture(sheet);
    sheet = nullptr;
    if (!fileName)
        return false;
    if (g_graphics)
        sheet = g_graphics->LoadTexture(fileName, nullptr, false, false);
    fullTexture = fileName;
    return sheet != nullptr;
}

// ---------------------------------------------------------------------------
// Text block

void ZPGo2DRender::RegisterKeywords(ZP_PARSER& parser)
{
    RegisterGoFields(Fields(), parser);
}

GoFieldTable ZPGo2DRender::Fields()
{
    using S = ZPGo2DRender;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoMemberField<&S::polySize>(kPolySize, "polysize"),
        GoMemberField<&S::animationTime>(kAnimationTime, "animationtime"),
        GoMemberField<&S::animationFrame>(kAnimationFrame, "animationframe"),
        GoSharedCoords(),
        // The saved id until the links of the load resolve it.
        GoValueField(kUidRenderObject, "uidrenderobj", GoFieldKind::IntPair)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                const ZPUID& id = static_cast<const S&>(o).renderObject;
                v.i[0] = int32_t(id.serial);
                v.i[1] = int32_t(id.object);
            })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                S& sprite = static_cast<S&>(o);
                sprite.m_savedSerial = uint32_t(v.i[0]);
                sprite.m_savedObject = uint32_t(v.i[1]);
                sprite.renderObject.serial = sprite.m_savedSerial;
                sprite.renderObject.object = sprite.m_savedObject;
            }),
        GoMemberField<&S::numSide>(kNumSide, "numside"),
        GoMemberField<&S::yOffset>(kYOffset, "yoffset"),
        GoMemberField<&S::xNumFrame>(kXNumFrame, "xnumframe"),
        GoMemberField<&S::yNumFrame>(kYNumFrame, "ynumframe"),
        GoMemberField<&S::fov>(kFov, "fov"),
        GoMemberField<&S::aspect>(kAspect, "aspect"),
        GoMemberField<&S::fullTexture>(kFullTexture, "fulltexture")
            .When([](const ZPIGObject& o) { return !static_cast<const S&>(o).fullTexture.IsEmpty(); })
            .Reads([](ZPIGObject& o, const GoValue& v) { static_cast<S&>(o).LoadSpriteSheet(v.text.GetText()); }),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGo2DRender::ReadSpriteKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGo2DRender::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                  ZPSceneReader* reader)
{
    return ReadBlock(newUid, parser, links, reader, false, &ZPGo2DRender::ReadSpriteKey);
}

void ZPGo2DRender::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    PlainSceneObject::ResolveLinks(links);
    if (const GoLinkRecord* record = FindLinkRecord(links, renderObject.object, renderObject.serial))
        renderObject = record->object;
    SetObjectTreeInScene(renderObject, !showSprite);
}

bool ZPGo2DRender::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGo2DRender\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

#include "objects/scenery/zp_go_cubemap.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "Headers/igui.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstdlib>

ZP_GO_REGISTER_CLASS(ZPGoCubeMap, "ZPGoCubeMap");

namespace {

constexpr uint32_t kCubeMapType = 49;
constexpr uint32_t kCubeMapProcessLevel = 4096;
// The format code of the graphics service's 32-bit colour targets.
constexpr int32_t kCubeMapFormat = 5;

enum : int32_t
{
    kProbeKeyTextureSize = 122,
    kProbeKeyCubeTexture = 123,
    kProbeKeyRenderObject = 124,
};

const char* const kProbePages[1] = {"system\\tools\\scrollcubemap.rs"};

} // namespace

CubeFaceView CubeMapFaceView(int32_t face)
{
    static const CubeFaceView kFaces[6] = {
        {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)},  {Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)},
        {Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f)}, {Vector3(0.0f, -1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)},
        {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f)},  {Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f)},
    };
    return kFaces[face >= 0 && face < 6 ? face : 0];
}

ZPGoCubeMap::ZPGoCubeMap(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoCubeMap"), m_owner(owner)
{
    uid.kind = kCubeMapType;
    plvl = kCubeMapProcessLevel;
    CreateCubeMap(512);
}

ZPGoCubeMap::~ZPGoCubeMap()
{
    ReleaseTargets();
    m_renderList.SetSize(0);
}

void ZPGoCubeMap::ReleaseTargets()
{
    if (m_depth)
        m_depth->Release();
    m_depth = nullptr;
    if (m_cubeTexture)
        m_cubeTexture->Release();
    m_cubeTexture = nullptr;
}

bool ZPGoCubeMap::CreateCubeMap(int32_t size)
{
    ReleaseTargets();
    textureSize = size;
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (device && size > 0 &&
        FAILED(device->CreateDepthStencilSurface(uint32_t(size), uint32_t(size), D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                 FALSE, &m_depth, nullptr)))
        m_depth = nullptr;
    if (device && size > 0)
        m_cubeTexture = g_graphics->CreateTexture(kCubeMapFormat, size, size, 1, true, true, false, false);
    if (m_cubeTexture && !m_cubeTexture->GetD3DTexture())
    {
        m_cubeTexture->Release();
        m_cubeTexture = nullptr;
    }
    if (!m_cubeTexture)
        LogError("error create cube map texture");
    m_ready = m_cubeTexture != nullptr;
    m_loadedFromFile = false;
    return true;
}

bool ZPGoCubeMap::RenderCubeMap()
{
    if (!m_ready || !m_cubeTexture || !m_depth || !g_graphics)
        return false;
    ZP_GRAPHICS& graphics = *g_graphics;
    auto* cube = static_cast<IDirect3DCubeTexture9*>(m_cubeTexture->GetD3DTexture());
    IDirect3DDevice9* device = graphics.GetDevice();
    if (!cube || !device)
        return false;
    const Matrix4 view = graphics.GetViewMatrix();
    const Matrix4 projection = graphics.GetProjectionMatrix();
    Vector3 eye, target, up;
    graphics.GetCameraPosition(&eye, &target, &up);
    Matrix4 faceProjection;
    PerspectiveFovLH(faceProjection, 1.5707964f, float(textureSize), float(textureSize), 0.1f, 100000.0f);
    const Vector3 centre = worldMatrix.GetRow(3);
    for (uint32_t stage = 0; stage < 8; ++stage)
        graphics.SetTexture(nullptr, stage);
    if (!graphics.SaveRenderTarget())
        return false;
    device->SetDepthStencilSurface(m_depth);
    for (int32_t face = 0; face < 6; ++face)
    {
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface)) || !surface)
            continue;
        device->SetRenderTarget(0, surface);
        graphics.Clear(7, 0xFFFFFFFFu, 1.0f, 0, nullptr);
        const CubeFaceView faceView = CubeMapFaceView(face);
        graphics.SetCameraLookAt(centre, centre + faceView.direction, faceView.up);
        graphics.SetProjectionMatrix(faceProjection);
        if (m_owner)
        {
            m_owner->NextFrame();
            if (m_renderList.GetCount() == 0)
                m_owner->RenderScene();
            else
                for (uint32_t i = 0; i < m_renderList.GetCount(); ++i)
                    m_owner->QueueObjectRender(m_renderList[i], false, -1, false, false, false);
        }
        surface->Release();
    }
    graphics.RestoreRenderTarget();
    graphics.SetProjectionMatrix(projection);
    graphics.SetCameraLookAt(eye, target, up);
    graphics.SetViewMatrix(view);
    return true;
}

bool ZPGoCubeMap::SaveCubeMap(const char* fileName)
{
    cubeTexture = fileName ? fileName : "";
    // The name is kept whatever the save does; the result is the write's
    // own, so that a caller sees a failed write.
    return m_cubeTexture && fileName && m_cubeTexture->SaveCubeT(fileName);
}

bool ZPGoCubeMap::LoadCubeMap(const char* fileName)
{
    if (m_cubeTexture)
        m_cubeTexture->Release();
    m_cubeTexture = nullptr;
    cubeTexture = fileName ? fileName : "";
    if (g_graphics && fileName)
        m_cubeTexture = g_graphics->LoadTexture(fileName, nullptr, false, false);
    if (m_cubeTexture)
        textureSize = int32_t(m_cubeTexture->GetWidth());
    m_loadedFromFile = m_cubeTexture != nullptr;
    return m_cubeTexture != nullptr;
}

void ZPGoCubeMap::Process_DeviceLost()
{
    ReleaseTargets();
}

void ZPGoCubeMap::Process_DeviceRestored()
{
    if (m_loadedFromFile && cubeTexture.GetLength() > 0)
    {
        const CString name = cubeTexture;
        LoadCubeMap(name.GetText());
        return;
    }
    const bool ready = m_ready;
    CreateCubeMap(textureSize);
    m_ready = ready && m_cubeTexture;
}

void ZPGoCubeMap::AddRenderObject(const ZPUID& id)
{
    m_renderList.Add(id);
}

void ZPGoCubeMap::Process()
{
    if (!m_pickMode)
        return;
    ZPUID selected;
    if (g_sceneGraph && g_sceneGraph->GetFirstSelected(selected) && !(selected == uid))
    {
        m_renderList.Add(selected);
        g_sceneGraph->NotifyObjectChanged(&uid, 0);
        g_sceneGraph->RefreshEditor();
    }
    m_pickMode = false;
}

void ZPGoCubeMap::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, -1);
}

void ZPGoCubeMap::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, -1);
}

const char* ZPGoCubeMap::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kProbePages);
}

void ZPGoCubeMap::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    PlainSceneObject::ResolveLinks(links);
    for (uint32_t i = 0; i < m_renderList.GetCount(); ++i)
        if (const GoLinkRecord* record = FindLinkRecord(links, m_renderList[i].object, m_renderList[i].serial))
            m_renderList[i] = record->object;
}

GoFieldTable ZPGoCubeMap::Fields()
{
    using P = ZPGoCubeMap;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&P::textureSize>(kProbeKeyTextureSize, "texturesize"),
        GoMemberField<&P::cubeTexture>(kProbeKeyCubeTexture, "cubetexture")
            .Reads([](ZPIGObject& o, const GoValue& v) {
                // An empty name is a probe that was never saved.
                if (v.text.GetLength() > 0)
                    static_cast<P&>(o).LoadCubeMap(v.text.GetText());
            }),
        // "renderobject SERIAL OBJECT" for each object the probe draws.
        GoCustomField(
            kProbeKeyRenderObject, "renderobject",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                const P& self = static_cast<const P&>(o);
                for (uint32_t i = 0; i < self.m_renderList.GetCount(); ++i)
                {
                    GoValue value;
                    value.i[0] = int32_t(self.m_renderList[i].serial);
                    value.i[1] = int32_t(self.m_renderList[i].object);
                    WriteGoLine(o, "renderobject", GoFieldKind::IntPair, value, buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                ZPUID saved;
                saved.serial = uint32_t(parser.GetInt());
                saved.object = uint32_t(parser.GetInt());
                static_cast<P&>(o).m_renderList.Add(saved);
                return true;
            }),
        GoSharedAttributes(),
    };
    return rows;
}

void ZPGoCubeMap::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoCubeMap::ReadProbeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoCubeMap::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                 ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPGoCubeMap::ReadProbeKey);
    return true;
}

bool ZPGoCubeMap::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoCubeMap\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPGoCubeMap::FillEditorPanel(int32_t panel)
{
    m_panel = panel;
    if (!g_gui)
        return;
    auto control = [&](int32_t id) { return int32_t(g_gui->SendMessageByIndex(panel, 9402, id, 0)); };
    char line[64];
    std::snprintf(line, sizeof line, "%d", textureSize);
    g_gui->SetTextByIndex(control(1003), line);
    CString shown = cubeTexture;
    shown.StripPath();
    g_gui->SetTextByIndex(control(1004), shown.GetText());
    const int32_t list = control(1005);
    m_listSelection = int32_t(g_gui->SendMessageByIndex(list, 1002, 0, 0));
    if (m_listSelection < 0 || m_listSelection >= int32_t(m_renderList.GetCount()))
        m_listSelection = 0;
    g_gui->SendMessageByIndex(list, 1008, 0, 0);
    for (uint32_t i = 0; i < m_renderList.GetCount(); ++i)
    {
        ZPIGObject* object = ZPIGObject::FromUid(m_renderList[i]);
        const char* text = object ? object->name.GetText() : "invalid mesh";
        g_gui->SendMessageByIndex(list, 1000, 0, intptr_t(text));
    }
    g_gui->SendMessageByIndex(list, 1011, m_listSelection, 0);
}

bool ZPGoCubeMap::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == 2)
    {
        if (control == 1000)
            RenderCubeMap();
        else if ((control == 1001 || control == 1002) && g_gui)
            g_gui->SetMessageHookTarget(this, control);
        else if (control == 1006)
            m_pickMode = !m_pickMode;
        else if (control == 1007 && m_listSelection >= 0 && m_listSelection < int32_t(m_renderList.GetCount()))
        {
            m_renderList.RemoveAt(uint32_t(m_listSelection));
            if (g_sceneGraph)
                g_sceneGraph->RefreshEditor();
        }
    }
    else if (message == 15 && control == 1003 && g_gui)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        textureSize = int32_t(std::strtol(text, nullptr, 10));
    }
    else if (message == 1023 && control == 1005)
        m_listSelection = value;
    else if (message == 8000 && g_gui && window >= 0 && (value == 1001 || value == 1002))
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        if (value == 1001)
            SaveCubeMap(text);
        else
            LoadCubeMap(text);
        if (g_sceneGraph)
            g_sceneGraph->RefreshEditor();
    }
    return false;
}

#include "objects/model/zp_go_cameratrack.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "Headers/igui.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_log.h"
#include "mesh/zp_mesh_manager.h"
#include "objects/model/zp_go_camera.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPCameraTrack, "ZPCameraTrack");

namespace {

ZPIGObject* MakeCameraTrack(ZP_GEOMETRY* owner)
{
    return ZPCameraTrack::Create(owner);
}

// The row of type 17 builds a camera track.
const bool s_cameraTrackRow = (ZP_GEOMETRY::SetTypeConstructor(17, &MakeCameraTrack), true);

constexpr uint32_t kTrackHidden = 1u << 24;
constexpr uint32_t kPathColour = 0xFFFFFFA0u;

enum TrackKeyword : int32_t
{
    kKeywordLoop = 110,
    kKeywordTrackFog = 116,
    kKeywordFogStart = 117,
    kKeywordFogEnd = 118,
    kKeywordFogDensity = 119,
    kKeywordFogType = 120,
    kKeywordFogColour = 121,
};

constexpr uint32_t kTrackScrollWindow = 9402;
constexpr uint32_t kTrackSetCheck = 4002;
constexpr uint32_t kSetColour = 4;
constexpr int32_t kTrackClicked = 2;
constexpr int32_t kEdited = 15;
constexpr int32_t kColourChosen = 9200;
enum PanelControl : int32_t
{
    kControlFog = 3603,
    kControlFogStart = 3604,
    kControlFogEnd = 3605,
    kControlFogDensity = 3606,
    kControlFogType = 3607,
    kControlFogColour = 3608,
};

const char* FogTypeName(int32_t type)
{
    switch (type)
    {
    case 1: return "EXP";
    case 2: return "EXP 2";
    case 3: return "LINEAR";
    default: return "NO FOG";
    }
}

const char* const kTrackScrollNames[4] = {
    "system\\tools\\scrollcommon.rs",
    "system\\tools\\scrollattr.rs",
    "system\\tools\\scrolllink.rs",
    "system\\tools\\scrollcameratrack.rs",
};

} // namespace

ZPCameraTrack::ZPCameraTrack(ZP_GEOMETRY* owner)
    : PlainSceneObject(owner, "ZPCameraTrack"), m_owner(owner), m_graphics(g_graphics)
{
    m_box.SetMinMax(Vector3(), Vector3());
    uid.kind = 17;
    name = "";
    dwflags = 0;
    if (m_graphics)
        m_graphics->GetRenderParams(m_params);
    fogStart = m_params.fogStart;
    fogEnd = m_params.fogEnd;
    fogDensity = m_params.fogDensity;
    fogType = m_params.fogKind;
    fogColour = m_params.fogColor;
    SetPosition(Vector3());
    SetRotation(Vector3());
}

ZPCameraTrack::~ZPCameraTrack()
{
    Unload();
}

ZPCameraTrack* ZPCameraTrack::Create(ZP_GEOMETRY* owner)
{
    return new ZPCameraTrack(owner);
}

void ZPCameraTrack::AddKey(const Quaternion& rotation, const Vector3& position, float fov)
{
    CameraTrackPose& key = m_keys.AddNew();
    key.rotation = rotation;
    key.position = position;
    key.fov = fov;
}

bool ZPCameraTrack::GetKey(uint32_t index, Quaternion& rotation, Vector3& position, float& fov)
{
    if (index >= m_keys.GetCount())
        return false;
    rotation = m_keys[index].rotation;
    position = m_keys[index].position;
    fov = m_keys[index].fov;
    return true;
}

void ZPCameraTrack::SetKey(uint32_t index, const Quaternion& rotation, const Vector3& position, float fov)
{
    if (index >= m_keys.GetCount())
        return;
    m_keys[index].rotation = rotation;
    m_keys[index].position = position;
    m_keys[index].fov = fov;
}

void ZPCameraTrack::SetPlaying(bool on, bool loop)
{
    if (!m_playing && on && trackFog && m_graphics)
        m_graphics->GetRenderParams(m_params);
    if (m_playing && !on && trackFog && m_graphics)
        m_graphics->SetRenderParams(m_params, false);
    m_playing = on ? 1 : 0;
    m_looping = loop ? 1 : 0;
}

void ZPCameraTrack::Play(bool on, bool loop)
{
    m_reverse = 0;
    SetPlaying(on, loop);
    if (on)
        Rewind();
}

void ZPCameraTrack::PlayReverse(bool on, bool loop, int32_t /*ignored*/)
{
    m_reverse = 1;
    SetPlaying(on, loop);
    Rewind();
    m_previousKey = m_currentKey = int32_t(m_keys.GetCount()) - 1;
}

void ZPCameraTrack::Resume(bool loop)
{
    m_reverse = 0;
    if (!m_playing && trackFog && m_graphics)
        m_graphics->GetRenderParams(m_params);
    m_looping = loop ? 1 : 0;
    m_playing = 1;
}

void ZPCameraTrack::Rewind()
{
    m_clock = 0.0f;
    m_phase = 0.0f;
    m_previousKey = 0;
    m_currentKey = 0;
}

bool ZPCameraTrack::LoadTrack(const char* fileName, int32_t recordIndex)
{
    if (m_owner && m_meshId >= 0)
        m_owner->ReleaseMesh(m_meshId);
    m_meshId = -1;
    m_meshId = m_owner ? m_owner->LoadMeshFile(fileName) : -1;
    if (m_meshId == -1)
    {
        LogError("ERROR: %s, %d", "zp_go_cameratrack", 495);
        return false;
    }
    const MeshCameraTrack* record = m_owner->GetMeshCameraTrack(m_meshId, recordIndex);
    if (!record)
    {
        LogError("ERROR: %s, %d", "zp_go_cameratrack", 497);
        return false;
    }
    m_trackFile = fileName;
    m_recordIndex = recordIndex;
    m_keys.SetSize(0);
    for (const CameraTrackKey& key : record->keys)
        AddKey(Quaternion{key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]}, key.position,
               key.fov);
    const int32_t fps = const_cast<ZP_ATTRIBUTES&>(record->attributes).GetInt("fps");
    m_keysPerSecond = float(fps);
    if (fps > 0)
        m_keyInterval = 1.0f / m_keysPerSecond;
    return true;
}

const char* ZPCameraTrack::GetTrackFile(int32_t& recordIndex)
{
    recordIndex = m_recordIndex;
    return m_trackFile.IsEmpty() ? nullptr : m_trackFile.GetText();
}

void ZPCameraTrack::UpdateFps()
{
    const int32_t fps = attributes.GetInt("fps");
    m_keysPerSecond = float(fps);
    if (fps > 0)
        m_keyInterval = 1.0f / m_keysPerSecond;
}

void ZPCameraTrack::Unload()
{
    RemoveFromScene();
    m_keys.SetSize(0);
    if (m_owner && m_meshId >= 0)
        m_owner->ReleaseMesh(m_meshId);
    m_meshId = -1;
}

CameraTrackPose ZPCameraTrack::KeyAt(int32_t index) const
{
    return index >= 0 && uint32_t(index) < m_keys.GetCount() ? m_keys[uint32_t(index)] : CameraTrackPose();
}

CameraTrackPose ZPCameraTrack::PoseAt(float f) const
{
    const CameraTrackPose from = KeyAt(m_previousKey);
    if (f == 0.0f)
        return from;
    const CameraTrackPose to = KeyAt(m_currentKey);
    CameraTrackPose pose = from;
    QuaternionSlerp(from.rotation, to.rotation, f, pose.rotation);
    pose.position = from.position + (to.position - from.position) * f;
    return pose;
}

void ZPCameraTrack::Advance(float f, float rate)
{
    const int32_t count = int32_t(m_keys.GetCount());
    // A high rate times a long frame passes more keys than an int counts; a
    // step of the track's length or more ends where any longer one would.
    const float whole = std::floor(f);
    const int32_t n = whole < float(count) ? int32_t(whole) : count;
    m_previousKey = m_currentKey;
    m_phase -= whole * m_keyInterval;
    (void)rate;
    if (!m_reverse)
    {
        m_currentKey += n;
        if (m_currentKey >= count)
        {
            if (m_looping)
                m_currentKey = 0;
            else if (count > 0)
                m_currentKey = count - 1;
        }
        return;
    }
    m_currentKey -= n;
    if (m_currentKey < 0)
    {
        if (m_looping)
            m_currentKey = count > 0 ? count - 1 : 0;
        else
        {
            if (count > 0)
                m_currentKey = 0;
            m_playing = 0;
        }
    }
}

void ZPCameraTrack::ApplyToView(float timeStep)
{
    if ((dwflags & kTrackHidden) || !m_playing || !m_graphics)
        return;
    if (trackFog)
    {
        GLOBALSETTINGS params;
        m_graphics->GetRenderParams(params);
        params.fogStart = fogStart;
        params.fogEnd = fogEnd;
        params.fogDensity = fogDensity;
        params.fogKind = fogType;
        params.fogColor = fogColour;
        m_graphics->SetRenderParams(params, false);
    }
    m_clock += timeStep;
    m_phase += timeStep;
    float f = 0.0f;
    // Without a positive rate the track holds the previous key's pose.
    if (m_keyInterval > 0.0f)
    {
        const float rate = 1.0f / m_keyInterval;
        f = rate * m_phase;
        const int32_t count = int32_t(m_keys.GetCount());
        if (!m_reverse && !m_looping && count >= 1 && m_currentKey >= count - 1 && m_phase > m_keyInterval)
            m_playing = 0;
        if (m_phase > m_keyInterval)
        {
            Advance(f, rate);
            f = rate * m_phase;
        }
    }
    const CameraTrackPose pose = PoseAt(f);
    Matrix4 r;
    MatrixFromQuaternion(r, pose.rotation);
    r.SetRow(3, pose.position);
    const Matrix4 m = MatrixMultiply(r, worldMatrix);
    const Vector3 eye = m.GetRow(3);
    const Vector3 d = Vec3Normalized(m.GetRow(1));
    const Vector3 up = m.GetRow(2);
    m_graphics->SetCameraLookAt(eye, eye - d, up);
    const GLOBALSETTINGS& params = m_graphics->GetRenderParamsRef();
    RECT rect = {0, 0, 0, 0};
    m_graphics->GetScreenRect(rect);
    const float fov = KeyAt(m_previousKey).fov;
    Matrix4 projection;
    PerspectiveFovLH(projection, fov, float(rect.right - rect.left), float(rect.bottom - rect.top), params.nearPlane,
                     params.farPlane);
    m_graphics->SetProjectionMatrix(projection);
    m_graphics->SetPerspective(fov, -1.0f);
}

void ZPCameraTrack::Process()
{
    ApplyToView(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void* ZPCameraTrack::GetInterface(const char* interfaceName)
{
    if (!interfaceName)
        return nullptr;
    if (strcasecmp(interfaceName, CAMERA_TRACK_INTERFACE) == 0)
        return static_cast<ZPCameraTrackBase*>(this);
    if (strcmp(interfaceName, MODEL_TARGET_INTERFACE) == 0)
        return static_cast<ModelLoadTarget*>(this);
    return nullptr;
}

bool ZPCameraTrack::GetObb(OrientedBox& out)
{
    out = m_box;
    return true;
}

void ZPCameraTrack::Render()
{
    if (!m_graphics || (m_owner && m_owner->renderingReflection) || m_keys.GetCount() < 2)
        return;
    for (uint32_t i = 0; i + 1 < m_keys.GetCount(); ++i)
    {
        const Vector3 a = Vec3TransformPoint(m_keys[i].position, worldMatrix);
        const Vector3 b = Vec3TransformPoint(m_keys[i + 1].position, worldMatrix);
        m_graphics->DrawLine3D(a.x, a.y, a.z, b.x, b.y, b.z, kPathColour);
    }
}

void ZPCameraTrack::AddToScene()
{
    if (m_owner && !m_holdOutOfScene)
        m_owner->AddObjectToScene(this, -1);
}

void ZPCameraTrack::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, -1);
}

const char* ZPCameraTrack::GetEditorScrollName(int32_t index)
{
    return index >= 0 && index < 4 ? kTrackScrollNames[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Editor panel

void ZPCameraTrack::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    const auto window = [panel](int32_t control) {
        return int32_t(g_gui->SendMessageByIndex(panel, kTrackScrollWindow, control, 0));
    };
    g_gui->SendMessageByIndex(window(kControlFog), kTrackSetCheck, trackFog ? 1 : 0, 0);
    char text[64];
    const struct
    {
        int32_t control;
        float value;
    } numbers[] = {{kControlFogStart, fogStart}, {kControlFogEnd, fogEnd}, {kControlFogDensity, fogDensity}};
    for (const auto& n : numbers)
    {
        std::snprintf(text, sizeof text, "%.3f", double(n.value));
        g_gui->SetTextByIndex(window(n.control), text);
    }
    g_gui->SetTextByIndex(window(kControlFogType), FogTypeName(fogType));
    g_gui->SendMessageByIndex(window(kControlFogColour), kSetColour, intptr_t(fogColour), 0);
}

bool ZPCameraTrack::OnEditorEvent(int32_t message, int32_t control, int32_t id, int32_t last)
{
    if (!g_gui)
        return false;
    if (message == kEdited)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(control, text, 512);
        const float value = std::strtof(text, nullptr);
        if (id == kControlFogStart)
            fogStart = value;
        else if (id == kControlFogEnd)
            fogEnd = value;
        else if (id == kControlFogDensity)
            fogDensity = value;
        message = kTrackClicked;
    }
    if (message == kTrackClicked)
    {
        if (id == kControlFog)
            trackFog = last != 0;
        else if (id == kControlFogType)
        {
            fogType = fogType + 1 == 4 ? 1 : fogType + 1;
            g_gui->SetTextByIndex(control, FogTypeName(fogType));
        }
        else if (id == kControlFogColour)
            g_gui->ShowColorSelector(control, kControlFogColour, fogColour, nullptr, nullptr);
    }
    else if (message == kColourChosen && id == kControlFogColour)
        fogColour = uint32_t(last);
    return false;
}

// ---------------------------------------------------------------------------
// Text block

bool ZPCameraTrack::ReadTrackKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPCameraTrack&>(object);
    self.m_holdOutOfScene = false;
    switch (token)
    {
    case GOKEY_RESOURCEFILE:
    {
        const CString file(parser.GetString());
        const int32_t index = parser.GetInt();
        self.LoadTrack(file.GetText(), index);
        self.AddToScene();
        return true;
    }
    case GOKEY_PROCESS_LEVEL:
        self.plvl = parser.GetInt();
        self.RemoveFromScene();
        self.AddToScene();
        return true;
    case GOKEY_DWORDFLAGS:
        self.dwflags = uint32_t(parser.GetInt());
        self.SetSelectedFlag(false, false);
        return true;
    case GOKEY_BONESUID:
        parser.GetInt();
        parser.GetInt();
        return true;
    case kKeywordLoop: self.m_looping = parser.GetInt() != 0 ? 1 : 0; return true;
    case kKeywordTrackFog: self.trackFog = parser.GetInt() != 0; return true;
    case kKeywordFogStart: self.fogStart = parser.GetFloat(); return true;
    case kKeywordFogEnd: self.fogEnd = parser.GetFloat(); return true;
    case kKeywordFogDensity: self.fogDensity = parser.GetFloat(); return true;
    case kKeywordFogType: self.fogType = parser.GetInt(); return true;
    case kKeywordFogColour: self.fogColour = uint32_t(parser.GetInt()); return true;
    default: return false;
    }
}

bool ZPCameraTrack::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                   ZPSceneReader* reader)
{
    m_holdOutOfScene = true;
    const bool ok = ReadBlock(newUid, parser, links, reader, false, &ZPCameraTrack::ReadTrackKey);
    m_holdOutOfScene = false;
    return ok;
}

bool ZPCameraTrack::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "goclass \"ZPCameraTrack\" \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    ZPUID bones;
    if (GetBonesUid(bones))
        WriteLine(buffer, length, "\tbonesuid %d %d", int32_t(bones.serial), int32_t(bones.object));
    if (!bonesLink.IsEmpty())
        WriteLine(buffer, length, "\tboneslink \"%s\"", bonesLink.GetText());
    int32_t record = -1;
    if (const char* file = GetTrackFile(record))
        WriteLine(buffer, length, "\tfile \"%s\" %d", file, record);
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    if (plvl != -1)
        WriteLine(buffer, length, "\tplvl %d", plvl);
    WriteAttributeLines(buffer, length);
    WriteLine(buffer, length, m_looping ? "\tloop 1" : "\tloop 0");
    WriteLine(buffer, length, "\tusingcameratreckfog %d", trackFog ? 1 : 0);
    WriteLine(buffer, length, "\tfogstart %f", double(fogStart));
    WriteLine(buffer, length, "\tfogend %f", double(fogEnd));
    WriteLine(buffer, length, "\tfogdensity %f", double(fogDensity));
    WriteLine(buffer, length, "\tfogtype %d", fogType);
    WriteLine(buffer, length, "\tfogcolor %d", int32_t(fogColour));
    WriteBlockEnd(buffer, length, writer);
    return true;
}

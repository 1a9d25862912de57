/*
 * Plays a list of camera poses from a mesh file onto the renderer's view, draws their path as
 * lines and keeps the track as a text block. LoadTrack fills the keys and the time per key; Play,
 * PlayReverse or Resume start playback. While playing, Process adds the frame time to m_phase,
 * lets Advance move m_previousKey and m_currentKey once the phase exceeds one key interval, and
 * shows the blend between those two keys. The Fields table serves reading, writing and the editor
 * panel alike.
 */
#include "objects/model/zp_go_cameratrack.h"

#include "geometry/zp_go_fields.h"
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

namespace {

constexpr uint32_t kCameraTrackKind = 17;
// While this bit is set in dwflags, ApplyToView returns before the clock and phase move, so
// playback stands still and goes on from the same place once the bit is cleared.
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
constexpr uint32_t kSetColour = 4;
constexpr int32_t kTrackClicked = 2;
constexpr int32_t kEdited = 15;
constexpr int32_t kColourChosen = 9200;
// The Fields rows for fog type and colour name no control, so FillEditorPanel and OnEditorEvent
// handle those two ids themselves.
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

const char* const kTrackPages[] = {"system\\tools\\scrollcameratrack.rs"};

} // namespace

ZP_GO_REGISTER_TYPE(ZPCameraTrack, "ZPCameraTrack", kCameraTrackKind);

ZPCameraTrack::ZPCameraTrack(ZP_GEOMETRY* owner)
    : PlainSceneObject(owner, "ZPCameraTrack"), m_owner(owner), m_graphics(g_graphics)
{
    m_box.SetMinMax(Vector3(), Vector3());
    uid.kind = kCameraTrackKind;
    name = "";
    dwflags = 0;
    // The renderer's parameters are read first because the track's own fog values start as copies
    // of them.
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
    // An index past the end leaves all three outputs untouched.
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
    // Only the change from stopped to playing saves the renderer's parameters. A second start
    // during playback must not save again: the renderer then already holds the track's fog, and a
    // later restore would bring that back instead of the scene's.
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
    // Stopping keeps the phase and keys as they are, which lets Resume go on from that place.
    if (on)
        Rewind();
}

void ZPCameraTrack::PlayReverse(bool on, bool loop, int32_t /*ignored*/)
{
    m_reverse = 1;
    SetPlaying(on, loop);
    // Rewind zeroes both key indices, so the last key has to be set after it. An empty track gets
    // -1 here, which KeyAt answers with a default pose.
    Rewind();
    m_previousKey = m_currentKey = int32_t(m_keys.GetCount()) - 1;
}

// Goes on from the present phase and keys, and runs forwards even if the track was last played in
// reverse. As in SetPlaying, the renderer's parameters are saved only when the track was stopped.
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
    // The file name, record index and keys are replaced only once the record is found, so a failed
    // load leaves the earlier ones in place.
    m_trackFile = fileName;
    m_recordIndex = recordIndex;
    m_keys.SetSize(0);
    for (const CameraTrackKey& key : record->keys)
        AddKey(Quaternion{key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]}, key.position,
               key.fov);
    // An fps of 25 gives 0.04 seconds per key. A value of 0 or less leaves the earlier interval
    // standing, and playback times itself by the interval, not by m_keysPerSecond.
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

// Takes the rate from the object's own attributes, whereas LoadTrack takes it from the loaded
// record.
void ZPCameraTrack::UpdateFps()
{
    const int32_t fps = attributes.GetInt("fps");
    m_keysPerSecond = float(fps);
    if (fps > 0)
        m_keyInterval = 1.0f / m_keysPerSecond;
}

// Leaves the scene before the keys and the mesh go. The file name and record index survive, so
// GetTrackFile still reports them afterwards.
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

// Here f is the phase measured in keys. With an interval of 0.1 and a phase of 0.25, f is 2.5: the
// current key moves by 2 and the phase keeps 0.05. The old current key becomes the start of the
// next blend, so a long frame that skips keys blends straight across them.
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
            // Looping restarts at key 0 whatever the overshoot: with 5 keys, a step of 4 from key
            // 3 lands on 0, not on 2. Without looping the last key is held, and ApplyToView does
            // the stopping.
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
            // Reverse playback ends in the step that would pass key 0, so the stop is made here
            // and not in ApplyToView, whose end test covers the forward direction only.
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
        // The renderer's current parameters are the base, so that only the five fog values change
        // and the rest stay as the scene set them.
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
        // Forward playback stops one interval after the last key became current, which leaves time
        // to blend into it. Advance still runs afterwards and leaves both indices on the last key,
        // so this final update shows the end pose.
        if (!m_reverse && !m_looping && count >= 1 && m_currentKey >= count - 1 && m_phase > m_keyInterval)
            m_playing = 0;
        if (m_phase > m_keyInterval)
        {
            Advance(f, rate);
            // The factor is taken again from the reduced phase; in the example at Advance it drops
            // from 2.5 to 0.5, which is what PoseAt needs to stay between its two keys.
            f = rate * m_phase;
        }
    }
    const CameraTrackPose pose = PoseAt(f);
    Matrix4 r;
    MatrixFromQuaternion(r, pose.rotation);
    r.SetRow(3, pose.position);
    // Key poses are relative to the track object. The key's matrix comes first and the world
    // matrix then carries it, so moving or turning the object takes the whole path along.
    const Matrix4 m = MatrixMultiply(r, worldMatrix);
    const Vector3 eye = m.GetRow(3);
    const Vector3 d = Vec3Normalized(m.GetRow(1));
    const Vector3 up = m.GetRow(2);
    // The view runs against row 1 with row 2 as up, unlike ZPGoCamera, which looks along row 0
    // with row 1 as up. Since d is normalised, the target lies one unit from the eye.
    m_graphics->SetCameraLookAt(eye, eye - d, up);
    const GLOBALSETTINGS& params = m_graphics->GetRenderParamsRef();
    RECT rect = {0, 0, 0, 0};
    m_graphics->GetScreenRect(rect);
    // The field of view comes unblended from the earlier key, so it changes in steps while
    // position and rotation glide.
    const float fov = KeyAt(m_previousKey).fov;
    Matrix4 projection;
    PerspectiveFovLH(projection, fov, float(rect.right - rect.left), float(rect.bottom - rect.top), params.nearPlane,
                     params.farPlane);
    m_graphics->SetProjectionMatrix(projection);
    m_graphics->SetPerspective(fov, -1.0f);
}

void ZPCameraTrack::Process()
{
    // Without a kernel the step is 0, which shows the current pose again without moving on.
    ApplyToView(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void* ZPCameraTrack::GetInterface(const char* interfaceName)
{
    if (!interfaceName)
        return nullptr;
    // The result travels as a void pointer, so each cast picks the exact base the caller must cast
    // back to; returning plain this could give the wrong address for a second base. This name is
    // compared without regard to case, the next one exactly.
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
    // Five keys give four segments; the last key is not joined to the first, even for a looping
    // track.
    for (uint32_t i = 0; i + 1 < m_keys.GetCount(); ++i)
    {
        const Vector3 a = Vec3TransformPoint(m_keys[i].position, worldMatrix);
        const Vector3 b = Vec3TransformPoint(m_keys[i + 1].position, worldMatrix);
        m_graphics->DrawLine3D(a.x, a.y, a.z, b.x, b.y, b.z, kPathColour);
    }
}

void ZPCameraTrack::AddToScene()
{
    // ReadFromScript raises m_holdOutOfScene, and until it is cleared a request to enter the scene
    // is dropped, not postponed.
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
    return GoEditorScrollName(index, kTrackPages);
}

// ---------------------------------------------------------------------------
// Editor panel

void ZPCameraTrack::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    FillGoFieldControls(Fields(), *this, panel);
    const auto window = [panel](int32_t control) {
        return int32_t(g_gui->SendMessageByIndex(panel, kTrackScrollWindow, control, 0));
    };
    // The table fills the controls named in its rows; the type's text and the colour swatch are
    // set here because their rows name none.
    g_gui->SetTextByIndex(window(kControlFogType), FogTypeName(fogType));
    g_gui->SendMessageByIndex(window(kControlFogColour), kSetColour, intptr_t(fogColour), 0);
}

bool ZPCameraTrack::OnEditorEvent(int32_t message, int32_t control, int32_t id, int32_t last)
{
    if (!g_gui)
        return false;
    // An edit no field takes is handled as a click on its control.
    if (message == kEdited)
    {
        if (OnGoFieldEvent(Fields(), *this, message, control, id, last))
            return false;
        message = kTrackClicked;
    }
    if (message == kTrackClicked)
    {
        if (OnGoFieldEvent(Fields(), *this, message, control, id, last))
            return false;
        if (id == kControlFogType)
        {
            // Clicks run 1, 2, 3 and back to 1. A track at 0 moves to 1 and clicking does not
            // bring it back to 0.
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

namespace {

ZPCameraTrack& AsTrack(ZPIGObject& object)
{
    // The cast is unchecked, so the table's rows may be used only with objects that really are
    // camera tracks.
    return static_cast<ZPCameraTrack&>(object);
}

} // namespace

GoFieldTable ZPCameraTrack::Fields()
{
    using T = ZPCameraTrack;
    // The rows are static, so they are built once, on the first call, and stay alive for the
    // tables handed out. They hold no track of their own: each one receives the object to work on.
    static const GoField rows[] = {
        GoSharedUid(),
        // Written for a linked bones object but read as nothing.
        GoSharedBonesUid().Reads([](ZPIGObject&, const GoValue&) {}),
        GoSharedBonesLink(),
        GoCustomField(
            GOKEY_RESOURCEFILE, "file",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                int32_t record = -1;
                // A track without a file name writes no file line. Otherwise the quoted name comes
                // first and the record index second, the order in which the reader below takes
                // them.
                if (const char* file = AsTrack(o).GetTrackFile(record))
                    WriteGoLine(o, "file", GoFieldKind::Word, GoWordValue("\"%s\" %d", file, record), buffer,
                                length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                const CString file(parser.GetString());
                const int32_t index = parser.GetInt();
                // The result of the load is not passed on: the line counts as read, and the track
                // enters the scene, even when the file or record cannot be loaded.
                AsTrack(o).LoadTrack(file.GetText(), index);
                AsTrack(o).AddToScene();
                return true;
            })
            .Unregistered(),
        GoSharedCoords(),
        GoSharedDwFlags().Reads([](ZPIGObject& o, const GoValue& v) {
            o.dwflags = uint32_t(v.i[0]);
            o.SetSelectedFlag(false, false);
        }),
        GoSharedPlvl().Reads([](ZPIGObject& o, const GoValue& v) {
            // The new value is stored before the track leaves and enters the scene, so that it is
            // in place when the track is added again.
            o.plvl = v.i[0];
            o.RemoveFromScene();
            o.AddToScene();
        }),
        GoSharedAttributes(),
        GoAccessField<&T::IsLooping, &T::SetLooping>(kKeywordLoop, "loop", GoFieldKind::Int),
        GoMemberField<&T::trackFog>(kKeywordTrackFog, "usingcameratreckfog").Check(kControlFog),
        GoMemberField<&T::fogStart>(kKeywordFogStart, "fogstart").Edit(kControlFogStart, "%.3f"),
        GoMemberField<&T::fogEnd>(kKeywordFogEnd, "fogend").Edit(kControlFogEnd, "%.3f"),
        GoMemberField<&T::fogDensity>(kKeywordFogDensity, "fogdensity").Edit(kControlFogDensity, "%.3f"),
        GoMemberField<&T::fogType>(kKeywordFogType, "fogtype"),
        GoMemberField<&T::fogColour>(kKeywordFogColour, "fogcolor", GoFieldKind::Int),
    };
    return rows;
}

bool ZPCameraTrack::ReadTrackKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    // Any line of the block lets the track into the scene again.
    AsTrack(object).m_holdOutOfScene = false;
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPCameraTrack::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                   ZPSceneReader* reader)
{
    // Scene entry is held back until the first line of the block arrives. The flag is cleared
    // again after ReadBlock because a block without lines would otherwise leave the track unable
    // to enter the scene.
    m_holdOutOfScene = true;
    const bool ok = ReadBlock(newUid, parser, links, reader, false, &ZPCameraTrack::ReadTrackKey);
    m_holdOutOfScene = false;
    return ok;
}

bool ZPCameraTrack::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Leaving out an object marked as not saved counts as success, so the caller gets true
    // although nothing was written.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "goclass \"ZPCameraTrack\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

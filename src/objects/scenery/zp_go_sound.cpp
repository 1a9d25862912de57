#include "objects/scenery/zp_go_sound.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "script/zp_parser.h"
#include "sound/zp_alias_sound.h"
#include "sound/zp_sound_service.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The geometry service's object update hears every emitter through this.
constexpr uint32_t kSoundEmitterKind = 11;
constexpr uint32_t kSoundInitialFlags = 0x2001u;
constexpr uint32_t kSoundNotSavedFlag = 1u << 22;
constexpr uint32_t kSoundNoPickFlag = 1u << 18;
constexpr float kTrackPickHalfSize = 0.1f;
constexpr float kNoTrackPoint = 1e6f;
// A ground click this close to a track point selects that point.
constexpr float kSoundReselectDistance = 0.15f;
constexpr int32_t kSoundLocatorType = 7;
constexpr const char* kSoundLocatorName = "LocatorEditorSoundTrack";

enum : int32_t
{
    kKeyMinDist = 312,
    kKeyMaxDist = 135,
    kKeyVolume = 313,
    kKeyAlias = 314,
    kKeyPeriod = 315,
    kKeyPeriodMin = 316,
    kKeyPeriodMax = 317,
    kKeyLoop = 110,
    kKey3D = 318,
    kKeyChance = 319,
    kKeyRenderDistanceMin = 321,
    kKeyRenderDistanceMax = 320,
    kKeyRenderBox = 134,
    kKeyType = 322,
    kKeyBoxSize = 324,
    kKeyDeltaPos = 325,
    kKeyTrack = 323,
    kKeyTrackType = 326,
    kKeyFile = 59,
};

const char* const kSoundPages[3] = {
    "system\\tools\\scrollsound.rs",
    "system\\tools\\scrollsoundadvance.rs",
    "system\\tools\\ScrollSoundTrack.rs",
};

SoundTrackEditHost s_defaultHost;
SoundTrackEditHost* s_host = nullptr;

float SoundDistance(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vector3 SoundSub(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Full volume up to the near distance, falling to half at the far distance,
// silent beyond it.
float DistanceCurve(float volume, float d, float nearDistance, float farDistance)
{
    if (d < nearDistance)
        return volume;
    if (d > farDistance)
        return 0.0f;
    const float span = farDistance - nearDistance;
    const float f = span > 0.0f ? (d - nearDistance) / span : 1.0f;
    return volume * (1.0f - 0.5f * f * f);
}

void PlaceTrackBox(SoundTrackPoint& point)
{
    const Vector3 half(kTrackPickHalfSize, kTrackPickHalfSize, kTrackPickHalfSize);
    point.box.SetMinMax(Vector3(-half.x, -half.y, -half.z), half);
    Matrix4 at;
    at.SetIdentity();
    at.SetRow(3, point.position);
    point.box.SetTransform(at);
    point.box.UpdateWorldExtents();
}

} // namespace

ZP_GO_REGISTER_TYPE(ZPGoSound, "ZPGoSound", kSoundEmitterKind);

// ---------------------------------------------------------------------------
// The editor around track editing

bool SoundTrackEditHost::ClickPressed(int32_t action)
{
    InputActionState state;
    return g_input && action >= 0 && g_input->GetActionState(action, state) && state.state == INPUT_STATE_PRESSED;
}

bool SoundTrackEditHost::WindowUnderCursor()
{
    return g_gui && g_gui->GetWindowUnderCursorByIndex() != 0;
}

bool SoundTrackEditHost::PickUnderCursor(Vector3& out)
{
    return g_sceneGraph && g_sceneGraph->PickPoint(out);
}

bool SoundTrackEditHost::CursorSegment(Vector3& start, Vector3& end)
{
    if (!g_graphics)
        return false;
    g_graphics->GetCameraPosition(&start, nullptr, nullptr);
    return g_graphics->CursorToWorld(&end);
}

bool SoundTrackEditHost::CreateLocator(ZPUID& out, const char* name)
{
    return g_geometry && g_geometry->CreateObjectByType(out, kSoundLocatorType, name, nullptr);
}

void SoundTrackEditHost::DeleteObject(const ZPUID& id)
{
    if (g_sceneGraph)
        g_sceneGraph->DeleteObject(id);
    else if (g_geometry)
        g_geometry->DeleteObject(id);
}

void SoundTrackEditHost::SetSelectionEnabled(bool) {}

void SoundTrackEditHost::NotifyObjectChanged(const ZPUID& id)
{
    if (g_sceneGraph)
        g_sceneGraph->NotifyObjectChanged(&id, 0);
}

void ZPGoSound::SetEditHost(SoundTrackEditHost* host)
{
    s_host = host;
}

SoundTrackEditHost& ZPGoSound::EditHost()
{
    return s_host ? *s_host : s_defaultHost;
}

// ---------------------------------------------------------------------------
// Construction

ZPGoSound::ZPGoSound(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoSound"), m_owner(owner)
{
    m_box.Reset();
    m_graphics = g_graphics;
    uid.kind = kSoundEmitterKind;
    name = "";
    dwflags = kSoundInitialFlags;
    m_boxSize = Vector3(0.3f, 0.3f, 0.3f);
    position = Vector3(0.2f, 0.2f, 0.2f);
    m_box.SetMinMax(Vector3(-m_boxSize.x, -m_boxSize.y, -m_boxSize.z), m_boxSize);
    m_soundService = g_soundService;
    if (m_soundService)
        m_alias = m_soundService->CreateAliasSound();
    else if (g_kernel)
    {
        g_kernel->Error("ERROR: %s, %d", "zp_go_sound", __LINE__);
        g_kernel->Error("no sound service");
    }
    SetPosition(position);
    m_locator = ZPUID();
    if (g_input)
    {
        m_clickAction = g_input->FindOrAddAction("gp_left_click", nullptr, false);
        if (m_clickAction >= 0)
            g_input->BindKey(m_clickAction, 1);
    }
}

ZPGoSound::~ZPGoSound()
{
    ReleaseSound();
    m_trackPoints.clear();
}

void* ZPGoSound::GetInterface(const char* interfaceName)
{
    if (!interfaceName)
        return nullptr;
    if (strcasecmp(interfaceName, "gosound") == 0)
        return this;
    if (std::strcmp(interfaceName, "ZPSoundEmitter") == 0)
        return static_cast<ZPSoundEmitter*>(this);
    return nullptr;
}

void ZPGoSound::PlaceBox()
{
    m_box.SetMinMax(Vector3(-m_boxSize.x, -m_boxSize.y, -m_boxSize.z), m_boxSize);
    m_box.SetTransform(worldMatrix);
    m_box.UpdateWorldExtents();
}

void ZPGoSound::SetPosition(const Vector3& p)
{
    ZPIGObject::SetPosition(p);
    m_box.UpdateWorldExtents();
    RefreshSoundPosition();
}

void ZPGoSound::SetRotation(const Vector3& r)
{
    ZPIGObject::SetRotation(r);
    m_box.SetTransform(worldMatrix);
    m_box.UpdateWorldExtents();
    // The alias turns nothing: its sub-sounds have no cone.
}

void ZPGoSound::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, -1);
}

void ZPGoSound::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, -1);
}

float ZPGoSound::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & kSoundNoPickFlag)
        return -1.0f;
    const float t = m_box.IntersectSegment(start, end, nullptr, true);
    if (t >= 0.0f && hit)
    {
        const float length = SoundDistance(start, end);
        const float s = length > 0.0f ? t / length : 0.0f;
        *hit = Vector3(start.x + (end.x - start.x) * s, start.y + (end.y - start.y) * s,
                       start.z + (end.z - start.z) * s);
    }
    return t;
}

bool ZPGoSound::IntersectsObb(const OrientedBox& box)
{
    return ObbOverlap(m_box, box);
}

bool ZPGoSound::GetObb(OrientedBox& out)
{
    out = m_box;
    return true;
}

const char* ZPGoSound::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kSoundPages);
}

void ZPGoSound::Play()
{
    if (m_pausePending)
    {
        PlaySound();
        m_pausePending = false;
    }
}

void ZPGoSound::Pause()
{
    m_pausePending = true;
}

void ZPGoSound::Stop()
{
    if (m_alias)
        m_alias->Stop();
}

void ZPGoSound::HidePlayback()
{
    StopSound();
}

// ---------------------------------------------------------------------------
// The emitter's settings

void ZPGoSound::SetMinDistance(float value)
{
    m_minDistance = value;
    if (m_alias)
        m_alias->SetMinDistance(value);
}

void ZPGoSound::SetMaxDistance(float value)
{
    m_maxDistance = value;
    if (m_alias)
        m_alias->SetMaxDistance(value);
}

void ZPGoSound::SetAliasMode(int32_t mode)
{
    if (m_alias)
        m_alias->SetMode(mode);
}

int32_t ZPGoSound::GetAliasMode()
{
    return m_alias ? m_alias->GetMode() : 0;
}

void ZPGoSound::SetPeriodic(bool on)
{
    if (m_alias)
        m_alias->repeat = on;
}

void ZPGoSound::SetPeriodMax(float seconds)
{
    if (m_alias)
        m_alias->maximumPause = seconds;
}

void ZPGoSound::SetPeriodMin(float seconds)
{
    if (m_alias)
        m_alias->minimumPause = seconds;
}

bool ZPGoSound::IsPeriodic()
{
    return m_alias && m_alias->repeat;
}

float ZPGoSound::GetPeriodMax()
{
    return m_alias ? m_alias->maximumPause : 0.0f;
}

float ZPGoSound::GetPeriodMin()
{
    return m_alias ? m_alias->minimumPause : 0.0f;
}

float ZPGoSound::GetDeltaPos()
{
    // The alias's spread is set from deltaPos alone.
    return m_alias ? m_deltaPos : 0.0f;
}

void ZPGoSound::SetDeltaPos(float value)
{
    m_deltaPos = value;
    if (m_alias)
        m_alias->SetPositionThreshold(value, value, value);
}

void ZPGoSound::PlaySound()
{
    if (!m_soundService || !m_alias)
        return;
    m_alias->SetVolume(m_volume);
    m_alias->Play(false);
}

void ZPGoSound::StopSound()
{
    if (m_alias)
        m_alias->Stop();
}

void ZPGoSound::Set3D(bool on)
{
    m_is3D = on;
    if (m_alias)
        m_alias->is3D = on;
}

void ZPGoSound::AddAliasFile(const char* fileName)
{
    if (fileName && m_alias)
        m_alias->Load(fileName);
}

void ZPGoSound::RemoveAliasFile(int32_t index)
{
    if (m_alias)
        m_alias->RemoveEntry(index);
}

int32_t ZPGoSound::GetAliasFileCount()
{
    return m_alias ? int32_t(m_alias->entries.size()) : 0;
}

CString ZPGoSound::GetAliasFileName(int32_t index)
{
    const char* file = m_alias ? m_alias->GetEntryFile(index) : nullptr;
    return CString(file ? file : "");
}

int32_t ZPGoSound::GetAliasFileChance(int32_t index)
{
    if (!m_alias || index < 0 || size_t(index) >= m_alias->entries.size())
        return 0;
    return m_alias->entries[size_t(index)].weight;
}

void ZPGoSound::SetChance(int32_t chance)
{
    if (m_alias)
        m_alias->nextWeight = chance;
}

int32_t ZPGoSound::GetChance()
{
    return m_alias ? m_alias->nextWeight : 0;
}

void ZPGoSound::SetLoop(bool on)
{
    if (m_alias)
        m_alias->loop = on;
}

bool ZPGoSound::GetLoop()
{
    return m_alias && m_alias->loop;
}

void ZPGoSound::SetBoxSize(const Vector3& halfExtents)
{
    m_boxSize = halfExtents;
    // The world matrix is kept current by SetPosition and SetRotation.
    ObbFromMinMax(m_box, worldMatrix, Vector3(-m_boxSize.x, -m_boxSize.y, -m_boxSize.z), m_boxSize);
}

Vector3& ZPGoSound::GetTrackPoint(int32_t index)
{
    static Vector3 s_zero;
    if (index < 0 || size_t(index) >= m_trackPoints.size())
    {
        s_zero = Vector3();
        return s_zero;
    }
    return m_trackPoints[size_t(index)].position;
}

void ZPGoSound::AddTrackPoint(const Vector3& at)
{
    m_trackPoints.emplace_back();
    SetTrackPoint(int32_t(m_trackPoints.size()) - 1, at);
}

void ZPGoSound::SetTrackPoint(int32_t index, const Vector3& at)
{
    if (index < 0 || size_t(index) >= m_trackPoints.size())
        return;
    SoundTrackPoint& point = m_trackPoints[size_t(index)];
    point.position = at;
    PlaceTrackBox(point);
}

void ZPGoSound::DeleteSelectedTrackPoint()
{
    if (m_selectedPoint < 0 || size_t(m_selectedPoint) >= m_trackPoints.size())
        return;
    m_trackPoints.erase(m_trackPoints.begin() + m_selectedPoint);
    m_selectedPoint = -1;
}

void ZPGoSound::SetSoundFolder(const char* path)
{
    if (!m_alias || !path)
        return;
    std::vector<char> copy(path, path + std::strlen(path) + 1);
    m_alias->SetFolder(copy.data());
}

void ZPGoSound::DeleteLocator()
{
    if (HasLocator())
        EditHost().DeleteObject(m_locator);
    m_locator = ZPUID();
}

void ZPGoSound::ReleaseSound()
{
    if (m_editing)
        EditHost().SetSelectionEnabled(false);
    if (m_owner && HasLocator())
        DeleteLocator();
    // A service that has ended took its sounds with it.
    if (m_alias && g_soundService != m_soundService)
        m_alias = nullptr;
    if (m_alias)
    {
        // The service deletes a released sound at its next update (or when
        // it ends).
        m_alias->Unload();
        m_alias->released = true;
        m_alias = nullptr;
    }
    RemoveFromScene();
}

void ZPGoSound::SetEditing(bool on)
{
    m_editing = on;
    EditHost().SetSelectionEnabled(!on);
    m_selectedPoint = -1;
    if (!on)
        DeleteLocator();
}

void ZPGoSound::SetEditMode(int32_t mode)
{
    m_editMode = mode;
    m_selectedPoint = -1;
    DeleteLocator();
}

// ---------------------------------------------------------------------------
// The listener update

void ZPGoSound::UpdateFromListener(ZPGoSound* emitter, Vector3 listenerPosition)
{
    if (!emitter)
        return;
    emitter->m_listenerPosition = listenerPosition;
    emitter->EditTrackStep();
    if (!emitter->m_alias)
        return;
    const float base = emitter->m_volume;
    float volume = base;
    bool touched = true;
    switch (emitter->m_emitterType)
    {
    case SOUND_EMITTER_TRACK:
    {
        const float d = SoundDistance(listenerPosition, emitter->m_soundPosition);
        if (emitter->m_is3D)
            volume = DistanceCurve(base, d, emitter->m_minDistance, emitter->m_maxDistance);
        else
            volume = d <= emitter->m_maxDistance ? base : 0.0f;
        break;
    }
    case SOUND_EMITTER_POINT:
    {
        if (!emitter->m_is3D)
        {
            touched = false;
            break;
        }
        const float d = SoundDistance(listenerPosition, emitter->position);
        volume = DistanceCurve(base, d, emitter->m_minDistance, emitter->m_maxDistance);
        break;
    }
    case SOUND_EMITTER_BOX:
    {
        const bool inside = emitter->m_box.ContainsPoint(listenerPosition);
        if (!inside)
            volume = 0.0f;
        else if (emitter->m_is3D)
            volume = DistanceCurve(base, SoundDistance(listenerPosition, emitter->position), emitter->m_minDistance,
                                   emitter->m_maxDistance);
        break;
    }
    default: touched = false; break;
    }
    if (touched)
    {
        emitter->m_alias->SetVolume(volume);
        emitter->m_heardVolume = volume;
    }
    emitter->RefreshSoundPosition();
}

void ZPGoSound::RefreshSoundPosition()
{
    const Vector3 key(position.x + m_listenerPosition.x, position.y + m_listenerPosition.y,
                      position.z + m_listenerPosition.z);
    if (std::fabs(key.x - m_lastKey.x) < m_deltaPos && std::fabs(key.y - m_lastKey.y) < m_deltaPos &&
        std::fabs(key.z - m_lastKey.z) < m_deltaPos)
        return;
    Vector3 at = position;
    if (m_emitterType == SOUND_EMITTER_TRACK && !m_trackPoints.empty())
    {
        if (m_trackType == SOUND_TRACK_NEAREST)
            at = NearestPointOnTrack(m_listenerPosition);
        else if (m_trackType == SOUND_TRACK_WEIGHTED)
            at = WeightedTrackPoint(m_listenerPosition);
    }
    m_lastKey = key;
    m_soundPosition = at;
    if (m_alias)
        m_alias->SetPosition(at.x, at.y, at.z);
}

bool ProjectPointOnSegment(const Vector3& point, const Vector3& a, const Vector3& b, Vector3& out)
{
    const float len = SoundDistance(a, b);
    if (len <= 0.0f)
    {
        out = a;
        return true;
    }
    const Vector3 dir((b.x - a.x) / len, (b.y - a.y) / len, (b.z - a.z) / len);
    const float da = SoundDistance(point, a);
    const float db = SoundDistance(point, b);
    const float s = (da * da + len * len - db * db) / (2.0f * len);
    out = Vector3(a.x + dir.x * s, a.y + dir.y * s, a.z + dir.z * s);
    return std::fmin(a.x, b.x) <= out.x && out.x <= std::fmax(a.x, b.x) && std::fmin(a.y, b.y) <= out.y &&
           out.y <= std::fmax(a.y, b.y) && std::fmin(a.z, b.z) <= out.z && out.z <= std::fmax(a.z, b.z);
}

Vector3 ZPGoSound::NearestPointOnTrack(const Vector3& listener) const
{
    const size_t n = m_trackPoints.size();
    // A single point is the whole track.
    if (n == 1)
        return m_trackPoints[0].position;
    float best = kNoTrackPoint;
    Vector3 result;
    bool lastCheck = false;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const Vector3& a = m_trackPoints[i].position;
        const Vector3& b = m_trackPoints[i + 1].position;
        Vector3 q;
        if (ProjectPointOnSegment(listener, a, b, q))
        {
            const float d = SoundDistance(listener, q);
            if (d < best)
            {
                best = d;
                result = q;
            }
        }
        else
        {
            const float d = SoundDistance(listener, a);
            if (d < best)
            {
                best = d;
                result = a;
            }
            if (i + 2 == n)
                lastCheck = true;
        }
    }
    if (lastCheck && SoundDistance(listener, m_trackPoints[n - 1].position) < best)
        result = m_trackPoints[n - 1].position;
    return result;
}

Vector3 ZPGoSound::WeightedTrackPoint(const Vector3& listener) const
{
    float m = 0.0f;
    size_t nearest = 0;
    float nearestDistance = kNoTrackPoint;
    for (size_t i = 0; i < m_trackPoints.size(); ++i)
    {
        const float d = SoundDistance(listener, m_trackPoints[i].position);
        m = std::fmax(m, d);
        if (d < nearestDistance)
        {
            nearestDistance = d;
            nearest = i;
        }
    }
    Vector3 sum;
    int32_t count = 0;
    for (const SoundTrackPoint& point : m_trackPoints)
    {
        const float d = SoundDistance(listener, point.position);
        if (!(d < m))
            continue;
        const float w = (m - d) * (m - d);
        Vector3 u = SoundSub(listener, point.position);
        if (d > 0.0f)
            u = Vector3(u.x / d, u.y / d, u.z / d);
        sum = Vector3(sum.x + w * u.x, sum.y + w * u.y, sum.z + w * u.z);
        ++count;
    }
    // No point nearer than the farthest (one point, or all at one distance):
    // the average is undefined, the nearest point stands in.
    if (count == 0)
        return m_trackPoints.empty() ? Vector3() : m_trackPoints[nearest].position;
    const Vector3 avg(sum.x / float(count), sum.y / float(count), sum.z / float(count));
    const float h = std::sqrt(avg.x * avg.x + avg.y * avg.y + avg.z * avg.z);
    const float r = m - std::sqrt(h);
    if (h > 0.0f)
        return Vector3(listener.x - avg.x / h * r, listener.y - avg.y / h * r, listener.z - avg.z / h * r);
    return Vector3(listener.x - avg.x * r, listener.y - avg.y * r, listener.z - avg.z * r);
}

// ---------------------------------------------------------------------------
// Track editing

float ZPGoSound::FindNearestTrackPoint(const Vector3& point, int32_t& index) const
{
    index = -1;
    float best = kNoTrackPoint;
    if (m_emitterType != SOUND_EMITTER_TRACK)
        return best;
    for (size_t i = 0; i < m_trackPoints.size(); ++i)
    {
        const float d = SoundDistance(point, m_trackPoints[i].position);
        if (d < best)
        {
            best = d;
            index = int32_t(i);
        }
    }
    return best;
}

void ZPGoSound::EditTrackStep()
{
    SoundTrackEditHost& host = EditHost();
    const bool pressed = host.ClickPressed(m_clickAction);
    if (m_emitterType != SOUND_EMITTER_TRACK)
        return;
    const bool overWindow = host.WindowUnderCursor();
    if (m_editMode == SOUND_EDIT_LOCATOR && m_editing && !overWindow && m_selectedPoint >= 0 && HasLocator())
        if (ZPIGObject* locator = ZPIGObject::FromUid(m_locator))
        {
            Vector3 at;
            SetTrackPoint(m_selectedPoint, locator->GetPosition(at));
        }
    if (!m_editing || !pressed || overWindow)
        return;
    if (m_editMode == SOUND_EDIT_ADD)
    {
        // A click that picks nothing adds nothing.
        Vector3 picked;
        if (host.PickUnderCursor(picked))
            AddTrackPoint(picked);
        m_selectedPoint = -1;
        return;
    }
    Vector3 start, end;
    if (host.CursorSegment(start, end))
        for (size_t i = 0; i < m_trackPoints.size(); ++i)
        {
            if (!(m_trackPoints[i].box.IntersectSegment(start, end, nullptr, true) > 0.0f))
                continue;
            m_selectedPoint = int32_t(i);
            if (m_editMode == SOUND_EDIT_LOCATOR)
            {
                if (!HasLocator() && !host.CreateLocator(m_locator, kSoundLocatorName))
                    m_locator = ZPUID();
                if (ZPIGObject* locator = HasLocator() ? ZPIGObject::FromUid(m_locator) : nullptr)
                {
                    locator->SetPosition(m_trackPoints[i].position);
                    host.SetSelectionEnabled(true);
                    host.NotifyObjectChanged(m_locator);
                    host.SetSelectionEnabled(false);
                }
            }
            break;
        }
    if (m_editMode == SOUND_EDIT_CLICK && m_selectedPoint >= 0)
    {
        Vector3 picked;
        if (!host.PickUnderCursor(picked))
            return;
        int32_t nearest = -1;
        if (FindNearestTrackPoint(picked, nearest) > kSoundReselectDistance)
            SetTrackPoint(m_selectedPoint, picked);
        else
            m_selectedPoint = nearest;
    }
}

// ---------------------------------------------------------------------------
// Text block

namespace {

ZPGoSound& SoundOf(ZPIGObject& object)
{
    return static_cast<ZPGoSound&>(object);
}

Vector3 ReadSoundVector(ZP_PARSER& parser)
{
    const float x = parser.GetFloat();
    const float y = parser.GetFloat();
    const float z = parser.GetFloat();
    return Vector3(x, y, z);
}

} // namespace

GoFieldTable ZPGoSound::Fields()
{
    using S = ZPGoSound;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoAccessField<&S::GetType, &S::SetType>(kKeyType, "type"),
        GoAccessField<&S::GetMinDistance, &S::SetMinDistance>(kKeyMinDist, "mindist"),
        GoAccessField<&S::GetMaxDistance, &S::SetMaxDistance>(kKeyMaxDist, "maxdist"),
        GoAccessField<&S::GetVolume, &S::SetVolume>(kKeyVolume, "volume"),
        GoAccessField<&S::IsPeriodic, &S::SetPeriodic>(kKeyPeriod, "period"),
        GoAccessField<&S::GetPeriodMin, &S::SetPeriodMin>(kKeyPeriodMin, "periodmin"),
        GoAccessField<&S::GetPeriodMax, &S::SetPeriodMax>(kKeyPeriodMax, "periodmax"),
        GoAccessField<&S::GetLoop, &S::SetLoop>(kKeyLoop, "loop"),
        GoAccessField<&S::Get3D, &S::Set3D>(kKey3D, "3d").Named("SOUND3D"),
        GoAccessField<&S::GetRenderDistanceMin, &S::SetRenderDistanceMin>(kKeyRenderDistanceMin, "renderdistancemin"),
        GoAccessField<&S::GetRenderDistanceMax, &S::SetRenderDistanceMax>(kKeyRenderDistanceMax, "renderdistancemax"),
        GoAccessField<&S::GetRenderBox, &S::SetRenderBox>(kKeyRenderBox, "renderbox"),
        GoAccessField<&S::GetBoxSize, &S::SetBoxSize>(kKeyBoxSize, "boxsize", GoFieldKind::Vec3Space),
        GoAccessField<&S::GetDeltaPos, &S::SetDeltaPos>(kKeyDeltaPos, "deltapos"),
        GoAccessField<&S::GetTrackType, &S::SetTrackType>(kKeyTrackType, "tracktype"),
        // "alias" NAME CHANCE: a file and the chance the emitter then holds.
        GoCustomField(
            kKeyAlias, "alias",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                ZPGoSound& self = SoundOf(o);
                for (int32_t i = 0; i < self.GetAliasFileCount(); ++i)
                {
                    const std::string line = std::string("\"") + self.GetAliasFileName(i).GetText() + "\" " +
                                             std::to_string(self.GetAliasFileChance(i));
                    GoValue value;
                    value.text = line.c_str();
                    WriteGoLine(o, "alias", GoFieldKind::Word, value, buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                const CString file = parser.GetString();
                SoundOf(o).SetChance(parser.GetInt());
                SoundOf(o).AddAliasFile(file.GetText());
                return true;
            }),
        GoCustomField(
            kKeyTrack, "track",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (const SoundTrackPoint& point : SoundOf(o).m_trackPoints)
                {
                    GoValue value;
                    value.f[0] = point.position.x;
                    value.f[1] = point.position.y;
                    value.f[2] = point.position.z;
                    WriteGoLine(o, "track", GoFieldKind::Vec3Space, value, buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                SoundOf(o).AddTrackPoint(ReadSoundVector(parser));
                return true;
            }),
        GoAccessField<&S::GetChance, &S::SetChance>(kKeyChance, "chance"),
        GoSharedAttributes(),
        GoSharedBonesLink(),
        // An older form: one file, no chance.
        GoValueField(kKeyFile, "file", GoFieldKind::Text)
            .Reads([](ZPIGObject& o, const GoValue& v) { SoundOf(o).AddAliasFile(v.text.GetText()); })
            .Named("RESOURCEFILE")
            .NotWritten(),
    };
    return rows;
}

void ZPGoSound::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoBlockKeywords(parser);
    RegisterGoFields(Fields(), parser);
}

bool ZPGoSound::ReadSoundKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoSound::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPGoSound::ReadSoundKey);
    return true;
}

bool ZPGoSound::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & kSoundNotSavedFlag)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoSound\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

/*
 * Plays a skeleton's animation states and turns them into bone matrices for its attached children.
 * Update steps channel A, and channel B during a fade, fires the events of the frames passed and
 * calls Pose, which loads animation files and computes the bones; PlaceChildren then hands the
 * matrices on. SetState chooses between a hard switch, a fade and a change queued for a later
 * frame, and SetUpFollowUp queues the successor of a state that does not loop. The states belong
 * to a definition held by id, so Update fetches its state pointers again by index.
 */
#include "objects/model/zp_go_bones.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "Headers/igui.h"
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_rc_mesh.h"
#include "objects/model/zp_go_mesh.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <unordered_map>

ZP_GO_REGISTER_TYPE(ZPBones, "ZPBones", SKELETON_KIND);

namespace {

// Shared by all skeletons. The constructor reads defaultListener, so a skeleton made before the
// hooks are set starts without that listener.
BonesListenerHooks s_listenerHooks;

// While this bit of dwflags is set, Update returns at once: no clock, no events, no placing of
// children.
constexpr uint32_t kHidden = 1u << 24;
constexpr uint32_t kMeshKind = 3;
constexpr int32_t kKeywordFile = 59;
constexpr int32_t kKeywordLookToCamera = 115;
constexpr int32_t kTrailStart = 1501000;
constexpr int32_t kTrailEnd = 1501001;
// AddEvent checks this limit for the state's list and for the channel's copy separately.
constexpr size_t kEventLimit = 4096;
constexpr int32_t kLookToCameraControl = 11802;

const char* const kBonesPages[] = {"system\\tools\\scrollbones.rs"};

// The kernel decides when there is one; the registry is asked only in its absence.
bool IsValidUid(const ZPUID& id)
{
    if (g_kernel)
        return g_kernel->IsObjectValid(id);
    return g_objectRegistry && g_objectRegistry->IsValid(id);
}

// Null and empty text are equal here, and case counts, unlike the strcasecmp comparisons used for
// links and event names.
bool SameText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Null comes back for a null object as well as for another kind, so callers can pass the result of
// FromUid straight in.
ZPMesh* AsMesh(ZPIGObject* object)
{
    return object && object->uid.kind == kMeshKind ? dynamic_cast<ZPMesh*>(object) : nullptr;
}

} // namespace

void SetBonesListenerHooks(const BonesListenerHooks& hooks)
{
    s_listenerHooks = hooks;
}

// ---------------------------------------------------------------------------
// Channels and windows

void AnimationChannel::Start(AnimationState& newState, int32_t index)
{
    // The channel takes its own copy of the events, so that firings are counted here and not in
    // the definition. With loopCount at 1 and the counters at 0, each event is due once in the
    // first pass.
    events = newState.events;
    for (StateEvent& event : events)
        event.firedCount = 0;
    loopCount = 1;
    stateIndex = index;
    currentFrame = uint32_t(newState.firstFrame);
    nextFrame = uint32_t(newState.firstFrame + 1);
    // With previous and current frame equal, an event on the very first frame still counts as
    // passed at the next check. The state pointer is not set here; callers assign it after Start.
    previousFrame = uint32_t(newState.firstFrame);
}

void AnimationChannel::Step(float dt)
{
    // The negated comparison also rejects an fps that is not a number, and it keeps the division
    // below away from zero.
    if (!state || !playing || !(state->fps > 0.0f))
        return;
    const float f = state->fps;
    const float period = 1.0f / f;
    fraction = accumulator * f;
    // Set even when the step does not advance, which shrinks the range tested for events to the
    // current frame. The fired count in FireEvents then keeps that frame's event from firing again
    // in the same loop.
    previousFrame = currentFrame;
    accumulator += dt;
    if (!(accumulator > period))
        return;
    // n is the number of whole frame periods stored. At 30 fps with 0.07 s stored, 0.07 * 30 = 2.1
    // gives n = 2; about 0.0033 s remains and the fraction becomes 0.1.
    const uint32_t n = uint32_t(accumulator * f);
    accumulator -= float(n) * period;
    fraction = accumulator * f;
    // The frame prepared earlier becomes current, and the jump goes into nextFrame. With current
    // 4, next 5 and n = 2, the channel moves to current 5 and next 7, so a long step shows one
    // advance later.
    currentFrame = nextFrame;
    // A smaller frame than before means the loop has wrapped. The higher count makes the events
    // due again.
    if (currentFrame < previousFrame)
        ++loopCount;
    nextFrame = currentFrame + n;
    const uint32_t first = uint32_t(state->firstFrame);
    const uint32_t last = uint32_t(state->lastFrame);
    // Bit 0 marks a looping state, whose overshoot is carried round: with frames 10 to 19, a next
    // frame of 21 becomes 21 + 10 - 19 - 1 = 11.
    if (state->flags & 1u)
    {
        // Guarded against a range that could never bring the frame back.
        if (last >= first)
            while (nextFrame > last)
                nextFrame = nextFrame + first - last - 1;
        else if (nextFrame > last)
            nextFrame = first;
    }
    else
    {
        // A state that does not loop stops on its last frame, and nextFrame is held there so that
        // the pose cannot run past the range.
        if (currentFrame >= last)
            playing = 0;
        if (nextFrame > last)
            nextFrame = last;
    }
}

// Both ends of the range count while the frames move forward. After a wrap from p = 18 to c = 11,
// frames up to 11 and frames above 18 count; 18 itself was covered by the step before.
bool EventFramePassed(uint32_t p, uint32_t c, uint32_t e)
{
    if (p <= c)
        return p <= e && e <= c;
    return e <= c || e > p;
}

// Here the starting frame is left out, so a change is reported on arrival and a step that does not
// advance reports none: from 4 to 6, frames 5 and 6 are reached, 4 is not. A wrap counts as
// reached whatever k is.
bool ChangeFrameReached(uint32_t p, uint32_t c, uint32_t k)
{
    if (p <= c)
        return p < k && k <= c;
    return true;
}

// ---------------------------------------------------------------------------
// Life

ZPBones::ZPBones(ZP_GEOMETRY* owner) : m_owner(owner)
{
    const float s = 1.0f;
    m_box.Reset();
    // A cube two units wide stands in until RefitBox has bones to measure.
    m_box.SetMinMax(Vector3(-s, -s, -s), Vector3(s, s, s));
    uid.kind = SKELETON_KIND;
    name = "";
    if (s_listenerHooks.defaultListener)
        m_listener = s_listenerHooks.defaultListener();
}

ZPBones::~ZPBones()
{
    ReleaseContents();
}

void ZPBones::ReleaseContents()
{
    if (AnimationLibrary* library = Library())
    {
        if (!m_definition.IsNull())
            library->ReleaseStateDefinition(m_definition);
    }
    // Cleared right after the release, so that a second call cannot release the same definition
    // twice.
    m_definition = ZPUID();
    RemoveFromScene();
    // The ids are copied and the list emptied first, so nothing that DeleteObject does to children
    // can disturb the loop.
    CDynamicArray<ZPUID> ids;
    for (const ZPUID& child : children)
        ids.Add(child);
    children.RemoveAll();
    // The skeleton owns its attached children: they are deleted here, not just detached.
    for (const ZPUID& child : ids)
        if (m_owner && FromUid(child))
            m_owner->DeleteObject(child);
}

AnimationLibrary* ZPBones::Library()
{
    return m_owner ? &m_owner->animations : nullptr;
}

StateDefinition* ZPBones::Definition()
{
    AnimationLibrary* library = Library();
    // Null covers a missing owner, no loaded definition and an id that has gone stale. Callers
    // treat all of these as having no state to play.
    if (!library || !IsValidUid(m_definition))
        return nullptr;
    return library->ResolveStateDefinition(m_definition);
}

void* ZPBones::GetInterface(const char* interfaceName)
{
    if (interfaceName && strcasecmp(interfaceName, "Bones") == 0)
        return this;
    return nullptr;
}

void ZPBones::Process()
{
    // Without a kernel no time is added.
    Update(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

bool ZPBones::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestBox(m_box, false);
}

void ZPBones::Compose(bool addOffsets)
{
    Matrix4 local;
    Vector3 p = position, r = rotation;
    // The offsets go into the copies p and r, so position and rotation keep their plain values and
    // the offsets do not add up from call to call.
    if (addOffsets)
    {
        p = Vector3(p.x + fluctuationOffset[0], p.y + fluctuationOffset[1], p.z + fluctuationOffset[2]);
        r = Vector3(r.x + rotationAngle[0], r.y + rotationAngle[1], r.z + rotationAngle[2]);
    }
    MatrixFromEuler(local, r.x, r.y, r.z, p.x, p.y, p.z);
    // The local matrix comes first and the parent second, as the translation sits in row 3.
    worldMatrix = MatrixMultiply(local, parentMatrix);
    m_box.SetTransform(worldMatrix);
}

void ZPBones::SetPosition(const Vector3& p)
{
    position = p;
    // Composed without the offsets, which SetRotation and UpdateWorldMatrix do add.
    Compose(false);
    // The bone matrices contain the world matrix, so they have to follow each change of it. This
    // uses channel A's frames alone, without a fade.
    ComputeBones(int32_t(m_a.currentFrame), m_a.fraction, int32_t(m_a.nextFrame), false, 0.0f, 0, 0.0f, 0);
}

void ZPBones::SetRotation(const Vector3& r)
{
    rotation = r;
    Compose(true);
    ComputeBones(int32_t(m_a.currentFrame), m_a.fraction, int32_t(m_a.nextFrame), false, 0.0f, 0, 0.0f, 0);
}

void ZPBones::UpdateWorldMatrix()
{
    Compose(true);
    // In movie mode the pose comes from keys 0 and 1 of the generated track, not from the
    // channel's frames, so it is left to SetMoviePose and Update.
    if (!m_movieMode)
        ComputeBones(int32_t(m_a.currentFrame), m_a.fraction, int32_t(m_a.nextFrame), false, 0.0f, 0, 0.0f, 0);
    UpdateChildTransforms();
}

void ZPBones::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, (renderBits & 0x0C) ? 1 : 0);
}

void ZPBones::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, -1);
}

float ZPBones::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & GOFLAG_NO_PICK)
        return -1.0f;
    // t is a fraction of the segment: from x = 0 to x = 10, a t of 0.3 puts the hit at x = 3. The
    // value returned comes from the second call below, not from t.
    const float t = m_box.IntersectSegment(start, end, nullptr, false);
    if (t < 0.0f)
        return -1.0f;
    if (hit)
        *hit = Vector3(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t,
                       start.z + (end.z - start.z) * t);
    return m_box.IntersectSegment(start, end, nullptr, true);
}

bool ZPBones::IntersectsObb(const OrientedBox& box)
{
    return ObbOverlap(box, m_box);
}

bool ZPBones::GetObb(OrientedBox& out)
{
    out = m_box;
    return true;
}

float ZPBones::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & GOFLAG_NO_PICK)
        return -1.0f;
    // -1 stands for no hit so far, so the first child hit is taken at whatever distance and later
    // ones must be nearer. Only the children are tested, not the skeleton's own box; with no hit,
    // out and hit stay untouched.
    float best = -1.0f;
    for (const ZPUID& id : children)
    {
        ZPIGObject* child = FromUid(id);
        if (!child)
            continue;
        Vector3 point;
        const float d = child->RayHitDistance(start, end, &point);
        if (d >= 0.0f && (best < 0.0f || d < best))
        {
            best = d;
            out = id;
            if (hit)
                *hit = point;
        }
    }
    return best;
}

const char* ZPBones::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kBonesPages);
}

bool ZPBones::AttachChild(const ZPUID& child, bool, int32_t)
{
    ZPIGObject* object = FromUid(child);
    if (!object)
        return false;
    // The link is kept on both sides, in this list and as the bones id of the child, and
    // DetachChild has to undo both.
    children.Add(child);
    object->SetBonesUid(uid);
    object->attached = true;
    object->selected = false;
    object->InheritParentFlags(this);
    return true;
}

void ZPBones::DetachChild(const ZPUID& child)
{
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        if (!(children[i] == child))
            continue;
        // The entry is removed even when its object no longer exists, so a stale id can be
        // detached too.
        if (ZPIGObject* object = FromUid(child))
        {
            object->SetBonesUid(ZPUID());
            object->attached = false;
            object->InheritParentFlags(nullptr);
        }
        children.RemoveAt(i);
        return;
    }
}

void ZPBones::DetachAllChildren()
{
    // DetachChild gets a reference into the list it shortens; that works because it reads the id
    // before RemoveAt and returns right after.
    while (children.GetCount() > 0)
        DetachChild(children[children.GetCount() - 1]);
}

void ZPBones::SetSelected(bool on)
{
    dwflags = on ? (dwflags | GOFLAG_SELECTED) : (dwflags & ~GOFLAG_SELECTED);
}

void ZPBones::Stop()
{
    // Forced, so this is a hard switch to the first frame of that state. A definition without a
    // state of this name leaves the playing one as it is.
    SetStateByName("Attack", false, true);
}

bool ZPBones::HandleEditorKey(int32_t key, int32_t value)
{
    // The destination is a skeleton of the same geometry service named by
    // its address word.
    if (!m_owner)
        return false;
    ZPUID id;
    // The key is compared with the ids the service lists instead of being used as a pointer, so an
    // unknown value ends in false. The cast passes over objects of other types.
    for (bool more = m_owner->allObjects.First(id); more; more = m_owner->allObjects.Next(id))
        if (id.object == uint32_t(key))
            if (ZPBones* destination = dynamic_cast<ZPBones*>(FromUid(id)))
            {
                CopyTo(*destination, value != 0);
                return true;
            }
    return false;
}

void ZPBones::CopyTo(ZPBones& target, bool withChildren)
{
    ZPBones* destination = &target;
    if (destination == this)
        return;
    if (withChildren && m_owner)
    {
        for (const ZPUID& child : children)
        {
            ZPIGObject* object = FromUid(child);
            if (!object)
                continue;
            // The target gets new objects of the same class and name, because a child holds the
            // bones id of one skeleton and cannot be shared.
            ZPUID copy;
            if (m_owner->CreateObject(object->GetClassName(), copy, object->name.GetText()))
                destination->AttachChild(copy, false, 0);
        }
    }
    destination->m_computeBounds = m_computeBounds;
    destination->m_overridesAbsolute = m_overridesAbsolute;
    destination->m_blendMode = m_blendMode;
    destination->m_movieMode = m_movieMode;
    CopyGoFields(Fields(), *this, *destination);
    destination->m_fileA = m_fileA;
    destination->m_fileB = m_fileB;
    destination->m_owner = m_owner;
    destination->dwflags = dwflags;
    destination->m_box = m_box;
    destination->m_playing = m_playing;
    destination->m_movieFrameTime = m_movieFrameTime;
    destination->m_changePending = m_changePending;
    destination->m_pendingName = m_pendingName;
    destination->m_pendingBlendFrames = m_pendingBlendFrames;
    destination->m_changeFrame = m_changeFrame;
    destination->m_blendDuration = m_blendDuration;
    destination->m_blendElapsed = m_blendElapsed;
    destination->m_listener = m_listener;
    // The pending change and the fade taken over above belong to the source's
    // channels, which stay behind: the copy restarts, from its first frame,
    // the state the source plays (found by name, as the definitions may
    // differ), else its own current state.
    const CString playing(GetStateName());
    const CString own(destination->GetStateName());
    if (!destination->SetStateByName(playing.GetText(), true, true) &&
        !destination->SetStateByName(own.GetText(), true, true))
    {
        // With neither state found, the fade and the pending change copied above would have no
        // channels behind them, so both are dropped.
        destination->m_blendMode = 0;
        destination->m_changePending = 0;
    }
}

void ZPBones::FillEditorPanel(int32_t panel)
{
    m_panel = panel;
    FillGoFieldControls(Fields(), *this, panel);
}

bool ZPBones::OnEditorEvent(int32_t message, int32_t control, int32_t a, int32_t)
{
    return OnGoFieldEvent(Fields(), *this, message, 0, control, a);
}

// ---------------------------------------------------------------------------
// Text block

GoFieldTable ZPBones::Fields()
{
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedCoords(),
        GoSharedDwFlags(),
        // A missing name is written as the text "(null)".
        GoValueField(kKeywordFile, "file", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                // The getter is not const, though it changes nothing in the skeleton, hence the
                // cast.
                auto& bones = const_cast<ZPBones&>(static_cast<const ZPBones&>(o));
                const char* definitionName = bones.GetStateDefinitionName();
                v.text = definitionName ? definitionName : "(null)";
            })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                ZPBones& bones = static_cast<ZPBones&>(o);
                // A successful load has already entered state 0; playing is switched on only then.
                if (bones.LoadStateDefinition(v.text.GetText()))
                    bones.SetPlaying(true);
            })
            .Named("FILE"),
        GoSharedPlvl(),
        GoSharedAttributes(),
        GoSharedBonesLink(),
        GoMemberField<&ZPBones::m_lookToCamera>(kKeywordLookToCamera, "looktocamera", GoFieldKind::Bool)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                v.i[0] = static_cast<const ZPBones&>(o).m_lookToCamera ? 1 : 0;
            })
            .Ends(';')
            .Check(kLookToCameraControl),
    };
    return rows;
}

void ZPBones::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_COORDINATES, GOKEY_UID, GOKEY_CHILD, GOKEY_GOATTRIBUTE, GOKEY_DWORDFLAGS,
                           GOKEY_SECTOR, GOKEY_PROCESS_LEVEL, GOKEY_BONESLINK});
    RegisterGoFields(Fields(), parser);
}

bool ZPBones::ReadBonesKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPBones::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                             ZPSceneReader* reader)
{
    // These defaults go in before the block is read, so that its own lines can still change them.
    SetSelected(false);
    dwflags |= GOFLAG_VISIBLE;
    return ReadBlock(newUid, parser, links, reader, false, &ZPBones::ReadBonesKey);
}

bool ZPBones::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "bones", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

// ---------------------------------------------------------------------------
// Definition and states

bool ZPBones::LoadStateDefinition(const char* fileName)
{
    AnimationLibrary* library = Library();
    if (!library || !fileName)
        return false;
    // The old definition is released before the new one is loaded, so after a failed load the
    // skeleton has none and the state methods find nothing to play.
    if (!m_definition.IsNull())
        library->ReleaseStateDefinition(m_definition);
    m_definition = ZPUID();
    if (!library->LoadStateDefinition(fileName, m_definition))
    {
        m_definition = ZPUID();
        return false;
    }
    // Forced, because the index still held by channel A belongs to the old definition and must not
    // be used to look for a link.
    return SetState(0, true, true);
}

const char* ZPBones::GetStateDefinitionName()
{
    StateDefinition* definition = Definition();
    return definition ? definition->GetName() : nullptr;
}

bool ZPBones::SetStateByName(const char* stateName, bool immediate, bool forced)
{
    StateDefinition* definition = Definition();
    if (!definition || !stateName)
        return false;
    const int32_t index = definition->FindState(stateName);
    if (index < 0)
        return false;
    return SetState(index, immediate, forced);
}

bool ZPBones::SetStateByNameForced(const char* stateName)
{
    return SetStateByName(stateName, true, true);
}

const char* ZPBones::GetStateName()
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    // The pointer leads into the definition's own text, so a caller that goes on to change states
    // must copy it first, as CopyTo does.
    return state ? state->name.GetText() : "";
}

bool ZPBones::IsInState(const char* stateName)
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    return state && stateName && strcasecmp(state->name.GetText(), stateName) == 0;
}

bool ZPBones::IsChangingTo(const char* stateName)
{
    if (!stateName || !Definition())
        return false;
    // The pending name is not cleared when a change ends, so it means something only while a
    // change is queued or a fade is running.
    return (m_changePending || m_blendMode == 1) && strcasecmp(m_pendingName.GetText(), stateName) == 0;
}

const char* ZPBones::GetPendingStateName()
{
    return (m_changePending || m_blendMode == 1) ? m_pendingName.GetText() : "";
}

bool ZPBones::ReplaceStates(const std::vector<AnimationState>* states)
{
    StateDefinition* definition = Definition();
    return definition && definition->ReplaceStates(states);
}

// True means that the state is playing, fading in or queued; false means an unknown index or no
// link from the current state. A forced call skips the link rules and switches at once. An
// immediate call still needs the link but skips the fade, and so does any change while channel A
// has stopped.
bool ZPBones::SetState(int32_t index, bool immediate, bool forced)
{
    StateDefinition* definition = Definition();
    if (!definition)
        return false;
    AnimationState* next = definition->GetState(index);
    if (!next)
        return false;
    AnimationState* current = definition->GetState(m_a.stateIndex);
    // The skeleton is already fading to this state, and asking again must not restart the fade.
    if (!forced && m_blendMode == 1 && m_b.stateIndex == index)
        return true;
    bool hard = !current || forced;
    if (!hard)
    {
        if (strcasecmp(current->name.GetText(), next->name.GetText()) == 0)
        {
            // Asking for the state that channel A already plays cancels a running fade and leaves
            // the channel's clock alone.
            m_blendMode = 0;
            return true;
        }
        const StateLink* link = nullptr;
        for (const StateLink& candidate : current->links)
            if (strcasecmp(candidate.target.GetText(), next->name.GetText()) == 0)
            {
                link = &candidate;
                break;
            }
        // States are left along links only, so a change that the definition does not list has to
        // be forced.
        if (!link)
            return false;
        // The same change is already queued, so its change frame and length stay as they were set.
        if (SameText(next->name.GetText(), m_pendingName.GetText()) && m_changePending && !immediate)
            return true;
        if (m_a.playing && !immediate)
        {
            // Channel B is made ready for both kinds of link, although a queued change does not
            // let it run yet.
            m_b.Start(*next, index);
            m_b.state = next;
            m_pendingName = next->name;
            const int32_t b = link->blend;
            // An fps of zero or less counts as 1 to avoid a division by zero. At 25 fps a blend of
            // 10 frames lasts 0.4 s.
            const float fps = next->fps > 0.0f ? next->fps : 1.0f;
            // Type 1 waits for the end of the current state: with last frame 40 and a blend of 10,
            // the change is set for frame 30. At frame 35 there is no room left, since 35 + 10 is
            // past 40, so the fade starts at once and covers the 5 remaining frames.
            if (link->type == 1)
            {
                m_changePending = 1;
                m_pendingBlendFrames = b;
                m_blendDuration = float(b) / fps;
                m_blendElapsed = 0.0f;
                m_b.playing = 0;
                // Widened to 64 bits, because the frame is unsigned and the last frame signed, and
                // a mixed comparison would go wrong for negative values.
                if (int64_t(m_a.currentFrame) + b >= current->lastFrame)
                {
                    m_blendMode = 1;
                    m_changePending = 0;
                    m_b.playing = 1;
                    m_changeFrame = m_a.currentFrame;
                    m_blendDuration = float(current->lastFrame - int32_t(m_a.currentFrame)) / fps;
                    m_blendElapsed = 0.0f;
                }
                else
                    m_changeFrame = uint32_t(current->lastFrame - b);
                return true;
            }
            // Other link types fade from the current frame without waiting.
            m_blendMode = 1;
            m_pendingBlendFrames = b;
            m_blendDuration = float(b) / fps;
            m_blendElapsed = 0.0f;
            m_changeFrame = m_a.currentFrame;
            m_b.playing = 1;
            m_changePending = 0;
            // A blend without length has nothing to fade and falls through to the hard switch.
            if (m_blendDuration > 0.0f)
                return true;
        }
        hard = true;
    }
    // Hard switch.
    m_blendMode = 0;
    m_changePending = 0;
    m_a.Start(*next, index);
    m_a.state = next;
    m_a.playing = 1;
    // A copy, so that the text handed to Pose does not depend on the state staying where it is.
    const CString file = next->file;
    // The first call loads the file and builds the bones before SetUpFollowUp prepares the second
    // channel.
    Pose(file.GetText(), int32_t(m_a.currentFrame), 0.0f, int32_t(m_a.nextFrame), 0.0f, nullptr, 0, 0.0f, 0,
         next->fps);
    SetUpFollowUp();
    // Posed again because SetUpFollowUp leaves the skeleton in the follow-up's pose.
    Pose(file.GetText(), int32_t(m_a.currentFrame), m_a.fraction, int32_t(m_a.nextFrame), 0.0f, nullptr, 0, 0.0f,
         0, next->fps);
    return true;
}

void ZPBones::SetUpFollowUp()
{
    StateDefinition* definition = Definition();
    AnimationState* current = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    // A looping state does not end by itself, so it gets no follow-up.
    if (!current || (current->flags & 1u))
        return;
    int32_t blend = 0;
    const int32_t link = current->FindFollowUpLink(blend);
    if (link < 0)
        return;
    const int32_t targetIndex = definition->FindState(current->links[size_t(link)].target.GetText());
    AnimationState* target = definition->GetState(targetIndex);
    // A link to a state the definition does not have queues nothing, and the current state plays
    // to its last frame.
    if (!target)
        return;
    m_b.Start(*target, targetIndex);
    m_b.state = target;
    m_changePending = 1;
    m_pendingName = target->name;
    m_pendingBlendFrames = blend;
    const float fps = current->fps > 0.0f ? current->fps : 1.0f;
    m_blendDuration = float(blend) / fps;
    m_blendElapsed = 0.0f;
    m_b.playing = 0;
    const CString fileA = current->file;
    const CString fileB = target->file;
    // This call is made for its loading, which brings in both files ahead of the change. Its
    // weight of 0 gives the whole pose to the second file, so both callers pose channel A again
    // right after.
    Pose(fileA.GetText(), int32_t(m_a.currentFrame), 0.0f, int32_t(m_a.nextFrame), 0.0f, fileB.GetText(),
         int32_t(m_b.currentFrame), 0.0f, int32_t(m_b.nextFrame), current->fps);
    // The same rule as in SetState: when no more frames are left than the blend needs, the fade
    // starts now over those that remain.
    if (int64_t(m_a.currentFrame) + blend >= current->lastFrame)
    {
        m_blendMode = 1;
        m_changePending = 0;
        // Update switches both channels on as soon as it runs the fade.
        m_b.playing = 0;
        m_changeFrame = m_a.currentFrame;
        const float targetFps = target->fps > 0.0f ? target->fps : 1.0f;
        m_blendDuration = float(current->lastFrame - int32_t(m_a.currentFrame)) / targetFps;
        m_blendElapsed = 0.0f;
    }
    else
        m_changeFrame = uint32_t(current->lastFrame - blend);
}

// ---------------------------------------------------------------------------
// Update

void ZPBones::FireEvents(AnimationChannel& channel)
{
    auto send = s_listenerHooks.send;
    if (!channel.state || !IsValidUid(m_listener) || !send)
        return;
    // Sent on each call, even when no event turns out to be due, so the listener knows the
    // skeleton before the first event arrives.
    send(m_listener, "SetCasterBones", uid, nullptr, nullptr);
    // The definition's list says what an event is and the channel's copy counts its firings. The
    // two are paired by index, which is why AddEvent and EditEvent change both, and the loop ends
    // with the shorter one.
    std::vector<StateEvent>& own = channel.state->events;
    const float timeScale = g_kernel ? g_kernel->GetTimeScale() : 1.0f;
    for (size_t i = 0; i < own.size() && i < channel.events.size(); ++i)
    {
        StateEvent& copy = channel.events[i];
        const StateEvent& event = own[i];
        // Already fired in this loop; a wrap raises loopCount and makes the event due again.
        if (copy.firedCount == channel.loopCount)
            continue;
        if (!copy.enabled || !event.enabled)
            continue;
        // While the time scale is above 1, an event fires only if both lists allow it.
        if (!(copy.firesWhenFast && event.firesWhenFast) && timeScale > 1.0f)
            continue;
        // Negative frames are sorted out first: cast to unsigned, -1 would become a huge frame,
        // which the wrapped case of EventFramePassed takes as passed.
        if (event.frame < 0 || !EventFramePassed(channel.previousFrame, channel.currentFrame, uint32_t(event.frame)))
            continue;
        // Counted before the send, because the listener may change the channel's list and leave
        // this reference without its entry.
        ++copy.firedCount;
        // Copies, since the listener may edit or remove the event while its text is still needed
        // below.
        const CString eventName = event.name;
        const CString first = event.firstArgument;
        const CString second = event.secondArgument;
        send(m_listener, eventName.GetText(), uid, first.GetText(), second.GetText());
        // The event may have removed its own listener, and then there is no one left to send to.
        if (!IsValidUid(m_listener))
            return;
        // Four event names also act here, besides going to the listener: the trail pair sends a
        // command to each child, and the hide and show pair changes the visible flag of the
        // collected objects.
        const bool trailStart = strcasecmp(eventName.GetText(), "trail_start") == 0;
        if ((trailStart || strcasecmp(eventName.GetText(), "trail_end") == 0) && m_owner)
            for (const ZPUID& child : children)
                m_owner->ObjectCommand(child, trailStart ? kTrailStart : kTrailEnd, 0, 0);
        const bool hide = strcasecmp(eventName.GetText(), "hide_objects") == 0;
        if ((hide || strcasecmp(eventName.GetText(), "show_objects") == 0) && g_sceneGraph)
        {
            CDynamicArray<ZPUID> found;
            g_sceneGraph->CollectObjectsWithAttribute(found, uid, "hiding");
            for (const ZPUID& id : found)
                if (ZPIGObject* object = FromUid(id))
                {
                    if (hide)
                        object->ClearFlags(GOFLAG_VISIBLE, false);
                    else
                        object->SetFlags(GOFLAG_VISIBLE, false);
                }
        }
        // The listener may have changed this skeleton's states.
        if (i >= own.size() || i >= channel.events.size())
            return;
    }
}

void ZPBones::ResetChildMesh(ZPIGObject* child)
{
    ZPMesh* mesh = AsMesh(child);
    if (!mesh)
        return;
    // Clears what the previous update left behind. Pose and HandVertexFramesToChildren set it
    // again for the meshes that still have a matching record.
    mesh->SetBoneData(nullptr, 0, 0);
    mesh->SetResourcePartsFlag(1);
    mesh->SetAttachment(0.0f, nullptr, 0, 0, ZPUID());
}

void ZPBones::Update(float dt)
{
    if (dwflags & kHidden)
        return;
    if (m_lookToCamera && g_graphics)
    {
        Vector3 eye, target, up;
        g_graphics->GetCameraPosition(&eye, &target, &up);
        const Vector3 world = worldMatrix.GetRow(3);
        // The height is dropped, so the skeleton turns about the vertical axis only and stays
        // upright.
        Vector3 d(world.x - eye.x, 0.0f, world.z - eye.z);
        const float len = std::sqrt(d.x * d.x + d.z * d.z);
        // With the camera straight above or below there is no level direction to turn to, and the
        // old rotation stays.
        if (len > 0.0f)
        {
            d = Vector3(d.x / len, 0.0f, d.z / len);
            Matrix4 m;
            m.SetIdentity();
            m.SetRow(0, Vector3(-d.z, 0.0f, d.x));
            m.SetRow(1, Vector3(0.0f, 1.0f, 0.0f));
            m.SetRow(2, d);
            m.SetRow(3, world);
            // The matrix wanted is in world space, while position and rotation are relative to the
            // parent, so the parent has to be taken out. This kind of inverse holds for a parent
            // matrix without scale.
            Matrix4 inverse = parentMatrix;
            inverse.InvertOrthonormal();
            const Matrix4 local = MatrixMultiply(m, inverse);
            Vector3 angles;
            EulerFromMatrix(local, angles);
            position = local.GetRow(3);
            rotation = angles;
            SetPosition(position);
            SetRotation(rotation);
            // The two setters move the bones but not the children; this call brings the children
            // along.
            UpdateWorldMatrix();
        }
    }
    // A stopped skeleton skips clock, events and pose, yet still places its children at the end.
    if (m_playing)
    {
        // Runs backwards, so that removing a dead child does not shift the entries still to be
        // visited.
        for (uint32_t i = children.GetCount(); i-- > 0;)
        {
            ZPIGObject* child = FromUid(children[i]);
            if (!child)
                children.RemoveAt(i);
            else
                ResetChildMesh(child);
        }
        // Scaled once here, so the factor applies to the frames and to the length of a fade alike.
        dt *= speedFactor;
        // The pointers are dropped and fetched again by index, since the states may have been
        // replaced since the last update.
        m_a.state = nullptr;
        m_b.state = nullptr;
        StateDefinition* definition = Definition();
        if (definition)
        {
            m_a.state = definition->GetState(m_a.stateIndex);
            if (!m_a.state)
                return;
            if (m_blendMode == 1)
            {
                // An index of -1 means that channel B holds no state, so channel A plays on alone.
                if (m_b.stateIndex == -1)
                    m_blendMode = 0;
                else if (!(m_b.state = definition->GetState(m_b.stateIndex)))
                {
                    m_b.stateIndex = -1;
                    m_blendMode = 0;
                }
            }
        }
        if (m_movieMode)
        {
            // In movie mode the clock counts from the last SetMoviePose, which sets it to zero. At
            // a rate of 25 a frame lasts 0.04 s, so after 0.01 s the fraction is 0.25; it is held
            // at 1 when the next pose comes late.
            m_a.accumulator += dt;
            m_movieFrameTime = m_movieRate > 0.0f ? 1.0f / m_movieRate : 0.0f;
            m_a.fraction = m_movieFrameTime > 0.0f ? std::fmin(m_a.accumulator / m_movieFrameTime, 1.0f) : 1.0f;
            if (RebuildBones())
                ComputeBones(0, m_a.fraction, 1, false, 0.0f, 0, 0.0f, 0);
        }
        else if (definition)
        {
            if (m_blendMode == 1 && m_a.state && m_b.state)
            {
                // Channel B may have been prepared with playing off, and both must run during the
                // fade.
                m_a.playing = 1;
                m_b.playing = 1;
                m_a.Step(dt);
                m_b.Step(dt);
                FireEvents(m_a);
                FireEvents(m_b);
                // The listener may have changed the states while the events fired, so the pointers
                // are fetched again before they are used.
                m_a.state = definition->GetState(m_a.stateIndex);
                m_b.state = definition->GetState(m_b.stateIndex);
                if (!m_a.state || !m_b.state)
                    return;
                // w is the share of channel B, and Pose is given the rest: 0.1 s into a fade of
                // 0.4 s, w is 0.25 and channel A keeps 0.75. A length of zero is caught before the
                // division.
                const float w = m_blendDuration == 0.0f ? 0.0f : std::fmin(m_blendElapsed / m_blendDuration, 1.0f);
                const CString fileA = m_a.state->file;
                const CString fileB = m_b.state->file;
                Pose(fileA.GetText(), int32_t(m_a.currentFrame), m_a.fraction, int32_t(m_a.nextFrame), 1.0f - w,
                     fileB.GetText(), int32_t(m_b.currentFrame), m_b.fraction, int32_t(m_b.nextFrame), m_a.state->fps);
                // Added after the pose, so the first frame of a fade shows channel A in full.
                m_blendElapsed += dt;
                if (m_blendElapsed >= m_blendDuration)
                {
                    // The fade is over: channel B becomes channel A with its frames, its leftover
                    // time and its event counts, so the motion goes on without a jump.
                    m_a = m_b;
                    m_b.stateIndex = -1;
                    m_b.playing = 0;
                    // Cleared before SetUpFollowUp, which may fill channel B again and even start
                    // another fade.
                    m_blendMode = 0;
                    SetUpFollowUp();
                    const CString file = m_a.state->file;
                    Pose(file.GetText(), int32_t(m_a.currentFrame), m_a.fraction, int32_t(m_a.nextFrame), 0.0f,
                         nullptr, 0, 0.0f, 0, m_a.state->fps);
                }
            }
            else
            {
                m_a.Step(dt);
                FireEvents(m_a);
                m_a.state = definition->GetState(m_a.stateIndex);
                if (!m_a.state)
                    return;
                const CString file = m_a.state->file;
                Pose(file.GetText(), int32_t(m_a.currentFrame), m_a.fraction, int32_t(m_a.nextFrame), 0.0f, nullptr,
                     0, 0.0f, 0, m_a.state->fps);
                // This frame was posed by channel A alone, so the fade takes effect from the next
                // update.
                if (m_changePending && ChangeFrameReached(m_a.previousFrame, m_a.currentFrame, m_changeFrame))
                {
                    m_blendMode = 1;
                    m_changePending = 0;
                }
            }
            // Has to come after Pose, which makes m_animA the file of the current state.
            HandVertexFramesToChildren();
        }
    }
    PlaceChildren();
}

void ZPBones::HandVertexFramesToChildren()
{
    AnimationLibrary* library = Library();
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!library || !state || !IsValidUid(m_animA))
        return;
    // An fps of 0 counts as one second per frame, to avoid the division.
    const float frameTime = state->fps != 0.0f ? 1.0f / state->fps : 1.0f;
    uint32_t count = 0;
    library->GetVertexAnimationCount(count, m_animA);
    for (uint32_t i = 0; i < count; ++i)
    {
        library->SetAnimationFps(state->fps, m_animA);
        if (IsValidUid(m_animB))
            library->SetAnimationFps(state->fps, m_animB);
        VertexAnimation* record = nullptr;
        if (!library->GetVertexAnimation(record, int32_t(i), m_animA) || !record)
            continue;
        for (const ZPUID& id : children)
        {
            ZPIGObject* child = FromUid(id);
            ZPMesh* mesh = AsMesh(child);
            // A child takes the record that bears exactly its own name, so children without a name
            // are left out, and so are hidden ones.
            if (!mesh || !(child->dwflags & GOFLAG_VISIBLE) || child->name.IsEmpty() ||
                !SameText(child->name.GetText(), record->name.GetText()))
                continue;
            mesh->SetBoneData(record, state->firstFrame, state->lastFrame);
            mesh->SetResourcePartsFlag(1);
            // The fraction is turned into seconds within the frame: 0.5 at 25 fps gives 0.02 s.
            mesh->SetSkinParams(m_a.fraction * frameTime, int32_t(m_a.currentFrame));
        }
    }
}

void ZPBones::ApplyVertexAnimationsToChild(const ZPUID& id)
{
    if (id.kind != kMeshKind)
        return;
    ZPIGObject* child = FromUid(id);
    ZPMesh* mesh = AsMesh(child);
    if (!mesh)
        return;
    // The old data goes first, so a child without a matching record ends up with none.
    mesh->SetBoneData(nullptr, 0, 0);
    mesh->SetResourcePartsFlag(1);
    AnimationLibrary* library = Library();
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!library || !state || !IsValidUid(m_animA) || child->name.IsEmpty())
        return;
    uint32_t count = 0;
    library->GetVertexAnimationCount(count, m_animA);
    for (uint32_t i = 0; i < count; ++i)
    {
        VertexAnimation* record = nullptr;
        if (library->GetVertexAnimation(record, int32_t(i), m_animA) && record &&
            SameText(record->name.GetText(), child->name.GetText()))
        {
            // The time within the frame is not set here; HandVertexFramesToChildren does that.
            mesh->SetBoneData(record, state->firstFrame, state->lastFrame);
            mesh->SetResourcePartsFlag(1);
        }
    }
}

void ZPBones::PlaceChildren()
{
    // Before an animation has been loaded there are no bones, and the children keep the matrices
    // they have.
    if (m_boneMatrices.empty())
        return;
    for (const ZPUID& id : children)
    {
        ZPIGObject* child = FromUid(id);
        if (!child)
            continue;
        // The user value of a child is its bone index. The cast turns a negative one into a huge
        // number, so it fails the range test below just as one past the end does, and the child
        // then follows the skeleton itself.
        const uint32_t bone = uint32_t(child->GetUserValue());
        child->parentMatrix = bone < m_boneMatrices.size() ? m_boneMatrices[bone] : worldMatrix;
        child->UpdateWorldMatrix();
    }
}

// ---------------------------------------------------------------------------
// Pose

bool ZPBones::RebuildBones()
{
    AnimationLibrary* library = Library();
    Animation* animation = library ? library->Resolve(m_animA) : nullptr;
    if (!animation)
        return false;
    // All per-bone arrays get the same length here, one entry per track. PoseBone and ComposeBone
    // index them with the same number and rely on that.
    const size_t n = animation->GetTrackCount();
    m_boneMatrices.resize(n);
    m_boneLengths.resize(n);
    m_hierarchy.assign(n, BoneLink());
    m_boneNames.resize(n);
    // Each rebuild clears the overrides, so they have to be set again after another file has
    // loaded and, in movie mode, after each pose or playing update.
    m_overrideFlags.assign(n, 0);
    m_overrides.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        AnimationTrack* track = animation->GetTrack(int32_t(i));
        m_boneLengths[i] = track ? track->length : 0.0f;
        m_boneNames[i] = track ? track->name.GetText() : "";
    }
    // The first bone of each name, so that matching every track to its parent
    // stays linear in the track count.
    std::unordered_map<std::string_view, int32_t> firstOfName;
    firstOfName.reserve(n);
    // emplace leaves an existing key alone, which keeps the first index. The keys point into
    // m_boneNames, so the names must not change while the map is in use.
    for (size_t i = 0; i < n; ++i)
        firstOfName.emplace(m_boneNames[i].GetText(), int32_t(i));
    for (size_t i = 0; i < n; ++i)
    {
        AnimationTrack* track = animation->GetTrack(int32_t(i));
        if (!track)
            continue;
        const auto found = firstOfName.find(track->parentName.GetText());
        // Parents are found by name, and a track that names itself as its parent becomes a root
        // with -1.
        if (found != firstOfName.end())
            m_hierarchy[i].parent = size_t(found->second) == i ? -1 : found->second;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const int32_t parent = m_hierarchy[i].parent;
        if (parent < 0)
            continue;
        Matrix4 key;
        if (library->GetTrackMatrix(key, m_animA, int32_t(i), 0, 0.0f, 0))
        {
            const Vector3 t = key.GetRow(3);
            // A bone's length is the distance to the joint below it, taken from the child's offset
            // in key 0: an offset of (3, 4, 0) gives 5. With several children the last one
            // decides, and a bone without children keeps the length of its track.
            m_boneLengths[size_t(parent)] = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
        }
    }
    return true;
}

// Loads the files that are not loaded yet, sets or clears the second vertex frames of the child
// meshes, and computes the bones. weight is the share of the first file, from 0 to 1, and the
// bones use it only when a second file is there; callers without one pass 0.
bool ZPBones::Pose(const char* fileA, int32_t frameA, float fractionA, int32_t nextA, float weight, const char* fileB,
                   int32_t frameB, float fractionB, int32_t nextB, float framesPerSecond)
{
    AnimationLibrary* library = Library();
    if (!library || !fileA)
        return false;
    // In the usual case name and id still match and nothing is loaded. A new first file also drops
    // the second one and rebuilds the bones, because their number and order come from the first
    // file.
    if (!SameText(fileA, m_fileA.GetText()) || !IsValidUid(m_animA))
    {
        if (IsValidUid(m_animA))
            library->ReleaseAnimation(m_animA);
        if (IsValidUid(m_animB))
            library->ReleaseAnimation(m_animB);
        m_animA = ZPUID();
        m_animB = ZPUID();
        m_fileB = "";
        // After a failure the id stays null, so the next Pose tries again whatever name m_fileA
        // still holds.
        if (!library->LoadAnimationFile(fileA, m_animA))
        {
            m_animA = ZPUID();
            return false;
        }
        m_fileA = fileA;
        if (fileB)
        {
            if (library->LoadAnimationFile(fileB, m_animB))
                m_fileB = fileB;
            else
                m_animB = ZPUID();
        }
        RebuildBones();
    }
    if (fileB)
    {
        // The second file is exchanged on its own, so the first file and the bones stay as they
        // are.
        if (!SameText(fileB, m_fileB.GetText()) || !IsValidUid(m_animB))
        {
            if (IsValidUid(m_animB))
                library->ReleaseAnimation(m_animB);
            m_animB = ZPUID();
            if (!library->LoadAnimationFile(fileB, m_animB))
                m_animB = ZPUID();
            m_fileB = fileB;
        }
        uint32_t count = 0;
        if (IsValidUid(m_animB))
            library->GetVertexAnimationCount(count, m_animB);
        for (uint32_t i = 0; i < count; ++i)
        {
            library->SetAnimationFps(framesPerSecond, m_animB);
            VertexAnimation* record = nullptr;
            if (!library->GetVertexAnimation(record, int32_t(i), m_animB) || !record)
                continue;
            for (const ZPUID& id : children)
            {
                ZPIGObject* child = FromUid(id);
                ZPMesh* mesh = AsMesh(child);
                // An empty list is passed as null, because an empty vector has no first element
                // whose address could be taken.
                if (mesh && !child->name.IsEmpty() && SameText(child->name.GetText(), record->name.GetText()))
                    mesh->SetAttachment(weight, record->vectors.empty() ? nullptr : &record->vectors[0].x,
                                        record->hasSecondVector, nextB, m_animB);
            }
        }
    }
    else
    {
        // Without a second file the attachments left over from a fade have to go, or the meshes
        // would keep them.
        for (const ZPUID& id : children)
            if (ZPMesh* mesh = AsMesh(FromUid(id)))
                mesh->SetAttachment(0.0f, nullptr, 0, 0, ZPUID());
    }
    // The second file counts only if it really loaded; otherwise the pose comes from the first one
    // alone.
    ComputeBones(frameA, fractionA, nextA, fileB != nullptr && IsValidUid(m_animB), weight, frameB, fractionB, nextB);
    return true;
}

void ZPBones::ComputeBones(int32_t frameA, float fractionA, int32_t nextA, bool hasB, float weight, int32_t frameB,
                           float fractionB, int32_t nextB)
{
    // All marks are cleared first. ComputeBone also computes the parents a bone needs and marks
    // them, so the loop below meets many bones that are done and computes none twice.
    for (BoneLink& link : m_hierarchy)
        link.computed = 0;
    for (size_t i = 0; i < m_hierarchy.size(); ++i)
        if (!m_hierarchy[i].computed)
        {
            Matrix4 out;
            ComputeBone(out, int32_t(i), frameA, fractionA, nextA, hasB, weight, frameB, fractionB, nextB);
        }
    RefitBox();
}

void ZPBones::RefitBox()
{
    if (!m_computeBounds || m_boneMatrices.empty())
        return;
    const Vector3 origin = worldMatrix.GetRow(3);
    // Only the joints are measured, so the box encloses the bones and not the skin around them.
    Vector3 lo = m_boneMatrices[0].GetRow(3), hi = lo;
    for (const Matrix4& m : m_boneMatrices)
    {
        const Vector3 p = m.GetRow(3);
        lo = Vector3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
        hi = Vector3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
    // The extents are made relative to the skeleton, since the matrix passed along already carries
    // its position: joints from x = 9 to x = 12 with the origin at 10 give -1 to 2.
    lo = Vector3(lo.x - origin.x, lo.y - origin.y, lo.z - origin.z);
    hi = Vector3(hi.x - origin.x, hi.y - origin.y, hi.z - origin.z);
    ObbFromMinMax(m_box, worldMatrix, lo, hi);
}

void ZPBones::ComputeBone(Matrix4& out, int32_t index, int32_t frameA, float fractionA, int32_t nextA, bool hasB,
                          float weight, int32_t frameB, float fractionB, int32_t nextB)
{
    // An index out of range leaves out as it was.
    if (index < 0 || size_t(index) >= m_hierarchy.size())
        return;
    if (!m_hierarchy[size_t(index)].computed)
    {
        // Parents come first, walked without recursion: a chain of tracks is
        // as long as the file makes it.
        const std::vector<int32_t> chain =
            UncomputedChain(index, [&](size_t bone) -> uint8_t& { return m_hierarchy[bone].computed; });
        // The chain runs from the bone asked for up to its topmost uncomputed ancestor, so it is
        // worked off backwards: a chain of hand, arm, root is posed as root, arm, hand.
        for (size_t k = chain.size(); k-- > 0;)
            PoseBone(chain[k], frameA, fractionA, nextA, hasB, weight, frameB, fractionB, nextB);
    }
    out = m_boneMatrices[size_t(index)];
}

// The marks come in through a function, so the live pose and the baked poses, which keep theirs in
// different places, share this walk. The bones returned are marked already, so the caller has to
// compute all of them.
std::vector<int32_t> ZPBones::UncomputedChain(int32_t index, const std::function<uint8_t&(size_t)>& computed) const
{
    // Each bone is marked as it is taken, so a loop in a broken hierarchy
    // ends at the first bone met twice, which then gives its stored matrix.
    std::vector<int32_t> chain;
    for (int32_t bone = index; bone >= 0 && size_t(bone) < m_hierarchy.size() && !computed(size_t(bone));
         bone = m_hierarchy[size_t(bone)].parent)
    {
        computed(size_t(bone)) = 1;
        chain.push_back(bone);
    }
    return chain;
}

Matrix4 ZPBones::ComposeBone(size_t i, const Matrix4& local, const Matrix4* parentBone) const
{
    const int32_t parent = m_hierarchy[i].parent;
    const Matrix4& parentMatrixOfBone = parentBone ? *parentBone : worldMatrix;
    // For a root, or for all bones when m_overridesAbsolute is set, an override is the finished
    // matrix. In the remaining cases the callers have put it in place of the local matrix, and it
    // still follows the parent.
    if (m_overrideFlags[i] != 0 && (parent < 0 || m_overridesAbsolute))
        return m_overrides[i];
    return MatrixMultiply(local, parentMatrixOfBone);
}

void ZPBones::PoseBone(int32_t index, int32_t frameA, float fractionA, int32_t nextA, bool hasB, float weight,
                       int32_t frameB, float fractionB, int32_t nextB)
{
    const size_t i = size_t(index);
    AnimationLibrary* library = Library();
    Matrix4 local;
    local.SetIdentity();
    if (m_overrideFlags[i] != 0)
        local = m_overrides[i];
    else if (hasB && library)
    {
        // weight is the share of the first file and s that of the second: a weight of 0.75 gives s
        // = 0.25, and positions 0 and 4 blend to 1.
        const float s = 1.0f - weight;
        Quaternion qa, qb;
        Vector3 pa, pb;
        // Both files are read with the same track number, so a fade needs them to list their bones
        // in the same order.
        library->SlerpKeys(m_animA, index, qa, pa, nullptr, frameA, fractionA, nextA);
        library->SlerpKeys(m_animB, index, qb, pb, nullptr, frameB, fractionB, nextB);
        const Vector3 p(pa.x * (1.0f - s) + pb.x * s, pa.y * (1.0f - s) + pb.y * s, pa.z * (1.0f - s) + pb.z * s);
        // Rotation and position are blended separately and then made into a matrix, because a mix
        // of two rotation matrices is in general no rotation.
        TrackKeyToMatrix(QuaternionSlerp(qa, qb, s), p, local);
    }
    else if (library)
        library->GetTrackMatrix(local, m_animA, index, frameA, fractionA, nextA);
    const int32_t parent = m_hierarchy[i].parent;
    const bool hasParent = parent >= 0 && size_t(parent) < m_boneMatrices.size();
    // The matrix of the parent must be up to date by now, which the order in ComputeBone provides.
    // Without a parent the bone hangs on the world matrix.
    m_boneMatrices[i] = ComposeBone(i, local, hasParent ? &m_boneMatrices[size_t(parent)] : nullptr);
}

// ---------------------------------------------------------------------------
// Bones

int32_t ZPBones::FindBone(const char* boneName)
{
    if (!boneName)
        return -1;
    // Case counts, and the first bone of a name wins, the same choice RebuildBones makes for
    // parents.
    for (size_t i = 0; i < m_boneNames.size(); ++i)
        if (std::strcmp(m_boneNames[i].GetText(), boneName) == 0)
            return int32_t(i);
    return -1;
}

bool ZPBones::GetBoneMatrix(int32_t index, Matrix4& out, bool)
{
    if (index < 0 || size_t(index) >= m_boneMatrices.size())
        return false;
    out = m_boneMatrices[size_t(index)];
    return true;
}

const char* ZPBones::GetBoneName(int32_t index)
{
    if (index < 0 || size_t(index) >= m_boneNames.size())
        return "";
    // The text belongs to the skeleton and may go away with the next RebuildBones, so it should be
    // copied if it is kept.
    return m_boneNames[size_t(index)].GetText();
}

int32_t ZPBones::GetBoneParent(int32_t index) const
{
    return index >= 0 && size_t(index) < m_hierarchy.size() ? m_hierarchy[size_t(index)].parent : -1;
}

void ZPBones::SetBoneParentForTest(int32_t index, int32_t parent)
{
    // The parent is stored as given, loops included. UncomputedChain ends at a bone met twice, and
    // it checks the range of each parent it follows.
    if (index >= 0 && size_t(index) < m_hierarchy.size())
        m_hierarchy[size_t(index)].parent = parent;
}

bool ZPBones::SetBoneOverride(int32_t index, const Matrix4& matrix)
{
    if (index < 0 || size_t(index) >= m_overrideFlags.size())
        return false;
    // Takes effect when the bones are next computed, and lasts until it is cleared or RebuildBones
    // runs.
    m_overrideFlags[size_t(index)] = 1;
    m_overrides[size_t(index)] = matrix;
    return true;
}

bool ZPBones::ClearBoneOverride(int32_t index)
{
    if (index < 0 || size_t(index) >= m_overrideFlags.size())
        return false;
    m_overrideFlags[size_t(index)] = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Frames and progress

void ZPBones::RandomizeFrame()
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!state)
        return;
    int32_t range = state->lastFrame - state->firstFrame;
    AnimationLibrary* library = Library();
    // The range of the state may be longer than the keys in the file, so the smaller of the two is
    // used.
    if (Animation* animation = library ? library->Resolve(m_animA) : nullptr)
        range = std::min(range, int32_t(animation->GetMaxKeyCount()));
    // The draw is scaled to the range: with first frame 10, range 20 and a draw of 16384, 327680 /
    // 32767 gives 10, hence frame 20. A draw of 32767 gives the full range.
    m_a.currentFrame = uint32_t(state->firstFrame + (crt_rand() * range) / 32767);
    m_a.nextFrame = m_a.currentFrame + 1;
    if (int32_t(m_a.nextFrame) >= state->lastFrame)
        m_a.nextFrame = uint32_t(state->firstFrame);
    const CString file = state->file;
    Pose(file.GetText(), int32_t(m_a.currentFrame), 0.0f, 0, 0.0f, nullptr, 0, 0.0f, 0, state->fps);
}

void ZPBones::SetFrame(int32_t frame)
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!state)
        return;
    int32_t current = frame, next = frame + 1;
    // Frames before the range move to its start. Frames past it move to the last one, with the
    // first as the next: for a range of 10 to 19, frame 25 gives 19 and 10.
    if (current < state->firstFrame)
    {
        current = state->firstFrame;
        next = state->firstFrame + 1;
    }
    if (current > state->lastFrame)
        current = state->lastFrame;
    if (next > state->lastFrame)
        next = state->firstFrame;
    m_a.currentFrame = uint32_t(current);
    m_a.nextFrame = uint32_t(next);
    // While the skeleton plays, the next Update poses from the new frames anyway; a stopped one
    // has to be posed here to show them.
    if (!m_playing)
    {
        const CString file = state->file;
        Pose(file.GetText(), current, 0.0f, next, 0.0f, nullptr, 0, 0.0f, 0, state->fps);
        HandVertexFramesToChildren();
    }
}

float ZPBones::GetStateProgress(int32_t& frame, int32_t& length)
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    // No state, or one without length, counts as finished, which also avoids a division by zero.
    // frame and length are left untouched then.
    if (!state || state->lastFrame == state->firstFrame)
        return 1.0f;
    frame = int32_t(m_a.currentFrame);
    length = state->lastFrame - state->firstFrame;
    // In a state from frame 10 to 30, frame 15 gives 5 / 20 = 0.25.
    return float(int32_t(m_a.currentFrame) - state->firstFrame) / float(length);
}

float ZPBones::GetStateTime()
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!state || !(state->fps > 0.0f))
        return 0.0f;
    // Frames 10 to 40 at 30 fps take 1 s. The speed factor of the skeleton is not counted.
    return float(state->lastFrame - state->firstFrame) / state->fps;
}

float ZPBones::GetStatePlayTime()
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!state || !(state->fps > 0.0f))
        return 0.0f;
    // Counts from the first frame of the state, while GetAnimationTime counts from frame 0 of the
    // file. At frame 15 with fraction 0.5, 25 fps and a state starting at 10, this gives 0.22 s
    // and the other 0.62 s.
    return (float(int32_t(m_a.currentFrame) - state->firstFrame) + m_a.fraction) / state->fps;
}

float ZPBones::GetAnimationTime()
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!state || !(state->fps > 0.0f))
        return 0.0f;
    return (float(m_a.currentFrame) + m_a.fraction) / state->fps;
}

int32_t ZPBones::GetKeyCount()
{
    AnimationLibrary* library = Library();
    Animation* animation = library ? library->Resolve(m_animA) : nullptr;
    return animation ? int32_t(animation->GetMaxKeyCount()) : 0;
}

// ---------------------------------------------------------------------------
// Movie mode

bool ZPBones::BeginMovie(const void* poseDescription, uint32_t size)
{
    AnimationLibrary* library = Library();
    if (!library)
        return false;
    // An animation that is already loaded is kept, and the call succeeds without generating a
    // track.
    if (IsValidUid(m_animA))
        return true;
    if (!library->GenerateTrack(poseDescription, size, m_animA))
    {
        m_animA = ZPUID();
        return false;
    }
    // A placeholder and not a file to load: a later Pose with another name sees the difference and
    // replaces the generated track.
    m_fileA = "movie";
    RebuildBones();
    // Update divides by this rate to get the length of a movie frame.
    if (Animation* animation = library->Resolve(m_animA))
        m_movieRate = animation->GetFps();
    return true;
}

void ZPBones::SetMoviePose(const TrackKey* pose)
{
    AnimationLibrary* library = Library();
    if (!library)
        return;
    // The clock restarts with each pose, because Update measures its fraction from this moment.
    m_a.fraction = 0.0f;
    m_a.accumulator = 0.0f;
    library->SetGeneratedPose(m_animA, pose);
    // The skeleton is posed at key 0 at once, and Update then moves it towards key 1.
    if (RebuildBones())
        ComputeBones(0, 0.0f, 0, false, 0.0f, 0, 0.0f, 0);
}

// ---------------------------------------------------------------------------
// Baked poses

bool ZPBones::BakePoses(float startTime, float endTime, int32_t count)
{
    AnimationLibrary* library = Library();
    Animation* animation = library ? library->Resolve(m_animA) : nullptr;
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!animation || !state || count < 0)
        return false;
    m_baked.clear();
    // The poses are baked with the world matrix of this moment, so they do not follow a skeleton
    // that moves afterwards. A count of 0 leaves an empty list and succeeds.
    m_baked.resize(size_t(count));
    const int32_t maxKeys = int32_t(animation->GetMaxKeyCount());
    const float fps = state->fps;
    for (int32_t i = 0; i < count; ++i)
    {
        // One pose is taken at the start time.
        const float h = count > 1 ? startTime + float(i) * (endTime - startTime) / float(count - 1) : startTime;
        // With times from 0 to 1 s, 5 poses and 10 fps, pose 1 lies at h = 0.25: m is 2, next is
        // 3, and the fraction is 1 - 10 * (0.3 - 0.25) = 0.5.
        int32_t m = int32_t(fps * h);
        // Times past the last key use that key, and negative ones use key 0, so the key index
        // stays within the file.
        if (m >= maxKeys)
            m = std::max(maxKeys - 1, 0);
        if (m < 0)
            m = 0;
        const int32_t next = m + 1 < maxKeys ? m + 1 : m;
        const float fraction = fps > 0.0f ? 1.0f - (fps * (float(next) / fps - h)) : 0.0f;
        m_baked[size_t(i)].matrices.resize(m_hierarchy.size());
        m_baked[size_t(i)].computed.assign(m_hierarchy.size(), 0);
        ComputeBakedPose(i, m, fraction, next);
    }
    return true;
}

void ZPBones::ComputeBakedPose(int32_t pose, int32_t frame, float fraction, int32_t next)
{
    if (pose < 0 || size_t(pose) >= m_baked.size())
        return;
    BakedPose& baked = m_baked[size_t(pose)];
    std::fill(baked.computed.begin(), baked.computed.end(), 0);
    for (size_t i = 0; i < baked.computed.size(); ++i)
        if (!baked.computed[i])
        {
            Matrix4 out;
            ComputeBakedBone(pose, out, int32_t(i), frame, fraction, next);
        }
}

void ZPBones::ComputeBakedBone(int32_t pose, Matrix4& out, int32_t index, int32_t frame, float fraction, int32_t next)
{
    // The pose index is not checked here; ComputeBakedPose has done that before it calls.
    BakedPose& baked = m_baked[size_t(pose)];
    if (index < 0 || size_t(index) >= baked.computed.size())
        return;
    // The same walk as for the live pose, but it writes into the pose's own matrices and marks and
    // reads the first file only. A bone that is done gives an empty chain and its stored matrix.
    const std::vector<int32_t> chain =
        UncomputedChain(index, [&](size_t bone) -> uint8_t& { return baked.computed[bone]; });
    AnimationLibrary* library = Library();
    for (size_t k = chain.size(); k-- > 0;)
    {
        const size_t i = size_t(chain[k]);
        Matrix4 local;
        local.SetIdentity();
        if (m_overrideFlags[i] != 0)
            local = m_overrides[i];
        else if (library)
            library->GetTrackMatrix(local, m_animA, chain[k], frame, fraction, next);
        const int32_t parent = m_hierarchy[i].parent;
        const bool hasParent = parent >= 0 && size_t(parent) < baked.matrices.size();
        baked.matrices[i] = ComposeBone(i, local, hasParent ? &baked.matrices[size_t(parent)] : nullptr);
    }
    out = baked.matrices[size_t(index)];
}

bool ZPBones::GetBakedBoneMatrix(int32_t pose, int32_t bone, Matrix4& out)
{
    if (pose < 0 || size_t(pose) >= m_baked.size())
        return false;
    const BakedPose& baked = m_baked[size_t(pose)];
    if (bone < 0 || size_t(bone) >= baked.matrices.size())
        return false;
    out = baked.matrices[size_t(bone)];
    return true;
}

// ---------------------------------------------------------------------------
// Event editing

StateEvent* ZPBones::FindEvent(int32_t frame, const char* eventName, const char* firstArgument,
                               std::vector<StateEvent>* events)
{
    if (!eventName)
        return nullptr;
    // Without a list the events of the current state are searched.
    if (!events)
    {
        StateDefinition* definition = Definition();
        AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
        if (!state)
            return nullptr;
        events = &state->events;
    }
    // A list of more than 100 events is not searched, and the result is the same as for no match.
    if (events->size() > 100)
        return nullptr;
    for (StateEvent& event : *events)
    {
        if (strcasecmp(event.name.GetText(), eventName) != 0)
            continue;
        // A frame of -1 matches any frame, and a null first argument matches any argument.
        if (frame != -1 && event.frame != frame)
            continue;
        if (firstArgument && strcasecmp(event.firstArgument.GetText(), firstArgument) != 0)
            continue;
        // Points into the vector, so it holds only until that list grows or shrinks.
        return &event;
    }
    return nullptr;
}

// Makes the same change in the state's list and in channel A's copy, and returns true if either
// held the event. edit may be null only when remove is set.
bool ZPBones::EditEvent(int32_t frame, const char* eventName, const char* firstArgument, EventEdit edit,
                        const void* value, bool remove)
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    if (!state)
        return false;
    // Both lists are searched before either is changed, since an edit may
    // change the fields the search compares.
    StateEvent* own = FindEvent(frame, eventName, firstArgument, &state->events);
    StateEvent* copy = FindEvent(frame, eventName, firstArgument, &m_a.events);
    if (!own && !copy)
        return false;
    if (remove)
    {
        if (own)
            state->events.erase(state->events.begin() + (own - state->events.data()));
        // The two lists are separate vectors, so erasing from the first has not moved this entry.
        if (copy)
            m_a.events.erase(m_a.events.begin() + (copy - m_a.events.data()));
        return true;
    }
    if (own)
        edit(*own, value);
    if (copy)
        edit(*copy, value);
    return true;
}

void ZPBones::AddEvent(int32_t frame, const char* eventName, const char* firstArgument, const char* secondArgument)
{
    StateDefinition* definition = Definition();
    AnimationState* state = definition ? definition->GetState(m_a.stateIndex) : nullptr;
    // Frame, name and first argument identify an event. One that differs only in its second
    // argument counts as present and is not added.
    if (!state || !eventName || FindEvent(frame, eventName, firstArgument, &state->events))
        return;
    StateEvent event;
    event.name = eventName;
    event.frame = frame;
    event.enabled = 1;
    event.firesWhenFast = 1;
    event.firstArgument = firstArgument ? firstArgument : "";
    event.secondArgument = secondArgument ? secondArgument : "";
    if (state->events.size() < kEventLimit)
        state->events.push_back(event);
    if (m_a.events.size() < kEventLimit)
    {
        // The copy counts as fired in the loop before, so the new event can still fire in this
        // one: at loopCount 3 it starts with 2.
        event.firedCount = m_a.loopCount - 1;
        m_a.events.push_back(event);
    }
}

bool ZPBones::RemoveEvent(int32_t frame, const char* eventName, const char* firstArgument)
{
    return EditEvent(frame, eventName, firstArgument, nullptr, nullptr, true);
}

bool ZPBones::SetEventName(int32_t frame, const char* eventName, const char* firstArgument, const char* newName)
{
    const CString text = newName ? newName : "";
    // The value travels as an untyped pointer, so its real type must match the cast inside the
    // function. This holds for the setters below too; the value needs to live only until EditEvent
    // returns.
    return EditEvent(frame, eventName, firstArgument,
                     [](StateEvent& e, const void* v) { return (e.name = *static_cast<const CString*>(v), true); },
                     &text, false);
}

bool ZPBones::SetEventFrame(int32_t frame, const char* eventName, const char* firstArgument, int32_t newFrame)
{
    // A negative new frame silences the event, because FireEvents skips negative frames.
    return EditEvent(frame, eventName, firstArgument,
                     [](StateEvent& e, const void* v) { return (e.frame = *static_cast<const int32_t*>(v), true); },
                     &newFrame, false);
}

bool ZPBones::SetEventFirstArgument(int32_t frame, const char* eventName, const char* firstArgument,
                                   const char* text)
{
    // Events are looked up by their first argument, so later calls have to pass the new text to
    // find this one.
    const CString value = text ? text : "";
    return EditEvent(
        frame, eventName, firstArgument,
        [](StateEvent& e, const void* v) { return (e.firstArgument = *static_cast<const CString*>(v), true); },
        &value, false);
}

bool ZPBones::SetEventSecondArgument(int32_t frame, const char* eventName, const char* firstArgument,
                                    const char* text)
{
    // Here firstArgument only picks the event, and text goes into the second argument.
    const CString value = text ? text : "";
    return EditEvent(
        frame, eventName, firstArgument,
        [](StateEvent& e, const void* v) { return (e.secondArgument = *static_cast<const CString*>(v), true); },
        &value, false);
}

bool ZPBones::SetEventEnabled(int32_t frame, const char* eventName, const char* firstArgument, bool enabled)
{
    // FireEvents wants the flag set in both lists, and EditEvent changes both, so switching an
    // event back on works from the next check.
    const uint8_t value = enabled ? 1 : 0;
    return EditEvent(frame, eventName, firstArgument,
                     [](StateEvent& e, const void* v) { return (e.enabled = *static_cast<const uint8_t*>(v), true); },
                     &value, false);
}

bool ZPBones::SetEventFiresWhenFast(int32_t frame, const char* eventName, const char* firstArgument, bool fires)
{
    // Matters only while the time scale is above 1; at normal speed FireEvents does not look at
    // this flag's result.
    const uint8_t value = fires ? 1 : 0;
    return EditEvent(
        frame, eventName, firstArgument,
        [](StateEvent& e, const void* v) { return (e.firesWhenFast = *static_cast<const uint8_t*>(v), true); },
        &value, false);
}

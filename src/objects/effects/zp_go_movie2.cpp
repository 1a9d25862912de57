/*
 * Runs a timeline that plays and pauses a list of other objects, each inside its own window of
 * start and end given as fractions of the timeline's length. Start rewinds and resets the entries,
 * then Step moves time from 0 to 1, carries each entry through the states waiting, playing and
 * finished, and at the end stops, loops or deletes the timeline. A caster skeleton can carry the
 * whole timeline or single entries on its bones. The entries name their objects by id only and
 * look them up at each use, while the children are owned and go with the timeline. Loading reads
 * the entries with their saved ids, and ResolveLinks must swap these for live ids before the
 * timeline can drive anything.
 */
#include "objects/effects/zp_go_movie2.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "objects/effects/zp_line_effect.h"
#include "objects/model/zp_skeleton_interface.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ZP_GO_REGISTER_TYPE(ZPGoMovie2, "ZPGoMovie2", MOVIE2_OBJECT_KIND);

namespace {

constexpr uint32_t kMovieHidden = 1u << 24;
constexpr uint32_t kMovieStarted = 1u << 14;

// Tokens for the block's own keywords. The Fields table ties each one to its keyword text, and
// ReadMovieKey hands the token to that table, so a value here and its row there belong together.
enum : int32_t
{
    kKeyMovieObjects = 233,
    kKeyMovieLength = 234,
    kKeyMovieLinkCaster = 236,
    kKeyMovieLinkToBones = 237,
    kKeyMovieRender = 238,
    kKeyMovieBonesName = 239,
    kKeyMovieFade = 240,
    kKeyMovieFadeTime = 241,
    kKeyMoviePlayInPivot = 242,
    kKeyMovieLoop = 110,
};

const char* const kMoviePages[] = {"system\\tools\\scrollmovie2.rs"};

// Classes that play and pause themselves: the timeline only starts and
// stops them. Every other object (groups, plain objects) is shown when its
// start fraction comes and hidden when its end fraction passes.
bool PlaysItself(ZPIGObject& object)
{
    // The match is on the exact class name. A class that is not listed gets the hidden flag on
    // pause and loses it on play, so a new class that should remain visible while paused has to be
    // added here.
    static const char* const kClasses[] = {"ZPParticlesSystem", "ZPGoSound",   "ZPGoEvent", "ZPGoMovie2",
                                           "ZPGoWayObject",     "ZPGoLine",    "ZPGoLine2", "ZPGoLighting",
                                           "ZPGoWing",          "ZPGoWeaponTrace", "ZPMesh"};
    const char* name = object.GetClassName();
    if (!name)
        return false;
    for (const char* c : kClasses)
        if (std::strcmp(name, c) == 0)
            return true;
    return false;
}

// Pauses the object and also hides it when its class does not play itself, since pausing a group
// or plain object would not take it off the screen by itself.
void PauseEntry(ZPIGObject& object)
{
    object.Pause();
    if (!PlaysItself(object))
        object.SetFlags(kMovieHidden, false);
}

void PlayEntry(ZPIGObject& object)
{
    object.Play();
    if (!PlaysItself(object))
        object.ClearFlags(kMovieHidden, false);
}

ZPIGObject* LiveObject(const ZPUID& id)
{
    return ZPIGObject::FromUid(id);
}

SkeletonInterface* CasterOf(const ZPUID& id)
{
    return id.IsNull() ? nullptr : FindSkeleton(id);
}

// One shared, constant entry lets GetEntry return a reference even for an index outside the list.
const Movie2Entry& DefaultEntry()
{
    static const Movie2Entry entry;
    return entry;
}

} // namespace

ZPGoMovie2::ZPGoMovie2(ZP_GEOMETRY* owner) : geometry(owner)
{
    // FromUid compares this kind before it casts, so an object without it would not be found as a
    // timeline.
    uid.kind = MOVIE2_OBJECT_KIND;
    SetSceneList(owner, 1);
}

ZPGoMovie2::~ZPGoMovie2()
{
    // The children go with the timeline.
    CDynamicArray<ZPUID> owned = children;
    // The loop walks a copy because deleting a child may change the children list. Each id is
    // looked up again right before its deletion, as an earlier deletion may have taken that child
    // along.
    for (const ZPUID& child : owned)
        if (LiveObject(child))
        {
            if (g_sceneGraph)
                g_sceneGraph->DeleteObject(child);
            else if (geometry)
                geometry->DeleteObject(child);
        }
}

ZPGoMovie2* ZPGoMovie2::FromUid(const ZPUID& id)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    // The kind test comes first and is cheap; the cast then confirms the type. An id that names no
    // live object, or one of another kind, gives null.
    return object && object->uid.kind == MOVIE2_OBJECT_KIND ? dynamic_cast<ZPGoMovie2*>(object) : nullptr;
}

const char* ZPGoMovie2::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kMoviePages);
}

const Movie2Entry& ZPGoMovie2::GetEntry(uint32_t index) const
{
    return index < entries.GetCount() ? entries[index] : DefaultEntry();
}

// Looks at the timeline's own id and the listed entries only. Children that are not listed, and
// objects listed by a nested timeline, do not count.
bool ZPGoMovie2::ContainsUid(const ZPUID& id) const
{
    if (id == uid)
        return true;
    for (const Movie2Entry& entry : entries)
        if (entry.object == id)
            return true;
    return false;
}

int32_t ZPGoMovie2::ProcessCommand(int32_t command, int32_t a, int32_t b)
{
    for (const ZPUID& child : children)
        if (ZPIGObject* object = LiveObject(child))
            object->ProcessCommand(command, a, b);
    return 0;
}

int32_t ZPGoMovie2::ProcessCommandData(int32_t command, const void* data, int32_t x)
{
    // For this command data must point to a ZPUID, which is copied. The command still goes on to
    // the children below, so nested timelines take the same caster.
    if (command == MOVIE2_COMMAND_CASTER && data)
        casterSkeleton = *static_cast<const ZPUID*>(data);
    // Line effects and way objects take the value itself (the end points).
    for (const ZPUID& child : CDynamicArray<ZPUID>(children))
        if (ZPIGObject* object = LiveObject(child))
        {
            if (auto* line = dynamic_cast<ZPLineEffectInterface*>(object))
                line->ProcessCommandValue(command, data);
            else
                object->ProcessCommand(command, 0, x);
        }
    return 0;
}

// ---------------------------------------------------------------------------
// The timeline

void ZPGoMovie2::Start(bool on)
{
    // A listed object that holds this timeline (or the timeline itself)
    // rewinds it again from its own Stop: the start already under way
    // covers it.
    if (m_starting)
        return;
    // While this flag is set, a nested call returns at once and its argument is dropped, so the
    // outer call alone decides whether the timeline plays.
    m_starting = true;
    StartListed(on);
    m_starting = false;
}

void ZPGoMovie2::StartListed(bool on)
{
    // Starting rewinds only a running or finished timeline. One that was stopped at 0.4 goes on
    // from 0.4, but its entries return to state 0 below, so the next step plays an entry with
    // start 0.25 again.
    if (on && (playing || time >= 1.0f))
        time = 0.0f;
    playing = on;
    SetFlags(kMovieStarted, true);
    for (Movie2Entry& entry : entries)
    {
        ZPIGObject* object = LiveObject(entry.object);
        if (!object || entry.renderOnly)
            continue;
        PauseEntry(*object);
        if (on)
        {
            // The object was paused, and hidden if it does not play itself, just above. Together
            // with state 0 this leaves it waiting until Step finds its start reached.
            object->Stop();
            entry.state = 0;
        }
        else
            object->HidePlayback();
    }
    if (startedByEditor)
        if (ZPIGObject* caster = LiveObject(casterSkeleton))
            caster->Stop();
}

// Unlike IsDone, this asks the children at any time, so a stopped timeline is not idle while a
// child still plays.
bool ZPGoMovie2::IsIdle()
{
    for (const ZPUID& child : children)
        if (ZPIGObject* object = LiveObject(child); object && object->IsPlaying())
            return false;
    return !playing;
}

// Before the end only the playing flag counts. From time 1 on, a child that still plays anything
// holds the answer at false, which lets effects run out before the timeline finishes.
bool ZPGoMovie2::IsDone()
{
    if (time < 1.0f)
        return !playing;
    for (const ZPUID& child : children)
        if (ZPIGObject* object = LiveObject(child); object && object->IsAnyPlaying())
            return false;
    return !playing;
}

void ZPGoMovie2::Show()
{
    ClearFlags(kMovieHidden, true);
    for (const Movie2Entry& entry : entries)
        if (ZPIGObject* object = LiveObject(entry.object); object && !entry.renderOnly)
            object->ClearFlags(kMovieHidden, false);
}

void ZPGoMovie2::Hide()
{
    SetFlags(kMovieHidden, true);
    for (const Movie2Entry& entry : entries)
        if (ZPIGObject* object = LiveObject(entry.object))
            object->SetFlags(kMovieHidden, false);
}

void ZPGoMovie2::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void ZPGoMovie2::Step(float dt)
{
    if (geometry)
        geometry->MarkSubtreeChanged(uid);
    // Waits for the user to select something other than this timeline, which may itself be
    // selected when picking begins. An empty selection also ends the wait and clears the caster.
    // This stands before the playing test so that it works on a stopped timeline.
    if (pickCaster && g_sceneGraph)
    {
        ZPUID selected;
        if (!g_sceneGraph->GetFirstSelected(selected))
            selected = ZPUID();
        if (!(selected == uid))
        {
            casterSkeleton = selected;
            g_sceneGraph->RefreshEditor();
            pickCaster = false;
        }
    }
    if (!playing)
        return;
    // A timeline without length ends in its first step.
    time = length > 0.0f ? time + dt / length : 2.0f;
    if (time > 1.0f)
    {
        // IsDone returns the inverse of playing once the children are quiet, so the flag is
        // lowered for the question and raised again. If a child still plays, time is held at 1 and
        // the next step asks again.
        playing = false;
        const bool done = IsDone();
        playing = true;
        time = 1.0f;
        if (done)
        {
            if (!loop)
            {
                // Time stays at 1, so the next Start(true) rewinds. Start has no effect while
                // another start is under way, which is why playing is also cleared here directly.
                Start(false);
                playing = false;
                if (autoDelete)
                {
                    if (g_sceneGraph)
                        g_sceneGraph->DeleteObject(uid);
                    else if (geometry)
                        geometry->DeleteObject(uid);
                    // The deletion may have destroyed this object, so no member may be touched
                    // after it.
                    return;
                }
            }
            else
            {
                // The entries are back in state 0 and the rest of this step runs with time 0, so
                // an entry with start 0 plays again without losing a step.
                time = 0.0f;
                Start(true);
            }
        }
    }
    if (linkToBones)
        if (SkeletonInterface* caster = CasterOf(casterSkeleton))
        {
            const int32_t bone = caster->FindBone(boneName.GetText());
            Matrix4 m;
            // A bone that is missing or gives no matrix leaves the timeline where it was. Row 3 of
            // the matrix holds the translation.
            if (bone >= 0 && caster->GetBoneMatrix(bone, m, false))
            {
                worldMatrix = m;
                SyncFromMatrix(m);
                SetPosition(m.GetRow(3));
            }
        }
    for (Movie2Entry& entry : entries)
    {
        ZPIGObject* object = LiveObject(entry.object);
        if (!object)
            continue;
        // A render-only entry is paused again in each playing step and its state is left alone.
        // Any other entry changes state at most once per step: with start 0.50, end 0.51 and times
        // 0.48, 0.52 and 0.56, it plays at 0.52 and is paused at 0.56, so even a window shorter
        // than a step is played.
        if (entry.renderOnly)
            PauseEntry(*object);
        else if (entry.state == 0 && time >= entry.start)
        {
            PlayEntry(*object);
            entry.state = 1;
        }
        else if (entry.state == 1 && time >= entry.end)
        {
            PauseEntry(*object);
            entry.state = 2;
        }
    }
    // Comes after the entries have been played, so that the bone's matrix replaces whatever world
    // matrix they had by then.
    PinToCaster();
}

void ZPGoMovie2::PinToCaster()
{
    SkeletonInterface* caster = CasterOf(casterSkeleton);
    if (!caster)
        return;
    for (const Movie2Entry& entry : entries)
    {
        if (!entry.linkToCaster)
            continue;
        ZPIGObject* object = LiveObject(entry.object);
        // An entry whose object is gone gets bone -1 and is skipped like one whose bone is not
        // found; the others are still pinned.
        const int32_t bone = object ? caster->FindBone(entry.casterBone.GetText()) : -1;
        Matrix4 m;
        if (bone >= 0 && caster->GetBoneMatrix(bone, m, false))
            object->worldMatrix = m;
    }
}

// ---------------------------------------------------------------------------
// Links, blocks

void ZPGoMovie2::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    for (Movie2Entry& entry : entries)
        for (const GoLinkRecord& record : links)
            if (record.saved.serial == entry.object.serial && record.saved.object == entry.object.object)
            {
                entry.object = record.object;
                if (ZPIGObject* object = LiveObject(entry.object))
                    object->Stop();
            }
    SetCameraBlocking(true, true);
}

namespace {

ZPGoMovie2& MovieOf(ZPIGObject& object)
{
    // The cast is unchecked. These field functions may only be given a ZPGoMovie2, which holds as
    // long as they are reached through this class's own field table.
    return static_cast<ZPGoMovie2&>(object);
}

// A line of a record's values after the tab, as it stands.
void WriteRecord(ZPIGObject& object, const CString& text, char*& buffer, uint32_t& length)
{
    WriteGoLine(object, text.GetText(), GoFieldKind::Flag, GoValue(), buffer, length);
}

// Writes the count, then one line per entry with kind, serial, object, start and end, such as "3 7
// 310 0.250000 0.500000". The bone link and the render flag go into two further lists in the same
// entry order.
void WriteEntries(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    const ZPGoMovie2& movie = MovieOf(object);
    GoValue count;
    count.i[0] = int32_t(movie.entries.GetCount());
    WriteGoLine(object, "objects", GoFieldKind::Int, count, buffer, length);
    for (const Movie2Entry& entry : movie.entries)
        WriteRecord(object,
                    FormatCString("%d %d %d %f %f", int32_t(entry.object.kind), int32_t(entry.object.serial),
                                  int32_t(entry.object.object), double(entry.start), double(entry.end)),
                    buffer, length);
}

bool ReadEntries(ZPIGObject& object, ZP_PARSER& parser)
{
    ZPGoMovie2& movie = MovieOf(object);
    // The count bounds what is allocated: a negative or oversized count
    // lists nothing.
    const int32_t count = parser.GetInt();
    const uint32_t n = count > 0 && uint32_t(count) <= MOVIE2_MAX_ENTRIES ? uint32_t(count) : 0u;
    if (count < 0 || uint32_t(count) > MOVIE2_MAX_ENTRIES)
        LogWarning("ZPGoMovie2 \"%s\": %d objects, at most %u: none listed", movie.name.GetText(), count,
                   MOVIE2_MAX_ENTRIES);
    // Emptying the list first makes a repeated "objects" key replace the earlier entries instead
    // of adding to them.
    movie.entries.SetSize(0);
    for (uint32_t i = 0; i < n; ++i)
    {
        Movie2Entry& entry = movie.entries.AddNew();
        entry.object.kind = uint32_t(parser.GetInt());
        entry.object.serial = uint32_t(parser.GetInt());
        entry.object.object = uint32_t(parser.GetInt());
        entry.start = parser.GetFloat();
        entry.end = parser.GetFloat();
        entry.state = 0;
    }
    return true;
}

void WriteCasterLinks(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    WriteGoLine(object, "objectslinkcaster", GoFieldKind::Flag, GoValue(), buffer, length);
    for (const Movie2Entry& entry : MovieOf(object).entries)
        WriteRecord(object,
                    FormatCString(" %d \"%s\"", entry.linkToCaster ? 1 : 0,
                                  entry.casterBone.IsEmpty() ? "(null)" : entry.casterBone.GetText()),
                    buffer, length);
}

// Carries no count of its own: it reads one pair for each entry already listed, so "objects" must
// come earlier in the block. The same holds for ReadRenderOnly.
bool ReadCasterLinks(ZPIGObject& object, ZP_PARSER& parser)
{
    for (Movie2Entry& entry : MovieOf(object).entries)
    {
        entry.linkToCaster = parser.GetInt() != 0;
        const CString bone(parser.GetString());
        // The writer puts "(null)" for an empty bone name, so it is turned back into an empty one
        // here.
        entry.casterBone = std::strcmp(bone.GetText(), "(null)") == 0 ? "" : bone.GetText();
    }
    return true;
}

void WriteRenderOnly(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    WriteGoLine(object, "objectsrender", GoFieldKind::Flag, GoValue(), buffer, length);
    for (const Movie2Entry& entry : MovieOf(object).entries)
        WriteRecord(object, FormatCString(" %d", entry.renderOnly ? 1 : 0), buffer, length);
}

bool ReadRenderOnly(ZPIGObject& object, ZP_PARSER& parser)
{
    for (Movie2Entry& entry : MovieOf(object).entries)
        entry.renderOnly = parser.GetInt() != 0;
    return true;
}

} // namespace

GoFieldTable ZPGoMovie2::Fields()
{
    using M = ZPGoMovie2;
    // The row order is the written order, and "objects" has to stay ahead of the two lists that
    // depend on its entries. The keyword texts are part of the saved format, so changing one would
    // leave existing blocks unread.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        // The coords line from the object's position and rotation as it
        // reports them; read by the shared reader.
        GoCustomField(GOKEY_COORDINATES, "coords",
                      [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                          // Position and rotation are asked from the object at the time of
                          // writing, giving six numbers separated by commas. The row has no reader
                          // and is not registered, so RegisterKeywords adds the coordinates key
                          // itself.
                          Vector3 p, r;
                          o.GetPosition(p);
                          o.GetRotation(r);
                          GoValue value;
                          value.text = FormatCString("%f,%f,%f,%f,%f,%f", double(p.x), double(p.y), double(p.z),
                                                     double(r.x), double(r.y), double(r.z));
                          WriteGoLine(o, "coords", GoFieldKind::Word, value, buffer, length);
                      },
                      nullptr)
            .Unregistered(),
        GoMemberField<&M::playInPivot>(kKeyMoviePlayInPivot, "playinpivot").Check(1008),
        GoMemberField<&M::loop>(kKeyMovieLoop, "loop").Check(1002),
        GoMemberField<&M::length>(kKeyMovieLength, "leght"),
        GoMemberField<&M::linkToBones>(kKeyMovieLinkToBones, "linktobones").Check(1003),
        GoMemberField<&M::boneName>(kKeyMovieBonesName, "bonesname"),
        GoMemberField<&M::fade>(kKeyMovieFade, "fade").Check(1005),
        GoMemberField<&M::fadeTime>(kKeyMovieFadeTime, "fadetime"),
        GoCustomField(kKeyMovieObjects, "objects", &WriteEntries, &ReadEntries),
        GoCustomField(kKeyMovieLinkCaster, "objectslinkcaster", &WriteCasterLinks, &ReadCasterLinks),
        GoCustomField(kKeyMovieRender, "objectsrender", &WriteRenderOnly, &ReadRenderOnly),
        GoSharedAttributes(),
    };
    return rows;
}

void ZPGoMovie2::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoMovie2::ReadMovieKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoMovie2::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPGoMovie2::ReadMovieKey);
    // A loaded timeline stands at its beginning and does nothing until Start is called, whatever
    // it was doing before the read.
    playing = false;
    time = 0.0f;
    return true;
}

bool ZPGoMovie2::WriteToScript(char*& buffer, uint32_t& bufferLength, ZPSceneReader* writer)
{
    // An object marked as not saved writes nothing, and this still counts as success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoMovie2\"", buffer, bufferLength);
    WriteGoFields(Fields(), *this, buffer, bufferLength, writer);
    WriteBlockEnd(buffer, bufferLength, writer);
    return true;
}

// ---------------------------------------------------------------------------
// Editor panel

void ZPGoMovie2::FillEditorPanel(int32_t /*panel*/)
{
    // The panel's controls are filled by the editor from the fields; this
    // program has no editor panels yet.
}

bool ZPGoMovie2::OnEditorEvent(int32_t message, int32_t control, int32_t a, int32_t /*b*/)
{
    if (message != kGoPanelClicked)
        return false;
    // Controls 1001 (start) and 1007 (pick a caster, or cancel the pick) are actions without a
    // field, so they are handled before the field table gets the event. A control that the table
    // does not take either returns false and skips the editor refresh.
    if (control == 1001)
    {
        startedByEditor = true;
        Start(true);
    }
    else if (control == 1007)
        pickCaster = !pickCaster;
    else if (!OnGoFieldEvent(Fields(), *this, message, 0, control, a))
        return false;
    if (g_sceneGraph)
        g_sceneGraph->RefreshEditor();
    return true;
}

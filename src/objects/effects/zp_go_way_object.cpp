/*
 * Turns a list of source objects into a grid of copies and drives them along the line base's
 * trajectories. RebuildClones lays the copies out, Process advances the run's time and hands it to
 * UpdateClones, and EndRun closes a run that does not loop. A copy's list index alone tells its
 * source and trajectory, so a change to the source list needs a rebuild before the next
 * UpdateClones. One field table serves reading, writing and the editor panel; sources read from a
 * block must pass through ResolveLinks before copies can be made of them.
 */
#include "objects/effects/zp_go_way_object.h"

#include "Headers/igui.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_go_line2.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/effects/zp_trajectory.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

ZP_GO_REGISTER_CLASS(ZPGoWayObject, "ZPGoWayObject");

namespace {

// Parser tokens that tie a keyword to its row in Fields. The one for the trajectory drawing is
// used twice, by its row and by the separate registration in RegisterKeywords.
enum : int32_t
{
    kWayKeySource = 381,
    kWayKeyRenderTrajectory = 382,
    kWayKeySetFrom = 383,
    kWayKeyCustomBone = 384,
    kWayKeyLoop = 110,
};

constexpr uint32_t kWayHidden = 1u << 24;

// Editor panel messages.
constexpr uint32_t kWayListAdd = 1000;
constexpr uint32_t kWayListSelection = 1002;
constexpr uint32_t kWayListClear = 1008;
constexpr int32_t kWayClicked = 2;
constexpr int32_t kWayTextEdited = 15;

const char* const kWayPages[] = {"system\\tools\\scrollwayobject.rs", "system\\tools\\scrolltraj.rs",
                                  "system\\tools\\scrolltrajpf.rs", "system\\tools\\scrolltrajspiral.rs"};

// The longest "castcustombone" value the writer puts on its line.
constexpr size_t kWayBoneLineRoom = 255 - std::char_traits<char>::length("\tcastcustombone ");

// Sources and copies can go away while their uids stay in the lists here, so the pointer is
// fetched anew at each use and not kept between frames. Gives null without a registry or for a uid
// that is no longer valid; callers skip such an entry.
ZPIGObject* LiveWayObject(const ZPUID& id)
{
    return g_objectRegistry && g_objectRegistry->IsValid(id) ? ZPIGObject::FromUid(id) : nullptr;
}

// The scene graph does the deletion when there is one, the geometry otherwise. With neither,
// nothing happens.
void DeleteWayCopy(ZP_GEOMETRY* geometry, const ZPUID& id)
{
    if (g_sceneGraph)
        g_sceneGraph->DeleteObject(id);
    else if (geometry)
        geometry->DeleteObject(id);
}

} // namespace

ZPGoWayObject::ZPGoWayObject(ZP_GEOMETRY* owner) : geometry(owner)
{
    uid.kind = WAY_OBJECT_KIND;
    SetSceneList(owner, 1);
    tracks.Add("Radius");
    // The name is qualified because the constructor's parameter is also called owner and would
    // hide the member.
    ZPLineBase::owner = this;
}

// The copies live in the scene and not inside this object, so they would outlive it if they were
// not deleted here.
ZPGoWayObject::~ZPGoWayObject()
{
    DeleteClones();
}

void* ZPGoWayObject::GetInterface(const char* interfaceName)
{
    // The cast matters: ZPLineBase is the second base, so its address can differ from the object's
    // own. A caller must cast the void pointer back to ZPLineBase and to no other type.
    if (interfaceName && std::strcmp(interfaceName, "ZPLineBase") == 0)
        return static_cast<ZPLineBase*>(this);
    return nullptr;
}

const char* ZPGoWayObject::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kWayPages);
}

void ZPGoWayObject::Render()
{
    if (renderTrajectory)
        generator->DrawDebug();
}

// With recursive set, the mask reaches the copies as well as the children. Both lists are walked
// through temporary copies, so the loops do not depend on the members staying unchanged while
// other objects' methods run.
void ZPGoWayObject::SetFlags(uint32_t mask, bool recursive)
{
    dwflags |= mask;
    if (!recursive)
        return;
    for (const ZPUID& child : CDynamicArray<ZPUID>(children))
        if (ZPIGObject* object = LiveWayObject(child))
            object->SetFlags(mask, true);
    for (const ZPUID& copy : CDynamicArray<ZPUID>(copies))
        if (ZPIGObject* object = LiveWayObject(copy))
            object->SetFlags(mask, true);
}

// Mirror of SetFlags. Both must reach the same objects, or a flag set recursively could not be
// taken back the same way.
void ZPGoWayObject::ClearFlags(uint32_t mask, bool recursive)
{
    dwflags &= ~mask;
    if (!recursive)
        return;
    for (const ZPUID& child : CDynamicArray<ZPUID>(children))
        if (ZPIGObject* object = LiveWayObject(child))
            object->ClearFlags(mask, true);
    for (const ZPUID& copy : CDynamicArray<ZPUID>(copies))
        if (ZPIGObject* object = LiveWayObject(copy))
            object->ClearFlags(mask, true);
}

bool ZPGoWayObject::IsPlaying()
{
    if (playing)
        return true;
    for (const ZPUID& copy : copies)
        if (ZPIGObject* object = LiveWayObject(copy); object && object->IsPlaying())
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Playback

void ZPGoWayObject::Play()
{
    playing = true;
    // A Play during a run changes neither the time nor the copies. needsRestart is true at first
    // and again after Stop, and only then does a run begin at time zero with fresh copies.
    if (!needsRestart)
        return;
    // RebuildClones returns before its own clean-up when the first source is not live, so the old
    // copies are removed here in any case.
    DeleteClones();
    RebuildClones();
    time = 0.0f;
    needsRestart = false;
    started = false;
}

void ZPGoWayObject::Stop()
{
    DeleteClones();
    stoppedOnce = true;
    needsRestart = true;
}

int32_t ZPGoWayObject::ProcessCommand(int32_t command, int32_t /*value*/, int32_t /*extra*/)
{
    if (command == LINE_COMMAND_REBUILD)
        return ProcessCommandValue(command, nullptr);
    return 0;
}

int32_t ZPGoWayObject::ProcessCommandValue(int32_t command, const void* value)
{
    switch (command)
    {
    // A null value leaves the point as it was. A from position set here lasts until the next
    // OnParamsChanged, which overwrites it with the object's own world position.
    case LINE_COMMAND_FROM:
        if (value)
            std::memcpy(&fromPosition, value, sizeof fromPosition);
        break;
    case LINE_COMMAND_TO:
        if (value)
            std::memcpy(&toPosition, value, sizeof toPosition);
        break;
    case LINE_COMMAND_REBUILD:
        OnParamsChanged();
        RebuildClones();
        // With setFrom, this makes the next UpdateClones place the copies at the start of their
        // trajectories for one frame.
        started = false;
        break;
    default: break;
    }
    return 0;
}

// The order matters: the matrix is brought up to date before its translation row becomes the from
// position, and the copies are rebuilt last because their number and start points are read from
// the generator.
void ZPGoWayObject::OnParamsChanged()
{
    UpdateWorldMatrix();
    fromPosition = worldMatrix.GetRow(3);
    ApplyParams(true);
    RebuildClones();
}

// Runs every frame and acts only while a pick is pending. As long as the way object itself is the
// selection, the pick stays open. With the source list full, the pick ends without adding
// anything.
void ZPGoWayObject::PickSource()
{
    if (!pickSourcePending || !g_sceneGraph)
        return;
    ZPUID selected;
    if (!g_sceneGraph->GetFirstSelected(selected))
        selected = ZPUID();
    if (selected == uid)
        return;
    pickSourcePending = false;
    if (sources.GetCount() < WAY_MAX_SOURCES)
        sources.Add(selected);
    g_sceneGraph->NotifyObjectChanged(&uid, 0);
    g_sceneGraph->RefreshEditor();
    RebuildClones();
}

void ZPGoWayObject::Process()
{
    fromObject = uid;
    // Stands before the playback test below, so that the editor can add sources to an object that
    // is idle or paused.
    PickSource();
    UpdatePickTarget();
    if (!playing || (needsRestart && !stoppedOnce) || paused)
        return;
    // Without a kernel the step is zero, so the time stands still.
    time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    const float duration = generator->GetDuration();
    if (time < duration)
    {
        UpdateClones(time);
        // Set after the update, so the first frame of a run still sees started as false;
        // UpdateClones relies on that.
        started = true;
    }
    else if (loop)
    {
        // The overshoot is dropped and not carried over: with a duration of 2.0, a time of 1.99
        // and a step of 0.03, the sum 2.02 becomes 0 and not 0.02.
        time = 0.0f;
        RebuildClones();
        time = 0.0f;
        UpdateClones(0.0f);
        started = true;
    }
    else if (!finishing)
    {
        // One last frame just before the end, so that every copy is placed
        // by a trajectory that still exists.
        finishing = true;
        UpdateClones(time - 0.001f);
    }
    else
        EndRun();
}

// Reached on the second Process past the duration, since the first one only sets finishing and
// updates the copies. Clearing finishing lets a later run end in the same two steps.
void ZPGoWayObject::EndRun()
{
    finishing = false;
    playing = false;
    for (const ZPUID& copy : CDynamicArray<ZPUID>(copies))
        if (ZPIGObject* object = LiveWayObject(copy))
            object->Pause();
    if (setFrom)
        StartTimelinesBeside();
}

// The timelines are siblings: children of the same parent, which must itself be of the movie kind.
// An idle one is turned to the way's heading and moved to this object's position first; one
// already playing keeps its place. Start is called on both.
void ZPGoWayObject::StartTimelinesBeside()
{
    ZPIGObject* parent = LiveWayObject(parentUid);
    if (!parent || parentUid.kind != MOVIE2_OBJECT_KIND)
        return;
    // The heading of the way about y: the angle between the way's direction
    // (from minus to) and the x axis.
    const Vector3 d = fromPosition - toPosition;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // With from (0, 0, 0) and to (-4, 0, 3), d is (4, 0, -3), its length 5 and the angle
    // acos(0.8), about 0.64. Rounding can push the quotient just past 1, where acos gives no
    // number, hence the clamp. Equal end points give 0 instead of a division by zero.
    lastHeading = length > 0.0f ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, d.x / length))) : 0.0f;
    Vector3 at;
    GetPosition(at);
    for (const ZPUID& child : CDynamicArray<ZPUID>(parent->children))
    {
        if (child.kind != MOVIE2_OBJECT_KIND)
            continue;
        ZPGoMovie2* movie = ZPGoMovie2::FromUid(child);
        if (!movie)
            continue;
        if (!movie->playing)
        {
            movie->rotation = Vector3(1.5707964f, lastHeading, 0.0f);
            movie->SetPosition(at);
        }
        movie->Start(true);
    }
}

// ---------------------------------------------------------------------------
// Copies

uint32_t ZPGoWayObject::TrajectoryOf(uint32_t copy) const
{
    // Undoes the layout of RebuildClones: with 3 sources, copy 7 is on trajectory 2, as 7 / 3 = 2,
    // and belongs to source 1, as 7 % 3 = 1. The present source count is used, so the answer holds
    // only for copies built with that same count. Without sources it is 0, which avoids dividing
    // by zero.
    const uint32_t count = sources.GetCount();
    return count ? copy / count : 0;
}

// The list is emptied before the first deletion, so a call that leads back here finds no copies
// left to delete. Slots without a live object are skipped.
void ZPGoWayObject::DeleteClones()
{
    const CDynamicArray<ZPUID> made = copies;
    copies.RemoveAll();
    for (const ZPUID& copy : made)
        if (LiveWayObject(copy))
            DeleteWayCopy(geometry, copy);
}

void ZPGoWayObject::RebuildClones()
{
    // The first source decides: if it is not live, nothing is done and earlier copies stay. A
    // later source that is not live only leaves its own slots null.
    if (sources.GetCount() == 0 || !LiveWayObject(sources[0]))
        return;
    DeleteClones();
    const uint32_t trajectories = generator->GetCount();
    const uint32_t sourceCount = sources.GetCount();
    // Multiplied in 64 bits, because a 32-bit product could wrap and slip under the limit. With 64
    // sources and 20 trajectories, 1280 is cut to 1024, so trajectories 0 to 15 get a slot for
    // every source and 16 to 19 get none.
    uint64_t total = uint64_t(trajectories) * sourceCount;
    if (total > WAY_MAX_COPIES)
    {
        LogWarning("way object \"%s\": %u copies asked, %u made", name.GetText(), unsigned(total),
                   unsigned(WAY_MAX_COPIES));
        total = WAY_MAX_COPIES;
    }
    copies.SetSize(uint32_t(total));
    // A slot whose cloning fails stays null and keeps its place; closing the gap would shift later
    // copies to other trajectories.
    for (ZPUID& copy : copies)
        copy = ZPUID();
    for (uint32_t k = 0; k < uint32_t(total); ++k)
    {
        const uint32_t j = k / sourceCount, i = k % sourceCount;
        ZPUID made;
        if (!g_sceneGraph || !LiveWayObject(sources[i]) || !g_sceneGraph->CloneSceneObject(sources[i], made, true))
            continue;
        copies[k] = made;
        ZPIGObject* object = LiveWayObject(made);
        if (!object)
            continue;
        object->name = "system clone";
        // WriteToScript returns at once on this flag, here and in the weapon trace. The call is
        // not recursive, so children of the copy do not get it.
        object->SetFlags(GOFLAG_NOT_SAVED, false);
        Vector3 start;
        // The copy waits paused at its trajectory's start until UpdateClones finds that trajectory
        // active.
        object->SetPosition(generator->GetPoint(start, j, 0.0f));
        object->Pause();
        object->HidePlayback();
    }
    for (const ZPUID& source : sources)
        if (ZPIGObject* object = LiveWayObject(source))
            object->ClearFlags(GOFLAG_VISIBLE, false);
    if (g_sceneGraph)
    {
        g_sceneGraph->NotifyObjectChanged(&uid, 0);
        g_sceneGraph->RefreshEditor();
    }
}

void ZPGoWayObject::UpdateClones(float t)
{
    // The activity test uses t, the position uses s. With setFrom, a run's first frame is placed
    // at 0 although time has moved: with a step of 0.04, the test is made at 0.04 and the point
    // taken at 0. Without setFrom, s is the member time, which differs from t only on the
    // finishing frame, by 0.001.
    const float s = setFrom ? (started ? t : 0.0f) : time;
    for (uint32_t k = 0; k < copies.GetCount(); ++k)
    {
        ZPIGObject* object = LiveWayObject(copies[k]);
        if (!object)
            continue;
        const uint32_t j = TrajectoryOf(k);
        // A copy whose trajectory is not active is only paused; its flags and position stay as
        // they were last set.
        if (generator->IsActive(j, t))
        {
            Vector3 p;
            object->SetPosition(generator->GetPoint(p, j, s));
            object->SetFlags(GOFLAG_VISIBLE, false);
            object->ClearFlags(GOFLAG_SELECTED, false);
            object->ClearFlags(kWayHidden, false);
            object->retestMask = 0xFFFFFFFFu;
            object->Play();
        }
        else
            object->Pause();
    }
}

// ---------------------------------------------------------------------------
// Block

namespace {

// The cast is unchecked. It holds because this class passes its own objects to the functions that
// use the field table.
ZPGoWayObject& WayOf(ZPIGObject& object)
{
    return static_cast<ZPGoWayObject&>(object);
}

const ZPGoWayObject& WayOf(const ZPIGObject& object)
{
    return static_cast<const ZPGoWayObject&>(object);
}

bool WaySetsFrom(const ZPIGObject& object)
{
    return WayOf(object).setFrom;
}

} // namespace

GoFieldTable ZPGoWayObject::Fields()
{
    using W = ZPGoWayObject;
    // Built once, at the first call, and shared by all way objects, so a row's functions must take
    // their data from the object they are given.
    static const std::vector<GoField> rows = [] {
        std::vector<GoField> table = {
            GoSharedUid(),
            GoSharedDwFlags(),
            GoSharedCoords(),
            GoMemberField<&W::setFrom>(kWayKeySetFrom, "setfrom").When(&WaySetsFrom).Check(1009),
            // Quoted, so that an empty bone reads back as empty instead of
            // taking the next line's keyword; the line is cut at 255
            // characters as it always was.
            GoValueField(kWayKeyCustomBone, "castcustombone", GoFieldKind::Word)
                .Gets([](const ZPIGObject& o, GoValue& v) {
                    std::string quoted = std::string("\"") + WayOf(o).customBone.GetText() + "\"";
                    // The room is 255 less the 16 characters of tab, keyword and space, which
                    // makes 239. The two quotes count too, so a bone name of up to 237 characters
                    // is written whole.
                    if (quoted.size() > kWayBoneLineRoom)
                        quoted.resize(kWayBoneLineRoom);
                    v.text = quoted.c_str();
                })
                .Reads([](ZPIGObject& o, const GoValue& v) { WayOf(o).customBone = v.text; })
                .When(&WaySetsFrom),
            GoCustomField(
                kWayKeySource, "uidcloneobj",
                [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                    for (const ZPUID& source : WayOf(o).sources)
                    {
                        GoValue value;
                        // The serial goes first and the object second; the reader below takes them
                        // in the same order.
                        value.i[0] = int32_t(source.serial);
                        value.i[1] = int32_t(source.object);
                        WriteGoLine(o, "uidcloneobj", GoFieldKind::IntPair, value, buffer, length);
                    }
                },
                [](ZPIGObject& o, ZP_PARSER& parser) {
                    // Both numbers are read before the limit is tested, so a skipped line is still
                    // consumed whole.
                    const int32_t serial = parser.GetInt();
                    const int32_t objectWord = parser.GetInt();
                    if (WayOf(o).sources.GetCount() >= WAY_MAX_SOURCES)
                    {
                        parser.Warning("uidcloneobj: more than %u sources, skipped", unsigned(WAY_MAX_SOURCES));
                        return true;
                    }
                    // The block holds only the serial and the object, so the other two parts are
                    // filled with ones until ResolveLinks puts the loaded object's uid here.
                    WayOf(o).sources.Add(ZPUID(0xFFFFFFFFu, uint32_t(objectWord), uint32_t(serial), 0xFFFFFFFFu));
                    return true;
                }),
            // Written in capitals, registered (below) in small letters.
            GoMemberField<&W::renderTrajectory>(kWayKeyRenderTrajectory, "RENDERTRAJECTORY").Unregistered().Check(1002),
            GoMemberField<&W::loop>(kWayKeyLoop, "loop").Check(1006),
        };
        // The base's rows stand between the object's own and the tracks; moving them changes the
        // order in which a block is written.
        const GoFieldTable line = ZPLineBase::LineFields();
        table.insert(table.end(), line.begin(), line.end());
        table.push_back(GoTrackListField<&W::tracks>(PS_SPLINE_TRACK));
        table.push_back(GoSharedAttributes());
        return table;
    }();
    return rows;
}

void ZPGoWayObject::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
    // The row in the table is marked as unregistered, so the keyword reaches the parser through
    // this call.
    parser.AddKeyword(kWayKeyRenderTrajectory, "rendertrajectory", "RENDERTRAJECTORY");
}

bool ZPGoWayObject::ReadWayKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    // The line base's keys are rows of the table; anything else is left to
    // the shared reader.
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoWayObject::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                   ZPSceneReader* reader)
{
    // Tested before anything is read, so on failure the parser has not moved into the block.
    if (!geometry)
    {
        LogError("ERROR: %s, %d", "zp_go_way_object", __LINE__);
        LogError("ERROR: %s, %d", "zp_go_way_object", __LINE__);
        LogError("no geometry service");
        return false;
    }
    ReadBlock(newUid, parser, links, reader, false, &ZPGoWayObject::ReadWayKey);
    // Must follow ReadBlock, which fills the tracks.
    tracks.Resample(20);
    return true;
}

void ZPGoWayObject::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    ZPLineBase::ResolveLinks(links);
    if (sources.GetCount() == 0)
        return;
    const uint32_t count = sources.GetCount();
    std::vector<bool> resolved(count, false);
    // A resolved source is not matched again: its new object and serial could equal the saved pair
    // of a later record, which would send it to another object. The inner loop goes on after a
    // match, so a source listed twice is resolved in both places.
    for (const GoLinkRecord& record : links)
        for (uint32_t i = 0; i < count; ++i)
            if (!resolved[i] && record.saved.object == sources[i].object && record.saved.serial == sources[i].serial)
            {
                sources[i] = record.object;
                resolved[i] = true;
            }
    // Copies can be made from here on, as the sources now name loaded objects.
    OnParamsChanged();
}

bool ZPGoWayObject::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Leaving the object out counts as success, so the caller does not see an error.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoWayObject\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

// ---------------------------------------------------------------------------
// Editor panel

void ZPGoWayObject::FillEditorPanel(int32_t newPanel)
{
    panel = newPanel;
    if (!g_gui)
        return;
    FillGoFieldControls(Fields(), *this, panel);
    auto control = [&](int32_t id) { return int32_t(g_gui->SendMessageByIndex(panel, kGoPanelFindControl, id, 0)); };
    const int32_t list = control(1007);
    g_gui->SendMessageByIndex(list, kWayListClear, 0, 0);
    for (const ZPUID& source : sources)
        if (ZPIGObject* object = LiveWayObject(source))
            g_gui->SendMessageByIndex(list, kWayListAdd, 0, intptr_t(object->name.GetText()));
    if (setFrom && !customBone.IsEmpty())
        g_gui->SetTextByIndex(control(1010), customBone.GetText());
}

bool ZPGoWayObject::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == kWayTextEdited && control == 1010)
    {
        if (setFrom && g_gui)
        {
            // Zeroed and one longer than the size passed on, so the text still ends in a zero when
            // all 256 characters are used.
            char text[257] = {};
            g_gui->GetTextBufferByIndex(window, text, 256);
            customBone = text;
        }
        return false;
    }
    if (message != kWayClicked)
        return false;
    // Controls that belong to table rows, such as the check boxes 1002, 1006 and 1009, are settled
    // here; the switch below gets the other buttons.
    if (OnGoFieldEvent(Fields(), *this, message, window, control, value))
    {
        if (g_sceneGraph)
            g_sceneGraph->RefreshEditor();
        return false;
    }
    switch (control)
    {
    case 1001: pickSourcePending = !pickSourcePending; break;
    case 1003: OnParamsChanged(); break;
    case 1004: paused = !paused; break;
    case 1005:
        playing = true;
        time = 0.0f;
        paused = false;
        RebuildClones();
        break;
    case 1008:
    {
        if (!g_gui || panel < 0)
            break;
        const int32_t line =
            int32_t(g_gui->SendMessageByIndex(int32_t(g_gui->SendMessageByIndex(panel, kGoPanelFindControl, 1007, 0)),
                                              kWayListSelection, 0, 0));
        // The list shows only the live sources: its line is mapped back to
        // the source it shows.
        int32_t shown = -1;
        for (uint32_t i = 0; line >= 0 && i < sources.GetCount(); ++i)
            if (LiveWayObject(sources[i]) && ++shown == line)
            {
                sources.RemoveAt(i);
                // Needed because RebuildClones does nothing when the list is now empty or its
                // first source is not live; copies laid out for the old list would stay.
                DeleteClones();
                RebuildClones();
                break;
            }
        break;
    }
    default: break;
    }
    return false;
}

/*
 * Keeps the settings that line-like effects share and hands them to a trajectory generator of one
 * of three kinds. Most block keys only store a value in a member; ApplyParams then pushes the
 * values to the generator and refreshes the end positions. The constructor makes a generator and
 * SetTrajectoryType swaps in only one that was really made, so the other methods use it without a
 * null check. The field rows receive the scene object and reach the line base by a cast, so an
 * owner must derive from both.
 */
#include "objects/effects/zp_line_effect.h"

#include "geometry/zp_go_fields.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_trajectory.h"
#include "script/zp_parser.h"

namespace {

enum : int32_t
{
    kKeySpeed = 395,
    kKeyTrajectoryCount = 396,
    kKeyRandomRadius = 397,
    kKeyCoil = 398,
    kKeyTrajectoryType = 399,
    kKeyTrackFile = 400,
    kKeyFrom = 401,
    kKeyTo = 402,
    kKeyCoilRandomOffset = 403,
    kKeyDelay = 108,
};

std::unique_ptr<TrajectoryGenerator> MakeGenerator(int32_t kind)
{
    switch (kind)
    {
    case TRAJECTORY_TRACK_FILE: return std::make_unique<TrackFileTrajectory>();
    case TRAJECTORY_HELIX: return std::make_unique<HelixTrajectory>();
    case TRAJECTORY_RANDOM_PATH: return std::make_unique<RandomPathTrajectory>();
    default: return nullptr;
    }
}

ZPIGObject* ValidObject(const ZPUID& id)
{
    // The registry is asked first, so an id whose object is gone gives null and is not resolved.
    return g_objectRegistry && g_objectRegistry->IsValid(id) ? ZPIGObject::FromUid(id) : nullptr;
}

ZPLineBase& LineOf(ZPIGObject& object)
{
    // A cast sideways: the line base is no scene object itself, so only the owner's full type
    // links the two. An object without a line base makes the reference cast throw.
    return dynamic_cast<ZPLineBase&>(object);
}

const ZPLineBase& LineOf(const ZPIGObject& object)
{
    return dynamic_cast<const ZPLineBase&>(object);
}

// An end object's line: its saved serial and object words.
void PutUid(const ZPUID& id, GoValue& v)
{
    v.i[0] = int32_t(id.serial);
    v.i[1] = int32_t(id.object);
}

ZPUID SavedUid(const GoValue& v)
{
    // Only the serial and object words are saved, so the rest of the id keeps its defaults until
    // ResolveLinks swaps in the loaded object's full id.
    ZPUID id;
    id.serial = uint32_t(v.i[0]);
    id.object = uint32_t(v.i[1]);
    return id;
}

} // namespace

ZPLineBase::ZPLineBase()
{
    // owner is still null here, so the generator gets its real owner from a later ApplyParams or
    // SetTrajectoryType.
    ZPLineBase::SetTrajectoryType(TRAJECTORY_HELIX);
    generator->SetOwner(owner);
    generator->RandomizeRadius(randomRadius);
    generator->LoadTrackFile(DEFAULT_TRACK_FILE);
    trackFile = DEFAULT_TRACK_FILE;
}

// Defined here, where the generator's type is complete, as unique_ptr needs that to delete it.
ZPLineBase::~ZPLineBase() = default;

void ZPLineBase::SetTrajectoryType(int32_t kind)
{
    std::unique_ptr<TrajectoryGenerator> made = MakeGenerator(kind);
    // Only the three kinds exist: another value keeps the generator there is.
    if (!made)
        return;
    // The new generator knows just its owner and the default track: speed, count, coil and delay
    // reach it at the next ApplyParams, and an earlier track file is lost. The type row therefore
    // has to stand before the track file row in LineFields.
    trajectoryKind = kind;
    generator = std::move(made);
    generator->SetOwner(owner);
    generator->LoadTrackFile(DEFAULT_TRACK_FILE);
    trackFile = DEFAULT_TRACK_FILE;
}

void ZPLineBase::SetTrackFile(const char* fileName)
{
    generator->LoadTrackFile(fileName);
    trackFile = fileName ? fileName : "";
}

void ZPLineBase::ApplyParams(bool rerollRadius)
{
    generator->SetSpeed(speed);
    generator->SetCount(uint32_t(trajectoryCount));
    generator->SetCoil(coil);
    generator->SetDelay(delay);
    generator->SetOwner(owner);
    generator->SetCoilRandomOffset(coilRandomOffset);
    if (rerollRadius)
        generator->RandomizeRadius(randomRadius);
    // An end object that is gone or not set leaves the last known position in use.
    if (ZPIGObject* from = ValidObject(fromObject))
        fromPosition = from->worldMatrix.GetRow(3);
    if (ZPIGObject* to = ValidObject(toObject))
        toPosition = to->worldMatrix.GetRow(3);
    generator->SetEndpoints(toPosition, fromPosition);
}

GoFieldTable ZPLineBase::LineFields()
{
    // The scene's keyword table holds these words; the owners do not
    // register them.
    static const GoField rows[] = {
        GoValueField(kKeyTrajectoryType, "trajectorytypet", GoFieldKind::Int)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = LineOf(o).trajectoryKind; })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).SetTrajectoryType(v.i[0]); })
            .Unregistered(),
        GoValueField(kKeyTrackFile, "trackfile", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.text = LineOf(o).trackFile; })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).SetTrackFile(v.text.GetText()); })
            .Unregistered(),
        GoValueField(kKeySpeed, "speed", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = LineOf(o).speed; })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).speed = v.f[0]; })
            .Unregistered(),
        GoCustomField(
            kKeyTrajectoryCount, "numtrajectory",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                GoValue value;
                value.i[0] = LineOf(o).trajectoryCount;
                WriteGoLine(o, "numtrajectory", GoFieldKind::Int, value, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                // The count is cut to 0..256 with a warning: -5 becomes 0 and 1000 becomes 256.
                // Unlike speed or coil it goes to the generator at once.
                int32_t count = parser.GetInt();
                if (count < 0 || count > MAX_TRAJECTORIES)
                {
                    parser.Warning("numtrajectory %d: taken as %d", count, count < 0 ? 0 : MAX_TRAJECTORIES);
                    count = count < 0 ? 0 : MAX_TRAJECTORIES;
                }
                LineOf(o).trajectoryCount = count;
                LineOf(o).generator->SetCount(uint32_t(count));
                return true;
            })
            .Unregistered(),
        GoValueField(kKeyRandomRadius, "randomradius", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = LineOf(o).randomRadius; })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).randomRadius = v.f[0]; })
            .Unregistered(),
        GoValueField(kKeyCoil, "coil", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = LineOf(o).coil; })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).coil = v.f[0]; })
            .Unregistered(),
        GoValueField(kKeyDelay, "timeresp", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = LineOf(o).delay; })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).delay = v.f[0]; })
            .Unregistered(),
        GoValueField(kKeyFrom, "lineuidfrom", GoFieldKind::IntPair)
            .Gets([](const ZPIGObject& o, GoValue& v) { PutUid(LineOf(o).fromObject, v); })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).fromObject = SavedUid(v); })
            .Unregistered(),
        GoValueField(kKeyTo, "lineuidto", GoFieldKind::IntPair)
            .Gets([](const ZPIGObject& o, GoValue& v) { PutUid(LineOf(o).toObject, v); })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).toObject = SavedUid(v); })
            .Unregistered(),
        GoValueField(kKeyCoilRandomOffset, "coilrandoffest", GoFieldKind::Bool)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = LineOf(o).coilRandomOffset ? 1 : 0; })
            .Reads([](ZPIGObject& o, const GoValue& v) { LineOf(o).coilRandomOffset = v.i[0] != 0; })
            .Unregistered(),
    };
    return rows;
}

bool ZPLineBase::ReadKeyword(int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(LineFields(), dynamic_cast<ZPIGObject&>(*this), token, parser);
}

void ZPLineBase::Save(ZPIGObject& object, char*& buffer, uint32_t& length) const
{
    // The values are read from object and not from this, so the caller must pass the scene object
    // this line base belongs to.
    WriteGoFields(LineFields(), object, buffer, length, nullptr);
}

void ZPLineBase::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    // Records are matched against copies of the saved ids: once fromObject holds a new id, that id
    // could equal another record's saved words and be swapped again. With no match the saved id
    // stays; with several the last one wins.
    const ZPUID savedFrom = fromObject, savedTo = toObject;
    for (const GoLinkRecord& record : links)
    {
        if (record.saved.object == savedFrom.object && record.saved.serial == savedFrom.serial)
            fromObject = record.object;
        if (record.saved.object == savedTo.object && record.saved.serial == savedTo.serial)
            toObject = record.object;
    }
}

void ZPLineBase::UpdatePickTarget()
{
    if (!pickPending || !g_sceneGraph)
        return;
    ZPUID selected;
    g_sceneGraph->GetFirstSelected(selected);
    // Selecting an object that is already an end does not finish the pick: it stays pending until
    // something else is selected.
    if (selected == toObject || selected == fromObject)
        return;
    pickPending = false;
    toObject = selected;
    g_sceneGraph->NotifyObjectChanged(&toObject, 0);
    g_sceneGraph->RefreshEditor();
}

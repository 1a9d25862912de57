#include "objects/effects/zp_line_effect.h"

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
    return g_objectRegistry && g_objectRegistry->IsValid(id) ? ZPIGObject::FromUid(id) : nullptr;
}

ZPUID ReadSavedUid(ZP_PARSER& parser)
{
    const int32_t serial = parser.GetInt();
    const int32_t object = parser.GetInt();
    ZPUID id;
    id.serial = uint32_t(serial);
    id.object = uint32_t(object);
    return id;
}

} // namespace

ZPLineBase::ZPLineBase()
{
    ZPLineBase::SetTrajectoryType(TRAJECTORY_HELIX);
    generator->SetOwner(owner);
    generator->RandomizeRadius(randomRadius);
    generator->LoadTrackFile(DEFAULT_TRACK_FILE);
    trackFile = DEFAULT_TRACK_FILE;
}

ZPLineBase::~ZPLineBase() = default;

void ZPLineBase::SetTrajectoryType(int32_t kind)
{
    std::unique_ptr<TrajectoryGenerator> made = MakeGenerator(kind);
    // Only the three kinds exist: another value keeps the generator there is.
    if (!made)
        return;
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
    if (ZPIGObject* from = ValidObject(fromObject))
        fromPosition = from->worldMatrix.GetRow(3);
    if (ZPIGObject* to = ValidObject(toObject))
        toPosition = to->worldMatrix.GetRow(3);
    generator->SetEndpoints(toPosition, fromPosition);
}

bool ZPLineBase::ReadKeyword(int32_t token, ZP_PARSER& parser)
{
    switch (token)
    {
    case kKeySpeed: speed = parser.GetFloat(); return true;
    case kKeyTrajectoryCount:
    {
        int32_t count = parser.GetInt();
        if (count < 0 || count > MAX_TRAJECTORIES)
        {
            parser.Warning("numtrajectory %d: taken as %d", count, count < 0 ? 0 : MAX_TRAJECTORIES);
            count = count < 0 ? 0 : MAX_TRAJECTORIES;
        }
        trajectoryCount = count;
        generator->SetCount(uint32_t(count));
        return true;
    }
    case kKeyRandomRadius: randomRadius = parser.GetFloat(); return true;
    case kKeyCoil: coil = parser.GetFloat(); return true;
    case kKeyTrajectoryType: SetTrajectoryType(parser.GetInt()); return true;
    case kKeyTrackFile:
    {
        const CString name(parser.GetString());
        SetTrackFile(name.GetText());
        return true;
    }
    case kKeyFrom: fromObject = ReadSavedUid(parser); return true;
    case kKeyTo: toObject = ReadSavedUid(parser); return true;
    case kKeyCoilRandomOffset: coilRandomOffset = parser.GetInt() != 0; return true;
    case kKeyDelay: delay = parser.GetFloat(); return true;
    default: return false;
    }
}

void ZPLineBase::Save(ZPIGObject& object, char*& buffer, uint32_t& length) const
{
    object.WriteLine(buffer, length, "\ttrajectorytypet %d", trajectoryKind);
    object.WriteLine(buffer, length, "\ttrackfile \"%s\"", trackFile.GetText());
    object.WriteLine(buffer, length, "\tspeed %f", double(speed));
    object.WriteLine(buffer, length, "\tnumtrajectory %d", trajectoryCount);
    object.WriteLine(buffer, length, "\trandomradius %f", double(randomRadius));
    object.WriteLine(buffer, length, "\tcoil %f", double(coil));
    object.WriteLine(buffer, length, "\ttimeresp %f", double(delay));
    object.WriteLine(buffer, length, "\tlineuidfrom %d %d", int32_t(fromObject.serial), int32_t(fromObject.object));
    object.WriteLine(buffer, length, "\tlineuidto %d %d", int32_t(toObject.serial), int32_t(toObject.object));
    object.WriteLine(buffer, length, "\tcoilrandoffest %d", coilRandomOffset ? 1 : 0);
}

void ZPLineBase::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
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
    if (selected == toObject || selected == fromObject)
        return;
    pickPending = false;
    toObject = selected;
    g_sceneGraph->NotifyObjectChanged(&toObject, 0);
    g_sceneGraph->RefreshEditor();
}

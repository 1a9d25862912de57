#pragma once
// ZPLineEffectInterface: the scene-object base of the line-like effects,
// with the operations of an effect that animates by spline tracks. ZPLineBase:
// what the line-like effects share: the trajectory generator of one of three
// kinds with its parameters, the two end objects of the effect, their keys in
// the effect's block and the relinking of the end objects after a load.

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_fields.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>

class SplineTrack;
class TrajectoryGenerator;
class ZP_PARSER;

class ZPLineEffectInterface : public ZPIGObject
{
public:
    // No texture of its own.
    virtual uint32_t GetTexture() { return 0; }
    virtual SplineTrack* GetTrack(uint32_t index) = 0;
    virtual uint32_t GetTrackCount() = 0;
    virtual int32_t FindTrack(const char* name) = 0;
    // A command whose value is a pointer (the end points the FX manager
    // hands over); by default the command without its value.
    virtual int32_t ProcessCommandValue(int32_t command, const void* /*value*/) { return ProcessCommand(command, 0, 0); }
};

// Trajectory kinds.
constexpr int32_t TRAJECTORY_TRACK_FILE = 0;
constexpr int32_t TRAJECTORY_HELIX = 1;
constexpr int32_t TRAJECTORY_RANDOM_PATH = 2;

constexpr const char* DEFAULT_TRACK_FILE = "resources\\1.pt";
// Trajectory counts above this are cut to it when a block is read.
constexpr int32_t MAX_TRAJECTORIES = 256;

class ZPLineBase
{
public:
    ZPLineBase();
    virtual ~ZPLineBase();
    ZPLineBase(const ZPLineBase&) = delete;
    ZPLineBase& operator=(const ZPLineBase&) = delete;

    // A new generator of that kind (0 track file, 1 helix, 2 random path)
    // with the default track file; any other kind keeps the current one.
    virtual void SetTrajectoryType(int32_t kind);
    // Owners rebuild their geometry here.
    virtual void OnParamsChanged() {}

    void SetTrackFile(const char* fileName);
    // The parameters to the generator, a new radius spread when asked, the
    // end positions from the end objects that still exist.
    void ApplyParams(bool rerollRadius);
    // One key of the line base; false for a token that is none.
    bool ReadKeyword(int32_t token, ZP_PARSER& parser);
    // The key lines, in their fixed order.
    void Save(ZPIGObject& owner, char*& buffer, uint32_t& length) const;
    // The key lines' fields, for an owner's own table; the owner is the
    // scene object that derives from this line base.
    static GoFieldTable LineFields();
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links);
    // Editor: the selection becomes the to object while a pick is pending.
    void UpdatePickTarget();

    TrajectoryGenerator* GetGenerator() const { return generator.get(); }

    int32_t trajectoryKind = TRAJECTORY_HELIX;
    CString trackFile = DEFAULT_TRACK_FILE;
    std::unique_ptr<TrajectoryGenerator> generator;
    ZPIGObject* owner = nullptr;
    bool pickPending = false;
    ZPUID fromObject;
    ZPUID toObject;
    float speed = 1.0f;
    int32_t trajectoryCount = 3;
    float randomRadius = 0.0f;
    float coil = 0.5f;
    bool coilRandomOffset = false;
    float delay = 0.0f;
    Vector3 fromPosition;
    Vector3 toPosition;
};

#pragma once
// The animation library: skeletal animation files loaded once and shared by
// name, generated animations fed pose by pose, and the per-vertex animation
// frames some animation files carry. Callers hold animations by ZPUID.

#include "kernel/math/zp_quaternion.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Matrix4;
class BinaryReader;
class StateDefinition;

constexpr uint32_t ANIMATION_KIND = 0x41;
constexpr uint32_t VERTEX_ANIMATION_KIND = 0xFFFFFFFFu;

// Chunk ids of animation files.
constexpr uint32_t ANIMATION_CHUNK = 9;
constexpr uint32_t VERTEX_ANIMATION_CHUNK = 14;
constexpr uint32_t VERTEX_ANIMATION2_CHUNK = 20;

// The longest names the readers take, terminating zero included.
constexpr uint32_t ANIMATION_NAME_LIMIT = 512;
constexpr uint32_t POSE_NAME_LIMIT = 1024;

// 28 bytes on disk: rotation x, y, z, w, then position x, y, z.
struct TrackKey
{
    Quaternion rotation;
    Vector3 position;
};

struct AnimationTrack
{
    float fps = 15.0f;
    float length = 1.0f;
    uint32_t keyCount = 0;
    CString name;
    CString parentName;
    std::vector<TrackKey> keys;
    // Files with the extension "a2" only: per key one vector and one
    // four-float value, kept and not interpreted.
    std::vector<Vector3> a2Vectors;
    std::vector<std::array<float, 4>> a2Values;
};

class VertexAnimation
{
public:
    VertexAnimation();
    ~VertexAnimation();
    VertexAnimation(const VertexAnimation&) = delete;
    VertexAnimation& operator=(const VertexAnimation&) = delete;

    ZPUID uid;
    uint32_t fps = 0;
    uint32_t firstCount = 0;
    uint32_t secondCount = 0;
    uint32_t nameLength = 0;
    CString name;
    std::vector<Vector3> vectors;
    uint8_t hasSecondVector = 0;
};

class Animation
{
public:
    Animation() = default;
    virtual ~Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    virtual uint32_t GetTrackCount() { return uint32_t(tracks.size()); }
    virtual AnimationTrack* GetTrack(int32_t index);
    virtual uint32_t GetMaxKeyCount() { return maxKeyCount; }
    virtual float GetFps() { return fps; }

    float fps = 15.0f;
    ZPUID uid;
    CString name;
    uint32_t nameHash = 0;
    uint32_t references = 0;
    uint32_t maxKeyCount = 0;
    std::vector<std::unique_ptr<VertexAnimation>> vertexAnimations;
    std::vector<std::unique_ptr<AnimationTrack>> tracks;
};

class AnimationLibrary
{
public:
    // Each construction adds the state-definition keywords to the shared
    // parser; destruction clears that parser.
    AnimationLibrary();
    ~AnimationLibrary();
    AnimationLibrary(const AnimationLibrary&) = delete;
    AnimationLibrary& operator=(const AnimationLibrary&) = delete;

    bool LoadAnimationFile(const char* fileName, ZPUID& out);
    void ReleaseAnimation(const ZPUID& uid);
    void ReleaseAnimationByName(const char* fileName);
    uint32_t GetTrackCount(const ZPUID& uid);
    int32_t FindTrack(const ZPUID& uid, const char* boneName);
    const char* GetTrackName(const ZPUID& uid, int32_t index);
    bool GetTrackName(const ZPUID& uid, int32_t index, CString& out);
    bool GetTrackMatrix(Matrix4& out, const ZPUID& uid, int32_t track, int32_t keyA, float fraction, int32_t keyB);
    bool SlerpKeys(const ZPUID& uid, int32_t track, Quaternion& rotation, Vector3& position, const void* ignored,
                   int32_t keyA, float fraction, int32_t keyB);
    bool GetTrackMatrixAtTime(const ZPUID& uid, int32_t track, float& time, Matrix4& out);
    bool GenerateTrack(const void* poseDescription, uint32_t size, ZPUID& out);
    bool SetGeneratedPose(const ZPUID& uid, const TrackKey* pose);
    bool GetVertexAnimationCount(uint32_t& count, const ZPUID& uid);
    bool GetVertexAnimation(VertexAnimation*& out, int32_t index, const ZPUID& uid);
    bool SetAnimationFps(float fps, const ZPUID& uid);

    bool LoadStateDefinition(const char* fileName, ZPUID& out);
    void ReleaseStateDefinition(const ZPUID& uid);
    // Unregisters the animation or state definition the id names and takes it
    // out of the library whatever its reference count; nothing for another id.
    void RemoveObject(const ZPUID& uid);
    // The definition behind a valid id, or null.
    StateDefinition* ResolveStateDefinition(const ZPUID& uid);
    uint32_t GetStateDefinitionCount() const { return uint32_t(m_stateDefinitions.size()); }

    // The animation behind a valid id, or null.
    Animation* Resolve(const ZPUID& uid);
    uint32_t GetAnimationCount() const { return uint32_t(m_animations.size()); }
    uint32_t GetGeneratedCount() const { return m_generatedCount; }

private:
    Animation* FindByName(const char* fileName);
    void Remove(Animation* animation);
    // Drops one reference; the last one removes the animation.
    void Release(Animation* animation);

    std::vector<std::unique_ptr<Animation>> m_animations;
    std::vector<std::unique_ptr<StateDefinition>> m_stateDefinitions;
    uint32_t m_generatedCount = 0;
};

// The rotation-and-position matrix of a key (the quaternion as stored, not
// normalised): rows as the row-vector convention wants, translation last.
void TrackKeyToMatrix(const Quaternion& q, const Vector3& position, Matrix4& out);

// Reads an animation file's bytes into a new animation (its name set by the
// caller). False, with a log line naming the file, for a file the library
// refuses; a2 is the case-sensitive "a2" extension test.
bool ReadAnimationFile(BinaryReader& reader, bool a2, const char* fileName, Animation& animation);

// ---- animation-state definitions ----------------------------------------------

constexpr uint32_t STATE_DEFINITION_KIND = 0x42;

// Keywords of state-definition files.
enum STATE_DEFINITION_TOKEN : int32_t
{
    STATES_TOKEN_VERSION = 50,
    STATES_TOKEN_BONE = 51,
    STATES_TOKEN_STATE = 52,
    STATES_TOKEN_FILE = 53,
    STATES_TOKEN_FRAME0 = 54,
    STATES_TOKEN_FRAME1 = 55,
    STATES_TOKEN_FPS = 56,
    STATES_TOKEN_PRIORITY = 57,
    STATES_TOKEN_EVENT = 58,
    STATES_TOKEN_LINK = 59,
    STATES_TOKEN_FLAGS = 60,
    STATES_TOKEN_GAESTATE = 61,
    STATES_TOKEN_BLEND = 62,
    STATES_TOKEN_EVENT2 = 63,
};

class ZP_PARSER;
// The one parser of state-definition files, shared by the whole run.
ZP_PARSER& GetStateDefinitionParser();

struct StateBone
{
    int32_t value = 0;
    CString name;
    CString second;
};

struct StateEvent
{
    CString name;
    int32_t frame = 0;
    uint8_t enabled = 1;
    uint8_t firesWhenFast = 1;
    CString firstArgument;
    CString secondArgument;
    int32_t firedCount = -1;
};

struct StateLink
{
    CString target;
    int32_t type = 0;
    int32_t blend = 0;
};

class AnimationState
{
public:
    virtual ~AnimationState() = default;
    virtual const char* GetFollowUpName() { return followUpName.GetText(); }
    virtual void SetFollowUpState(const char* stateName);
    // Index of the first link to the follow-up state and its blend; -1 (blend
    // untouched) when there is none.
    virtual int32_t FindFollowUpLink(int32_t& blend);

    CString followUpName;
    uint32_t nameHash = 0;
    CString name;
    CString file;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    float fps = 30.0f;
    uint32_t flags = 0;
    int32_t priority = 256;
    std::vector<StateEvent> events;
    std::vector<StateLink> links;
    int32_t followUpBlend = 0;
};

class StateDefinition
{
public:
    StateDefinition() = default;
    virtual ~StateDefinition() = default;
    StateDefinition(const StateDefinition&) = delete;
    StateDefinition& operator=(const StateDefinition&) = delete;

    virtual int32_t FindState(const char* stateName);
    virtual AnimationState* GetState(int32_t index);
    virtual uint32_t GetStateCount() { return uint32_t(states.size()); }
    virtual const char* GetName() { return name.GetText(); }
    virtual bool ReplaceStates(const std::vector<AnimationState>* replacement);

    // Reads the states and bones of a text (NUL-terminated) through the
    // shared parser.
    void Parse(const char* text, int32_t length, const CString& fileName);

    ZPUID uid;
    CString name;
    uint32_t nameHash = 0;
    uint32_t references = 0;
    std::vector<StateBone> bones;
    std::vector<AnimationState> states;
};

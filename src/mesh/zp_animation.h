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
    AnimationLibrary() = default;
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

    // The animation behind a valid id, or null.
    Animation* Resolve(const ZPUID& uid);
    uint32_t GetAnimationCount() const { return uint32_t(m_animations.size()); }
    uint32_t GetGeneratedCount() const { return m_generatedCount; }

private:
    Animation* FindByName(const char* fileName);
    void Remove(Animation* animation);

    std::vector<std::unique_ptr<Animation>> m_animations;
    uint32_t m_generatedCount = 0;
};

// The rotation-and-position matrix of a key (the quaternion as stored, not
// normalised): rows as the row-vector convention wants, translation last.
void TrackKeyToMatrix(const Quaternion& q, const Vector3& position, Matrix4& out);

// Reads an animation file's bytes into a new animation (its name set by the
// caller). False, with a log line naming the file, for a file the library
// refuses; a2 is the case-sensitive "a2" extension test.
bool ReadAnimationFile(BinaryReader& reader, bool a2, const char* fileName, Animation& animation);

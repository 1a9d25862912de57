#pragma once
// SkeletonInterface: what every skeleton offers the objects that use it.
// Skinned meshes look their bones up and read the bone matrices through it,
// mesh objects hand their vertex animations over, and the render-to-sprite
// and morph objects drive and read the playback. The skeleton object
// implements it; a skeleton's id carries the kind tag 9.

#include "Headers/zp_igobject.h"

#include <cstdint>
#include <vector>

class AnimationState;
class Matrix4;
struct StateEvent;

constexpr uint32_t SKELETON_KIND = 9;

class SkeletonInterface : public ZPIGObject
{
public:
    SkeletonInterface();
    ~SkeletonInterface() override;

    bool AttachChild(const ZPUID& child, bool keepLocal, int32_t ignored) override = 0;
    void DetachChild(const ZPUID& child) override = 0;

    virtual bool LoadStateDefinition(const char* fileName) = 0;
    virtual const char* GetStateDefinitionName() = 0;
    virtual bool SetStateByName(const char* name, bool immediate, bool forced) = 0;
    virtual void SetPlaying(bool playing) = 0;
    virtual bool SetStateByNameForced(const char* name) = 0;
    virtual bool Pose(const char* fileA, int32_t frameA, float fractionA, int32_t nextA, float weight,
                      const char* fileB, int32_t frameB, float fractionB, int32_t nextB, float framesPerSecond) = 0;
    // The first bone of that name (case-sensitive), or -1.
    virtual int32_t FindBone(const char* name) = 0;
    virtual bool GetBoneMatrix(int32_t index, Matrix4& out, bool fromAnimation) = 0;
    virtual const char* GetBoneName(int32_t index) = 0;
    virtual const char* GetStateName() = 0;
    virtual void RandomizeFrame() = 0;
    virtual bool IsInState(const char* name) = 0;
    virtual bool IsChangingTo(const char* name) = 0;
    virtual const char* GetPendingStateName() = 0;
    virtual bool SetBoneOverride(int32_t index, const Matrix4& matrix) = 0;
    virtual bool ClearBoneOverride(int32_t index) = 0;
    virtual void SetFrame(int32_t frame) = 0;
    bool IsPlaying() override = 0;
    virtual void DetachAllChildren() = 0;
    virtual int32_t GetCurrentFrame() = 0;
    virtual float GetStateTime() = 0;
    virtual int32_t GetKeyCount() = 0;
    virtual bool ReplaceStates(const std::vector<AnimationState>* states) = 0;
    virtual int32_t GetBoneCount() = 0;
    virtual float GetStateProgress(int32_t& frame, int32_t& length) = 0;
    virtual uint8_t& GetOverridesAbsolute() = 0;
    virtual float GetStateFraction() = 0;
    virtual float GetStatePlayTime() = 0;
    virtual bool GetBakedBoneMatrix(int32_t pose, int32_t bone, Matrix4& out) = 0;
    virtual bool BakePoses(float startTime, float endTime, int32_t count) = 0;
    virtual void AddEvent(int32_t frame, const char* name, const char* firstArgument,
                          const char* secondArgument) = 0;
    virtual bool RemoveEvent(int32_t frame, const char* name, const char* firstArgument) = 0;
    virtual bool SetEventName(int32_t frame, const char* name, const char* firstArgument, const char* newName) = 0;
    virtual bool SetEventFrame(int32_t frame, const char* name, const char* firstArgument, int32_t newFrame) = 0;
    virtual bool SetEventFirstArgument(int32_t frame, const char* name, const char* firstArgument,
                                       const char* text) = 0;
    virtual bool SetEventSecondArgument(int32_t frame, const char* name, const char* firstArgument,
                                        const char* text) = 0;
    virtual StateEvent* FindEvent(int32_t frame, const char* name, const char* firstArgument,
                                  std::vector<StateEvent>* events) = 0;
    virtual bool SetEventEnabled(int32_t frame, const char* name, const char* firstArgument, bool enabled) = 0;
    virtual bool SetEventFiresWhenFast(int32_t frame, const char* name, const char* firstArgument,
                                       bool fires) = 0;

    // The frame time of every update is multiplied by it.
    float speedFactor = 1.0f;
};

// The skeleton an id names: a valid id of kind 9 whose object is one; else null.
SkeletonInterface* FindSkeleton(const ZPUID& id);

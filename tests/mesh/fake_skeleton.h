/*
 * Answers bone and definition queries from public fields that a test fills in, with no model or
 * animation behind them. A caller turns a name into an index with FindBone and passes it to
 * GetBoneMatrix, so the bone names and the matrices are parallel lists joined by position. Nothing
 * checks their lengths against each other; the test keeps them in step. Requests to load, pose,
 * bake or change states and events do nothing or report failure.
 */
#pragma once
// A skeleton for tests: named bones, their matrices and a state-definition
// name, everything else answering nothing.

#include "kernel/math/zp_matrix.h"
#include "objects/model/zp_skeleton_interface.h"

#include <string>
#include <vector>

class FakeSkeleton : public SkeletonInterface
{
public:
    std::vector<std::string> bones;
    std::string definition;
    // Bone i's matrix; a bone past the list has none.
    std::vector<Matrix4> matrices;
    // Counts every FindBone call, misses included, so a test can see how often its caller searches
    // by name. Nothing here resets it.
    int32_t lookups = 0;

    bool AttachChild(const ZPUID&, bool, int32_t) override { return false; }
    void DetachChild(const ZPUID&) override {}
    bool LoadStateDefinition(const char*) override { return false; }
    // An empty definition is reported as null, meaning none. Otherwise the pointer is into the
    // string itself and holds only until definition is changed.
    const char* GetStateDefinitionName() override { return definition.empty() ? nullptr : definition.c_str(); }
    bool SetStateByName(const char*, bool, bool) override { return false; }
    void SetPlaying(bool) override {}
    bool SetStateByNameForced(const char*) override { return false; }
    bool Pose(const char*, int32_t, float, int32_t, float, const char*, int32_t, float, int32_t, float) override
    {
        return false;
    }
    // Searches in list order, so the first of two equal names wins, and the comparison is
    // case-sensitive. No match gives -1, which GetBoneMatrix refuses.
    int32_t FindBone(const char* name) override
    {
        ++lookups;
        // A std::string must not be built from a null pointer, so a null name is replaced first.
        std::string wanted = name ? name : "";
        for (size_t i = 0; i < bones.size(); ++i)
            if (bones[i] == wanted)
                return int32_t(i);
        return -1;
    }
    // On failure out is left untouched. With three bones and two matrices, the third bone is found
    // by name as index 2 but has no matrix.
    bool GetBoneMatrix(int32_t index, Matrix4& out, bool) override
    {
        if (index < 0 || size_t(index) >= matrices.size())
            return false;
        out = matrices[size_t(index)];
        return true;
    }
    const char* GetBoneName(int32_t) override { return ""; }
    const char* GetStateName() override { return ""; }
    void RandomizeFrame() override {}
    bool IsInState(const char*) override { return false; }
    bool IsChangingTo(const char*) override { return false; }
    const char* GetPendingStateName() override { return nullptr; }
    bool SetBoneOverride(int32_t, const Matrix4&) override { return false; }
    bool ClearBoneOverride(int32_t) override { return false; }
    void SetFrame(int32_t) override {}
    bool IsPlaying() override { return false; }
    void DetachAllChildren() override {}
    int32_t GetCurrentFrame() override { return 0; }
    float GetStateTime() override { return 0.0f; }
    int32_t GetKeyCount() override { return 0; }
    bool ReplaceStates(const std::vector<AnimationState>*) override { return false; }
    int32_t GetBoneCount() override { return int32_t(bones.size()); }
    float GetStateProgress(int32_t& frame, int32_t& length) override
    {
        frame = length = 0;
        return 0.0f;
    }
    // Hands out a reference, so a caller can write the value and read it back; it needs a member
    // behind it that lives as long as the skeleton.
    uint8_t& GetOverridesAbsolute() override { return m_absolute; }
    float GetStateFraction() override { return 0.0f; }
    float GetStatePlayTime() override { return 0.0f; }
    bool GetBakedBoneMatrix(int32_t, int32_t, Matrix4&) override { return false; }
    bool BakePoses(float, float, int32_t) override { return false; }
    void AddEvent(int32_t, const char*, const char*, const char*) override {}
    bool RemoveEvent(int32_t, const char*, const char*) override { return false; }
    bool SetEventName(int32_t, const char*, const char*, const char*) override { return false; }
    bool SetEventFrame(int32_t, const char*, const char*, int32_t) override { return false; }
    bool SetEventFirstArgument(int32_t, const char*, const char*, const char*) override { return false; }
    bool SetEventSecondArgument(int32_t, const char*, const char*, const char*) override { return false; }
    StateEvent* FindEvent(int32_t, const char*, const char*, std::vector<StateEvent>*) override { return nullptr; }
    bool SetEventEnabled(int32_t, const char*, const char*, bool) override { return false; }
    bool SetEventFiresWhenFast(int32_t, const char*, const char*, bool) override { return false; }

private:
    uint8_t m_absolute = 0;
};

#pragma once
// ZPBones: the skeleton object. It plays the states of one animation-state
// definition on its bones through two channels (one plays, or A fades into
// B), sends the states' events to its listener, computes a world matrix per
// bone and places its children on their bones.

#include "geometry/zp_go_fields.h"
#include "objects/model/zp_skeleton_interface.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_string.h"
#include "mesh/zp_animation.h"

#include <functional>
#include <vector>

class ZP_GEOMETRY;

// One playback channel of a skeleton.
struct AnimationChannel
{
    int32_t stateIndex = -1;
    AnimationState* state = nullptr;
    uint32_t currentFrame = 0;
    uint32_t nextFrame = 0;
    uint32_t previousFrame = 0;
    int32_t loopCount = 0;
    float accumulator = 0.0f;
    float fraction = 0.0f;
    uint8_t playing = 0;
    std::vector<StateEvent> events;

    // The state's events with fired counts 0, loop 1, frames at the first.
    void Start(AnimationState& newState, int32_t index);
    void Step(float dt);
};

// True when a step from frame p to frame c passes an event at frame e.
bool EventFramePassed(uint32_t p, uint32_t c, uint32_t e);
// True when a step from frame p to frame c reaches the change frame k.
bool ChangeFrameReached(uint32_t p, uint32_t c, uint32_t k);

class ZPBones : public SkeletonInterface
{
public:
    explicit ZPBones(ZP_GEOMETRY* owner);
    ~ZPBones() override;

    const char* GetClassName() override { return "ZPBones"; }
    void Process() override;
    OrientedBox* GetBoundingBox() override { return &m_box; }
    bool IsInFrustum(const Frustum& frustum) override;
    void SetTargetUid(const ZPUID& target) override { m_listener = target; }
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void AddToScene() override;
    void RemoveFromScene() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool IntersectsObb(const OrientedBox& box) override;
    bool GetObb(OrientedBox& out) override;
    void UpdateWorldMatrix() override;
    float GetBoundingRadius() override { return 0.02f; }
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool AttachChild(const ZPUID& child, bool keepLocal, int32_t ignored) override;
    void DetachChild(const ZPUID& child) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void Stop() override;
    // Copies this skeleton into the destination (key: the destination's
    // address word, value: with children when not 0).
    bool HandleEditorKey(int32_t key, int32_t value) override;
    // Hands compute bounds, the flags, modes, file names, box, playing, the
    // pending change, the blend times and the listener to the destination;
    // with children, copies of them are attached to it. The destination then
    // restarts the state this skeleton plays (its own when its definition
    // has no state of that name), forced and at once.
    void CopyTo(ZPBones& destination, bool withChildren);
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t control, int32_t a, int32_t b) override;

    // SkeletonInterface
    bool LoadStateDefinition(const char* fileName) override;
    const char* GetStateDefinitionName() override;
    bool SetStateByName(const char* stateName, bool immediate, bool forced) override;
    void SetPlaying(bool on) override { m_playing = on ? 1 : 0; }
    bool SetStateByNameForced(const char* stateName) override;
    bool Pose(const char* fileA, int32_t frameA, float fractionA, int32_t nextA, float weight, const char* fileB,
              int32_t frameB, float fractionB, int32_t nextB, float framesPerSecond) override;
    int32_t FindBone(const char* boneName) override;
    bool GetBoneMatrix(int32_t index, Matrix4& out, bool fromAnimation) override;
    const char* GetBoneName(int32_t index) override;
    const char* GetStateName() override;
    void RandomizeFrame() override;
    bool IsInState(const char* stateName) override;
    bool IsChangingTo(const char* stateName) override;
    const char* GetPendingStateName() override;
    bool SetBoneOverride(int32_t index, const Matrix4& matrix) override;
    bool ClearBoneOverride(int32_t index) override;
    void SetFrame(int32_t frame) override;
    bool IsPlaying() override { return m_playing != 0; }
    void DetachAllChildren() override;
    int32_t GetCurrentFrame() override { return int32_t(m_a.currentFrame); }
    float GetStateTime() override;
    int32_t GetKeyCount() override;
    bool ReplaceStates(const std::vector<AnimationState>* states) override;
    int32_t GetBoneCount() override { return int32_t(m_boneNames.size()); }
    float GetStateProgress(int32_t& frame, int32_t& length) override;
    uint8_t& GetOverridesAbsolute() override { return m_overridesAbsolute; }
    float GetStateFraction() override { return m_a.fraction; }
    float GetStatePlayTime() override;
    // The animation time of the state played, in seconds from the animation's
    // first key (the time BakePoses takes); 0 without a state.
    float GetAnimationTime();
    bool GetBakedBoneMatrix(int32_t pose, int32_t bone, Matrix4& out) override;
    bool BakePoses(float startTime, float endTime, int32_t count) override;
    void AddEvent(int32_t frame, const char* eventName, const char* firstArgument,
                  const char* secondArgument) override;
    bool RemoveEvent(int32_t frame, const char* eventName, const char* firstArgument) override;
    bool SetEventName(int32_t frame, const char* eventName, const char* firstArgument, const char* newName) override;
    bool SetEventFrame(int32_t frame, const char* eventName, const char* firstArgument, int32_t newFrame) override;
    bool SetEventFirstArgument(int32_t frame, const char* eventName, const char* firstArgument,
                               const char* text) override;
    bool SetEventSecondArgument(int32_t frame, const char* eventName, const char* firstArgument,
                                const char* text) override;
    StateEvent* FindEvent(int32_t frame, const char* eventName, const char* firstArgument,
                          std::vector<StateEvent>* events) override;
    bool SetEventEnabled(int32_t frame, const char* eventName, const char* firstArgument, bool enabled) override;
    bool SetEventFiresWhenFast(int32_t frame, const char* eventName, const char* firstArgument, bool fires) override;

    // Appended by the skeleton.
    virtual bool SetState(int32_t index, bool immediate, bool forced);
    virtual void ComputeBones(int32_t frameA, float fractionA, int32_t nextA, bool hasB, float weight, int32_t frameB,
                              float fractionB, int32_t nextB);
    virtual void ComputeBone(Matrix4& out, int32_t index, int32_t frameA, float fractionA, int32_t nextA, bool hasB,
                             float weight, int32_t frameB, float fractionB, int32_t nextB);
    virtual void ReleaseContents();
    virtual void SetSelected(bool on);
    virtual void ApplyVertexAnimationsToChild(const ZPUID& id);
    virtual void ComputeBakedPose(int32_t pose, int32_t frame, float fraction, int32_t next);
    virtual void ComputeBakedBone(int32_t pose, Matrix4& out, int32_t index, int32_t frame, float fraction,
                                  int32_t next);

    // One playback step of dt seconds (the frame time of Process, or a
    // caller's own).
    void Update(float dt);
    bool BeginMovie(const void* poseDescription, uint32_t size);
    void SetMoviePose(const TrackKey* pose);

    // Read access for tools and tests.
    const AnimationChannel& GetChannelA() const { return m_a; }
    const AnimationChannel& GetChannelB() const { return m_b; }
    int32_t GetBlendMode() const { return m_blendMode; }
    bool IsChangePending() const { return m_changePending != 0; }
    uint32_t GetChangeFrame() const { return m_changeFrame; }
    float GetBlendDuration() const { return m_blendDuration; }
    int32_t GetBoneParent(int32_t index) const;
    void SetBoneParentForTest(int32_t index, int32_t parent);
    bool GetLookToCamera() const { return m_lookToCamera != 0; }
    void SetMovieMode(bool on, float rate)
    {
        m_movieMode = on ? 1 : 0;
        m_movieRate = rate;
    }

private:
    struct BakedPose
    {
        std::vector<Matrix4> matrices;
        std::vector<uint8_t> computed;
    };
    struct BoneLink
    {
        int32_t parent = -1;
        uint8_t computed = 0;
    };

    static bool ReadBonesKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    AnimationLibrary* Library();
    StateDefinition* Definition();
    void Compose(bool addOffsets);
    bool RebuildBones();
    // The bone and its ancestors up to the first computed one, child first,
    // each marked computed through the flag accessor as it is taken.
    std::vector<int32_t> UncomputedChain(int32_t index, const std::function<uint8_t&(size_t)>& computed) const;
    // A bone's matrix from its local matrix and its parent's (null: the
    // skeleton's world matrix), overrides applied.
    Matrix4 ComposeBone(size_t index, const Matrix4& local, const Matrix4* parentBone) const;
    // One bone's matrix, its parent's already computed.
    void PoseBone(int32_t index, int32_t frameA, float fractionA, int32_t nextA, bool hasB, float weight,
                  int32_t frameB, float fractionB, int32_t nextB);
    void FireEvents(AnimationChannel& channel);
    void SetUpFollowUp();
    void HandVertexFramesToChildren();
    void ResetChildMesh(ZPIGObject* child);
    void PlaceChildren();
    void RefitBox();
    using EventEdit = bool (*)(StateEvent& event, const void* value);
    bool EditEvent(int32_t frame, const char* eventName, const char* firstArgument, EventEdit edit, const void* value,
                   bool remove);

    int32_t m_blendMode = 0;
    std::vector<BakedPose> m_baked;
    uint8_t m_lookToCamera = 0;
    ZPUID m_animA;
    ZPUID m_animB;
    CString m_fileA;
    CString m_fileB;
    std::vector<CString> m_boneNames;
    std::vector<Matrix4> m_boneMatrices;
    std::vector<BoneLink> m_hierarchy;
    std::vector<float> m_boneLengths;
    std::vector<uint8_t> m_overrideFlags;
    std::vector<Matrix4> m_overrides;
    uint8_t m_overridesAbsolute = 0;
    OrientedBox m_box;
    uint8_t m_computeBounds = 1;
    uint8_t m_playing = 0;
    float m_movieFrameTime = 0.0f;
    ZPUID m_definition;
    uint8_t m_changePending = 0;
    CString m_pendingName;
    int32_t m_pendingBlendFrames = 0;
    uint32_t m_changeFrame = 0;
    float m_blendDuration = 0.0f;
    float m_blendElapsed = 0.0f;
    ZP_GEOMETRY* m_owner;
    uint8_t m_movieMode = 0;
    float m_movieRate = 0.0f;
    ZPUID m_listener;
    AnimationChannel m_a;
    AnimationChannel m_b;
    int32_t m_panel = -1;
};

// How skeletons reach their listeners, which are message receivers of the
// scene: where new skeletons find their listener (the scene's
// animation-event listener), and how a message is sent to the object a
// listener id names (a null first argument: the "n" message with the
// sender's id, else "ss" with both arguments). Unset, skeletons start without
// a listener and send nothing.
struct BonesListenerHooks
{
    ZPUID (*defaultListener)() = nullptr;
    void (*send)(const ZPUID& listener, const char* eventName, const ZPUID& sender, const char* first,
                 const char* second) = nullptr;
};
void SetBonesListenerHooks(const BonesListenerHooks& hooks);

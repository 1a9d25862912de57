#pragma once
// GMMRVFXMANAGER: plays every effect scene of the game. An effect is an FX
// name and a scene file; the scene is loaded into a hidden group, played at
// positions and objects, then kept for reuse (persistent objects) or dropped
// the first frame it reports done. Flying arrows ("arrow"/"Arrow") move a
// loaded arrow model from the shooter to its target. The manager also owns
// the short fade of the scene light in battles.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "scene/zp_anim_event_listener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MRVUNIT;

// The id kind of FX objects.
constexpr uint32_t MRV_FX_KIND = 79;

// The values an effect is played with. Empty points and directions are zero,
// empty ids none.
struct MRVFXPLAYPARAMS
{
    Vector3 ownPosition;
    Vector3 otherPosition;
    Vector3 ownFxPoint;
    Vector3 otherFxPoint;
    Vector3 ownDirection;
    Vector3 otherDirection;
    ZPUID ownObject;
    ZPUID otherObject;
    CString locatorName;
    ZPUID locatorObject;
    float soundVolume = 1.0f;
};

class MRVFXOBJECT
{
public:
    MRVFXOBJECT() = default;
    virtual ~MRVFXOBJECT();
    MRVFXOBJECT(const MRVFXOBJECT&) = delete;
    MRVFXOBJECT& operator=(const MRVFXOBJECT&) = delete;

    virtual void Reset() { busy = false; }
    virtual void Update(float /*dt*/) {}
    virtual bool IsDone() { return false; }
    virtual void Release() {}
    virtual bool Start(const ZPUID& /*object*/) { return false; }
    virtual bool Play(const MRVFXPLAYPARAMS& /*params*/) { return false; }
    virtual bool Load(const char* /*sceneFile*/) { return false; }
    virtual void SetOwner(const ZPUID& /*owner*/) {}
    virtual void SetMovieFlag(uint8_t /*value*/) {}
    virtual uint8_t GetMovieFlag() { return 0; }
    // "scene" or "arrow", for tools.
    virtual const char* GetKindName() const { return "object"; }

    // The object's id, issued when first asked for (units keep their FX by
    // id); revoked with the object.
    ZPUID GetId();
    static MRVFXOBJECT* FromId(const ZPUID& fxId);

    bool loaded = false;
    bool busy = false;
    bool persistent = false;
    MRVFXPLAYPARAMS lastParams;
    CString sceneFile;
    CString fxName;

private:
    ZPUID m_id;
};

// An effect scene: the loaded group and its movie, the child named "Movie"
// (or of class "Movie"), a timeline (ZPGoMovie2) that plays the effect. The
// scene is done when the movie is gone or its timeline has finished: it runs
// over its length once, or again and again while its loop flag (the movie
// flag) is set. The timeline steps with the scene's objects; Update steps it
// only when no frame was drawn since the last update.
class MRVFXSCENE : public MRVFXOBJECT
{
public:
    ~MRVFXSCENE() override;
    void Update(float dt) override;
    bool IsDone() override;
    void Release() override;
    bool Start(const ZPUID& object) override;
    bool Play(const MRVFXPLAYPARAMS& params) override;
    bool Load(const char* sceneFile) override;
    void SetOwner(const ZPUID& owner) override;
    void SetMovieFlag(uint8_t value) override;
    uint8_t GetMovieFlag() override;
    const char* GetKindName() const override { return "scene"; }

    ZPUID movie;
    ZPUID rootGroup;

private:
    // Shows the movie and starts its timeline, from the beginning when it
    // runs or has reached its end.
    void StartMovie();
    // Every sound below the movie plays at that volume.
    void SetSoundVolume(float volume);

    // The geometry service's frame counter at the last update: unchanged at
    // the next one, no frame was drawn in between.
    int32_t m_geometryFrame = -1;
};

class MRVFXARROW : public MRVFXOBJECT
{
public:
    ~MRVFXARROW() override;
    void Update(float dt) override;
    bool IsDone() override { return arrived; }
    void Release() override;
    bool Play(const MRVFXPLAYPARAMS& params) override;
    bool Load(const char* sceneFile) override;
    const char* GetKindName() const override { return "arrow"; }

    Vector3 start;
    Vector3 end;
    Vector3 current;
    float speed = 40.0f;
    bool arrived = false;
    ZPUID shooter;
    Vector3 forward{0.0f, 0.0f, 1.0f};
    Vector3 up{0.0f, 1.0f, 0.0f};
    ZPUID arrowGroup;
};

// What the manager was asked to play, in order: the operation, the scene
// file, the FX name, the object played for and the position (tools print it).
struct FxRecord
{
    std::string operation;
    std::string scene;
    std::string fxName;
    ZPUID target;
    float position[3] = {};
};

// One FX scene to preload: its FX name and scene file.
struct MRVFXPRELOAD
{
    CString fxName;
    CString sceneFile;
};

class GMMRVFXMANAGER final : public ZP_MEL_OBJECT, public FxPlayerInterface
{
public:
    GMMRVFXMANAGER();
    ~GMMRVFXMANAGER() override;
    bool Init() override;
    int32_t Process(int32_t phase) override;

    // The live FX manager, or null when none exists.
    static GMMRVFXMANAGER* Get();
    // Raised while an FX scene loads: particle systems made meanwhile belong
    // to an effect.
    static bool loadingFx;

    MRVFXOBJECT* AcquireFx(const char* sceneFile, const char* fxName, bool persistent);
    MRVFXOBJECT* PlayFxOnUnit(MRVUNIT* own, MRVUNIT* other, const Vector3* point, const char* fxName,
                              const char* sceneFile, bool keepOnOwn, bool faceAway);
    // One effect for each target that resolves, all started in this call:
    // each played on the own unit toward its target as PlayFxOnUnit does,
    // turned toward the target unless faceAway is clear. The objects in
    // target order.
    std::vector<MRVFXOBJECT*> PlayFxOnTargets(MRVUNIT* own, const CDynamicArray<ZPUID>& targets, const char* fxName,
                                              const char* sceneFile, bool faceAway);
    MRVFXOBJECT* PlayFx(const ZPUID& object, const char* fxName, const char* sceneFile, const float* position);
    MRVFXOBJECT* PlayFxAttached(const char* fxName, const char* sceneFile, const ZPUID& object);
    MRVFXOBJECT* PlayFxForObject(const char* fxName, const char* sceneFile, const MRVFXPLAYPARAMS& params);
    // The scene's "Fx" events: the caster's bones at the record's offset.
    void PlayFxForObject(const char* sceneFile, const char* fxName, const FxTargetRecord& target) override;
    void Clear();
    void Preload(const std::vector<MRVFXPRELOAD>& list);
    void OnArenaEnter();
    void OnArenaLeave();

    // One frame of dt seconds: the light fade, the objects' updates and the
    // removal of finished ones.
    void Step(float dt);

    // The light fade: 0 idle, 1 rising, 2 falling.
    void SetFadeState(int32_t state) { fadeState = state; }
    int32_t fadeState = 0;
    float fadeAmount = 0.0f;
    bool fadeEnabled = true;
    uint32_t savedRenderColour = 0;
    float savedAmbient[4] = {};
    float savedDiffuse[4] = {};
    float currentAmbient[4] = {};
    float currentDiffuse[4] = {};
    // The unit point light's colour the fade drives.
    float pointLight[3] = {};

    // The values passed for the objects of a playing effect, by parameter id
    // (1500000 source, 1500001 target, 1500002 movie, 1500003 own object,
    // 1500004 other object).
    void SetFxParameter(uint32_t parameterId, const Vector3& value);
    void SetFxParameter(uint32_t parameterId, const ZPUID& value);
    bool GetFxParameter(uint32_t parameterId, Vector3& out) const;

    const std::vector<std::unique_ptr<MRVFXOBJECT>>& GetCache() const { return m_cache; }
    const std::vector<FxRecord>& GetRecords() const { return m_records; }
    void ClearRecords() { m_records.clear(); }

private:
    void StepLightFade(float dt);
    void ApplyLightFade();
    void Report(const char* operation, const char* sceneFile, const char* fxName, const ZPUID& target,
                const float* position);

    std::vector<std::unique_ptr<MRVFXOBJECT>> m_cache;
    std::vector<FxRecord> m_records;
    struct Parameter
    {
        uint32_t id = 0;
        Vector3 value;
        ZPUID uid;
    };
    std::vector<Parameter> m_parameters;
};

// A unit's FX point: the world position of its description's FX locator on
// its scene, else its position.
Vector3 GetUnitFxPoint(const MRVUNIT& unit);

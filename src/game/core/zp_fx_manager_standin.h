#pragma once
// Stand-in for the FX manager ("GMMRVFXMANAGER") until the effect player
// lands: it joins the main chain and keeps the effects it is asked to play,
// in order, as records "Operation args".

#include "kernel/zp_mel.h"
#include "kernel/zp_uid.h"
#include "scene/zp_anim_event_listener.h"

#include <string>
#include <vector>

struct FxRecord
{
    std::string operation;
    std::string scene;
    std::string fxName;
    ZPUID target;
    float position[3] = {};
};

class GMMRVFXMANAGER final : public ZP_MEL_OBJECT, public FxPlayerInterface
{
public:
    GMMRVFXMANAGER();
    ~GMMRVFXMANAGER() override;
    bool Init() override;

    // The live FX manager, or null when none exists.
    static GMMRVFXMANAGER* Get();

    // Plays an effect of a scene file at a position (for an object or none).
    void PlayFx(const ZPUID& object, const char* fxName, const char* scene, const float* position);
    // Plays an effect attached to an object (a unit).
    void PlayFxAttached(const char* scene, const char* fxName, const ZPUID& object);
    // The play-for-object operation: a PlayFx record for the caster's bones
    // at the record's offset.
    void PlayFxForObject(const char* scene, const char* fxName, const FxTargetRecord& target) override;
    void Clear();

    const std::vector<FxRecord>& GetRecords() const { return m_records; }
    void ClearRecords() { m_records.clear(); }

private:
    void Report(const FxRecord& record);

    std::vector<FxRecord> m_records;
};

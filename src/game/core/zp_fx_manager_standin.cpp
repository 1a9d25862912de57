/*
 * Keeps every requested effect as a record instead of playing it, and passes a line about it to
 * the game core. PlayFxForObject goes through PlayFx, and both ways of playing end in Report,
 * which does nothing without a core.
 */
#include "game/core/zp_fx_manager_standin.h"

#include "game/core/zp_game_core_standin.h"
#include "game/units/gmMRVUnit.h"

namespace {

ZP_MEL_REGISTER_CLASS(GMMRVFXMANAGER, "GMMRVFXMANAGER");

GMMRVFXMANAGER* s_fxManager = nullptr;

} // namespace

// The first manager made becomes the one Get returns. A later one does not replace it, and its
// destructor leaves the pointer alone.
GMMRVFXMANAGER::GMMRVFXMANAGER()
{
    if (!s_fxManager)
        s_fxManager = this;
}

GMMRVFXMANAGER::~GMMRVFXMANAGER()
{
    if (s_fxManager == this)
        s_fxManager = nullptr;
}

bool GMMRVFXMANAGER::Init()
{
    return JoinMainChain(*this);
}

GMMRVFXMANAGER* GMMRVFXMANAGER::Get()
{
    return s_fxManager;
}

// Null names become empty texts, and a null position leaves the record's zeros.
void GMMRVFXMANAGER::PlayFx(const ZPUID& object, const char* fxName, const char* scene, const float* position)
{
    FxRecord record;
    record.operation = "PlayFx";
    record.scene = scene ? scene : "";
    record.fxName = fxName ? fxName : "";
    record.target = object;
    if (position)
        for (int i = 0; i < 3; ++i)
            record.position[i] = position[i];
    m_records.push_back(record);
    Report(record);
}

void GMMRVFXMANAGER::PlayFxForObject(const char* scene, const char* fxName, const FxTargetRecord& target)
{
    // PlayFx takes the effect name before the scene, the reverse of this method's order.
    PlayFx(target.casterBones, fxName, scene, target.offset);
}

void GMMRVFXMANAGER::PlayFxAttached(const char* scene, const char* fxName, const ZPUID& object)
{
    FxRecord record;
    record.operation = "PlayFxAttached";
    record.scene = scene ? scene : "";
    record.fxName = fxName ? fxName : "";
    record.target = object;
    m_records.push_back(record);
    Report(record);
}

void GMMRVFXMANAGER::Report(const FxRecord& record)
{
    // Kept in the core's record too, so that plays and the core's requests
    // read in one order.
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    // Empty names are written as "-" and a missing unit as "none", so the line keeps three fields,
    // such as "- fire none".
    const MRVUNIT* unit = MRVUNIT::FromId(record.target);
    core->Record(record.operation.c_str(), (record.scene.empty() ? std::string("-") : record.scene) + " " +
                                               (record.fxName.empty() ? std::string("-") : record.fxName) + " " +
                                               (unit ? unit->unitId.GetText() : "none"));
}

void GMMRVFXMANAGER::Clear()
{
    m_records.clear();
}

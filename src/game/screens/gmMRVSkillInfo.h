#pragma once
// The skill tooltips: "SkillInfo" describes one skill of a unit beside the
// mouse while a button is held; "SkillInfo2" describes the skill that the
// first skill's effect grants, next to the first panel. Both share one
// layout and one builder.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <Headers/igui.h>

#include <cstdint>

struct MRVSKILL;
class MRVUNIT;

// The eight lines of a skill's tooltip; an empty one is hidden.
struct SkillInfoTexts
{
    CString name;
    CString kind;
    CString description;
    CString effect;
    CString duration;
    CString activity;
    CString element;
    CString target;
    CString range;
};
SkillInfoTexts BuildSkillInfoTexts(const MRVSKILL& skill, const MRVUNIT* unit);

// The skill granted by a skill's first effect (or its second, when it has
// no first); null for none.
const MRVSKILL* GetGrantedSkill(const MRVSKILL& skill);

class GMMRV_SKILL_INFO_BASE : public GMMRV_INTERFACE
{
public:
    GMMRV_SKILL_INFO_BASE() { windowList = &windows; }

    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t GetOrder() override { return 1; }

    // Builds the panel at the point; without a skill the screen closes.
    // Answers the panel's rectangle (empty when nothing was built).
    RECT Build(const MRVSKILL* skill, const MRVUNIT* unit, POINT at, bool secondPanel);

    CDynamicArray<ZPUID> windows;
};

class GMMRV_SKILL_INFO_INTERFACE final : public GMMRV_SKILL_INFO_BASE
{
public:
    // "p" the skill, "n" the unit: the panel at the cursor + (32, 32).
    int32_t OnMessage(MESSAGE& message) override;
};

class GMMRV_SKILL_INFO2_INTERFACE final : public GMMRV_SKILL_INFO_BASE
{
public:
    // "p" the skill, "n" the unit, "r" a rectangle whose left and top place
    // the panel; never a further panel.
    int32_t OnMessage(MESSAGE& message) override;
};

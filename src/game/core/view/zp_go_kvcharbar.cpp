/*
 * Draws a unit's arena life bar in screen space, fading it over time and adding effect arrows, a
 * stance icon and an optional name line. Process feeds the kernel's time step to Step, which moves
 * the fade, counts the time since death and rebuilds the effect marks. Render projects the unit's
 * position, has Layout turn unit, core and marks into rectangles and colours, then draws them. The
 * marks and fades are as fresh as the last Step, while life, side and stance are read at layout
 * time. Sizes and fade settings come from script globals at construction and go back to them at
 * destruction.
 */
#include "game/core/view/zp_go_kvcharbar.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVUnit.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"

#include <cmath>

ZP_GO_REGISTER_CLASS(ZPGoKVCharBar, "ZPGoKVCharBar");

namespace {

constexpr int32_t kRenderOrder = 700;

// The values index both kTextureNames and m_textures, so a new entry needs its path at the same
// position and a larger array and loop bound.
enum BarTexture : int32_t
{
    kOwnLife,
    kOwnEmpty,
    kEnemyLife,
    kEnemyEmpty,
    kBuff,
    kDebuff,
    kDefence,
    kWait,
    kRun,
};

const char* const kTextureNames[9] = {
    "Resources\\Interface\\signs\\arena_player_life.t",
    "Resources\\Interface\\signs\\arena_player_no_life.t",
    "Resources\\Interface\\signs\\arena_enemy_life.t",
    "Resources\\Interface\\signs\\arena_enemy_no_life.t",
    "resources\\interface\\icons\\icon_buff_arrow.t",
    "resources\\interface\\icons\\icon_debuff_arrow.t",
    "resources\\interface\\icons\\icon_defence.t",
    "resources\\interface\\icons\\icon_wait.t",
    "resources\\interface\\icons\\icon_run.t",
};

// Null when the script table has no such name: readers then keep the member's present value and
// writers skip it.
ZP_SCRIPT_VALUE* FindTunable(const char* name)
{
    const ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
    return FindGlobalVariable(table, name) >= 0 ? GetGlobalVariable(table, name) : nullptr;
}

void SetRect(int32_t* rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
}

RECT ToRect(const int32_t* r)
{
    return RECT{r[0], r[1], r[2], r[3]};
}

} // namespace

// None and values outside the enum both give "none". The results are string literals, so callers
// must not free them.
const char* GetCharBarStanceName(CharBarStance stance)
{
    switch (stance)
    {
    case CharBarStance::Run:
        return "run";
    case CharBarStance::Defence:
        return "defence";
    case CharBarStance::Wait:
        return "wait";
    default:
        return "none";
    }
}

ZPGoKVCharBar::ZPGoKVCharBar(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoKVCharBar")
{
    renderOrder = kRenderOrder;
    // Must come before the fade is set, since baseFade may be replaced here.
    ReadTunables();
    currentFade = baseFade;
    // Without graphics the texture slots stay null and the technique stays -1; Render returns
    // early in that case too.
    if (g_graphics)
    {
        m_technique = g_graphics->FindTechnique("kvunitbar");
        for (int32_t i = 0; i < 9; ++i)
            m_textures[i] = g_graphics->LoadTexture(kTextureNames[i], nullptr, false, true);
    }
}

ZPGoKVCharBar::~ZPGoKVCharBar()
{
    for (GENERAL_TEXTURE*& texture : m_textures)
    {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
    // Writes back the values after correction: a width read as 0 is stored as 96.
    WriteTunables();
}

void ZPGoKVCharBar::ReadTunables()
{
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaLifeBarWidth"))
        barWidth = value->GetInt() > 0 ? uint32_t(value->GetInt()) : 0;
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaLifeBarHeight"))
        barHeight = value->GetInt() > 0 ? uint32_t(value->GetInt()) : 0;
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaLifeBarBaseFade"))
        baseFade = value->GetFloat();
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaLifeBarFadeSpeed"))
        fadeSpeed = value->GetFloat();
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaShowUnitClass"))
        showClass = value->GetInt();
    // A width or height that is no size (0, or below) takes the default.
    if (barWidth == 0)
        barWidth = 96;
    if (barHeight == 0)
        barHeight = 14;
    // Written as a negated range test so that NaN, which fails every comparison, also takes the
    // default.
    if (!(baseFade > 0.0f && baseFade <= 1.0f))
        baseFade = 0.8f;
    if (!(fadeSpeed > 0.0f))
        fadeSpeed = 4.0f;
}

void ZPGoKVCharBar::WriteTunables() const
{
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaLifeBarWidth"))
        value->SetInt(int32_t(barWidth));
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaLifeBarHeight"))
        value->SetInt(int32_t(barHeight));
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaLifeBarBaseFade"))
        value->SetFloat(baseFade);
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaLifeBarFadeSpeed"))
        value->SetFloat(fadeSpeed);
    if (ZP_SCRIPT_VALUE* value = FindTunable("ArenaShowUnitClass"))
        value->SetInt(showClass);
}

// The uid is stored even when the result is false; the result only reports whether it resolves
// now.
bool ZPGoKVCharBar::SetUnitUid(const ZPUID& unit)
{
    m_unit = unit;
    if (g_kernel)
        return g_kernel->IsObjectValid(unit);
    return MRVUNIT::FromId(unit) != nullptr;
}

// Looked up afresh on each call and not kept, so a unit that has gone gives null rather than a
// stale pointer.
MRVUNIT* ZPGoKVCharBar::Unit() const
{
    if (g_kernel && !g_kernel->IsObjectValid(m_unit))
        return nullptr;
    return MRVUNIT::FromId(m_unit);
}

void ZPGoKVCharBar::Process()
{
    // Without a kernel the step is 0: fades and death time stand still, but the marks are still
    // rebuilt.
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void ZPGoKVCharBar::Step(float dt)
{
    MRVUNIT* unit = Unit();
    if (!unit)
        return;
    if (const GMMRVCORE* core = GMMRVCORE::Get())
    {
        // The shown unit's bar moves towards full strength, the others away from it. At the
        // default speed of 4 per second the whole range takes 0.25 s.
        if (core->View().Bars().shownUnit == m_unit)
            currentFade -= dt * fadeSpeed;
        else
            currentFade += dt * fadeSpeed;
        // The upper limit is 1, not baseFade, which GetFadeAmount applies later. From 1 with the
        // defaults, a newly shown unit's bar starts to change after (1 - 0.8) / 4 = 0.05 s.
        currentFade = currentFade < 0.0f ? 0.0f : currentFade > 1.0f ? 1.0f : currentFade;
    }
    if (unit->hp == 0)
        deadTime += dt;
    // Cleared first so that a mark goes out once no effect in the list supports it.
    markBuff = markDebuff = markRun = false;
    for (const ZPUID& id : unit->effects)
    {
        const MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(id);
        if (!effect || !effect->profile || effect->profile->name.IsEmpty())
            continue;
        // An effect flagged as both counts as a buff; the run mark is independent of either.
        if (effect->profile->buff)
            markBuff = true;
        else if (effect->profile->debuff)
            markDebuff = true;
        if (effect->profile->end_out_battle)
            markRun = true;
    }
}

// Health bar mode 0 comes first and keeps even a dead unit's bar at full strength.
float ZPGoKVCharBar::GetFadeAmount() const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    if (core && core->View().Bars().healthBarMode == 0)
        return 0.0f;
    const MRVUNIT* unit = Unit();
    if (unit && unit->hp == 0)
    {
        // Runs from near 0 up to 1 and is not capped by baseFade: 1.5 s after death gives 1.5 / 3
        // = 0.5, and from 3 s on the bar is invisible.
        if (deadTime > 0.0f)
            return std::fmin(1.0f, deadTime / deadFadeTime);
        return baseFade;
    }
    return currentFade < 0.0f ? 0.0f : currentFade > baseFade ? baseFade : currentFade;
}

bool ZPGoKVCharBar::Layout(int32_t x, int32_t y, CharBarLayout& out)
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    // Tested before out is touched, so a false result leaves the caller's layout as it was.
    if (core && (core->View().Bars().healthBarMode == 2 || core->View().Bars().suppressBars))
        return false;
    MRVUNIT* unit = Unit();
    if (!unit)
        return false;
    // Resets a reused layout; the parts skipped below rely on these defaults.
    out = CharBarLayout();
    const MRV_PLAYSIDE* side = core ? core->GetPlaysideByRaceName(unit->side.GetText()) : nullptr;
    // An unknown side, or no core, gets the enemy textures.
    out.own = side && side->playerType == 1;
    const float a = GetFadeAmount();
    // Full strength is alpha 223, not 255. A fade of 0.8 gives floor(0.2 * 223) = 44, and 1 gives
    // 0.
    const uint32_t alpha = uint32_t(std::floor((1.0f - a) * 223.0f));
    out.colour = (alpha << 24) | 0x00FFFFFFu;

    const int32_t width = int32_t(barWidth);
    // The bar is centred on x and stands on y: x = 100 with width 96 spans 52 to 148.
    const int32_t left = x - width / 2;
    const int32_t top = y - int32_t(barHeight);
    const int32_t right = left + width;
    const int32_t bottom = y;
    SetRect(out.bar, left, top, right, bottom);
    int32_t percent = unit->GetHpPercent();
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // The same fraction cuts the texture and the rectangle, so the life picture is cropped rather
    // than squeezed: 50 % of 96 pixels draws 48 pixels with U up to 0.5.
    out.lifeU = float(percent) * 0.01f;
    SetRect(out.life, left, top, left + int32_t(std::floor(float(percent) * 0.01f * float(width))), bottom);

    const int32_t m = (top + bottom) / 2;
    out.showBuff = markBuff;
    out.showDebuff = markDebuff;
    // Two arrows stack above and below the bar's middle; a single one is centred on it.
    if (markBuff && markDebuff)
    {
        SetRect(out.buff, left - 18, m - 16, left - 2, m);
        SetRect(out.debuff, left - 18, m, left - 2, m + 16);
    }
    else if (markBuff)
        SetRect(out.buff, left - 18, m - 8, left - 2, m + 8);
    else if (markDebuff)
        SetRect(out.debuff, left - 18, m - 8, left - 2, m + 8);

    // One icon at most: run hides defence, and defence hides wait.
    if (markRun)
        out.stance = CharBarStance::Run;
    else if (unit->defending)
        out.stance = CharBarStance::Defence;
    else if (unit->turnDeferred)
        out.stance = CharBarStance::Wait;
    if (out.stance != CharBarStance::None)
        SetRect(out.stanceRect, right - 3, m - 16, right + 29, m + 16);

    // Only the value 1 turns the text on; other non-zero values do not.
    out.showText = showClass == 1;
    if (out.showText)
    {
        out.text.Format("%s - %s", unit->name.GetText(), unit->GetUnitClassString().GetText());
        out.textAt[0] = left;
        out.textAt[1] = bottom + 25;
    }
    return true;
}

void ZPGoKVCharBar::Render()
{
    ZP_GRAPHICS* graphics = g_graphics;
    MRVUNIT* unit = Unit();
    if (!graphics || !unit)
        return;
    POINT at{};
    if (!graphics->ProjectToScreenInt(Vector3(unit->position[0], unit->position[1], unit->position[2]), &at, nullptr))
        return;
    CharBarLayout layout;
    if (!Layout(int32_t(at.x), int32_t(at.y), layout))
        return;
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Arrows and the stance icon ignore the fade and stay opaque while the life bar pales.
    constexpr uint32_t kOpaque = 0xFFFFFFFFu;
    graphics->BeginTechnique("kvunitbar", m_technique);
    // The empty bar goes first, as the life part is drawn over it.
    graphics->SetTexture(m_textures[layout.own ? kOwnEmpty : kEnemyEmpty], 0);
    graphics->DrawTexturedRect(ToRect(layout.bar), layout.colour, kWhole);
    const float lifeUV[4] = {0.0f, 0.0f, layout.lifeU, 1.0f};
    graphics->SetTexture(m_textures[layout.own ? kOwnLife : kEnemyLife], 0);
    graphics->DrawTexturedRect(ToRect(layout.life), layout.colour, lifeUV);
    if (layout.showBuff)
    {
        graphics->SetTexture(m_textures[kBuff], 0);
        graphics->DrawTexturedRect(ToRect(layout.buff), kOpaque, kWhole);
    }
    if (layout.showDebuff)
    {
        graphics->SetTexture(m_textures[kDebuff], 0);
        graphics->DrawTexturedRect(ToRect(layout.debuff), kOpaque, kWhole);
    }
    const int32_t stanceTexture = layout.stance == CharBarStance::Run       ? kRun
                                  : layout.stance == CharBarStance::Defence ? kDefence
                                  : layout.stance == CharBarStance::Wait    ? kWait
                                                                            : -1;
    if (stanceTexture >= 0)
    {
        graphics->SetTexture(m_textures[stanceTexture], 0);
        graphics->DrawTexturedRect(ToRect(layout.stanceRect), kOpaque, kWhole);
    }
    graphics->SetTexture(nullptr, 0);
    graphics->EndTechnique("kvunitbar", m_technique);
    // The text passes through "%s" so that a percent sign in a unit's name is not read as a
    // format.
    if (layout.showText)
        graphics->DebugPrintAt(layout.textAt[0], layout.textAt[1], "%s", layout.text.GetText());
}

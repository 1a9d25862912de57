// The battle log and the floating texts: log lines built from translated
// templates and sent to the arena screen, and coloured texts rising over
// units with the configured fonts and colours.

#include "game/core/battle/gmMRVCoreBattle.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The name a unit shows in the log: its name text, else its unique name.
CString LogUnitName(const MRVUNIT* unit)
{
    if (!unit)
        return CString("");
    return unit->name.IsEmpty() ? unit->unitId : unit->name;
}

// True when the variable exists and is not zero; without a kernel the answer is false.
bool ArenaMessagesAlways()
{
    bool found = false;
    const int32_t value = g_kernel ? g_kernel->GetIntVar("ArenaShowBattleMessageAlways", &found) : 0;
    return found && value != 0;
}

CString Translated(const char* id)
{
    return CString(TranslateText(id, id));
}

} // namespace

CString& CoreBattle::LogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t damage, bool critical,
                               CString& out)
{
    // Cleared before the target check, so a missing target leaves an empty line, which
    // GMMRVCORE::LogDamage takes as nothing to print.
    out = "";
    if (!target)
        return out;
    TEXT_PARAMS params;
    params.AddString("target", LogUnitName(target));
    params.AddString("attacker", LogUnitName(attacker));
    params.AddInt("dmg", damage);
    // The parameter is added for a normal hit too, with an empty text, so the same template serves
    // both cases.
    params.AddString("crit", critical ? Translated("sid_log_crit") : CString(""));
    // Without an attacker the "attacker" parameter is empty, hence the separate anonymous
    // template.
    ExpandTextTemplate(out, Translated(attacker ? "sid_log_damage_for_enemy" : "sid_log_damage_for_enemy_anon"),
                       &params);
    return out;
}

// Works like LogDamage, but the healer is passed under the key "attacker", so heal templates must
// use that key and not one of their own.
CString& CoreBattle::LogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount, CString& out)
{
    out = "";
    if (!target)
        return out;
    TEXT_PARAMS params;
    params.AddString("target", LogUnitName(target));
    params.AddString("attacker", LogUnitName(healer));
    params.AddInt("heal", amount);
    ExpandTextTemplate(out, Translated(healer ? "sid_log_heal" : "sid_log_heal_anon"), &params);
    return out;
}

void GMMRVCORE::LogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit)
{
    // The request as the units made it, then its line.
    Listener().OnLogDamage(attacker, target, dealt, crit);
    CString line;
    combat.LogDamage(attacker, target, dealt, crit, line);
    // The line goes in as an argument of "%s", never as the format: a percent sign in a unit's
    // name would otherwise be read as a conversion.
    if (!line.IsEmpty())
        combat.ArenaPrintf(0, "%s", line.GetText());
}

void GMMRVCORE::LogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount)
{
    // The listener hears of the request before the target is checked, so a heal without a target
    // is reported although no line is printed.
    Listener().OnLogHeal(healer, target, amount);
    CString line;
    combat.LogHeal(healer, target, amount, line);
    if (!line.IsEmpty())
        combat.ArenaPrintf(0, "%s", line.GetText());
}

void GMMRVCORE::LogSkillUse(const MRVUNIT* target, const MRVUNIT* caster, const char* skill)
{
    // Unlike damage and heal there is no anonymous form: both units are required, and the target's
    // position is read below.
    if (!g_translate || !target || !caster || !skill)
        return;
    TEXT_PARAMS params;
    params.AddString("attacker", LogUnitName(caster));
    params.AddString("target", LogUnitName(target));
    params.AddString("skill", skill);
    CString line;
    ExpandTextTemplate(line, Translated("sid_log_skill"), &params);
    ArenaPrintf(line.GetText());
    // Besides the log line, the skill text as passed in floats over the target, subject to
    // ShowBattleMessage's own checks.
    ShowBattleMessage(BattleMessageSettings::MessageFont(this).GetText(),
                      uint32_t(BattleMessageSettings::DefaultBattleMessageColor), target->position, skill);
}

void GMMRVCORE::ArenaPrintf(const char* text)
{
    if (text)
        combat.ArenaPrintf(0, "%s", text);
}

void CoreBattle::ArenaPrintf(int32_t kind, const char* format, ...)
{
    if (!format)
        return;
    // Bounded: a longer text (a long unit name) is cut at 1,020 characters.
    va_list values;
    va_start(values, format);
    std::vsnprintf(logLine, sizeof logLine, format, values);
    va_end(values);
    logLine[sizeof logLine - 1] = '\0';
    // The listener and the arena screen get the same cut text. It stays in logLine until the next
    // call overwrites it.
    core.Listener().OnArenaPrintf(logLine);
    core.Tell(ArenaAddLogLine{kind, logLine});
}

bool GMMRVCORE::CanShowBattleMessage() const
{
    // Outside the arena the battle settings below have no say.
    if (gameMode != MRV_GAME_MODE_ARENA)
        return true;
    // These two flags win over the ArenaShowBattleMessageAlways variable, which can override
    // arenaMessagesOff but not a hidden battle.
    if (combat.arenaInvisible || combat.battleHidden)
        return false;
    return ArenaMessagesAlways() || !combat.arenaMessagesOff;
}

void GMMRVCORE::ShowBattleMessage(const char* font, uint32_t colour, const float* position, const char* text)
{
    // Checked before the listener call, so a suppressed message is not reported either.
    if (!CanShowBattleMessage())
        return;
    const CString& chosen = gameMode == MRV_GAME_MODE_ARENA ? BattleMessageSettings::ArenaBattleMessageFont
                                                            : BattleMessageSettings::WorldmapBattleMessageFont;
    // A null or empty font falls back to the one configured for the current mode.
    const char* shownFont = font && *font ? font : chosen.GetText();
    // Colour 0 stands for the default colour, so a caller cannot ask for the value 0 itself.
    const uint32_t shownColour = colour ? colour : uint32_t(BattleMessageSettings::DefaultBattleMessageColor);
    Listener().OnShowBattleMessage(shownFont, shownColour, text);
    // Without a position the text is placed at the zero vector and the flag passed to ShowText
    // turns true, the same value ShowArenaScreenMessage passes with its x and y.
    const Vector3 at = position ? Vector3(position[0], position[1], position[2]) : Vector3();
    view.FloatingTexts().ShowText(text, shownFont, 0, 0, at, position == nullptr, shownColour, -1.0f);
}

void CoreBattle::ShowArenaScreenMessage(const char* text, const char* font, uint32_t colour, int32_t x, int32_t y)
{
    // The message also needs "ArenaInterface" to be found among the screens. The game mode is not
    // tested here, which is why the font is still chosen by mode below.
    if (!core.CanShowBattleMessage() || !core.Screens().GetInterfaceByName("ArenaInterface"))
        return;
    const CString& chosen = core.gameMode == MRV_GAME_MODE_ARENA ? BattleMessageSettings::ArenaBattleMessageFont
                                                                 : BattleMessageSettings::WorldmapBattleMessageFont;
    const char* shownFont = font && *font ? font : chosen.GetText();
    const uint32_t shownColour = colour ? colour : uint32_t(BattleMessageSettings::DefaultBattleMessageColor);
    core.Listener().OnShowArenaScreenMessage(shownFont, shownColour, text);
    core.View().FloatingTexts().ShowText(text, shownFont, x, y, Vector3(), true, shownColour, -1.0f);
}

// Builds and returns the text without showing it; putting it on screen is left to the caller.
CString CoreBattle::ShowHealBubble(int32_t amount) const
{
    TEXT_PARAMS params;
    params.AddInt("heal", amount);
    CString text;
    ExpandTextTemplate(text, Translated("buble_hit_heal"), &params);
    return text;
}

// The counterpart for damage: the amount goes in unchanged under "dmg", the key the damage log
// line uses, so 12 fills the template with 12.
CString CoreBattle::ShowHitBubble(int32_t amount) const
{
    TEXT_PARAMS params;
    params.AddInt("dmg", amount);
    CString text;
    ExpandTextTemplate(text, Translated("buble_hit"), &params);
    return text;
}

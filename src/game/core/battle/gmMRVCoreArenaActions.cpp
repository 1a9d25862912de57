// A unit acting in battle: the targeting state that links a chosen skill to
// the next click, the skill choice, attacks and skill use, defend and pass,
// the point choices of summons, resurrections and teleports, the refusal
// hints and the unit commands these actions announce to network peers.
#include "game/core/battle/gmMRVBattleActions.h"

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The core's own databases come first and the global one is the fallback, so a skill found in both
// is taken from the core. A null or empty name gives null.
const MRVSKILL* FindSkillByName(const GMMRVCORE& core, const char* name)
{
    if (!name || !*name)
        return nullptr;
    if (core.databases)
        if (const MRVSKILL* skill = core.databases->Skills().FindSkill(name))
            return skill;
    return g_skillDatabase ? g_skillDatabase->FindSkill(name) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Unit commands for the network

std::vector<uint8_t> BuildUnitCommand(uint32_t subCommand, int32_t unitNetworkId)
{
    // The size depends on the command: 56 bytes are common to all, a teleport adds its hex at 56,
    // and a skill adds target, hex, name reference and draw count at 56, 60, 64 and 68.
    uint32_t fixed = 56;
    if (subCommand == kUnitCmdSkill)
        fixed = 72;
    else if (subCommand == kUnitCmdTeleport)
        fixed = 60;
    std::vector<uint8_t> page(fixed, 0);
    auto put32 = [&page](size_t at, uint32_t v) {
        // Bytes are written lowest first whatever the machine's own order: 0x12345678 becomes 78
        // 56 34 12. There is no bounds check, so an offset must fit the size chosen above.
        for (int i = 0; i < 4; ++i)
            page[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, GMMRV_NM_UNIT_CMD);
    put32(4, fixed);
    put32(40, subCommand);
    put32(44, uint32_t(unitNetworkId));
    const float noTime = -1.0f;
    uint32_t timeBits = 0;
    // The float's bit pattern is copied, not its value converted: -1.0f is stored as 0xBF800000.
    std::memcpy(&timeBits, &noTime, sizeof timeBits);
    put32(48, timeBits);
    if (subCommand == kUnitCmdSkill)
    {
        // Target and hex start at -1, which stands for none. The name reference stays -1 until
        // AppendUnitCommandName fills it.
        put32(56, uint32_t(-1));
        put32(60, uint32_t(-1));
        put32(64, uint32_t(-1));
    }
    return page;
}

void SetUnitCommandField(std::vector<uint8_t>& page, size_t offset, int32_t value)
{
    // A field that would run past the end is dropped silently: offset 68 fits a skill page of 72
    // bytes but not a teleport page of 60.
    if (offset + 4 > page.size())
        return;
    for (int i = 0; i < 4; ++i)
        page[offset + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

void AppendUnitCommandName(std::vector<uint8_t>& page, const char* name)
{
    // Shorter pages have no name reference at 64, so they stay as they are.
    if (page.size() < 72)
        return;
    const size_t at = page.size();
    const char* text = name ? name : "";
    // The closing zero goes along, because SendUnitCommand reads the name as a C string. For
    // "Attack" on a fresh skill page the name starts at 72, the reference is 8 and the size
    // becomes 79; a null name adds the zero byte alone.
    page.insert(page.end(), text, text + std::strlen(text) + 1);
    // The reference counts from its own field to the first byte of the name.
    SetUnitCommandField(page, 64, int32_t(at - 64));
    SetUnitCommandField(page, 4, int32_t(page.size()));
}

void BattleActions::SendUnitCommand(const std::vector<uint8_t>& page)
{
    // The unit's field ends at byte 48, so a shorter page could not be read below.
    if (!core.networkGame || page.size() < 48)
        return;
    // The listener hears of the command with its sub-command, acting unit
    // and size (a skill's target, hex and name, a teleport's hex); the
    // command goes to the other machines as a numbered message.
    auto get32 = [&page](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(page[at + size_t(i)]) << (8 * i);
        return v;
    };
    UnitCommandRecord command;
    command.subCommand = get32(40);
    command.unit = int32_t(get32(44));
    command.size = get32(4);
    if (command.subCommand == kUnitCmdSkill && page.size() >= 72)
    {
        command.target = int32_t(get32(56));
        command.hex = int32_t(get32(60));
        command.skill = page.size() > 72 ? reinterpret_cast<const char*>(page.data() + 72) : "";
    }
    else if (command.subCommand == kUnitCmdTeleport && page.size() >= 60)
        command.hex = int32_t(get32(56));
    core.Listener().OnSendUnitCommand(command);
    // The call gets a copy, so the caller's page stays untouched. No length goes with the pointer;
    // the page carries it at offset 4, which is why appending a name must update that field.
    std::vector<uint8_t> message = page;
    core.Net().SendNetworkMessage(0, message.data());
}

// ---------------------------------------------------------------------------
// The targeting state

BattleActions::BattleActions(GMMRVCORE& owner) : core(owner)
{
}

int32_t BattleActions::GetTargetingMode() const
{
    return core.targetingKind;
}

const MRVSKILL* BattleActions::GetSelectedSkill() const
{
    return core.chosenSkill;
}

void BattleActions::SetTargetingMode(int32_t mode)
{
    // Clears the chosen skill, the pending target and all three point requests, so callers must
    // fill them in after this call, never before.
    ClearTargetValues();
    core.targetingKind = mode;
    // Outside the arena a started choice also switches the map's targeting mode. Mode 0 leaves
    // that value alone.
    if (mode != 0 && core.gameMode != MRV_GAME_MODE_ARENA)
        core.mapTargetingMode = 2;
}

void BattleActions::ClearTargetValues()
{
    // The targeting kind is not touched here; SetTargetingMode sets it right after.
    core.chosenSkill = nullptr;
    core.pendingTarget = ZPUID();
    summonRequest = ArenaPointRequest();
    resurrectRequest = ArenaPointRequest();
    teleportRequest = ArenaPointRequest();
}

bool BattleActions::IsPointTargeting() const
{
    // These kinds are set by SelectSummonPoint, SelectResurrectPoint and SelectTeleportPoint in
    // that order. Kind 2, the choice of a skill's target, is not among them.
    return core.targetingKind == 3 || core.targetingKind == 4 || core.targetingKind == 5;
}

void BattleActions::SpendSkill(MRVUNIT& unit, const MRVSKILL* skill)
{
    // Without a skill the action costs one action point.
    const int32_t cost = skill && skill->request_ap > 0 ? skill->request_ap : 1;
    if (skill)
    {
        const int32_t index = MRVUNIT::FindSkill(unit.skills, skill->name.GetText());
        // A skill missing from the unit's own list records no use, but its action points are still
        // charged.
        if (index >= 0)
            unit.SpentBattleSkill(uint32_t(index));
    }
    core.Net_SendSpentSkill(&unit, cost, 0);
    unit.SpendActionPoints(cost);
    // The other machines spend the same: the skill's use in this battle and
    // its action points.
    if (core.gameMode == MRV_GAME_MODE_ARENA)
        core.Net().Net_SendSpentSkillCommand(unit, skill, cost);
}

// ---------------------------------------------------------------------------
// The actions

void BattleActions::SelectSkill(const char* skillName)
{
    const MRVSKILL* skill = FindSkillByName(core, skillName);
    MRVUNIT* unit = core.GetActiveUnit();
    core.Listener().OnSelectSkill(skillName, unit);
    // Skills without a target or cast type, and those cast at a hex, are not started from here.
    if (!skill || !unit || skill->cast_target == MRV_SKILL_TARGET_NONE || skill->cast_type == MRV_SKILL_CAST_NONE ||
        skill->cast_type == MRV_SKILL_CAST_HEX)
        return;
    // A single or zone cast at friends, enemies or anyone waits for the
    // player's target: a zone used at once would have no centre.
    if (skill->IsTargetedCast())
    {
        SetTargetingMode(2);
        // Set after SetTargetingMode, which would otherwise wipe it.
        core.chosenSkill = skill;
        if (!cursorLock)
            core.SetCursor(2);
        return;
    }
    Attack(unit, skill, nullptr, -1);
    // The skill may have opened a point choice through UseSkill; clearing the targeting then would
    // lose the request before the player clicks.
    if (!IsPointTargeting())
        core.ClearTargeting();
    if (!cursorLock)
        core.SetCursor(0);
}

// Announces the skill, sends it to the peers and then runs it either as a plain attack or through
// UseSkill. The serial receives the value of BeginAttack for a plain attack and stays 0 on the
// other paths.
bool BattleActions::Attack(MRVUNIT* attacker, const MRVSKILL* skill, MRVUNIT* target, int32_t hex, uint32_t* serial)
{
    if (serial)
        *serial = 0;
    if (!skill || !attacker)
        return false;
    core.Listener().OnAttackWithSkill(*attacker, skill->name.GetText(), target, hex);
    if (core.gameMode != MRV_GAME_MODE_ARENA)
        core.Net_SendObjectsSync();
    bool spentSent = false;
    const MRVEFFECT* effect = skill->game_effect;
    const bool controlled = core.Net_IsLocalTurnOrOffline();
    // A self-cast doppel or morph is paid for before it starts, while the attacker still has the
    // form whose skill list SpendSkill searches. spentSent then prevents a second charge below.
    if (effect && (effect->doppel || effect->morphProfiles.GetCount() > 0) &&
        skill->cast_target == MRV_SKILL_TARGET_SELF && controlled)
    {
        SpendSkill(*attacker, skill);
        spentSent = true;
    }
    // A command that came from a peer is not sent on again, or it would travel back and forth.
    if (core.networkGame && !core.applyingReceivedCommand)
    {
        std::vector<uint8_t> page = BuildUnitCommand(kUnitCmdSkill, attacker->networkId);
        SetUnitCommandField(page, 56, target ? target->networkId : -1);
        SetUnitCommandField(page, 60, hex);
        AppendUnitCommandName(page, skill->name.GetText());
        // The attacker's draws so far: every machine must be at the same
        // point of the attacker's stream when the skill starts.
        SetUnitCommandField(page, 68, int32_t(attacker->random.GetDraws()));
        SendUnitCommand(page);
    }
    // The skill named Attack, in whatever case, goes through BeginAttack, and its cost is not
    // charged in this method.
    if (strcasecmp(skill->name.GetText(), "Attack") == 0 && !spentSent)
    {
        const uint32_t state = attacker->BeginAttack(target, skill, hex);
        if (serial)
            *serial = state;
        core.ClearTargeting();
        return true;
    }
    if (!UseSkill(skill, attacker, attacker->hex, target, hex))
        return false;
    // While a point is still to be chosen, the targeting stays open and nothing is spent yet.
    if (IsPointTargeting())
        attacker->ResetStates(false);
    else
    {
        core.ClearTargeting();
        if (controlled && !spentSent)
            SpendSkill(*attacker, skill);
    }
    return true;
}

void BattleActions::SelectSummonPoint(MRVUNIT* caster, const char* profile, const char* effect, const MRVSKILL* skill)
{
    if (!caster || !core.Net_IsLocalTurnOrOffline() || core.Battle().battleDecided)
        return;
    core.Listener().OnSelectSummonPoint(*caster, profile, effect);
    // A player's unit waits for a click, with the request holding what the summon needs. A
    // computer unit, a set summonLock or bit 0 of coreFlags leads to the random choice below.
    if (!core.IsComputerUnit(caster) && !summonLock && !(core.coreFlags & 1u))
    {
        SetTargetingMode(3);
        summonRequest.profile = profile ? profile : "";
        summonRequest.side = caster->side;
        summonRequest.effect = effect ? effect : "";
        summonRequest.unit = caster->id;
        core.chosenSkill = skill;
        ShowActionHint(TranslateText("Msg_SelectArea", "Msg_SelectArea"), nullptr, false);
        return;
    }
    CDynamicArray<uint32_t> cells;
    core.arenaScene.GetUnitMoveArea(caster, cells);
    // A move area of at most one cell leaves no real choice, so the hexes within radius 30 of the
    // caster are used instead.
    if (cells.GetCount() <= 1)
    {
        cells.RemoveAll();
        core.arenaScene.GetHexesInRadius(caster->hex, 30, cells);
    }
    if (cells.GetCount() == 0)
        return;
    // Fifteen random bits are scaled to the number of cells: 16384 with 10 cells gives index 5.
    // Even the highest draw, 32767, gives 9, so the index stays in range.
    const uint32_t index = uint32_t(int64_t(std::rand() & 0x7fff) * cells.GetCount() / 32768);
    const int32_t hex = int32_t(cells[index]);
    // The skill is paid for after the summon has succeeded. ChooseSummonArea passes no skill, so
    // that route costs nothing here.
    if (core.SummonUnit(profile, caster->side.GetText(), hex) && skill)
        SpendSkill(*caster, skill);
}

void BattleActions::SelectSkillArea(const char* profile, const char* effect, const MRVSKILL* skill)
{
    SelectSummonPoint(core.GetActiveUnit(), profile, effect, skill);
}

void BattleActions::ChooseSummonArea(const char* profile, const char* effect)
{
    core.Listener().OnChooseSummonArea(profile, effect);
    SelectSkillArea(profile, effect, nullptr);
}

void BattleActions::SelectResurrectPoint(const ZPUID& unit, const char* effect, const MRVSKILL* skill)
{
    if (!core.Net_IsLocalTurnOrOffline() || !MRVUNIT::FromId(unit))
        return;
    // The mode is set first because it resets resurrectRequest and the chosen skill, which are
    // filled right after.
    SetTargetingMode(4);
    resurrectRequest.unit = unit;
    resurrectRequest.effect = effect ? effect : "";
    core.chosenSkill = skill;
    ShowActionHint(TranslateText("msg_pointToResurect", "msg_pointToResurect"), nullptr, false);
    core.SetCursor(1);
}

void BattleActions::SelectTeleportPoint(const ZPUID& unit, const char* effect, const MRVSKILL* skill)
{
    if (!core.Net_IsLocalTurnOrOffline())
        return;
    // The hint is for human sides, but the targeting state below is set for computer sides too.
    if (core.IsCurrentPlaySideHuman())
        ShowActionHint(TranslateText("Msg_SelectTeleportPoint", "Msg_SelectTeleportPoint"), nullptr, false);
    SetTargetingMode(5);
    teleportRequest.unit = unit;
    teleportRequest.effect = effect ? effect : "";
    core.chosenSkill = skill;
}

void BattleActions::UnitDefend(MRVUNIT* unit)
{
    if (!unit)
        return;
    core.Listener().OnUnitDefend(*unit);
    // The unit defends here first; the command then lets the network peers repeat it.
    unit->Defend();
    if (core.networkGame)
        SendUnitCommand(BuildUnitCommand(kUnitCmdDefend, unit->networkId));
}

bool BattleActions::GiveUpTurn()
{
    MRVUNIT* unit = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!unit || !core.IsLocalUnit(unit))
        return false;
    // A unit still walking along a path cannot pass: it gets a message over its position, and its
    // turn and targeting stay as they were.
    if (unit->path.GetCount() > 0 && unit->GetState() == MRV_STATE_WALK)
    {
        core.ShowBattleMessage("Linotype_32_border", uint32_t(BattleMessageSettings::DebuffBattleMessageColor),
                               unit->position, TranslateText("sid_cant_in_motion", "sid_cant_in_motion"));
        return false;
    }
    core.ClearTargeting();
    unit->Pass();
    core.Screens().CloseInterface("ArenaInventoryInterface");
    if (core.networkGame)
        SendUnitCommand(BuildUnitCommand(kUnitCmdPass, unit->networkId));
    return true;
}

void BattleActions::ShowActionHint(const char* text, const MRVUNIT* unit, bool negative)
{
    if (!text)
        return;
    core.Listener().OnShowActionHint(text);
    // In the arena the text goes to the battle HUD, and the unit and the negative colour play no
    // part. On the world map it appears over the given unit, or over the active one when none is
    // given.
    if (core.gameMode == MRV_GAME_MODE_ARENA)
    {
        ArenaHudShowHint(text);
        return;
    }
    const MRVUNIT* over = unit ? unit : core.GetActiveUnit();
    if (!over)
        return;
    core.ShowBattleMessage(BattleMessageSettings::WorldmapBattleMessageFont.GetText(),
                           uint32_t(negative ? BattleMessageSettings::DebuffBattleMessageColor
                                             : BattleMessageSettings::BuffBattleMessageColor),
                           over->position, text);
}

// The unit command's battle sub-commands as the receiving machine applies
// them: a skill used (waits while its action runs), an effect added or
// resisted, a teleport, a resurrection, the skills of an event and a skill's
// spending. The random-checked ones end the game when the unit's draw
// counter differs from the sender's.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitSkills.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"

#include <string>

namespace {

// A skill by the text a command carries: its id, or the name the sender's
// skill goes by (the id and the name differ for most skills).
const MRVSKILL* FindSkillIn(const gmMRVSkillDatabase& skills, const std::string& name)
{
    // The id lookup comes first, so a skill whose id matches wins over another one whose name is
    // the same text.
    if (const MRVSKILL* skill = skills.FindSkill(name.c_str()))
        return skill;
    // The name scan ignores case and skips empty slots; when two skills share a name, the one with
    // the lower index is taken.
    for (uint32_t i = 0; i < skills.GetSkillCount(); ++i)
        if (const MRVSKILL* skill = skills.GetSkill(i); skill && skill->name.EqualNoCase(name.c_str()))
            return skill;
    return nullptr;
}

// Looks in the core's own databases first and turns to the global one only when they are absent or
// lack the skill. Null comes back for an empty or unknown text, so callers must cope with a
// missing skill.
const MRVSKILL* FindNetSkill(const GMMRVCORE& core, const std::string& name)
{
    if (name.empty())
        return nullptr;
    if (core.databases)
        if (const MRVSKILL* skill = FindSkillIn(core.databases->Skills(), name))
            return skill;
    return g_skillDatabase ? FindSkillIn(*g_skillDatabase, name) : nullptr;
}

} // namespace

// The result steers the queue loop: 2 keeps the message at the head, to be applied again on a
// later pass, 1 removes it and ends this pass, 0 removes it and lets the next message follow at
// once.
int32_t CoreNetGame::Net_ApplyArenaUnitCommand(MRVUNIT& unit, uint32_t sub, NetMessageQueue& queue, uint32_t offset,
                                             const uint8_t* message, uint32_t size)
{
    const uint32_t sequence = LoadU32LE(message + 32);
    const char* name = unit.unitId.GetText() ? unit.unitId.GetText() : "";
    const auto line = [&](const char* kind) {
        Net_Trace("process @%05u GMMRV_NM_UNIT_CMD [%s] for '%s'", sequence, kind, name);
    };
    // Only the low 16 bits of the word are compared, so 0x00012345 is checked as 0x2345. On a
    // mismatch Net_Fatal has already cleared networkGame, and the caller must return before it
    // changes the unit.
    const auto randomCheck = [&](uint32_t at) {
        if (unit.random.Check(uint16_t(LoadU32LE(message + at))))
            return true;
        Net_Fatal();
        return false;
    };
    const auto refused = [&](const char* kind) {
        LogWarning("refused GMMRV_NM_UNIT_CMD [%s]: a text leaves the message", kind);
        return 0;
    };
    std::string text, text2;
    bool present = false;
    switch (sub)
    {
    case UNIT_CMD_SKILL:
    {
        // The state word is 0 until the skill has been started. A later pass finds the stored
        // handle and skips the block below, so the draw check and the attack run once per message.
        uint32_t state = queue.StateAt(offset);
        if (state == 0)
        {
            // The text is read before the draw check: a malformed message is dropped with a
            // warning and does not end the network game.
            if (!ReadMessageString(message, size, 64, text, present))
                return refused("SKILL");
            if (!randomCheck(68))
                return 0;
            line("SKILL");
            MRVUNIT* target = Net_FindUnit(LoadU32LE(message + 56));
            const MRVSKILL* skill = FindNetSkill(core, text);
            uint32_t serial = 0;
            core.applyingReceivedCommand = true;
            core.Actions().Attack(&unit, skill, target, int32_t(LoadU32LE(message + 60)), &serial);
            core.applyingReceivedCommand = false;
            // A skill without a running action keeps a word that no state
            // carries: the next look ends it.
            state = serial ? serial : 0xFFFFFFFFu;
            queue.SetStateAt(offset, state);
        }
        // This also runs in the pass that started the skill. With the word 0xFFFFFFFF no wait
        // follows, and the message ends in that same pass.
        if (unit.HasStateParam(state))
        {
            netUnitWait = true;
            return 2;
        }
        Net_Trace("end @%05u GMMRV_NM_UNIT_CMD [PROCESSATTACK] for '%s'", sequence, name);
        return 1;
    }
    case UNIT_CMD_ADD_EFFECT:
    {
        if (!ReadMessageString(message, size, 68, text, present) ||
            !ReadMessageString(message, size, 72, text2, present))
            return refused("ADD_EFFECT");
        if (!randomCheck(64))
            return 0;
        line("ADD_EFFECT");
        MRVUNIT* source = Net_FindUnit(LoadU32LE(message + 56));
        // 0xFFFFFFFF stands for no side and skips the lookup.
        const uint32_t sideId = LoadU32LE(message + 60);
        const MRV_PLAYSIDE* side = sideId == 0xFFFFFFFFu ? nullptr : FindPlaysideByNetId(sideId, true);
        const MRVSKILL* skill = FindNetSkill(core, text);
        core.applyingReceivedCommand = true;
        // Byte 76 picks the outcome: 0 adds the effect, with bytes 77 and 78 as its flags, and any
        // other value only shows it as resisted.
        if (message[76] == 0)
            unit.EffectAdd(text2.c_str(), message[77] != 0, message[78] != 0, source, -1, side, skill);
        else
        {
            const MRVEFFECT* profile = nullptr;
            if (skill && skill->play_effect_fx_anyway && g_effectManager)
                profile = g_effectManager->FindProfile(text2.c_str());
            unit.ShowResisted(profile);
        }
        core.applyingReceivedCommand = false;
        // Unlike the other sub-commands here, a finished effect returns 0, so several queued
        // effects can be applied in one pass.
        return 0;
    }
    case UNIT_CMD_TELEPORT:
    {
        line("TELEPORT");
        const uint32_t hex = LoadU32LE(message + 56);
        const HexGraph* graph = core.arenaScene.GetGraph();
        // The hex must lie inside both the grid and the node list, because GetNode reads it next.
        // The compare is unsigned, so a -1 sent as 0xFFFFFFFF is turned away too.
        if (!graph || hex >= graph->grid.cellCount || hex >= graph->GetNodes().GetCount())
        {
            LogWarning("GMMRV_NM_UNIT_CMD [TELEPORT]: hex %u lies outside the arena", hex);
            return 1;
        }
        // A blocked or occupied target leaves the unit where it stands, and the message still
        // counts as applied.
        if ((graph->GetNode(hex).flags & (HEXNODE_IMPASSABLE | HEXNODE_OCCUPIED)) != 0)
            return 1;
        unit.SetHex(int32_t(hex));
        core.arenaScene.PlaceUnitsOnHexes(false);
        return 1;
    }
    case UNIT_CMD_RESSURECT:
    {
        if (!ReadMessageString(message, size, 64, text, present))
            return refused("RESSURECT");
        line("RESSURECT");
        const uint32_t otherId = LoadU32LE(message + 60);
        // 0xFFFFFFFF makes the unit itself the source of the effect.
        MRVUNIT* other = otherId == 0xFFFFFFFFu ? &unit : Net_FindUnit(otherId);
        unit.SetHex(int32_t(LoadU32LE(message + 56)));
        unit.UpdateScenePosition();
        core.applyingReceivedCommand = true;
        if (!text.empty())
            unit.EffectAdd(text.c_str(), true, false, other, -1, nullptr, nullptr);
        core.applyingReceivedCommand = false;
        return 1;
    }
    case UNIT_CMD_ON_EVENT_SKILLS:
    {
        line("ON_EVENT_SKILLS");
        MRVUNIT* other = Net_FindUnit(LoadU32LE(message + 56));
        unit.UpdateStats();
        const uint32_t index = LoadU32LE(message + 60);
        // The index is tested against the skill list as it stands after UpdateStats; with three
        // entries, 0 to 2 pass.
        if (index >= unit.skills.entries.GetCount() || !unit.skills.entries[index].skill)
            return 1;
        const MRVSKILL* skill = unit.skills.entries[index].skill;
        core.applyingReceivedCommand = true;
        // With byte 72 at 0 the skill is used, and it is spent only if UseSkill succeeds.
        // Otherwise the skill's game effect, if it has one, is taken off the unit.
        if (message[72] == 0)
        {
            if (core.UseSkill(skill, &unit, int32_t(LoadU32LE(message + 64)), other, int32_t(LoadU32LE(message + 68))))
                unit.SpentBattleSkill(index);
        }
        else if (skill->game_effect)
            unit.EffectDelByName(skill->game_effect->name.GetText(), false);
        core.applyingReceivedCommand = false;
        return 1;
    }
    case UNIT_CMD_SPENT_SKILL:
    {
        if (!ReadMessageString(message, size, 60, text, present))
            return refused("SPENT_SKILL");
        line("SPENT_SKILL");
        const MRVSKILL* skill = FindNetSkill(core, text);
        // The cost comes from the local skill data when the skill is known; the sender's number at
        // 56 counts only for an unknown one.
        unit.SpendActionPoints(skill ? skill->request_ap : int32_t(LoadU32LE(message + 56)));
        if (skill)
        {
            // A negative index means the unit does not hold this skill: its action points are gone
            // by now, but no skill use is spent.
            const int32_t index = MRVUNIT::FindSkill(unit.skills, skill->name.GetText());
            if (index >= 0)
            {
                unit.UpdateStats();
                unit.SpentBattleSkill(uint32_t(index));
            }
        }
        return 1;
    }
    // The Arena handler turns this negative result into 0, so an unknown sub-command is consumed
    // without effect.
    default: return -1;
    }
}

// The core's side of the battle opponent: the two battle owners with their
// driver trees, the services the battle nodes reach the core through, and
// the step of the owner that plays the active unit.

#include "game/core/gmMRVCore.h"

#include "game/ai/gmMRVArenaTasks.h"
#include "game/ai/gmMRVLogic.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"

namespace {

// The battle nodes' way into the core: each override forwards to a service of the core it was
// built with. It holds only a reference, so the core has to outlive it. StepBattleLogic registers
// it as the global opponent core before a driver tree runs.
class CoreArenaOpponent final : public ArenaOpponentCore
{
public:
    explicit CoreArenaOpponent(GMMRVCORE& core) : m_core(core) {}
    ~CoreArenaOpponent() override
    {
        // The global is cleared only while it still points here, so destroying one instance cannot
        // unhook another that was registered later.
        if (GetArenaOpponentCore() == this)
            SetArenaOpponentCore(nullptr);
    }

    GMMRV_ARENA_SCENE* GetArena() override { return &m_core.arenaScene; }
    bool IsCoverPending() const override { return (m_core.coreFlags & 0x20) != 0; }
    uint32_t GetActivationCount() const override { return m_core.Battle().battleActivations; }
    void UnitPass(MRVUNIT& unit) override
    {
        unit.Pass();
        m_core.Listener().OnArenaUnitPass(unit);
    }
    void GetHazardCells(MRVUNIT& unit, CDynamicArray<uint32_t>& out) override
    {
        m_core.arenaScene.GetHazardCells(&unit, out);
    }
    bool GetSkillEffects(const MRVSKILL& skill, MRVUNIT& caster, int32_t hex, MRVUNIT* target,
                         CDynamicArray<ArenaSkillEffect>& out) override
    {
        // Emptied first, so a failed build returns false with an empty list and no leftovers from
        // an earlier query.
        out.RemoveAll();
        CDynamicArray<SkillTargetEntry> entries;
        // Zero is the success result here. Without a target unit, -1 goes in place of its hex.
        if (m_core.Actions().BuildSkillTargets(&skill, &caster, hex, target, target ? target->hex : -1, entries) != 0)
            return false;
        for (const SkillTargetEntry& entry : entries)
        {
            ArenaSkillEffect effect;
            effect.unit = entry.unit;
            effect.effect = entry.effect;
            out.Add(effect);
        }
        return true;
    }
    bool UseSkill(MRVUNIT& unit, const MRVSKILL& skill, MRVUNIT* target, int32_t hex, bool& keepsActing) override
    {
        // Set before the attempt, so a refused attack also leaves the caller a defined value.
        keepsActing = false;
        if (!m_core.Actions().Attack(&unit, &skill, target, hex))
            return false;
        // A skill that plays an action (its attack or cast animation) goes
        // on; one applied at once leaves the unit idle.
        keepsActing = !unit.actionStates.IsEmpty() && unit.GetState() != MRV_STATE_IDLE &&
                      unit.GetState() != MRV_STATE_FINISHED;
        return true;
    }
    void SkillApplied(MRVUNIT& unit, const MRVSKILL& skill, MRVUNIT& target, int32_t hex, const char* effect) override
    {
        m_core.Listener().OnArenaSkillApplied(unit, skill.name.GetText(), target, hex);
        // A skill on the caster itself goes out as an added effect and is logged; one on another
        // unit goes out as the resurrect message with the hex. Either way the skill is spent once,
        // after the sends.
        if (&target == &unit)
        {
            m_core.Net().Net_SendAddEffect(&unit, &unit, -1, skill.name.GetText(), effect, false, 0, 0);
            m_core.LogSkillUse(&unit, &unit, skill.name.GetText());
        }
        else
            m_core.Net().Net_SendRessurect(&target, &unit, uint32_t(hex), effect);
        m_core.Actions().SpendSkill(unit, &skill);
    }
    void Decision(const MRVUNIT& unit, const char* text) override
    {
        // An installed sink replaces the listener, so a decision is reported to one of them and
        // not to both.
        if (m_core.Battle().battleDecisionSink)
            m_core.Battle().battleDecisionSink(unit, text);
        else
            m_core.Listener().OnArenaDecision(unit, text);
    }

private:
    GMMRVCORE& m_core;
};

// Builds one owner with the default root and hangs the arena driver node under it. If the root
// cannot be created, the owner is still returned, without the driver.
std::shared_ptr<GMMRVLOGIC> MakeBattleOwner()
{
    auto owner = std::make_shared<GMMRVLOGIC>();
    MRVLOGICNODE* root = CreateLogicNodeByName("default", owner.get());
    owner->SetRoot(root);
    if (root)
    {
        ZPUID driverId;
        owner->AddNode(root->id, driverId, "MRVLOGICNODE_PROCESS_UNITS_ARENA");
    }
    return owner;
}

} // namespace

void CoreBattle::BuildBattleLogic()
{
    // Each part is created only when missing, so StepBattleLogic can call this on every step and
    // the trees keep their state between steps.
    if (!battleOpponentCore)
        battleOpponentCore = std::make_shared<CoreArenaOpponent>(core);
    if (!battleLogicLocal)
        battleLogicLocal = MakeBattleOwner();
    if (!battleLogicComputer)
        battleLogicComputer = MakeBattleOwner();
}

void CoreBattle::StepBattleLogic(MRVUNIT& unit)
{
    BuildBattleLogic();
    // Registered again on every step, before Process, because the nodes find the core through this
    // global.
    SetArenaOpponentCore(battleOpponentCore.get());
    GMMRVLOGIC* owner = core.IsLocalUnit(&unit) ? battleLogicLocal.get() : battleLogicComputer.get();
    if (!owner)
        return;
    // A dead unit, or a stopped one that has no state or is idle, has its turn ended here: the
    // finished state is pushed after the reset and the tree does not run in this step.
    if (unit.hp <= 0 || ((unit.actionStates.IsEmpty() || unit.GetState() == MRV_STATE_IDLE) && unit.stopped))
    {
        unit.ResetStates(true);
        unit.PushState(MRV_STATE_FINISHED, -1);
        return;
    }
    if (core.Actions().aiDebug)
        owner->DebugRender("");
    owner->Process();
}

// Building the unit's stat block from its description, equipment, effects and
// skills; hit points, the spent points and their clamps; taking a profile.

#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"
#include "kernel/zp_log.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"

#include <algorithm>

namespace {

// UpdateStats compares this value with the one from the last build, so a change in the time of day
// alone triggers a rebuild.
int32_t DaytimeForStats()
{
    UnitGame* game = GetUnitGame();
    return game ? game->GetTimeOfDay() : 0;
}

// Adds the 36 stats and 17 modifiers of a bonus block and ORs its 8 flags.
void AddBonusBlock(const MRVSTATS& bonus, MRVSTATS& block)
{
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        block.stats[i] += bonus.stats[i];
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        block.mods[i] += bonus.mods[i];
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        block.flags[i] |= bonus.flags[i];
}

// The formula part of a stat alone, limited like the derived value.
int32_t FormulaPart(int32_t stat, const MRVSTATS& block)
{
    const MRVSTATFORMULA& formula = StatFormulaTable[stat];
    int64_t value = MRVSTATFORMULA::Eval(formula, block);
    if (value < formula.min)
        value = formula.min;
    else if (value > formula.max)
        value = formula.max;
    return int32_t(value);
}

// Multiplies in 64 bits and truncates toward zero: 15 per cent of 50 is 7, and -15 per cent is -7.
int32_t Percent(int32_t per, int32_t base)
{
    return int32_t(int64_t(per) * int64_t(base) / 100);
}

// The lower and upper bounds of a change of spent points s with derived d.
int32_t ClampSpentChange(int32_t request, int32_t spent, int32_t derived)
{
    // A positive request spends and a negative one gives back. With 5 derived and 2 spent the
    // range is -2 to 3, so a request of 10 becomes 3 and -4 becomes -2. If the derived value has
    // dropped below what is spent, nothing more can be spent.
    const int32_t low = spent > 0 ? -spent : 0;
    int32_t high = derived - spent;
    if (high < 0)
        high = 0;
    if (request < low)
        return low;
    return request < high ? request : high;
}

// Rescales v from maximum m to maximum M through the 32-bit fraction of the
// original; never 0 from a value that was not, never above M.
int32_t Rescale(int32_t value, int32_t from, int32_t to)
{
    // Both divisions round down: 30 of 100 rescaled to 150 gives 44, not 45, while a full value
    // maps exactly to the new maximum. The caller must pass a positive from, since it is the
    // divisor, and a value above 0, since 0 would come back as 1.
    const uint64_t q = uint64_t(uint32_t(value)) * 4294967295ull / uint64_t(uint32_t(from));
    const uint64_t scaled = (q * uint64_t(uint32_t(to))) / 4294967295ull;
    int64_t result = int64_t(scaled);
    if (result == 0)
        result = 1;
    if (result > to)
        result = to;
    return int32_t(result);
}

} // namespace

// ---------------------------------------------------------------------------
// Building

void MRVUNIT::ApplyEffectBonus(const MRVEFFECT& profile, MRVSTATS& block)
{
    // The block's ignore and paralysis marks are only set here, never cleared; BuildStats resets
    // them before the first effect.
    AddBonusBlock(profile.stats, block);
    if (profile.ignore_def)
        block.IgnoreDef = 1;
    if (profile.ignore_res)
        block.IgnoreRes = 1;
    if (profile.ignore_n_def)
        block.IgnoreNDef = 1;
    if (profile.ignore_n_res)
        block.IgnoreNRes = 1;
    if (profile.paralize)
        block.Paralize = 1;
    // The town defence bonus lifts def up to 90 at most, never past it, and
    // leaves a def already at 90 or above as it is.
    int32_t& def = block.stats[MRV_STAT_DEF];
    if (def < 90)
    {
        def = int32_t(std::min<int64_t>(int64_t(def) + profile.towndef, 90));
        // This runs once per effect, so a def pushed below zero by one effect is back at 0 before
        // the next one adds its own.
        if (def < 0)
            def = 0;
    }
}

// Def uses its full value gathered so far, while the other five use only their formula part,
// without points added directly to the stat.
MRVUNIT::PercentBases MRVUNIT::GetPercentBases(const MRVSTATS& block)
{
    PercentBases bases;
    bases.def = block.stats[MRV_STAT_DEF];
    bases.dmg = FormulaPart(MRV_STAT_DMG, block);
    bases.crit = FormulaPart(MRV_STAT_CRIT, block);
    bases.flee = FormulaPart(MRV_STAT_FLEE, block);
    bases.ini = FormulaPart(MRV_STAT_INI, block);
    bases.hp = FormulaPart(MRV_STAT_HP, block);
    return bases;
}

// Percentages are taken from the fixed bases, not from the running block, so they add up instead
// of compounding: two effects of 10 per cent on a base of 50 add 5 each.
void MRVUNIT::ApplyEffectPercents(const MRVEFFECT& profile, MRVSTATS& block, const PercentBases& bases)
{
    block.stats[MRV_STAT_DEF] += Percent(profile.def_per, bases.def);
    block.stats[MRV_STAT_DMG] += Percent(profile.dmg_per, bases.dmg);
    block.stats[MRV_STAT_CRIT] += Percent(profile.crit_per, bases.crit);
    block.stats[MRV_STAT_FLEE] += Percent(profile.flee_per, bases.flee);
    block.stats[MRV_STAT_HP] += Percent(profile.hp_per, bases.hp);
    block.stats[MRV_STAT_INI] += Percent(profile.ini_per, bases.ini);
}

// Fills out in a fixed order: description, side and town bonuses, effects, preview, equipment,
// skills, then percentages and limits. The skill list is changed too, because the skills granted
// on the way are merged into it; pass a copy if the unit's own list must stay as it is.
void MRVUNIT::BuildStats(const MRVEFFECT* preview, MRVSTATS& out, MRVUNITSKILLS& skillList)
{
    const MRVUNITDESC& d = Desc();
    UnitGame* game = GetUnitGame();
    const int32_t daytime = DaytimeForStats();
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        out.stats[i] = d.stats.stats[i];
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        out.mods[i] = d.stats.mods[i];
    // The block may hold an earlier build. Flags are only ORed in later, so an old one would
    // survive without this reset.
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        out.flags[i] = 0;
    out.Paralize = out.IgnoreDef = out.IgnoreRes = out.IgnoreNDef = out.IgnoreNRes = 0;
    out.MovWMLimit = movwmLimit;

    if (d.landguardian)
    {
        out.flags[MRV_FLAG_IMMUNE_PUSH] = 1;
        out.flags[MRV_FLAG_IMMUNE_TELEPORT] = 1;
        out.flags[MRV_FLAG_IMMUNE_MORPH] = 1;
        out.flags[MRV_FLAG_IMMUNE_DOPEL] = 1;
    }
    const MRV_PLAYSIDE* playside = game ? game->GetPlaysideByRaceName(side.GetText()) : nullptr;
    // The warrior value replaces the base value instead of adding to it. With the defaults, lord
    // type 1 inside a town adds 15 + 10 = 25 and another unit there 5 + 10 = 15. A missing game or
    // unknown side falls back to the base value.
    out.stats[MRV_STAT_RECOVERY] +=
        playside && playside->lordType == 1 ? UnitRules::WarriorRecovery : UnitRules::BaseRecovery;
    const MRVUNIT* leaderUnit = GetLeaderUnit();
    // A party member shares the town bonus when its leader is inside.
    if (IsInside() || (leaderUnit && leaderUnit->IsInside()))
        out.stats[MRV_STAT_RECOVERY] += UnitRules::TownRecovery;
    if (playside && playside->lordType == 2)
        out.stats[MRV_STAT_DISCOUNT] += 20;

    CDynamicArray<MRVGRANTEDSKILL> granted;
    const gmMRVSkillDatabase* skillDb = g_skillDatabase;
    // Effects name their skill as text, so it is looked up here; an empty or unknown name, or a
    // missing database, grants nothing.
    auto grant = [&](const ZPUID& source, const CString& skillName, int32_t uses) {
        const MRVSKILL* skill = skillDb && !skillName.IsEmpty() ? skillDb->FindSkill(skillName.GetText()) : nullptr;
        if (!skill)
            return;
        MRVGRANTEDSKILL& record = granted.AddNew();
        record.source = source;
        record.skill = skill;
        record.uses = uses;
    };
    // Fetched once and used for both passes, so the flat bonuses and the percentages come from the
    // same set of effects.
    const CDynamicArray<const MRVEFFECT*> effectProfiles = GetEffectProfiles();
    for (const MRVEFFECT* effect : effectProfiles)
        if (effect)
        {
            ApplyEffectBonus(*effect, out);
            grant(ZPUID(), effect->add_skill, effect->add_skill_uses);
        }
    // The preview effect is treated as one more active effect, here and in the percentage pass
    // below.
    if (preview)
    {
        ApplyEffectBonus(*preview, out);
        grant(ZPUID(), preview->add_skill, preview->add_skill_uses);
    }
    if (items)
        for (const ZPUID& slot : equipment)
        {
            const MRVUNITITEM* item = MRVUNITITEM::FromId(slot);
            const MRVITEM* profile =
                item && item->profile >= 0 ? items->ItemAt(uint32_t(item->profile)) : nullptr;
            if (!profile)
                continue;
            AddBonusBlock(profile->stats, out);
            if (profile->add_skill)
            {
                MRVGRANTEDSKILL& record = granted.AddNew();
                // The item's id marks the grant, so the merge can tell two items with the same
                // skill apart and keep the uses left for each. Skills from effects carry a blank
                // id.
                record.source = item->id;
                record.skill = profile->add_skill;
                record.uses = profile->add_skill_uses;
            }
        }
    // Has to come after all grants are collected and before the loop below, which also adds the
    // stats of granted skills.
    MRVUNITSKILLS::MergeGranted(granted, skillList);
    for (const MRVUNITSKILL& entry : skillList.entries)
        if (entry.skill && entry.cost == 0 && entry.usesLeft != 0 &&
            (entry.skill->activity_cycle == -1 || entry.skill->activity_cycle == daytime))
            AddBonusBlock(entry.skill->stats, out);
    // Done before the bases are taken, so the formulas are evaluated on modifiers that are not
    // negative.
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (out.mods[i] < 0)
            out.mods[i] = 0;
    // Taken once, after the flat bonuses and before the first percentage, so the order of the
    // effects does not alter the percentage amounts.
    const PercentBases bases = GetPercentBases(out);
    for (const MRVEFFECT* effect : effectProfiles)
        if (effect)
            ApplyEffectPercents(*effect, out, bases);
    if (preview)
        ApplyEffectPercents(*preview, out, bases);
    // Cancels recovery from every source, so it must follow all the steps that add to it. The
    // leader's flag counts for its party members too.
    if ((hexmapFlag & 0x100) || (leaderUnit && (leaderUnit->hexmapFlag & 0x100)))
        out.stats[MRV_STAT_RECOVERY] = 0;
    // Limited only at the end, so a penalty of 3 followed by a bonus of 5 on a stat of 0 gives 2,
    // not 5.
    for (int32_t stat : {MRV_STAT_STR, MRV_STAT_SPD, MRV_STAT_DEX, MRV_STAT_AGI, MRV_STAT_VIT})
        if (out.stats[stat] < 0)
            out.stats[stat] = 0;
}

void MRVUNIT::CalcStatsPreview(const MRVEFFECT* preview, MRVSTATS& out)
{
    // BuildStats merges grants into the list it is given; the copy keeps the preview from touching
    // the unit's own skills and uses left.
    MRVUNITSKILLS copy = skills;
    BuildStats(preview, out, copy);
}

// Rebuilds the stats on demand. The getters below call it first, so code that changes something
// the stats depend on only has to set statsDirty. A rebuild can also change hp, so read hp after
// this call, not before.
void MRVUNIT::UpdateStats()
{
    const int32_t daytime = DaytimeForStats();
    if (!statsDirty && statsDaytime == daytime)
        return;
    // The old values must be read before BuildStats overwrites the block in place.
    const int32_t oldMax = stats.GetHp();
    const int32_t oldPercent = oldMax ? int32_t(int64_t(hp) * 100 / oldMax) : 0;
    const int32_t oldView = stats.GetViewRadius();
    BuildStats(nullptr, stats, skills);
    const int32_t newMax = stats.GetHp();
    // Keeps the same share of health under a new maximum. A unit at 0 stays at 0, and when there
    // was no earlier maximum, hp is left alone.
    if (hp != 0 && oldMax != newMax && oldMax > 0)
        hp = Rescale(hp, oldMax, newMax);
    const int32_t newPercent = newMax ? int32_t(uint32_t(hp) * 100u / uint32_t(newMax)) : 0;
    // A change that leaves the whole percentage the same is not recorded.
    if (newPercent != oldPercent)
        RecordHpChange(oldPercent);
    // The fog update reveals again around the unit when its sight changed.
    viewRefresh = oldView != stats.GetViewRadius() || !statsBuilt;
    statsDirty = false;
    statsDaytime = daytime;
    statsBuilt = true;
    ++statsUpdates;
}

// ---------------------------------------------------------------------------
// Hit points

int32_t MRVUNIT::GetMaxHp()
{
    UpdateStats();
    return stats.GetHp();
}

int32_t MRVUNIT::GetHpPercent()
{
    const int32_t maximum = GetMaxHp();
    // Rounds down, so 1 of 200 hit points reads as 0 per cent; test hp itself to see whether any
    // are left.
    return maximum ? int32_t(uint32_t(hp) * 100u / uint32_t(maximum)) : 0;
}


// Returns the change that really took place: setting 120 on a unit with 90 of 100 stores 100 and
// returns 10.
int32_t MRVUNIT::SetHp(int32_t value)
{
    const int32_t maximum = GetMaxHp();
    // Read after GetMaxHp, because that call may rescale hp; otherwise the rescaling would be
    // counted in the returned change.
    const int32_t old = hp;
    const int32_t oldPercent = GetHpPercent();
    hp = value < 0 ? 0 : value > maximum ? maximum : value;
    if (hp != old)
        RecordHpChange(oldPercent);
    // A unit with hit points has no killer, so bringing one back also clears the old record.
    if (hp > 0)
        killer = ZPUID();
    return hp - old;
}

// Takes hit points measured against another maximum: 30 of 100 becomes 44 on a unit with a maximum
// of 150. Zero bypasses Rescale, which would turn it into 1.
int32_t MRVUNIT::SetHpScaled(int32_t value, int32_t ofMaximum)
{
    const int32_t maximum = GetMaxHp();
    // A maximum of 0 or less cannot scale anything: the value is stored as it
    // is, within the unit's own limits.
    if (ofMaximum <= 0 || value == 0 || ofMaximum == maximum)
        return SetHp(value);
    // Rescale reads its value as unsigned, so a negative one would turn into a huge number and end
    // up as full health.
    if (value < 0)
        return SetHp(0);
    return SetHp(Rescale(value, ofMaximum, maximum));
}

// Recovery is a percentage of the maximum, rounded down: 15 with a maximum of 50 heals 7. A unit
// at 0 is not revived, and the return value is what was really gained after the limit.
int32_t MRVUNIT::ApplyRecovery()
{
    if (hp == 0)
        return 0;
    UpdateStats();
    const int32_t heal = int32_t(int64_t(stats.GetRecovery()) * int64_t(GetMaxHp()) / 100);
    return SetHp(hp + heal);
}

// ---------------------------------------------------------------------------
// Points

int32_t MRVUNIT::GetMaxActionPoints()
{
    UpdateStats();
    return stats.GetAp();
}

int32_t MRVUNIT::GetActionPoints()
{
    UpdateStats();
    // Spent points are left untouched, so the remaining ones reappear once the paralysis is gone.
    if (stats.Paralize)
        return 0;
    const int32_t left = stats.GetAp() - spentAp;
    return left > 0 ? left : 0;
}

// Only the spent amount is stored. With 5 points, setting 3 left stores 2 spent; if the maximum
// later rises to 7, 5 are left. An n above the maximum gives a negative spent value.
void MRVUNIT::SetActionPointsLeft(int32_t n)
{
    UpdateStats();
    spentAp = stats.GetAp() - n;
}

int32_t MRVUNIT::ClampApChange(int32_t n)
{
    UpdateStats();
    return ClampSpentChange(n, spentAp, stats.GetAp());
}

// A negative n gives points back, at most as many as were spent. The return value is the change
// really applied.
int32_t MRVUNIT::SpendActionPoints(int32_t n)
{
    const int32_t spend = ClampApChange(n);
    spentAp += spend;
    // Paralysis also makes this 0, so such a unit goes to the finished state even with unspent
    // points.
    if (GetActionPoints() == 0)
    {
        ResetStates(true);
        PushState(MRV_STATE_FINISHED, -1);
    }
    else
        PushState(MRV_STATE_IDLE, -1);
    return spend;
}

int32_t MRVUNIT::GetUsePoints()
{
    UpdateStats();
    const int32_t left = stats.GetUp() - spentUp;
    return left > 0 ? left : 0;
}

// Only works out the permitted change; spentUp is left for the caller to update. ClampCoverPoints
// does the same for cover.
int32_t MRVUNIT::ClampUsePoints(int32_t n)
{
    UpdateStats();
    return ClampSpentChange(n, spentUp, stats.GetUp());
}

int32_t MRVUNIT::GetMaxCoverPoints()
{
    UpdateStats();
    return stats.Paralize ? 0 : stats.GetCover();
}

int32_t MRVUNIT::GetCoverPoints()
{
    UpdateStats();
    if (stats.Paralize)
        return 0;
    const int32_t left = stats.GetCover() - spentCover;
    return left > 0 ? left : 0;
}

int32_t MRVUNIT::ClampCoverPoints(int32_t n)
{
    UpdateStats();
    return ClampSpentChange(n, spentCover, stats.GetCover());
}

int32_t MRVUNIT::GetMaxInitiative()
{
    UpdateStats();
    return stats.GetIni();
}

// The stored penalty can take the raw value outside 10 to 100, so the limit is applied on every
// read.
int32_t MRVUNIT::GetInitiative()
{
    UpdateStats();
    const int32_t value = stats.GetIni() - iniPenalty;
    return value < 10 ? 10 : value > 100 ? 100 : value;
}

void MRVUNIT::SetInitiative(int32_t n)
{
    UpdateStats();
    const int32_t wanted = n < 10 ? 10 : n > 100 ? 100 : n;
    // The penalty is negative when the wanted value is above the derived one. With 40 derived, a
    // request of 5 is raised to 10 and stores 30.
    iniPenalty = stats.GetIni() - wanted;
}

// Here n is an amount to add to iniPenalty, so a positive n lowers the initiative. At a current
// value of 40 the range is -60 to 30, which keeps the result between 10 and 100.
int32_t MRVUNIT::ClampIniChange(int32_t n)
{
    UpdateStats();
    const int32_t room = stats.GetIni() - iniPenalty;
    const int32_t high = room - 10 > 0 ? room - 10 : 0;
    const int32_t low = room - 100 < 0 ? room - 100 : 0;
    if (n < low)
        return low;
    return n < high ? n : high;
}

int32_t MRVUNIT::GetLeadership()
{
    UpdateStats();
    return summon ? 0 : stats.GetLeadership();
}

int32_t MRVUNIT::GetPartyLeadershipCost() const
{
    int32_t cost = 0;
    for (const ZPUID& member : partyMembers)
        if (const MRVUNIT* unit = FromId(member))
            cost += unit->desc ? unit->desc->leadership_cost : 1;
    return cost;
}

// ---------------------------------------------------------------------------
// Profile

bool MRVUNIT::SetProfile(const char* profile, bool loadScene)
{
    // Cleared first, so a failed lookup leaves the unit without a description rather than with the
    // previous one. The rest of the unit is unchanged in that case.
    desc = nullptr;
    if (!unitDescs)
        return false;
    const MRVUNITDESC* found = unitDescs->Find(profile);
    if (!found)
        return false;
    desc = found;
    UnitGame* game = GetUnitGame();
    soundProfile =
        game && game->GetDatabases() ? game->GetDatabases()->Voices().FindProfile(found->sound_profile.GetText()) : -1;
    ReleaseScene();
    sceneReleased = true;
    profileName = found->id;
    iconName = found->icon.IsEmpty() ? CString("resources\\character_default_icon.t") : found->icon;
    if (g_graphics)
    {
        LoadIcon();
        // The default icon is also the fallback when the named one fails to load. The portraits
        // are set after this, so they show the name that was finally chosen.
        if (!iconTexture)
        {
            iconName = "resources\\character_default_icon.t";
            LoadIcon();
        }
    }
    // The unit portraits (normal, small and node layouts) show the same icon.
    description.portrait = iconName;
    description.portraitSmall = iconName;
    description.portraitNode = iconName;
    level = found->level;
    aggroRadius = found->aggro_radius;
    // Other units keep the skill points they had.
    if (found->race_leader)
        skillPoints = UnitRules::LeaderStartSkillGridPoints;
    // Lays down the grid entries before any stats are built, because BuildStats appends granted
    // skills behind them.
    skills.InitFromGrid(found->skill_grid);
    ClearInventory();
    for (const std::unique_ptr<MRVUNITITEM>& start : found->start_items)
    {
        if (!start || start->name.IsEmpty())
            continue;
        // The description's item serves as a template: each unit gets its own copy, and the
        // inventory refers to it by id.
        auto* item = new MRVUNITITEM(*start);
        // Set before the item is worn, because BuildStats finds an item's bonuses through this
        // index.
        if (items)
            item->profile = items->IndexOf(start->name.GetText());
        inventory.Add(item->id);
        if (item->wear)
            EquipInventoryItem(inventory.GetCount() - 1, false, nullptr);
    }
    // Forces the rebuild with the new description, skills and equipment, so that the line after it
    // can fill hp to the new maximum. This direct assignment replaces any rescaled value and,
    // unlike SetHp, records no change.
    statsDirty = true;
    UpdateStats();
    hp = stats.GetHp();
    movesSpent[0] = movesSpent[1] = 0;
    spentCover = spentAp = spentUp = iniPenalty = 0;
    iniPenalty += ClampIniChange(0);
    attackerRecords.clear();
    // Without loading, the unit stays marked as released from the step above.
    if (loadScene && !removed)
    {
        const CDynamicArray<MRVUNITSCENE>* list = GetLodList();
        // A missing scene is only logged; loading is still attempted.
        if (!list || (*list)[uint32_t(currentLod)].scene.IsEmpty())
            LogError("ERROR: %s, %d", "gmMRVUnit", 3968);
        LoadCharacterScene(GetSceneParentGroup());
        sceneReleased = false;
        UpdateScenePosition();
        AttachCharacterLight();
        SwitchLevelOfDetail(0);
    }
    return true;
}

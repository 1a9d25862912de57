// The battle set-up in "zptool core run" (attack, battle, retreat,
// autoresolve, arenaparams, options) and the arena list's commands "zptool
// core arenas", "zptool core select-arena" and "zptool core champion".
#include "zptool_core_battle.h"
#include "zptool_core_game.h"
#include "units/zptool_units_data.h"

#include "base/crt_rand.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_hexgraph.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Carries out the battle lines of a scripted session and four stand-alone commands over the same
// battle code. RunBattleVerb works on the session's live core, so its lines depend on each other:
// battle, retreat and fight look at the core's pending battle, and result needs arena mode. Lines
// that need game time run it themselves through session.Frame in 50 ms steps. The two arena list
// commands build a separate core in ArenaListRun, while the champion and share commands only parse
// numbers and call one rule function each.
MRVUNIT* FindBattleUnit(GMMRVCORE& core, const std::string& name)
{
    // The unique name wins over the unit id: the id is tried only when no unit in the world scene
    // has that name.
    if (MRVUNIT* unit = core.worldScene.FindUnitByUnicName(name.c_str()))
        return unit;
    return MRVUNIT::FindByUnitId(name.c_str());
}

void PrintBattleUnit(const MRVUNIT& unit)
{
    std::printf("unit %s side %s hex %d hp %d exp %d\n", unit.unitId.GetText(), unit.side.GetText(), unit.hex, unit.hp,
                unit.experience);
}

// The leader and its party members, each as a "unit" line.
void PrintParty(const ZPUID& leaderId)
{
    // The party is looked up by id, not by pointer, so this can be called after a battle. A leader
    // that no longer resolves prints nothing, and members that no longer resolve are skipped.
    MRVUNIT* leader = MRVUNIT::FromId(leaderId);
    if (!leader)
        return;
    PrintBattleUnit(*leader);
    for (const ZPUID& id : leader->partyMembers)
        if (const MRVUNIT* member = MRVUNIT::FromId(id))
            PrintBattleUnit(*member);
}

const char* UnitText(const MRVUNIT* unit)
{
    // A null unit still prints a word, which keeps the number of fields in the output line the
    // same.
    return unit ? unit->unitId.GetText() : "none";
}

// The session of the arena list commands: the program folder's kernel and
// file service, and a freshly built core whose tables the file fills.
struct ArenaListRun
{
    // Declared before the core because members are destroyed in reverse order: the core must go
    // while the kernel and services opened here still exist.
    UnitsData session;
    std::unique_ptr<GMMRVCORE> core;
    // How many of the session's log lines are already printed or deliberately skipped.
    size_t printed = 0;
    // The result of reading the arena file. It is kept apart from Open's return value, which is
    // false only when the session itself does not open.
    bool read = false;

    bool Open(const UnitsOptions& options, const std::string& file)
    {
        if (!session.Open(options))
            return false;
        core = std::make_unique<GMMRVCORE>();
        // Only the reading's log lines are shown.
        printed = session.Lines().size();
        // The tables as a core has them before its start.
        core->Battle().arenaList.clear();
        core->Battle().battleMusic.clear();
        core->Battle().arenaSplashes.clear();
        core->Battle().townDefenceEffects.clear();
        core->playSideIcons.clear();
        core->Sound().musicTable.clear();
        for (CoreTurns::DifficultyRule& row : core->Turns().difficultyRules)
            row = CoreTurns::DifficultyRule();
        // A failed read does not stop the command: the result is stored for PrintRead and Open
        // still returns true.
        read = core->Battle().ReadArenaList(file.c_str());
        PrintLog();
        return true;
    }

    void PrintRead() const { std::printf("read %d\n", read ? 1 : 0); }

    // The log lines written since the last call.
    void PrintLog()
    {
        // The position is a member, so each call carries on where the last one stopped and no line
        // is printed twice.
        for (; printed < session.Lines().size(); ++printed)
            std::printf("%s\n", session.Lines()[printed].c_str());
    }
};

void PrintArenaTables(const GMMRVCORE& core)
{
    for (const MRVARENAENTRY& e : core.Battle().arenaList)
        std::printf("arena \"%s\" scene \"%s\" playside \"%s\" type \"%s\" music \"%s\" time \"%s\" code %d\n",
                    e.name.GetText(), e.scene.GetText(), e.playside.GetText(), e.type.GetText(), e.music.GetText(),
                    e.time.GetText(), e.code);
    for (int32_t d = 0; d < 3; ++d)
    {
        // The row's index in the table is the difficulty number printed.
        const CoreTurns::DifficultyRule& r = core.Turns().difficultyRules[d];
        std::printf("difficulty %d exp_mult %d income_mult %d drop_chance %.2f max_dungeon_level %d resp_p %d "
                    "spell_cast %d %d %d\n",
                    d, r.expMult, r.incomeMult, double(r.dropChance), r.maxDungeonLevel, r.respP, r.spellCast ? 1 : 0,
                    r.spellCastA, r.spellCastB);
    }
    for (const MRVARENASPLASHSIDE& side : core.Battle().arenaSplashes)
        for (const MRVARENASPLASH& splash : side.screens)
            std::printf("splash %s %d \"%s\"\n", side.side.GetText(), splash.kind, splash.screen.GetText());
    for (size_t i = 0; i < core.Battle().townDefenceEffects.size(); ++i)
        std::printf("town_defence %zu \"%s\"\n", i, core.Battle().townDefenceEffects[i].GetText());
    for (const CString& name : core.Battle().battleMusic)
        std::printf("battlemusic \"%s\"\n", name.GetText());
    for (const MRVMUSICTRACK& track : core.Sound().musicTable)
    {
        // Tags are joined by single spaces, so "a" and "b" print as a b; a track without tags
        // prints "-".
        std::string attrs;
        for (const CString& tag : track.tags)
            attrs += std::string(attrs.empty() ? "" : " ") + tag.GetText();
        std::printf("music \"%s\" %s\n", track.file.GetText(), attrs.empty() ? "-" : attrs.c_str());
    }
}

} // namespace

std::string RunBattleVerb(CoreGame& session, const std::vector<std::string>& w)
{
    GMMRVCORE& core = session.Core();
    const std::string& verb = w[0];
    // Counts the arguments after the verb. A known verb with the wrong count matches no branch and
    // ends at the final "-", so "attack x" alone is reported as not a battle line.
    const size_t n = w.size() - 1;
    if ((verb == "attack" || verb == "autoresolve") && n == 2)
    {
        MRVUNIT* attacker = FindBattleUnit(core, w[1]);
        MRVUNIT* defender = FindBattleUnit(core, w[2]);
        // When both units are missing, the attacker's name is the one reported.
        if (!attacker || !defender)
            return "no unit '" + (attacker ? w[2] : w[1]) + "'";
        if (verb == "attack")
        {
            // The defender is passed first here. A refused attack is not an error of the line: it
            // prints "attack 0" and returns "".
            const bool ok = core.Battle().TryAttack(*defender, *attacker, false, false);
            std::printf("attack %d mode %d\n", ok ? 1 : 0, core.gameMode);
            return "";
        }
        // autoresolve fills its own record and does not read the core's pending battle.
        BattleInfo record;
        record.attacker = attacker;
        record.defender = defender;
        record.node = defender->hex;
        // The approach hex is the one the attacker came from, or its present hex when prevHex is
        // -1. With prevHex 41 and hex 42 it is 41; with prevHex -1 it is 42.
        record.attackerHex = attacker->prevHex != -1 ? attacker->prevHex : attacker->hex;
        // The ids are copied before the battle is resolved, so the printing afterwards does not
        // rely on unit pointers that may have gone stale.
        const ZPUID attackerId = attacker->id;
        const ZPUID defenderId = defender->id;
        if (!core.Battle().AutoResolveBattle(record))
            return "not resolved";
        std::printf("winner %s loser %s\n", core.Battle().autoBattleWinner.GetText(),
                    core.Battle().autoBattleLoser.GetText());
        PrintParty(attackerId);
        PrintParty(defenderId);
        return "";
    }
    if (verb == "battle" && n == 0)
    {
        const BattleInfo& b = core.Battle().battle;
        std::printf("battle %s %s hex %d approach %d arena \"%s\" neutrals %s\n", UnitText(b.attacker),
                    UnitText(b.defender), b.node, b.attackerHex, b.arenaName.GetText(),
                    b.neutralsSide.IsEmpty() ? "-" : b.neutralsSide.GetText());
        return "";
    }
    if (verb == "retreat" && n == 0)
    {
        // Only the attacker is required, because its id is read next and followed through the
        // retreat.
        if (!core.Battle().battle.attacker)
            return "no pending battle";
        const ZPUID attacker = core.Battle().battle.attacker->id;
        // The answer is taken before the retreat changes the state. It is only reported and does
        // not decide whether the next call is made.
        std::printf("retreat %d\n", core.Battle().CanRetreatFromBattle() ? 1 : 0);
        core.Battle().RetreatFromBattle();
        // Frames of 50 ms while the attacker walks back (at most a minute).
        for (int i = 0; i < 1200; ++i)
        {
            const MRVUNIT* unit = MRVUNIT::FromId(attacker);
            // The wait ends when the unit is gone, or when it has no path left, no pending move
            // request (negative means none) and no ordered state. All three must hold. The unit is
            // looked up afresh each frame because a frame may remove it.
            if (!unit || (unit->path.GetCount() == 0 && unit->moveRequest < 0 && !unit->IsOrderedState()))
                break;
            session.Frame(50);
        }
        if (const MRVUNIT* unit = MRVUNIT::FromId(attacker))
            std::printf("retreat %s at %d mode %d\n", unit->unitId.GetText(), unit->hex, core.gameMode);
        return "";
    }
    if (verb == "arenaparams" && n == 1)
    {
        const HexGraph* graph = core.worldScene.GetGraph();
        int32_t hex = 0;
        // The allowed range is -1 to the last cell: with 100 cells, -1 to 99. Without a graph the
        // upper bound is also -1, so only -1 passes.
        if (!ToolParseInt(w[1], -1, graph ? int32_t(graph->grid.cellCount) - 1 : -1, hex))
            return "bad hex";
        int32_t race = 0, type = 0;
        uint32_t town = 0;
        CString kind, daytime;
        core.Battle().GetArenaParams(uint32_t(hex), race, kind, type, town, daytime);
        // The town is unsigned, and the cast prints 0xFFFFFFFF as -1.
        std::printf("params race %d kind \"%s\" type %d town %d daytime \"%s\"\n", race, kind.GetText(), type,
                    int32_t(town), daytime.GetText());
        return "";
    }
    if (verb == "fight" && n == 0)
    {
        // Taken before the save is written. Without both units no frames are run, since there is
        // no battle to wait for.
        const bool pending = core.Battle().battle.attacker && core.Battle().battle.defender;
        core.Battle().WriteBattleSave();
        // Waits at most 100 frames, 5 seconds of game time, for arena mode. Running out is not an
        // error: the line then prints "fight 0".
        for (int32_t i = 0; i < 100 && core.gameMode != MRV_GAME_MODE_ARENA && pending; ++i)
            session.Frame(50);
        std::printf("fight %d mode %d arena \"%s\"\n", core.gameMode == MRV_GAME_MODE_ARENA ? 1 : 0, core.gameMode,
                    core.Battle().arenaFile.GetText());
        return "";
    }
    if (verb == "arena" && n == 0)
    {
        std::string queue;
        // Units are listed in the arena scene's own order, and ids that no longer resolve are left
        // out.
        for (const ZPUID& id : core.arenaScene.Units)
            if (const MRVUNIT* unit = MRVUNIT::FromId(id))
                queue += std::string(queue.empty() ? "" : ",") + unit->unitId.GetText();
        std::printf("arena state %d round %d active %s queue %s\n", core.Battle().arenaState, core.Battle().battleRound,
                    UnitText(MRVUNIT::FromId(core.arenaScene.GetActiveUnit())), queue.empty() ? "-" : queue.c_str());
        return "";
    }
    if (verb == "auto" && n == 1 && (w[1] == "0" || w[1] == "1"))
    {
        // Only the lowest bit changes: flags 0x6 become 0x7 with "1" and go back to 0x6 with "0".
        if (w[1] == "1")
            core.coreFlags |= 1u;
        else
            core.coreFlags &= ~1u;
        return "";
    }
    if (verb == "autoplay" && n == 1 && (w[1] == "0" || w[1] == "1"))
    {
        // Unlike auto, this goes through the core's own method instead of setting a flag bit.
        core.SetAutoGameMode(w[1] == "1");
        return "";
    }
    if (verb == "result" && n == 1)
    {
        if (core.gameMode != MRV_GAME_MODE_ARENA)
            return "no battle";
        for (const ZPUID& id : core.arenaScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                if (!unit->side.EqualNoCase(w[1].c_str()))
                    unit->hp = 0;
        return "";
    }
    if (verb == "untilover" && n <= 1)
    {
        // The default of 20000 frames is 1000 seconds of game time.
        int32_t limit = 20000;
        if (n == 1 && !ToolParseInt(w[1], 1, 1000000, limit))
            return "bad frame count";
        for (int32_t i = 0; i < limit; ++i)
        {
            // Tested before each frame, so a battle already over runs none. Finish state 2 alone
            // is not enough: the end screen must be open too.
            if (core.gameMode != MRV_GAME_MODE_ARENA ||
                (core.battleFinishState == 2 && core.Screens().IsInterfaceOpen("ArenaEndInterface")))
                break;
            session.Frame(50);
        }
        // Also printed when the frame limit is reached, so check the winner and mode to tell
        // whether the battle really ended.
        std::printf("over winner %s mode %d\n",
                    core.Battle().battleWinner.IsEmpty() ? "-" : core.Battle().battleWinner.GetText(), core.gameMode);
        return "";
    }
    if (verb == "leave" && n == 0)
    {
        core.Battle().ExitArena();
        std::printf("leave mode %d\n", core.gameMode);
        return "";
    }
    if (verb == "battleexp" && (n == 0 || n == 2))
    {
        // With a side and an amount, experience is added and nothing is printed; without
        // arguments, the entries are listed. A negative amount is accepted.
        if (n == 2)
        {
            int32_t amount = 0;
            if (!ToolParseInt(w[2], INT32_MIN, INT32_MAX, amount))
                return "bad amount";
            core.Battle().AddBattleExp(w[1].c_str(), amount);
            return "";
        }
        // A null text is replaced because passing null to %s is undefined.
        for (const CoreBattle::BattleExpEntry& entry : core.Battle().battleExp)
            std::printf("exp \"%s\" %d\n", entry.side.GetText() ? entry.side.GetText() : "", entry.experience);
        return "";
    }
    if (verb == "options" && n == 0)
    {
        // The options are read again first, so the printed values are those just loaded into the
        // core.
        core.Battle().ReadArenaOptions();
        std::printf("options healthbar %d grid %d bits 0x%x initiative %d\n", core.View().Bars().healthBarMode,
                    core.Battle().gridMode, core.coreFlags, core.Battle().initiativeDecrement);
        return "";
    }
    return "-";
}

int RunCoreArenas(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 1, options) || options.words.size() != 1)
        return ToolUsage("core");
    ArenaListRun run;
    // Only a session that does not open gives exit code 1. A file that could not be read still
    // prints the tables, then "read 0", and exits with 0.
    if (!run.Open(options, options.words[0]))
        return 1;
    // The tables first, whether the file was read last.
    PrintArenaTables(*run.core);
    run.PrintRead();
    return 0;
}

int RunCoreSelectArena(const ZpToolArgs& args)
{
    // This command's own options are picked out here and the remaining words go to
    // ParseUnitsOptions. That list has no leading command word, hence its start index of 0, not 1.
    std::vector<std::string> rest;
    std::string code, time, seed, count = "1";
    for (size_t i = 1; i < args.size(); ++i)
    {
        std::string* value = args[i] == "--code" ? &code : args[i] == "--time" ? &time
                             : args[i] == "--seed"  ? &seed
                             : args[i] == "--count" ? &count
                                                    : nullptr;
        // The option takes the next word whatever it looks like; an option at the very end has no
        // value and gives the usage text.
        if (value && i + 1 < args.size())
            *value = args[++i];
        else if (value)
            return ToolUsage("core");
        else
            rest.push_back(args[i]);
    }
    UnitsOptions options;
    int32_t codeValue = 0, countValue = 0;
    uint32_t seedValue = 0;
    // Exactly three words and a seed are required; code and time may be left out. The seed covers
    // the full unsigned 32-bit range.
    if (!ParseUnitsOptions(rest, 0, options) || options.words.size() != 3 || seed.empty() ||
        !ToolParseDecimal(seed, 0, 0xFFFFFFFFu, seedValue) || !ToolParseInt(count, 1, 100000, countValue) ||
        (!code.empty() && !ToolParseInt(code, INT32_MIN, INT32_MAX, codeValue)))
        return ToolUsage("core");
    ArenaListRun run;
    if (!run.Open(options, options.words[0]))
        return 1;
    run.PrintRead();
    // Seeded once, after the file is read, so earlier random draws cannot shift the result. The
    // picks then continue one sequence: a count of 3 gives three successive draws, not the same
    // one three times.
    crt_srand(seedValue);
    for (int32_t i = 0; i < countValue; ++i)
    {
        // Reset for each pick because SelectArena gets a pointer to it and may change it; the code
        // printed below is the value after the call.
        int32_t wanted = codeValue;
        const CString scene = run.core->Battle().SelectArena(options.words[1].c_str(), options.words[2].c_str(),
                                                    code.empty() ? nullptr : &wanted,
                                                    time.empty() ? nullptr : time.c_str());
        run.PrintLog();
        if (code.empty())
            std::printf("arena \"%s\" code -\n", scene.GetText());
        else
            std::printf("arena \"%s\" code %d\n", scene.GetText(), wanted);
    }
    return 0;
}

int RunCoreChampion(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("core");
    std::vector<ChampionCandidate> candidates;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const size_t colon = args[i].find(':');
        int32_t value = 0, healer = 0;
        // The missing colon is tested first, since the substr calls rely on its position. "12:1"
        // splits into value 12 and healer 1; a healer other than 0 or 1 is refused.
        if (colon == std::string::npos || !ToolParseInt(args[i].substr(0, colon), INT32_MIN, INT32_MAX, value) ||
            !ToolParseInt(args[i].substr(colon + 1), 0, 1, healer))
        {
            std::fprintf(stderr, "bad unit '%s' (VALUE:HEALER, HEALER 0 or 1)\n", args[i].c_str());
            return 1;
        }
        candidates.push_back({value, healer != 0});
    }
    // The result is a zero-based position in the order of the arguments, and a negative one means
    // no champion.
    const int32_t champion = ChooseChampionIndex(candidates);
    if (champion < 0)
        std::printf("champion none\n");
    else
        std::printf("champion %d\n", champion);
    return 0;
}

int RunCoreExpShare(const ZpToolArgs& args)
{
    int32_t pool = 0;
    // Only the pool is required. With no members, just the "left" line is printed.
    if (args.size() < 2 || !ToolParseInt(args[1], INT32_MIN, INT32_MAX, pool))
        return ToolUsage("core");
    std::vector<BattleExpShare> shares;
    for (size_t i = 2; i < args.size(); ++i)
    {
        int32_t weight = 0, room = 0, bonus = 0;
        char tail = 0;
        // The extra %c catches trailing text: "3:10:5" converts three fields and passes, "3:10:5x"
        // converts four and "3:10" only two, so both are refused. Weight and room must not be
        // negative, but the bonus may be.
        if (std::sscanf(args[i].c_str(), "%d:%d:%d%c", &weight, &room, &bonus, &tail) != 3 || weight < 0 || room < 0)
        {
            std::fprintf(stderr, "bad member '%s' (WEIGHT:ROOM:BONUSEXP)\n", args[i].c_str());
            return 1;
        }
        BattleExpShare share;
        share.weight = weight;
        share.room = room;
        share.bonusPercent = bonus;
        shares.push_back(share);
    }
    // The shares are filled in place with what each member was given and its bonus, and the return
    // value is what remains of the pool.
    const int32_t left = DistributeBattleExp(pool, shares);
    for (size_t i = 0; i < shares.size(); ++i)
        std::printf("share %zu given %d bonus %d\n", i, shares[i].given, shares[i].bonus);
    std::printf("left %d\n", left);
    return 0;
}

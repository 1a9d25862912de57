// zptool net record and net apply: one core acts for every side of a network
// game and writes the numbered game messages it sends; a second core (another
// run) applies them in order. Equal digests mean the two machines stayed in
// step; a divergence ends the apply with "Fatal for net game".
//
// With --battle both runs fight the sample battle adjusted by a battle
// scenario, the battle opponent playing every unit. The applying run fights
// the same battle with the same draws itself; the unit commands of both runs
// are left aside (the battle opponent of each run makes its own), every
// other message it would send is matched with the next one of the stream,
// and each recorded unit-state check goes through
// the core's dispatch at the matching change of the active unit, comparing
// the recording machine's checksums with its own units.
#include "kernel/zp_globals.h"
#include "zptool.h"
#include "ai/zptool_ai_battle.h"
#include "ai/zptool_ai_scenario.h"
#include "ai/zptool_ai_world_game.h"
#include "core/zptool_core_game.h"

#include "base/binary_io.h"
#include "base/crt_rand.h"
#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVWorldPlanner.h"
#include "game/core/battle/gmMRVBattleInfo.h"
#include "game/core/gmMRVUnitCheck.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs the core as one machine of a network game without a network, by taking over its message
// hooks. A recording run copies each message handed to netSendGameMessage into a byte stream. An
// applying run either feeds that stream to the core through netQueue or, for a battle, compares it
// in order with what its own core sends. The send hook has no user argument, so the current
// recorder or applier is reached through a file-level pointer. Both runs must start from the same
// map or battle, the same seed and the same registration of map objects, or the ids and random
// draws in the stream mean something else here. The two pointers below are filled by a static
// object at the end.
extern int (*g_netRecordRun)(const ZpToolArgs& args);
extern int (*g_netApplyRun)(const ZpToolArgs& args);

namespace {

// The sender id stored at byte 16 of every recorded message, a constant so that it is the same in
// every recording.
constexpr uint64_t kRecordUser = 0x0110000100000001ull;

// What the command line asked for. After a successful parse exactly one of scenario, mission and
// battle is filled; script and out belong to recording, stream and pokes to applying.
struct LockstepOptions
{
    std::string scenario, mission, battle, script, out, stream, program;
    int32_t seed = 1;
    // An edit of one recorded message before it is applied: the four bytes at offset of the
    // message numbered sequence are replaced by value, little-endian. "12:40:7" makes bytes 40 to
    // 43 of message @00012 read 7 0 0 0.
    struct Poke
    {
        uint32_t sequence, offset, value;
    };
    std::vector<Poke> pokes;
};

// Loads either a named mission map or a scenario file. A battle does not come through here; it is
// started by StartLockstepBattle.
bool LoadLockstepScenario(AiScenario& scenario, const LockstepOptions& options)
{
    if (!options.mission.empty())
    {
        const std::string name = options.mission == "sample" ? std::string("mission_vale") : options.mission;
        // A name holding a slash, a backslash or a dot is refused before the path is built, so a
        // mission is always a plain name directly under Resources/Maps.
        if (name.find_first_of("/\\.") != std::string::npos ||
            !scenario.LoadMission("Resources/Maps/" + name + ".scene", options.program))
        {
            ToolFail("unknown mission '%s'", options.mission.c_str());
            return false;
        }
        return true;
    }
    return scenario.Load(options.scenario, options.program);
}

// The sides that act, in turn order: every side but the neutrals that has a
// unit or a town on the map.
std::vector<MRV_PLAYSIDE*> ActingSides(GMMRV_ARENA_SCENE& scene)
{
    std::vector<MRV_PLAYSIDE*> sides;
    for (uint32_t i = 0; i < scene.Sides.GetCount(); ++i)
    {
        MRV_PLAYSIDE* side = scene.Sides.Get(i);
        if (!side || strcasecmp(side->raceName.GetText(), "neutral") == 0)
            continue;
        // A unit marked removed does not count. The town lookup below is only made when no unit
        // was found, because the or stops early.
        bool present = false;
        for (const ZPUID& unitId : scene.Units)
            if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
                present = present || (!unit->removed && unit->side.EqualNoCase(side->raceName.GetText()));
        CDynamicArray<ZPUID> towns;
        present = present || (scene.GetSideTowns(towns, side->raceName.GetText(), true) && !towns.IsEmpty());
        if (present)
            sides.push_back(side);
    }
    return sides;
}

// The recording machine: every message the core sends gets the next game
// sequence, is written to the stream and printed.
struct Recorder
{
    std::vector<uint8_t> stream;
    // Number of the last message written. It is raised before use, so the first message of a
    // stream is @00001.
    uint32_t sequence = 0;
};
// The hook below drops messages while this is null.
Recorder* g_recorder = nullptr;

// Fields used here: id at byte 0, full size at 4, sender at 16, sequence at 32 and, in a unit
// command, the command at 40.
void RecordGameMessage(GMMRVCORE&, const uint8_t* message)
{
    if (!g_recorder)
        return;
    // The size counts the header too, which lets messages lie back to back in the stream and lets
    // NetApply split them again without separators.
    const uint32_t size = LoadU32LE(message + 4);
    // The core's message is const, so the sender and the sequence are stamped into a copy.
    std::vector<uint8_t> copy(message, message + size);
    StoreU64LE(copy.data() + 16, kRecordUser);
    StoreU32LE(copy.data() + 32, ++g_recorder->sequence);
    g_recorder->stream.insert(g_recorder->stream.end(), copy.begin(), copy.end());
    const uint32_t id = LoadU32LE(message);
    const char* name = GameMessageName(id);
    if (id == GMMRV_NM_UNIT_CMD_ID)
        std::printf("sent @%05u GMMRV_NM_UNIT_CMD [%s]\n", g_recorder->sequence, UnitCommandName(LoadU32LE(message + 40)));
    else
        std::printf("sent @%05u %s\n", g_recorder->sequence, *name ? name : "?");
}

MRVUNIT* FindScriptUnit(AiScenario& scenario, GMMRV_ARENA_SCENE& scene, const MRV_PLAYSIDE* acting,
                        const std::string& name)
{
    // "#k" means the k-th unit, counted from 1, of the acting side that is still on the map, in
    // scene order. Any other word is tried as a scenario name first and as a unit id second.
    if (name.size() > 1 && name[0] == '#')
    {
        int32_t k = 0;
        if (!ToolParseInt(name.substr(1), 1, 100000, k) || !acting)
            return nullptr;
        // The count only drops for units that pass the tests before it. With "#2" k goes from 2 to
        // 1 at the first match and to 0 at the second, which is returned.
        for (const ZPUID& unitId : scene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(unitId);
                unit && !unit->removed && unit->side.EqualNoCase(acting->raceName.GetText()) && --k == 0)
                return unit;
        return nullptr;
    }
    if (MRVUNIT* unit = scenario.FindUnit(name))
        return unit;
    return MRVUNIT::FindByUnitId(name.c_str());
}

// Whatever the acting machine changed outside the commands it sent goes as
// creations, deletions and objects syncs: units not yet known get their
// making message (a party member after its leader, a garrison unit with its
// town), known units that left the map are deleted, then every unit, town
// and side is marked and synchronised.
void SendWholeState(GMMRVCORE& core, GMMRV_ARENA_SCENE& scene)
{
    // Counts down so that taking an entry out of the list does not make the loop skip its
    // neighbour.
    for (uint32_t i = core.Net().netUnits.GetCount(); i-- > 0;)
    {
        MRVUNIT* unit = MRVUNIT::FromId(core.Net().netUnits[i]);
        // Only a removed unit that the scene still lists and that no existing unit holds is
        // deleted; one with a living holder is left for that holder.
        if (unit && unit->removed && scene.Units.Find(unit->id) >= 0 && !MRVUNIT::FromId(unit->holder))
        {
            // The message is made from the unit itself, so it must go out before the unit loses
            // its registration and is destroyed.
            core.Net().Net_SendDeleteUnit(*unit);
            core.Net().Net_RmNetUnit(unit->id);
            scene.DeleteUnit(unit, true);
        }
    }
    // Sends the making message for each party or reserve member not yet known to the network,
    // naming the leader as its parent. The leader may stand in its own list and is passed over.
    const auto makeParty = [&](MRVUNIT& leader) {
        for (const CDynamicArray<ZPUID>* list : {&leader.partyMembers, &leader.reserve})
            for (const ZPUID& memberId : *list)
                if (MRVUNIT* member = MRVUNIT::FromId(memberId);
                    member && member != &leader && core.Net().netUnits.Find(memberId) < 0)
                    core.Net().Net_SendMakeUnit(*member, 0x110, leader.id, nullptr);
    };
    // Walks a copy, so the loop stays valid should the scene's list change while messages are
    // made.
    const CDynamicArray<ZPUID> units = scene.Units;
    for (const ZPUID& unitId : units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        {
            if (core.Net().netUnits.Find(unitId) < 0)
                core.Net().Net_SendMakeUnit(*unit, 0x13, ZPUID(), nullptr);
            // Called also for leaders that were known before, since a known leader may have gained
            // new members. It comes after the leader's own message because the members refer to
            // the leader's id.
            makeParty(*unit);
        }
    for (const ZPUID& townId : scene.Towns)
        if (MRVTOWN* town = MRVTOWN::FromId(townId))
            for (const ZPUID& unitId : town->garrison)
                if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
                {
                    if (core.Net().netUnits.Find(unitId) < 0)
                        core.Net().Net_SendMakeUnit(*unit, 2, town->ownId, nullptr);
                    makeParty(*unit);
                }
    // Marking comes last: by now every unit found above has had its making message, so the sync
    // does not speak of a unit the receiver was never told of.
    for (const ZPUID& unitId : core.Net().netUnits)
        core.Net_MarkObjectChanged(unitId);
    for (const ZPUID& townId : scene.Towns)
        if (MRVTOWN* town = MRVTOWN::FromId(townId))
            core.Net_MarkObjectChanged(town->ownId);
    for (uint32_t i = 0; i < scene.Sides.GetCount(); ++i)
        if (MRV_PLAYSIDE* side = scene.Sides.Get(i))
            core.Net_MarkObjectChanged(side->id);
    core.Net_SendObjectsSync();
}

// True when another unit stands on the hex. Removed units and units inside something do not block
// it, and neither does the walker itself.
bool LockstepHexHeld(const GMMRV_ARENA_SCENE& scene, const MRVUNIT& walker, int32_t hex)
{
    for (const ZPUID& unitId : scene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit != &walker && unit->hex == hex && !unit->removed && !unit->insideFlag && !unit->IsInside())
                return true;
    return false;
}

// The battle of the attacker and the defender on the defender's hex,
// resolved at once; true when it was.
bool ResolveBattleNow(GMMRVCORE& core, MRVUNIT* attacker, MRVUNIT* defender)
{
    // Both pointers must be valid, as their hexes are read here. A unit may be gone after the
    // battle, so callers that go on using one look it up again by id.
    BattleInfo battle;
    battle.attacker = attacker;
    battle.defender = defender;
    battle.node = defender->hex;
    battle.attackerHex = attacker->hex;
    return core.Battle().AutoResolveBattle(battle);
}

// The acting machine's units' actions carried out between two frames: walks
// hex by hex, attacks by the automatic resolution, map objects used.
void LockstepCarryOut(GMMRVCORE& core, GMMRV_ARENA_SCENE& scene)
{
    // A copy, because battles and used objects can take units off the map during the loop. Each id
    // is looked up afresh for the same reason.
    const CDynamicArray<ZPUID> units = scene.Units;
    for (const ZPUID& unitId : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || unit->actionStates.IsEmpty())
            continue;
        const uint32_t top = unit->GetState();
        if (top == MRV_STATE_WALK)
        {
            // The walk stops at the end of the path, when the move points run out or in front of
            // an occupied hex. With a path of 5 free hexes and 3 points left, three hexes are
            // walked and two stay in the path.
            while (!unit->path.IsEmpty() && unit->GetRemainingMovePoints(0) > 0 &&
                   !LockstepHexHeld(scene, *unit, int32_t(unit->path[0])))
            {
                // The hex is taken before the entry is removed; afterwards path[0] is already the
                // following step.
                unit->SetHex(int32_t(unit->path[0]));
                unit->path.RemoveAt(0);
                unit->SpendMovePoints(0, 1);
            }
            // The walk state ends either way. A unit with path left gets a waiting state and keeps
            // the rest of its path, otherwise the finished path is cleared.
            unit->PopState();
            if (!unit->path.IsEmpty())
                unit->PushState(MRV_STATE_WAITING, -1);
            else
                unit->ClearPath();
        }
        else if (top == MRV_STATE_INTERACT)
        {
            // The target is read before the states are reset, so the reset has no say in who is
            // fought.
            MRVUNIT* defender = MRVUNIT::FromId(unit->target);
            unit->ResetStates(false);
            if (!defender)
                continue;
            ResolveBattleNow(core, unit, defender);
            // An attack uses up all the move points the attacker has left, provided it survived;
            // hence the new lookup.
            if (MRVUNIT* still = MRVUNIT::FromId(unitId))
                still->SpendMovePoints(0, still->GetRemainingMovePoints(0));
        }
        else if (top == MRV_STATE_ENTER_TOWN)
        {
            // The object is fetched before targetObjectId is cleared below. An id that is no
            // longer valid gives null, and then nothing is used.
            GMMRVActionClass* object =
                IsLogicObjectValid(unit->targetObjectId) ? GMMRVActionClass::FromId(unit->targetObjectId) : nullptr;
            unit->ResetStates(false);
            unit->targetObjectId = ZPUID();
            MRVTOWN* town = object ? MRVTOWN::FromId(object->ownId) : nullptr;
            // A town of another side is attacked. The unit's own town, like any other map object,
            // is simply used.
            if (town && !LogicNamesEqual(town->side.GetText(), unit->side.GetText()))
            {
                const bool attacked = core.Battle().AttackTown(*town, *unit);
                // AttackTown may only have set up a battle, which shows in the game mode. It is
                // then resolved at once, and if that fails the start is cancelled so no half-begun
                // battle stays behind.
                if (attacked && core.gameMode == MRV_GAME_MODE_START_BATTLE && core.Battle().battle.attacker &&
                    !core.Battle().AutoResolveBattle(core.Battle().battle))
                    core.Battle().CancelStartBattle();
                // There is no arena to play here, so the mode goes back to the world map whatever
                // the battle did; the next unit's action starts from there.
                core.gameMode = MRV_GAME_MODE_WORLD_MAP;
                // When no attack took place the foreign town is used like an ordinary map object.
                if (MRVUNIT* still = MRVUNIT::FromId(unitId); still && !attacked)
                    core.World().UseMapObject(*town, *still);
                if (MRVUNIT* still = MRVUNIT::FromId(unitId))
                    still->SpendMovePoints(0, still->GetRemainingMovePoints(0));
            }
            else if (object)
                core.World().UseMapObject(*object, *unit);
            // Using the object may have pushed new states. They are dropped so that the next pass
            // does not carry them out.
            if (MRVUNIT* still = MRVUNIT::FromId(unitId); still && !still->actionStates.IsEmpty())
                still->ResetStates(false);
        }
    }
}

// Deletions of registered units that no longer exist on the acting machine.
void SendVanishedUnits(GMMRVCORE& core, const std::vector<std::pair<ZPUID, int32_t>>& before)
{
    // The list was taken before the turn. Net_SendDeleteUnit needs a living unit, so for one that
    // is gone the message is put together by hand from the network id remembered in the list.
    for (const auto& [id, netId] : before)
    {
        if (MRVUNIT::FromId(id) || netId < 0)
            continue;
        std::vector<uint8_t> message(NM_DELETE_UNIT_SIZE, 0);
        StoreU32LE(message.data(), GMMRV_NM_DELETE_UNIT);
        StoreU32LE(message.data() + 4, NM_DELETE_UNIT_SIZE);
        // A placeholder; the recorder overwrites this field with the real sequence number.
        StoreU32LE(message.data() + 32, 0xFFFFFFFFu);
        StoreU32LE(message.data() + 40, uint32_t(netId));
        core.Net().SendNetworkMessage(0, message.data());
    }
}

bool ParseLockstepArgs(const ZpToolArgs& args, bool record, LockstepOptions& options)
{
    // Begins at 1, after the command word. A flag that lacks its value matches no branch, since
    // free words may not begin with "--", and so makes the parse fail.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--mission" && hasValue)
            options.mission = args[++i];
        else if (args[i] == "--battle" && hasValue)
            options.battle = args[++i];
        else if (args[i] == "--data" && hasValue)
            options.program = args[++i];
        else if (args[i] == "--seed" && hasValue && ToolParseInt(args[i + 1], 0, 1 << 30, options.seed))
            ++i;
        else if (record && args[i] == "--script" && hasValue)
            options.script = args[++i];
        else if (record && args[i] == "--out" && hasValue)
            options.out = args[++i];
        else if (!record && args[i] == "--poke" && hasValue)
        {
            unsigned long long sequence = 0, offset = 0, value = 0;
            char tail = 0;
            // Exactly three fields must be read. In "12:40:7x" the trailing character is read as a
            // fourth, so the poke is refused. The value may also be written in hex, and a negative
            // one becomes too large and is refused by the range test.
            if (std::sscanf(args[++i].c_str(), "%llu:%llu:%lli%c", &sequence, &offset, &value, &tail) != 3 ||
                sequence > 0xFFFFFFFFull || offset > 0xFFFFFFFFull || value > 0xFFFFFFFFull)
                return false;
            options.pokes.push_back({uint32_t(sequence), uint32_t(offset), uint32_t(value)});
        }
        else if (args[i].rfind("--", 0) != 0 && options.scenario.empty() && options.mission.empty() &&
                 options.battle.empty())
            options.scenario = args[i];
        else if (!record && args[i].rfind("--", 0) != 0 && options.stream.empty())
            options.stream = args[i];
        else
            return false;
    }
    // With a battle, a free word before --battle is the stream.
    if (!options.battle.empty() && !record && options.stream.empty())
        options.stream.swap(options.scenario);
    // Counts the sources given and accepts only one. A mission together with a battle gives 2 and
    // is refused.
    if (int(!options.scenario.empty()) + int(!options.mission.empty()) + int(!options.battle.empty()) != 1)
        return false;
    // With a mission, the first free word is the stream.
    return record ? !options.script.empty() && !options.out.empty() : !options.stream.empty();
}

// The battle of --battle begun in the session as a network game whose
// every arena unit has a network id, the battle opponent playing all units.
bool StartLockstepBattle(CoreGame& session, const LockstepOptions& options)
{
    // The scenario is read before the session moves into the program folder.
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.battle, bytes))
        return false;
    BattleScenario scenario;
    std::string error;
    if (!ParseBattleScenario(std::string(bytes.begin(), bytes.end()), options.battle, scenario, error))
        return ToolFail("%s", error.c_str()), false;
    CoreOptions coreOptions;
    // Without --data the default program folder of CoreOptions stays in force.
    if (!options.program.empty())
        coreOptions.program = options.program;
    if (!session.Start(coreOptions) || !StartScenarioBattle(session, scenario, options.battle))
        return false;
    GMMRVCORE& core = session.Core();
    core.networkGame = 1;
    core.localTurn = true;
    // This machine is the main one: it plays the battles of computer sides.
    core.Net().netIsMainMachine = [] { return true; };
    // Map objects are registered before the remaining units. Both runs go through the same order,
    // so an object gets the same network id in both.
    core.Net().Net_RegisterMapObjects();
    const CDynamicArray<ZPUID> units = core.arenaScene.Units;
    // A negative network id means not registered yet. Units that already have one are passed over,
    // so none is added twice.
    for (const ZPUID& id : units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id); unit && unit->networkId < 0)
            core.Net().Net_AddNetUnit(id, true, false);
    // The battle opponent's draws start from this seed, so both runs must be given the same --seed
    // to fight the same battle.
    LetBattleOpponentPlayAll(core, options.seed);
    return true;
}

// The battle fought on to its end, onEachFrame after every frame (false
// stops it); the digest of "zptool ai battle" in digest. False when the
// battle did not end.
template <class OnFrame>
bool FightToTheEnd(CoreGame& session, uint64_t& digest, OnFrame onEachFrame)
{
    GMMRVCORE& core = session.Core();
    // Taken before the first frame, so a battle that is already decided still reports a digest.
    digest = BattleDigest(core);
    for (int32_t frame = 0; frame < 200000; ++frame)
    {
        if (core.Battle().battleDecided || core.gameMode != MRV_GAME_MODE_ARENA)
            return true;
        // Together with the frame limit this bounds a battle that never comes to a decision.
        if (core.Battle().battleActivations > 2000)
            return false;
        session.Frame(50);
        // Once the core leaves the arena mode the digest is no longer renewed. The result is that
        // of the last frame spent in the arena.
        if (core.gameMode == MRV_GAME_MODE_ARENA)
            digest = BattleDigest(core);
        // A false result therefore has two meanings, stopped by the callback or not ended;
        // ApplyBattle tells them apart with its own flag.
        if (!onEachFrame())
            return false;
    }
    return false;
}

int RecordBattle(LockstepOptions options, std::ifstream& script)
{
    // The session works in the program folder: the stream goes where asked.
    std::error_code failure;
    // Made absolute before the session starts, because a relative path would later be resolved
    // against the program folder. The script is already open and is not affected.
    const std::filesystem::path out = std::filesystem::absolute(options.out, failure);
    if (failure)
        return ToolFail("cannot write '%s'", options.out.c_str());
    options.out = out.string();
    std::string line;
    int lineNumber = 0;
    bool fought = false;
    CoreGame session;
    if (!StartLockstepBattle(session, options))
        return 1;
    GMMRVCORE& core = session.Core();
    Recorder recorder;
    g_recorder = &recorder;
    // Installed only after the battle has been set up, so messages from the setup are not
    // recorded. ApplyBattle installs its hook at the same point, which keeps both sequences
    // aligned.
    core.Net().netSendGameMessage = &RecordGameMessage;
    // Stands as the result when the script holds no "fight" line.
    uint64_t digest = BattleDigest(core);
    int failed = 0;
    while (!failed && std::getline(script, line))
    {
        ++lineNumber;
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#')
            continue;
        // A battle script can do one thing, once. A second "fight" is refused because the battle
        // has already run to its end.
        if (verb != "fight" || fought)
        {
            std::fprintf(stderr, "zptool: %s:%d: %s\n", options.script.c_str(), lineNumber,
                         verb == "fight" ? "the battle is over" : "a battle script holds only 'fight'");
            failed = 1;
            break;
        }
        fought = true;
        if (!FightToTheEnd(session, digest, [] { return true; }))
            failed = ToolFail("the battle does not end");
        else
            std::printf("end\n");
    }
    g_recorder = nullptr;
    core.Net().netSendGameMessage = nullptr;
    if (failed)
        return 1;
    // Reached only when every script line succeeded; a failed recording leaves no new stream.
    if (!ToolWriteFile(options.out, recorder.stream))
        return ToolFail("cannot write '%s'", options.out.c_str());
    std::printf("digest %016llx\n", static_cast<unsigned long long>(digest));
    return 0;
}

int NetRecord(const ZpToolArgs& args)
{
    LockstepOptions options;
    if (!ParseLockstepArgs(args, true, options))
        return ToolUsage("net");
    std::ifstream script(options.script);
    if (!script)
        return ToolFail("cannot read '%s'", options.script.c_str());
    // A battle starts its own session, so it branches off before a world map scenario is loaded.
    if (!options.battle.empty())
        return RecordBattle(options, script);
    AiScenario scenario;
    if (!LoadLockstepScenario(scenario, options))
        return 1;
    GMMRVCORE& core = scenario.Core();
    GMMRV_ARENA_SCENE& scene = scenario.Scene();
    Recorder recorder;
    g_recorder = &recorder;
    core.networkGame = 1;
    core.localTurn = true;
    core.Net().netSendGameMessage = &RecordGameMessage;
    // NetApply syncs the same generator with its own --seed before the first message.
    core.gameRandom.Sync(uint32_t(options.seed));
    core.Net().Net_RegisterMapObjects();
    std::vector<MRV_PLAYSIDE*> sides = ActingSides(scene);
    if (sides.empty())
        return ToolFail("no side acts on this map");
    size_t acting = 0;
    core.turnNumber = 1;
    std::string line;
    int lineNumber = 0;
    int failed = 0;
    while (std::getline(script, line))
    {
        ++lineNumber;
        std::istringstream words(line);
        std::string verb, a, b;
        if (!(words >> verb) || verb[0] == '#')
            continue;
        words >> a >> b;
        // The side whose turn it is now. It gives "#k" its meaning and owns the units of "make".
        MRV_PLAYSIDE* side = sides[acting];
        const auto bad = [&](const char* why) {
            std::fprintf(stderr, "zptool: %s:%d: %s\n", options.script.c_str(), lineNumber, why);
            failed = 1;
        };
        int32_t hex = 0;
        if (verb == "move" || verb == "attack" || verb == "mark" || verb == "marktree" || verb == "delete")
        {
            MRVUNIT* unit = FindScriptUnit(scenario, scene, side, a);
            if (!unit)
            {
                bad("unknown unit");
                break;
            }
            if (verb == "move")
            {
                if (!ToolParseInt(b, 0, 1 << 24, hex))
                {
                    bad("bad hex");
                    break;
                }
                // The unit is put on the hex directly, with no path or move points involved; the
                // message then tells the other machine to bring it there.
                unit->SetHex(hex);
                core.Net().Net_SendMove(unit, uint32_t(hex));
            }
            else if (verb == "attack")
            {
                MRVUNIT* target = FindScriptUnit(scenario, scene, side, b);
                if (!target)
                {
                    bad("unknown target");
                    break;
                }
                const bool resolved = ResolveBattleNow(core, unit, target);
                std::printf("battle %s %s %s\n", a.c_str(), b.c_str(),
                            resolved ? core.Battle().autoBattleWinner.GetText() : "none");
                // The battle's outcome is not described by any command, so everything it changed
                // goes out as state.
                SendWholeState(core, scene);
            }
            else if (verb == "mark")
                core.Net_MarkObjectChanged(unit->id);
            else if (verb == "marktree")
                core.Net().Net_MarkTreeChanged(unit->id);
            else
            {
                core.Net().Net_SendDeleteUnit(*unit);
                core.Net().Net_RmNetUnit(unit->id);
                scene.DeleteUnit(unit, true);
            }
        }
        else if (verb == "sync")
            core.Net_SendObjectsSync();
        else if (verb == "fight")
        {
            bad("'fight' needs --battle");
            break;
        }
        else if (verb == "make")
        {
            if (!ToolParseInt(b, 0, 1 << 24, hex))
            {
                bad("bad hex");
                break;
            }
            MRVUNIT* unit = scene.CreateUnitFromProfile(a.c_str(), false, true, false);
            if (!unit)
            {
                bad("unknown profile");
                break;
            }
            // The unit joins the side and gets its hex before the message is made, so that the
            // message describes a placed unit.
            scene.AddUnit(unit->id, 0, side->raceName.GetText(), hex, false);
            core.Net().Net_SendMakeUnit(*unit, 0x13, ZPUID(), nullptr);
        }
        else if (verb == "endturn")
        {
            // The next side in turn order acts, and the turn number rises when the order wraps.
            // With three sides in turn 1, the third side's "endturn" passes to the first side and
            // begins turn 2.
            acting = (acting + 1) % sides.size();
            const int32_t turn = acting == 0 ? core.turnNumber + 1 : core.turnNumber;
            // Drawn once and used both in the message and in the local turn start, so both
            // machines begin the turn with the same seed.
            const uint32_t seed = core.gameRandom.Next();
            core.Net().Net_SendNextTurn(turn, sides[acting]->raceName.GetText(), seed);
            core.Net().Net_BeginNextTurn(turn, sides[acting]->raceName.GetText(), seed);
        }
        else if (verb == "play")
        {
            // The computer opponent plays every side whole turns; what its
            // turn changed goes out as creations, deletions and syncs.
            int32_t turns = 0;
            if (!ToolParseInt(a, 1, 100, turns))
            {
                bad("bad turn count");
                break;
            }
            // A network game: the planner also takes any item, resource
            // heaps and dungeons.
            ToolWorldGame game(core, scenario.Databases(), true);
            // The planner reaches the world through this global, so it must point at the local
            // game object for as long as the turns below are played.
            ScopedGlobal<LogicWorldGame> useGame{g_logicWorldGame, &game};
            // Seeded anew by each "play" line, so the C library draws of a line do not depend on
            // what earlier lines used up.
            crt_srand(uint32_t(options.seed));
            // Counted in side turns and begun with the side now acting: "play 2" with three sides
            // plays six.
            for (int32_t played = 0; played < turns * int32_t(sides.size()) && !failed; ++played)
            {
                MRV_PLAYSIDE* now = sides[acting];
                now->playerType = 0;
                // The logic tree is built the first time the side plays and is kept for its later
                // turns.
                if (!now->logicOwner)
                    core.InitSideLogic(*now);
                auto* owner = static_cast<GMMRVLOGIC*>(now->logicOwner.get());
                if (!owner)
                {
                    bad("a side has no logic tree");
                    break;
                }
                // Gives the side's units their move points back, which LockstepCarryOut then
                // spends.
                for (const ZPUID& unitId : scene.Units)
                    if (MRVUNIT* unit = MRVUNIT::FromId(unitId);
                        unit && unit->side.EqualNoCase(now->raceName.GetText()))
                        unit->movesSpent[0] = 0;
                // Pairs each registered unit with its network id while it still exists; after the
                // turn a destroyed unit could no longer be asked for it.
                std::vector<std::pair<ZPUID, int32_t>> before;
                for (const ZPUID& id : core.Net().netUnits)
                    if (const MRVUNIT* unit = MRVUNIT::FromId(id))
                        before.emplace_back(id, unit->networkId);
                game.turnOver = false;
                // The planner decides and the units act in alternation, until the planner ends the
                // turn or the frame limit is reached. Nothing is carried out in the frame that
                // ends the turn.
                for (int32_t frames = 0; !game.turnOver && frames < 20000; ++frames)
                {
                    owner->Process();
                    if (!game.turnOver)
                        LockstepCarryOut(core, scene);
                }
                // Destroyed units are reported first, then the state of those that remain, and
                // only then the turn change, so the receiver has the full result before the next
                // side begins.
                SendVanishedUnits(core, before);
                SendWholeState(core, scene);
                acting = (acting + 1) % sides.size();
                const int32_t turn = acting == 0 ? core.turnNumber + 1 : core.turnNumber;
                const uint32_t seed = core.gameRandom.Next();
                core.Net().Net_SendNextTurn(turn, sides[acting]->raceName.GetText(), seed);
                core.Net().Net_BeginNextTurn(turn, sides[acting]->raceName.GetText(), seed);
            }
        }
        else
        {
            bad("unknown line");
            break;
        }
    }
    // Sends what "mark" lines left waiting after the last sync. It has to happen while the hook is
    // still installed, or the messages would be missing from the stream.
    core.Net_SendObjectsSync();
    g_recorder = nullptr;
    core.Net().netSendGameMessage = nullptr;
    if (failed)
        return 1;
    if (!ToolWriteFile(options.out, recorder.stream))
        return ToolFail("cannot write '%s'", options.out.c_str());
    std::printf("digest %s\n", ComputeLogicGameDigest().c_str());
    return 0;
}

// The walks the applied commands start, carried out at once between frames.
void FinishWalks(GMMRV_ARENA_SCENE& scene)
{
    // Unlike LockstepCarryOut this checks neither move points nor occupied hexes: the recording
    // machine has already made the move, so the unit must arrive at the end of its path.
    for (const ZPUID& unitId : scene.Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || unit->actionStates.IsEmpty() || unit->GetState() != MRV_STATE_WALK)
            continue;
        while (!unit->path.IsEmpty())
        {
            unit->SetHex(int32_t(unit->path[0]));
            unit->path.RemoveAt(0);
        }
        unit->PopState();
        unit->ClearPath();
    }
}

// The applying machine of a battle: what its core sends, matched in order
// with the stream's messages.
struct BattleApplier
{
    std::vector<std::vector<uint8_t>> recorded;
    // Index of the next recorded message to be matched; everything before it has been used up.
    size_t next = 0;
    std::vector<std::vector<uint8_t>> sent;
};
BattleApplier* g_applier = nullptr;

// Keeps a full copy, since the matching only happens after the frame, when the core's buffer may
// no longer hold the message.
void CollectSentMessage(GMMRVCORE&, const uint8_t* message)
{
    if (g_applier)
        g_applier->sent.emplace_back(message, message + LoadU32LE(message + 4));
}

void PrintMismatchLines(const std::string& line)
{
    // The spelling is part of the text searched for. Whatever stands before the marker in the log
    // line is cut off; the other two kinds of line are printed whole.
    const size_t at = line.find("missmatch unit data");
    if (at != std::string::npos)
        std::printf("%s\n", line.c_str() + at);
    else if (line.find("unit check:") != std::string::npos || line.find("GMMRV_NM_ARENA_NEXT_UNIT:") != std::string::npos)
        std::printf("%s\n", line.c_str());
}

// Each message the core sent since the last frame matched with the next one
// of the stream; the recorded unit checks applied through the dispatch.
// False (after a line) on a divergence.
bool ApplyDueMessages(GMMRVCORE& core, BattleApplier& applier)
{
    std::vector<std::vector<uint8_t>> sent;
    // Takes the batch out first, so messages the core sends during the dispatch below collect in
    // the emptied list and are matched after the next frame, not in the middle of this loop.
    sent.swap(applier.sent);
    for (const std::vector<uint8_t>& own : sent)
    {
        const uint32_t id = LoadU32LE(own.data());
        // Left out here and in the recorded list built by ApplyBattle, so the remaining messages
        // of both runs line up one to one.
        if (id == GMMRV_NM_UNIT_CMD_ID)
            continue;
        if (applier.next >= applier.recorded.size())
        {
            std::printf("diverged: %s sent past the end of the stream\n", GameMessageName(id));
            return false;
        }
        const std::vector<uint8_t>& message = applier.recorded[applier.next++];
        const uint32_t sequence = LoadU32LE(message.data() + 32);
        // Only the kind of message is compared. The contents count for the unit checks, which go
        // through the dispatch below.
        if (LoadU32LE(message.data()) != id)
        {
            std::printf("diverged @%05u: %s sent where the stream holds %s\n", sequence, GameMessageName(id),
                        GameMessageName(LoadU32LE(message.data())));
            return false;
        }
        if (id != GMMRV_NM_ARENA_NEXT_UNIT)
            continue;
        // The check ends the previous unit's turn here as on a machine that
        // waits for it; this machine already began the new unit's turn.
        // It plays its own banners and arena states too: the check neither
        // waits for them nor moves them.
        const uint32_t activations = core.Battle().battleActivations;
        const int32_t arenaState = core.Battle().arenaState;
        const bool phaseDone = core.Battle().arenaPhaseDone;
        // Forced on for the dispatch, so that the check does not wait for a phase this machine is
        // still showing; the old value is put back afterwards together with the two others.
        core.Battle().arenaPhaseDone = true;
        // The new unit's turn-start record keeps the arena busy until the
        // next frame works it off; a waiting machine takes the check then,
        // here it is worked off first.
        const CDynamicArray<ZPUID> units = core.arenaScene.Units;
        for (const ZPUID& unitId : units)
            if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
                if (!unit->attackerRecords.empty() && !unit->applyingEffect)
                    unit->ProcessEventSkills();
        // A queue of its own for this one message, so the dispatch takes exactly the check that is
        // due.
        NetMessageQueue queue;
        queue.Append(message.data());
        core.Net().Net_ProcessGameMessage(queue, 0);
        core.Battle().battleActivations = activations;
        core.Battle().arenaState = arenaState;
        core.Battle().arenaPhaseDone = phaseDone;
    }
    return true;
}

int ApplyBattle(const LockstepOptions& options, std::vector<std::vector<uint8_t>> recorded)
{
    CoreGame session;
    // Set before the battle starts, so that mismatch lines are caught from the first frame on.
    session.SetLogHook(&PrintMismatchLines);
    if (!StartLockstepBattle(session, options))
        return 1;
    GMMRVCORE& core = session.Core();
    BattleApplier applier;
    // Unit commands are dropped while the order of all the other messages is kept.
    for (std::vector<uint8_t>& message : recorded)
        if (LoadU32LE(message.data()) != GMMRV_NM_UNIT_CMD_ID)
            applier.recorded.push_back(std::move(message));
    g_applier = &applier;
    core.Net().netSendGameMessage = &CollectSentMessage;
    core.Net().netTrace = [](const char* text) {
        if (std::strncmp(text, "process @", 9) == 0)
            std::printf("%s\n", text);
    };
    bool inStep = true;
    uint64_t digest = 0;
    // The callback stores its result in inStep as well, which separates a divergence from a battle
    // that merely did not end.
    const bool ended = FightToTheEnd(session, digest, [&] { return inStep = ApplyDueMessages(core, applier); });
    g_applier = nullptr;
    core.Net().netSendGameMessage = nullptr;
    core.Net().netTrace = nullptr;
    // Leftover messages are a divergence too. With 12 recorded and next at 10, two were never sent
    // here. After an earlier divergence the leftovers say nothing new and are not reported.
    if (inStep && applier.next < applier.recorded.size())
    {
        std::printf("diverged: %zu messages of the stream were never sent here\n",
                    applier.recorded.size() - applier.next);
        inStep = false;
    }
    if (ended)
        std::printf("end\n");
    std::printf("digest %016llx\n", static_cast<unsigned long long>(digest));
    // Success needs both: all messages matched and the battle fought to its end.
    return inStep && ended ? 0 : 1;
}

int NetApply(const ZpToolArgs& args)
{
    LockstepOptions options;
    if (!ParseLockstepArgs(args, false, options))
        return ToolUsage("net");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.stream, bytes))
        return ToolFail("cannot read '%s'", options.stream.c_str());
    // The stream: whole messages back to back.
    NetMessageQueue queue;
    std::vector<std::vector<uint8_t>> messages;
    for (size_t at = 0; at < bytes.size();)
    {
        // 40 bytes is the smallest message accepted, which also makes sure that the size and the
        // sequence can be read.
        if (bytes.size() - at < 40)
            return ToolFail("the stream ends inside a message at byte %zu", at);
        const uint32_t size = LoadU32LE(bytes.data() + at + 4);
        // The lower limit also guarantees that the loop moves on. The upper one compares with the
        // bytes left instead of adding to the position.
        if (size < 40 || size > bytes.size() - at)
            return ToolFail("a message at byte %zu has a size of %u", at, size);
        std::vector<uint8_t> message(bytes.begin() + long(at), bytes.begin() + long(at + size));
        // Pokes are applied in the order given, and the sequence is read again for each one, so a
        // poke that changes the field at byte 32 decides which later pokes still match.
        for (const LockstepOptions::Poke& poke : options.pokes)
            if (LoadU32LE(message.data() + 32) == poke.sequence)
            {
                // Added in 64 bits, because an offset near the top of the 32-bit range would
                // otherwise wrap and pass. In a 44 byte message offset 40 is the last one allowed.
                if (uint64_t(poke.offset) + 4 > size)
                    return ToolFail("the poke at %u leaves message @%05u", poke.offset, poke.sequence);
                StoreU32LE(message.data() + poke.offset, poke.value);
            }
        if (options.battle.empty())
            queue.Append(message.data());
        else
            messages.push_back(std::move(message));
        at += size;
    }
    if (!options.battle.empty())
        return ApplyBattle(options, std::move(messages));
    AiScenario scenario;
    if (!LoadLockstepScenario(scenario, options))
        return 1;
    GMMRVCORE& core = scenario.Core();
    core.networkGame = 1;
    // The recording machine acts for every side, so it is never this machine's turn at the start;
    // it only receives.
    core.localTurn = false;
    core.gameRandom.Sync(uint32_t(options.seed));
    core.turnNumber = 1;
    // Lets through the start of each processed message, the begin and end marks and the fatal
    // line; other trace text is not printed.
    core.Net().netTrace = [](const char* text) {
        if (std::strncmp(text, "process @", 9) == 0 || std::strncmp(text, "bgn @", 5) == 0 ||
            std::strncmp(text, "end @", 5) == 0 || std::strcmp(text, "Fatal for net game") == 0)
            std::printf("%s\n", text);
    };
    // Must come before the first message, because messages name objects by the network ids handed
    // out here.
    core.Net().Net_RegisterMapObjects();
    core.Net().netQueue = &queue;
    int32_t frames = 0;
    // Ends when the stream is used up or when the core leaves the network game, which shows as
    // networkGame being 0. The frame limit ends a wait on a message that is never taken.
    while (!queue.IsEmpty() && core.networkGame != 0 && frames < 1000000)
    {
        core.Net().Net_ProcessGameMessages();
        // Done after every pass, so that a unit stands at its destination before later messages
        // build on that.
        FinishWalks(scenario.Scene());
        ++frames;
    }
    // The queue is a local object, so the core must not keep pointing at it.
    core.Net().netQueue = nullptr;
    core.Net().netTrace = nullptr;
    std::printf("digest %s\n", ComputeLogicGameDigest().c_str());
    // A core still in the network game is the sign that no divergence ended the apply. The digest
    // is printed in either case.
    return core.networkGame != 0 ? 0 : 1;
}

// Its one static object fills the two pointers during start-up, so the net command can call the
// runs without naming anything in this anonymous namespace.
struct InstallLockstep
{
    InstallLockstep()
    {
        g_netRecordRun = &NetRecord;
        g_netApplyRun = &NetApply;
    }
} s_installLockstep;

} // namespace

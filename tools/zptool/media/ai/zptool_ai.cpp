// "zptool ai": the computer opponent's logic trees, zones of control, target
// searches and walks, driven from scripts and small world-map scenarios.
#include "zptool.h"
#include "zptool_ai_battle.h"
#include "zptool_ai_scenario.h"

#include "base/crt_rand.h"

#include "game/ai/gmMRVCombatTasks.h"
#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVLogicNode.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVTeamBuilding.h"
#include "game/ai/gmMRVTargetSearch.h"
#include "game/ai/gmMRVZoneOfControl.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_settings_store.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Needs no scenario or registry, since the names come straight from the class table. The first
// argument is the verb itself, so a size of one means no operands were given.
int RunAiClasses(const ZpToolArgs& args)
{
    if (args.size() != 1)
        return ToolUsage("ai");
    CDynamicArray<CString> names;
    GetLogicNodeClassNames(names);
    for (const CString& name : names)
        std::printf("%s\n", name.GetText());
    std::printf("count %u\n", names.GetCount());
    return 0;
}

// Sends the tree's debug text to standard output in call order. The third argument is dropped, so
// the printed lines carry just position and text.
class PrintedDebugText final : public LogicDebugTextSink
{
public:
    void Print(int32_t x, int32_t y, uint32_t, const char* text) override { std::printf("text %d %d %s\n", x, y, text); }
};

// A tree script: labelled nodes on one owner whose root is a plain node.
class AiTreeRun
{
public:
    // The root gets the label "root" so that a script can name it as a parent. If it could not be
    // created the label stays undefined, and an add under it stops the script with "unknown
    // parent".
    AiTreeRun()
    {
        m_owner.SetRoot(CreateLogicNodeByName("default", &m_owner));
        if (m_owner.GetRoot())
            m_labels["root"] = m_owner.GetRoot()->id;
    }

    // Empty when the line ran, else why not.
    std::string Run(const std::vector<std::string>& w)
    {
        // The caller must pass at least one word. A known verb with the wrong number of operands
        // matches no branch and ends as "unknown line". Mistakes in the script come back as text
        // and stop the run, whereas a refusal by the tree itself is printed and returns an empty
        // string, so the script can go on and show its effect.
        const std::string& verb = w[0];
        const size_t n = w.size() - 1;
        if (verb == "add" && n == 3)
        {
            // Labels are not erased when their node is removed, so a label can be used once per
            // script.
            if (m_labels.count(w[1]))
                return "label in use";
            ZPUID parent;
            if (!Label(w[2], parent))
                return "unknown parent";
            ZPUID made;
            // The comma operator prints first and then yields the empty string as the result. The
            // label is left undefined, because it is stored after a successful add.
            if (!m_owner.AddNode(parent, made, w[3].c_str()))
                return std::printf("add %s failed\n", w[1].c_str()), "";
            m_labels[w[1]] = made;
            return "";
        }
        if (verb == "addchild" && n == 2)
        {
            ZPUID child;
            // The parent has to resolve to an existing node because a method is called on it. The
            // child needs just a known label, so the id of a node already gone can still be handed
            // to AddChild to see its answer.
            MRVLOGICNODE* parent = Node(w[1]);
            if (!parent || !Label(w[2], child))
                return "unknown label";
            return std::printf("addchild %d\n", parent->AddChild(child) ? 1 : 0), "";
        }
        if (verb == "remove" && n == 2 && (w[2] == "deferred" || w[2] == "now"))
        {
            ZPUID target;
            if (!Label(w[1], target))
                return "unknown label";
            // The label is enough here as well: removing a node a second time is passed on to the
            // owner, and its answer is printed as 0 or 1. The flag is true for "deferred" and
            // false for "now".
            return std::printf("remove %d\n", m_owner.RemoveNode(target, w[2] == "deferred") ? 1 : 0), "";
        }
        if ((verb == "finish" || verb == "finished") && n == 1)
        {
            MRVLOGICNODE* node = Node(w[1]);
            // A vanished node is an expected outcome, for example after a step has removed it, so
            // it is printed and the script continues. An undefined label takes the same path and
            // also prints "gone".
            if (!node)
                return std::printf("%s %s gone\n", verb.c_str(), w[1].c_str()), "";
            if (verb == "finish")
                return node->Finish(), "";
            return std::printf("finished %s %d\n", w[1].c_str(), node->AreChildrenFinished() ? 1 : 0), "";
        }
        if (verb == "find" && n == 2)
        {
            MRVLOGICNODE* node = Node(w[1]);
            if (!node)
                return "unknown label";
            ZPUID found;
            // The search begins at the given node and matches on a name, not on a script label.
            // The result is translated back to a label for printing, so "found ?" means a node
            // that the script did not add.
            if (!node->FindNode(w[2].c_str(), &found, nullptr))
                return std::printf("found none\n"), "";
            return std::printf("found %s\n", LabelOf(found).c_str()), "";
        }
        if (verb == "hasstate" && n == 2)
        {
            MRVLOGICNODE* node = Node(w[1]);
            int32_t s = 0;
            if (!node || !ToolParseInt(w[2], -(1 << 30), 1 << 30, s))
                return "unknown label or bad state";
            return std::printf("hasstate %s %d\n", w[1].c_str(), node->HasState(s) ? 1 : 0), "";
        }
        // One step is one Process call on the owner; a script repeats the line to advance further.
        if (verb == "step" && n == 0)
            return m_owner.Process(), "";
        if (verb == "show" && n == 0)
        {
            if (MRVLOGICNODE* root = m_owner.GetRoot())
                Show(*root);
            return "";
        }
        if (verb == "render" && n == 0)
        {
            // The sink is declared before the scoped global that points to it, so it outlives that
            // pointer when the block ends.
            PrintedDebugText sink;
            ScopedGlobal<LogicDebugTextSink> useSink{g_logicDebugText, &sink};
            m_owner.DebugRender("");
            return "";
        }
        return "unknown line";
    }

private:
    // Says whether the script defined the label, not whether its node still exists; Node adds that
    // second test.
    bool Label(const std::string& label, ZPUID& out) const
    {
        auto found = m_labels.find(label);
        if (found == m_labels.end())
            return false;
        out = found->second;
        return true;
    }
    MRVLOGICNODE* Node(const std::string& label) const
    {
        ZPUID id;
        // Null stands both for an undefined label and for a node that is gone. Callers that need
        // to tell them apart must ask Label first.
        return Label(label, id) ? MRVLOGICNODE::FromId(id) : nullptr;
    }
    std::string LabelOf(const ZPUID& id) const
    {
        // A linear search is enough for the short scripts this serves. The map is walked in label
        // order.
        for (const auto& [label, labelled] : m_labels)
            if (labelled == id)
                return label;
        return "?";
    }
    // Prints the node before its children, depth first, so the output follows the tree's order.
    // The children count includes ids that no longer resolve, while the loop skips them; "children
    // 3" may therefore be followed by fewer than three child nodes.
    void Show(const MRVLOGICNODE& node) const
    {
        std::printf("node %s name %s type %s state %d dead %d children %u\n", LabelOf(node.id).c_str(),
                    node.name.GetText(), node.typeText.GetText(), node.state, node.dead ? 1 : 0,
                    node.children.GetCount());
        for (const ZPUID& childId : node.children)
            if (const MRVLOGICNODE* child = MRVLOGICNODE::FromId(childId))
                Show(*child);
    }

    GMMRVLOGIC m_owner;
    // Holds ids instead of pointers, so a node deleted by the owner leaves no dangling entry: its
    // id is resolved afresh on each use.
    std::map<std::string, ZPUID> m_labels;
};

// Splits at white space and stops at a word that starts with '#'. "add a root default # first"
// gives four words, while a '#' inside a word, as in "a#b", stays part of it.
std::vector<std::string> AiWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
    {
        if (word[0] == '#')
            break;
        words.push_back(word);
    }
    return words;
}

int RunAiTree(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("ai");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(args[1], bytes))
        return 1;
    // The order of these locals matters. The registry and the globals are in place before the run
    // creates its root, and because locals are destroyed in reverse, the tree is torn down while
    // the registry still exists.
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ScopedGlobal<ZP_CPU> noKernel{g_kernel, nullptr};
    AiTreeRun run;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);)
    {
        // Counted before blank and comment lines are skipped, so the number in an error message is
        // the line's place in the script file.
        ++lineNumber;
        const std::vector<std::string> words = AiWords(line);
        if (words.empty())
            continue;
        // The first bad line ends the run with a failure. What earlier lines printed has already
        // gone to the output.
        const std::string error = run.Run(words);
        if (!error.empty())
            return ToolFail("%s:%d: %s", args[1].c_str(), lineNumber, error.c_str());
    }
    return 0;
}

// A hex's chain: -2 impassable, - in no zone, else unit@distance nearest first.
void PrintZoneHex(const ZOCMAP& map, uint32_t hex)
{
    // A hex beyond the map is treated as free instead of being read out of range.
    const int32_t head = hex < map.head.GetCount() ? map.head[hex] : ZOCMAP::kFree;
    // Tested before the chain is walked, since the loop below stops at a negative index and would
    // show an impassable hex as one in no zone.
    if (head == ZOCMAP::kImpassable)
    {
        std::printf("hex %u -2\n", hex);
        return;
    }
    std::string text;
    // The chain is a linked list through indices into map.entries, and a negative index ends it.
    // With a head of 4, entry 4 linking to entry 9 and entry 9 linking to -1, the text is entry
    // 4's unit followed by entry 9's.
    for (int32_t i = head; i >= 0; i = map.entries[uint32_t(i)].next)
    {
        const ZOCENTRY& entry = map.entries[uint32_t(i)];
        text += " " + std::string(entry.unit->unitId.GetText()) + "@" + std::to_string(entry.distance);
    }
    // Each entry brings its own leading space, which is why the format has none before the text.
    std::printf("hex %u%s\n", hex, text.empty() ? " -" : text.c_str());
}

// Checks the whole command line first, then loads the scenario, builds one map and prints from it.
// The hex lines come first, and the mover's controlled hexes, if asked for, are read from the same
// map.
int RunAiZoc(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("ai");
    std::string unitName, moverName, exceptName, program;
    std::vector<int32_t> hexes;
    for (size_t i = 2; i < args.size(); ++i)
    {
        // An option that needs a value but stands last matches no branch and ends in the usage
        // text.
        const bool hasValue = i + 1 < args.size();
        int32_t hex = 0;
        if (args[i] == "--unit" && hasValue)
            unitName = args[++i];
        else if (args[i] == "--mover" && hasValue)
            moverName = args[++i];
        else if (args[i] == "--except" && hasValue)
            exceptName = args[++i];
        else if (args[i] == "--data" && hasValue)
            program = args[++i];
        else if (args[i] == "--hex" && hasValue && ToolParseInt(args[i + 1], 0, 1 << 20, hex))
        {
            // The value was parsed from the next argument without moving the index, so the index
            // is advanced here, after the parse succeeded. The limit in the parse is just a coarse
            // bound; the real one is the map's size, known after loading.
            hexes.push_back(hex);
            ++i;
        }
        else
            return ToolUsage("ai");
    }
    // The exception is used solely in working out the mover's controlled hexes, so without a mover
    // it would have no effect and is refused.
    if (!exceptName.empty() && moverName.empty())
        return ToolUsage("ai");
    AiScenario scenario;
    if (!scenario.Load(args[1], program))
        return 1;
    MRVUNIT* only = nullptr;
    MRVUNIT* mover = nullptr;
    MRVUNIT* excepted = nullptr;
    // Pairs each name with the pointer it fills, so the three lookups share one error message. A
    // name not given leaves its pointer null, which the calls below take as "no such restriction";
    // a name given but not found ends the verb.
    for (auto [name, slot] : {std::pair{&unitName, &only}, {&moverName, &mover}, {&exceptName, &excepted}})
        if (!name->empty() && !(*slot = scenario.FindUnit(*name)))
            return ToolFail("no unit '%s' in the scenario", name->c_str());
    const ZOCMAP map = BuildZoneOfControlMap(scenario.Scene(), only);
    // Without --hex the list becomes every hex in ascending order. With it, hexes are printed in
    // the order given, repeats included.
    if (hexes.empty())
        for (uint32_t hex = 0; hex < map.head.GetCount(); ++hex)
            hexes.push_back(int32_t(hex));
    for (int32_t hex : hexes)
    {
        // Checked hex by hex, so valid hexes listed before a bad one are still printed.
        if (uint32_t(hex) >= map.head.GetCount())
            return ToolFail("hex %d is outside the map", hex);
        PrintZoneHex(map, uint32_t(hex));
    }
    if (mover)
    {
        CDynamicArray<uint32_t> controlled;
        GetZoneOfControlHexes(map, *mover, excepted, controlled);
        std::string text;
        for (uint32_t hex : controlled)
            text += (text.empty() ? "" : ",") + std::to_string(hex);
        std::printf("controlled %s\n", text.empty() ? "-" : text.c_str());
    }
    return 0;
}

// Runs the searches one after another on the same unmoved unit, so their results can be compared.
// Each gets a fresh LogicCandidate, which keeps one search's result from leaking into the next
// line.
int RunAiSearch(const ZpToolArgs& args)
{
    std::string unitName, program;
    for (size_t i = 2; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--unit" && hasValue)
            unitName = args[++i];
        else if (args[i] == "--data" && hasValue)
            program = args[++i];
        else
            return ToolUsage("ai");
    }
    // The loop above starts at index 2 and does nothing when the scenario is absent, so the
    // missing operand is caught here, before args[1] is read.
    if (args.size() < 2 || unitName.empty())
        return ToolUsage("ai");
    AiScenario scenario;
    if (!scenario.Load(args[1], program))
        return 1;
    MRVUNIT* unit = scenario.FindUnit(unitName);
    if (!unit)
        return ToolFail("no unit '%s' in the scenario", unitName.c_str());
    // Built once without a unit filter, and shared by the searches that take a map. Nothing in
    // this verb moves a unit, so it stays valid to the end.
    const ZOCMAP map = BuildZoneOfControlMap(scenario.Scene(), nullptr);
    // The first pass accepts any enemy, the second just those of human sides, as the label of each
    // line tells.
    for (const bool playersOnly : {false, true})
    {
        LogicCandidate found;
        FindAttackTarget(scenario.Scene(), *unit, playersOnly, true, map, found);
        const MRVUNIT* target = MRVUNIT::FromId(found.target);
        std::printf("%s %s length %d\n", playersOnly ? "attack-players" : "attack",
                    target ? target->unitId.GetText() : "none", found.value);
    }
    // The loop counts through the search kinds, so the constants between these two must stay
    // consecutive. The number printed is the constant itself, and the help text lists its
    // meanings.
    for (int32_t kind = LOGIC_SEARCH_ENEMY_TOWN; kind <= LOGIC_SEARCH_RESOURCE_HEAP; ++kind)
    {
        LogicCandidate found;
        FindBestMapObject(scenario.Scene(), *unit, kind, map, found);
        std::printf("object %d %s length %d\n", kind, scenario.NameOf(found.target).c_str(), found.value);
    }
    // Printed as it stands if the search finds no town and leaves it alone.
    int32_t length = -1;
    const MRVTOWN* town = FindNearestOwnTown(scenario.Scene(), *unit, length);
    std::printf("town %s length %d\n", town ? scenario.NameOf(town->ownId).c_str() : "none", length);
    for (int32_t kind : {LOGIC_SEARCH_PICKUP_ITEM, LOGIC_SEARCH_GUARDIAN_NODE})
    {
        const GMMRVActionClass* object = FindAdjacentMapObject(scenario.Scene(), *unit, kind);
        std::printf("adjacent %d %s\n", kind, object ? scenario.NameOf(object->ownId).c_str() : "none");
    }
    std::printf("stepoff %d\n", FindStepOffHex(scenario.Scene(), *unit, map));
    return 0;
}

// Gives "4,5,9" for the hexes 4, 5 and 9, and "-" for an empty list, so that an output line keeps
// its number of fields.
std::string HexListText(const CDynamicArray<uint32_t>& hexes)
{
    std::string text;
    for (uint32_t hex : hexes)
        text += (text.empty() ? "" : ",") + std::to_string(hex);
    return text.empty() ? "-" : text;
}

// The unit's own walk, done at once between two frames of the owner: it
// enters the hexes of its path while it has movement left; a walk stopped
// by the end of its movement waits (state 10) for the next turn.
void WalkAtOnce(MRVUNIT& unit, const GMMRV_ARENA_SCENE& scene)
{
    // A unit not walking is left alone, which lets callers run this for every unit after each
    // frame.
    if (unit.GetState() != MRV_STATE_WALK)
        return;
    // The path lists the hexes still to enter, the next one first. With the path 4, 5, 6 and two
    // move points, the unit enters 4 and 5, the points run out, and 6 stays in the path for a
    // later turn.
    while (!unit.path.IsEmpty() && unit.GetRemainingMovePoints(0) > 0)
    {
        // A hex another unit holds stops the walk where it is.
        if (scene.CountUnitsAtHex(int32_t(unit.path[0])) > 0)
        {
            // The states are reset, not popped, and the return skips the ending below, so the unit
            // is left waiting with the rest of its path intact.
            unit.ResetStates(false);
            unit.PushState(MRV_STATE_WAITING, -1);
            return;
        }
        // The unit is placed before the entry is removed, because removing it first would make
        // path[0] the hex after this one.
        unit.SetHex(int32_t(unit.path[0]));
        unit.path.RemoveAt(0);
        unit.SpendMovePoints(0, 1);
    }
    // The walking state goes first, so that waiting takes its place and does not lie on top of it.
    // A unit that arrived gets no waiting state.
    unit.PopState();
    if (!unit.path.IsEmpty())
        unit.PushState(MRV_STATE_WAITING, -1);
    else
        unit.ClearPath();
}

// A turn starts: movement restored, the action states cleared.
void StartUnitTurn(MRVUNIT& unit)
{
    // Entry 0 matches the index that WalkAtOnce passes when it asks for and spends move points.
    unit.movesSpent[0] = 0;
    unit.ResetStates(false);
}

std::string GotoStateText(const ZPUID& nodeId)
{
    // Looked up by id each time, since the owner may have deleted the node during its last step. A
    // node marked dead but not yet deleted also counts as removed.
    const MRVLOGICNODE* node = MRVLOGICNODE::FromId(nodeId);
    return node && !node->dead ? std::to_string(node->state) : std::string("removed");
}

// Plans one walk under a fresh owner, then alternates the owner's step with WalkAtOnce until a
// frame changes nothing, which ends the turn. Further turns restore the unit's movement and carry
// on with the same task, until it ends or the requested turns are used up.
int RunAiGoto(const ZpToolArgs& args)
{
    std::string unitName, objectName, targetName, program, pathText;
    // Negative means no hex was given, since the parser accepts 0 and above. This keeps hex 0
    // usable as a goal.
    int32_t hex = -1;
    int32_t turns = 1;
    bool stopShort = false;
    for (size_t i = 2; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--unit" && hasValue)
            unitName = args[++i];
        else if (args[i] == "--object" && hasValue)
            objectName = args[++i];
        else if (args[i] == "--to-unit" && hasValue)
            targetName = args[++i];
        else if (args[i] == "--path" && hasValue)
            pathText = args[++i];
        else if (args[i] == "--data" && hasValue)
            program = args[++i];
        else if (args[i] == "--hex" && hasValue && ToolParseInt(args[i + 1], 0, 1 << 20, hex))
            ++i;
        else if (args[i] == "--turns" && hasValue && ToolParseInt(args[i + 1], 1, 100, turns))
            ++i;
        else if (args[i] == "--stop-short")
            stopShort = true;
        else
            return ToolUsage("ai");
    }
    // Counts the kinds of goal given, and exactly one is allowed: "--hex 5 --object inn" counts
    // two and shows the usage. Stopping short is refused for a unit or a given path, because of
    // the three starts below just MRVLOGICNODE_GOTO's takes that flag.
    const int goals =
        (hex >= 0 ? 1 : 0) + (objectName.empty() ? 0 : 1) + (targetName.empty() ? 0 : 1) + (pathText.empty() ? 0 : 1);
    if (args.size() < 2 || unitName.empty() || goals != 1 || (stopShort && (!targetName.empty() || !pathText.empty())))
        return ToolUsage("ai");
    // A path given hex by hex: the walk along a path chosen beforehand.
    CDynamicArray<uint32_t> givenPath;
    for (size_t at = 0; !pathText.empty() && at <= pathText.size();)
    {
        // A missing comma gives the end of the text. For "4,5" the first comma is at 1, so 4 is
        // read and the next piece starts at 2; no comma follows, so 5 is read up to 3, and the
        // start moves to 4, past the end. The "<=" in the loop condition also brings an empty
        // piece after a trailing comma to the parser.
        const size_t comma = std::min(pathText.find(',', at), pathText.size());
        int32_t step = 0;
        if (!ToolParseInt(pathText.substr(at, comma - at), 0, 1 << 20, step))
            return ToolFail("bad path '%s'", pathText.c_str());
        givenPath.Add(uint32_t(step));
        at = comma + 1;
    }
    AiScenario scenario;
    if (!scenario.Load(args[1], program))
        return 1;
    MRVUNIT* unit = scenario.FindUnit(unitName);
    if (!unit)
        return ToolFail("no unit '%s' in the scenario", unitName.c_str());
    // Looked up only when a name was given, so null with an empty name means another kind of goal,
    // and null with a name is an error.
    GMMRVActionClass* object = objectName.empty() ? nullptr : scenario.FindObject(objectName);
    if (!objectName.empty() && !object)
        return ToolFail("no object '%s' in the scenario", objectName.c_str());
    MRVUNIT* target = targetName.empty() ? nullptr : scenario.FindUnit(targetName);
    if (!targetName.empty() && !target)
        return ToolFail("no unit '%s' in the scenario", targetName.c_str());
    if (hex >= 0 && (!scenario.Scene().GetGraph() || uint32_t(hex) >= scenario.Scene().GetGraph()->GetNodes().GetCount()))
        return ToolFail("hex %d is outside the map", hex);

    // A separate owner with a plain root holds just this task, so no other node can give the unit
    // orders. It is declared after the scenario and therefore destroyed before the units and map
    // it works on.
    GMMRVLOGIC owner;
    owner.SetRoot(CreateLogicNodeByName("default", &owner));
    ZPUID nodeId;
    // A unit to reach, a goal on the map and a ready-made path each have their own class. The
    // casts below repeat the same tests in the same order and must stay in step with this choice,
    // because a static_cast does not check the type.
    const char* className =
        target ? "MRVLOGICNODE_GOTOUNIT" : givenPath.IsEmpty() ? "MRVLOGICNODE_GOTO" : "MRVLOGICNODE_GOTONODE";
    if (!owner.GetRoot() || !owner.AddNode(owner.GetRoot()->id, nodeId, className))
        return ToolFail("the walk could not be made");
    MRVLOGICNODE* node = MRVLOGICNODE::FromId(nodeId);
    bool planned = false;
    if (target)
        planned = static_cast<MRVLOGICNODE_GOTOUNIT*>(node)->Init(unit->id, target->id);
    else if (!givenPath.IsEmpty())
        planned = static_cast<MRVLOGICNODE_GOTONODE*>(node)->Start(unit, givenPath);
    else
        planned = static_cast<MRVLOGICNODE_GOTO*>(node)->Init(unit->id, object ? object->ownId : ZPUID(), stopShort,
                                                             object ? -1 : hex);
    // No route is a valid answer to the question asked, so it is printed and the verb still
    // succeeds.
    if (!planned)
    {
        std::printf("path none\n");
        return 0;
    }
    std::printf("path %s\n", HexListText(unit->path).c_str());
    // A frame changes something when the task's state, the unit's hex or its
    // action state changes (only the first two are printed).
    auto frameText = [&] {
        return GotoStateText(nodeId) + " " + std::to_string(unit->hex) + " " +
               std::to_string(unit->actionStates.IsEmpty() ? -1 : unit->GetState());
    };
    // Two texts are kept because the action state counts as a change but is not printed. A frame
    // that moves the unit just from walking to waiting keeps the turn going without repeating a
    // state line.
    std::string last = frameText();
    std::string lastPrinted = GotoStateText(nodeId) + " hex " + std::to_string(unit->hex);
    for (int32_t turn = 1; turn <= turns; ++turn)
    {
        // The first turn uses the movement the scenario gave the unit; restoring it here would
        // hide a unit that starts with part of it spent.
        if (turn > 1)
            StartUnitTurn(*unit);
        // A turn ends when a frame changes nothing.
        for (int frame = 0; frame < 64; ++frame)
        {
            // The owner steps first so that a walk it orders is carried out in the same frame, and
            // the task sees the unit's new hex in the next one. The limit of 64 frames ends a turn
            // in which something keeps changing.
            owner.Process();
            WalkAtOnce(*unit, scenario.Scene());
            const std::string now = frameText();
            if (now == last)
                break;
            const std::string printed = GotoStateText(nodeId) + " hex " + std::to_string(unit->hex);
            if (printed != lastPrinted)
                std::printf("state %s\n", printed.c_str());
            lastPrinted = printed;
            last = now;
        }
        std::printf("turn %d state %s hex %d\n", turn, GotoStateText(nodeId).c_str(), unit->hex);
        // Once the task is gone, finished or failed, later turns could not move the unit any
        // further, so they are not played.
        const MRVLOGICNODE* still = MRVLOGICNODE::FromId(nodeId);
        if (!still || still->dead || still->state == MRV_LOGIC_FINISHED || still->state == MRV_LOGIC_FAILED)
            break;
    }
    return 0;
}

// Prints reservations, refunds and teams at the moment they happen, so these lines fall between
// the frame lines of RunAiTask in their true order.
class PrintedReservations final : public LogicReservationObserver
{
public:
    void OnReserve(const char* resource, int32_t amount) override { std::printf("reserve %s %d\n", resource, amount); }
    void OnGiveBack(const char* resource, int32_t amount) override
    {
        std::printf("giveback %s %d\n", resource, amount);
    }
    void OnTeam(MRVUNIT& leader, int32_t paid) override
    {
        uint32_t members = 0;
        // Counting starts at index 1 and stops at the first null, so entry 0 is left out: members
        // at 1 and 2 give "members 2".
        while (leader.GetPartyMember(members + 1))
            ++members;
        std::printf("team %s members %u paid %d\n", leader.profileName.GetText(), members, paid);
    }
};

// NAME=VALUE defined as an integer setting after the settings files.
bool DefineAiSetting(const std::string& pair)
{
    const size_t equals = pair.find('=');
    int32_t value = 0;
    SettingsStore* store = g_settingsStore;
    // The name is what precedes the first '=', so "=5" and a pair without '=' are refused, as is
    // any pair when no settings store is installed.
    if (equals == std::string::npos || equals == 0 || !ToolParseInt(pair.substr(equals + 1), -(1 << 30), 1 << 30, value) ||
        !store)
        return false;
    const std::string name = pair.substr(0, equals);
    // An existing variable is kept and just written to; a new one is created as an integer first.
    if (!store->HasVariable(name.c_str()) && !store->CreateVariable(name.c_str(), SettingKind::Int, 1, 0))
        return false;
    return store->WriteInt(name.c_str(), value);
}

std::string UnitItemsText(const MRVUNIT& unit)
{
    std::string text;
    // Ids that no longer name a valid object are skipped. The cast relies on the inventory holding
    // nothing but items. Two items give text such as "potion=2,scroll=1".
    for (const ZPUID& itemId : unit.inventory)
        if (const auto* item = static_cast<const MRVUNITITEM*>(IsLogicObjectValid(itemId) ? itemId.GetObject() : nullptr))
            text += (text.empty() ? "" : ",") + std::string(item->name.GetText()) + "=" + std::to_string(item->count);
    return text.empty() ? "-" : text;
}

// The top action state of every unit of the scene's list (-1 for none or a
// gone unit), to tell the states a task pushes.
std::vector<std::pair<ZPUID, int32_t>> TopStates(AiScenario& scenario)
{
    // Keyed by id, not by pointer, because a unit may be deleted between two snapshots.
    std::vector<std::pair<ZPUID, int32_t>> states;
    for (const ZPUID& unitId : scenario.Scene().Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        states.emplace_back(unitId, unit && !unit->actionStates.IsEmpty() ? unit->GetState() : -1);
    }
    return states;
}

int32_t TopStateBefore(const std::vector<std::pair<ZPUID, int32_t>>& states, const ZPUID& unitId)
{
    for (const auto& [id, top] : states)
        if (id == unitId)
            return top;
    // A unit absent from the earlier snapshot counts as having had no state, so whatever state it
    // has now is reported as a push.
    return -1;
}

// The task started on its class: false when its start failed.
bool StartAiTask(const std::string& task, MRVLOGICNODE& node, MRVUNIT& unit, const ZPUID& target)
{
    // The casts trust that the node was created from the class that AiTaskClasses lists for the
    // same task name. A new task needs an entry in both places. The four purchase tasks share one
    // start through their common base.
    if (task == "revive" || task == "heal" || task == "resupply" || task == "recruit")
        return static_cast<MRVLOGICNODE_PURCHASE&>(node).Init(unit.id);
    if (task == "attack")
        return static_cast<MRVLOGICNODE_ATTACK&>(node).StartGoToUnit(unit.id, target);
    if (task == "attacktown")
        return static_cast<MRVLOGICNODE_ATTACKTOWN&>(node).Init(unit.id, target);
    if (task == "capture")
        return static_cast<MRVLOGICNODE_CAPTUREGUARDNODE&>(node).Init(unit.id, target);
    if (task == "take")
        return static_cast<MRVLOGICNODE_TAKE&>(node).Init(unit.id, target);
    // Team building has no start of its own: its first step forms a team.
    return task == "build-team";
}

// Links a task name on the command line to the class to create and the target it needs: '-' for
// none, 'u' for a unit, 'o' for a town or map object. RunAiTask uses the letter to choose the
// lookup.
struct AiTaskKind
{
    const char* className;
    // The task's target: none, a unit or a town or map object.
    char target;
};

const std::map<std::string, AiTaskKind>& AiTaskClasses()
{
    // One map, built on the first call. Returning a reference to it matters, since RunAiTask
    // compares an iterator from one call with the end from another.
    static const std::map<std::string, AiTaskKind> classes = {
        {"revive", {"MRVLOGICNODE_REVIVE", '-'}},
        {"heal", {"MRVLOGICNODE_HEAL", '-'}},
        {"resupply", {"MRVLOGICNODE_RESUPLY", '-'}},
        {"recruit", {"MRVLOGICNODE_RECRUIT", '-'}},
        {"attack", {"MRVLOGICNODE_ATTACK", 'u'}},
        {"attacktown", {"MRVLOGICNODE_ATTACKTOWN", 'o'}},
        {"capture", {"MRVLOGICNODE_CAPTUREGUARDNODE", 'o'}},
        {"take", {"MRVLOGICNODE_TAKE", 'o'}},
        {"build-team", {"MRVLOGICNODE_BUILD_TEAM", '-'}},
    };
    return classes;
}

// Sets up one task under the acting side's own logic owner, starts it, then steps the owner frame
// by frame and reports what changed. Changes are found by comparing each unit's top action state
// with a snapshot taken before the step. The closing summary is printed however the task ended.
int RunAiTask(const ZpToolArgs& args)
{
    std::string task, unitName, targetName, program;
    std::vector<std::string> settings;
    // For dropAt and pushedState, -1 means not asked for. Frames count from 1, so a drop at -1
    // matches none of them.
    int32_t frames = 20, seed = 1, dropAt = -1, pushedState = -1, role = 0;
    for (size_t i = 2; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--task" && hasValue)
            task = args[++i];
        else if (args[i] == "--unit" && hasValue)
            unitName = args[++i];
        else if (args[i] == "--target" && hasValue)
            targetName = args[++i];
        else if (args[i] == "--data" && hasValue)
            program = args[++i];
        else if (args[i] == "--set" && hasValue)
            settings.push_back(args[++i]);
        else if (args[i] == "--frames" && hasValue && ToolParseInt(args[i + 1], 1, 10000, frames))
            ++i;
        else if (args[i] == "--seed" && hasValue && ToolParseInt(args[i + 1], 0, 1 << 30, seed))
            ++i;
        else if (args[i] == "--drop" && hasValue && ToolParseInt(args[i + 1], 1, 10000, dropAt))
            ++i;
        else if (args[i] == "--role" && hasValue && ToolParseInt(args[i + 1], 0, 1, role))
            ++i;
        else if (args[i] == "--state" && hasValue && ToolParseInt(args[i + 1], 0, 0xFFFF, pushedState))
            ++i;
        else
            return ToolUsage("ai");
    }
    if (args.size() < 2 || task.empty() || unitName.empty())
        return ToolUsage("ai");
    auto taskClass = AiTaskClasses().find(task);
    if (taskClass == AiTaskClasses().end())
        return ToolFail("unknown task '%s'", task.c_str());
    AiScenario scenario;
    if (!scenario.Load(args[1], program))
        return 1;
    // Applied after the scenario is loaded and before the task exists, so the task starts with
    // these values. They go in order, so the last one wins for a repeated name.
    for (const std::string& pair : settings)
        if (!DefineAiSetting(pair))
            return ToolFail("bad setting '%s'", pair.c_str());
    // Seeded after loading, so the task's draws start from the same point whatever was drawn while
    // the scenario was set up.
    crt_srand(uint32_t(seed));
    MRVUNIT* unit = scenario.FindUnit(unitName);
    if (!unit)
        return ToolFail("no unit '%s' in the scenario", unitName.c_str());
    // Stays null for a task without a target, even if --target was given. For the other tasks a
    // null id after the two lookups means the name was not found.
    ZPUID target;
    if (taskClass->second.target == 'u' && scenario.FindUnit(targetName))
        target = scenario.FindUnit(targetName)->id;
    if (taskClass->second.target == 'o' && scenario.FindObject(targetName))
        target = scenario.FindObject(targetName)->ownId;
    if (taskClass->second.target != '-' && target.IsNull())
        return ToolFail("no target '%s' in the scenario", targetName.c_str());
    GMMRV_ARENA_SCENE& scene = scenario.Scene();
    MRV_PLAYSIDE* side = scene.FindPlaySide(unit->side.GetText());
    if (!side)
        return ToolFail("the unit's side '%s' is not in the scenario", unit->side.GetText());
    // Makes the unit's side the one whose turn it is before the task is created.
    scene.CurrentSide = side->raceName;
    auto* owner = static_cast<GMMRVLOGIC*>(side->logicOwner.get());
    if (!owner || !owner->GetRoot())
        return ToolFail("the side '%s' has no logic tree", side->raceName.GetText());
    // The task alone under the side's owner: the planner and the capital's
    // node, which would give the side's units tasks of their own, are left
    // out.
    owner->SetRoot(CreateLogicNodeByName("default", owner));
    if (!owner->GetRoot())
        return ToolFail("the side '%s' has no logic tree", side->raceName.GetText());

    // Pushed before the first snapshot, so it is not reported as the task's doing, and before the
    // start, so the task finds the unit in this state.
    if (pushedState >= 0)
        unit->PushState(uint32_t(pushedState), -1);
    PrintedReservations printed;
    // Installed before the node is added, so that reservations made while the task is created or
    // started are printed too.
    ScopedGlobal<LogicReservationObserver> useObserver{g_logicReservations, &printed};
    ZPUID taskId;
    if (!owner->AddNode(owner->GetRoot()->id, taskId, taskClass->second.className))
        return ToolFail("the task could not be made");
    std::vector<std::pair<ZPUID, int32_t>> before = TopStates(scenario);
    // The role is set directly because StartAiTask does nothing for team building but accept it;
    // the first step then finds the chosen role.
    if (task == "build-team")
        static_cast<MRVLOGICNODE_BUILD_TEAM*>(MRVLOGICNODE::FromId(taskId))->role = role;
    const bool started = StartAiTask(task, *MRVLOGICNODE::FromId(taskId), *unit, target);
    std::printf("init %d\n", started ? 1 : 0);
    // Frame 0 is the start itself. Just the top states are compared, so a state pushed and popped
    // again within one step leaves no line, and neither does a second push of the state already on
    // top.
    for (const auto& [unitId, top] : TopStates(scenario))
        if (top >= 0 && top != TopStateBefore(before, unitId))
            std::printf("frame 0 push %s %d\n", scenario.NameOf(unitId).c_str(), top);
    before = TopStates(scenario);
    // Remembered because a deleted node can no longer be asked for its state. The "ended" line
    // prints this last known value.
    int32_t lastState = MRVLOGICNODE::FromId(taskId) ? MRVLOGICNODE::FromId(taskId)->state : -1;
    // The planner removes a task whose start failed at once.
    if (!started && MRVLOGICNODE::FromId(taskId))
    {
        owner->RemoveNode(taskId, false);
        std::printf("frame 0 ended %d\n", lastState);
        // Skips the loop below, while the side and unit summary still follows.
        frames = 0;
    }
    for (int32_t frame = 1; frame <= frames; ++frame)
    {
        // Removed at once, ahead of the owner's step, so this frame's step already runs on the
        // tree without the task.
        if (frame == dropAt && MRVLOGICNODE::FromId(taskId))
        {
            std::printf("frame %d drop\n", frame);
            owner->RemoveNode(taskId, false);
        }
        owner->Process();
        // Compared before the walks are carried out, because WalkAtOnce takes the walking state
        // off again and the push would go unseen.
        for (const auto& [unitId, top] : TopStates(scenario))
            if (top >= 0 && top != TopStateBefore(before, unitId))
                std::printf("frame %d push %s %d\n", frame, scenario.NameOf(unitId).c_str(), top);
        for (const ZPUID& unitId : scene.Units)
            if (MRVUNIT* walker = MRVUNIT::FromId(unitId))
                WalkAtOnce(*walker, scene);
        // Taken after the walks, so a waiting state set by WalkAtOnce is not credited to the task
        // in the next frame.
        before = TopStates(scenario);
        const MRVLOGICNODE* node = MRVLOGICNODE::FromId(taskId);
        // The end is the node's disappearance, not its finished state: a finished task goes on
        // being stepped until its owner deletes it. The state printed is the one seen at the end
        // of the previous frame.
        if (!node)
        {
            std::printf("frame %d ended %d\n", frame, lastState);
            break;
        }
        lastState = node->state;
    }
    std::printf("side %s gold %d\n", side->raceName.GetText(), side->GetResource("gold"));
    for (const ZPUID& unitId : scene.Units)
        if (MRVUNIT* shown = MRVUNIT::FromId(unitId))
        {
            std::string party;
            // Starts at 1 like the count in OnTeam, so entry 0 is not listed, and stops at the
            // first empty place.
            for (uint32_t i = 1; const MRVUNIT* member = shown->GetPartyMember(i); ++i)
                party += (party.empty() ? "" : ",") + std::string(member->profileName.GetText());
            std::printf("unit %s hp %d/%d items %s party %s\n", scenario.NameOf(unitId).c_str(), shown->hp,
                        shown->GetMaxHp(), UnitItemsText(*shown).c_str(), party.empty() ? "-" : party.c_str());
        }
    return 0;
}

// Each row gives the verb's name, its operands, a summary, the function to run and, where needed,
// longer help. The help describes output formats and defaults that are set in the functions, such
// as 20 frames and seed 1 for the task verb, so both must be changed together.
const ZpToolVerb kAiVerbs[] = {
    {"classes", "", "the registered logic-node class names in registration order, then their count", RunAiClasses},
    {"tree", "SCRIPT", "a logic tree on one owner driven by a script's lines", RunAiTree,
     "lines: add LABEL PARENT CLASS (PARENT root or a label) | addchild PARENT LABEL |\n"
     "  remove LABEL deferred|now | finish LABEL | finished LABEL | find PARENT NAME |\n"
     "  hasstate LABEL S | step | show | render; # starts a comment"},
    {"zoc", "SCENARIO [--unit NAME] [--hex H]... [--mover NAME [--except NAME]] [--data DIR]",
     "the zone-of-control map of a scenario's world map: each hex's units nearest first", RunAiZoc,
     "prints hex H -2 (impassable), hex H - (no zone) or hex H UNIT@DISTANCE...; every hex without\n"
     "  --hex; --unit: that unit's zone alone; --mover: the hexes it must treat as controlled\n"
     "  (--except: an attack's target); --data: the program folder with the game data\n"
     "scenario lines: grid W H | block HEX... | side NAME computer|human [gold G] [stone S] |\n"
     "  unit NAME SIDE HEX [desc D] [aggro R] [mov M] [wound N] [story] [dialog] [fought SIDE] |\n"
     "  item UNIT NAME COUNT | town NAME SIDE HEX [desc D] [capital] [entrance HEX] [leader UNIT] |\n"
     "  object PROFILE NAME HEX [entrance HEX] [pickup] (pickup: an item computer units take)"},
    {"search", "SCENARIO --unit NAME [--data DIR]", "the planner's target searches for a scenario's unit",
     RunAiSearch,
     "prints attack UNIT|none length N (any enemy the unit's army beats, by the length of its walk\n"
     "  around hostile zones; 0 beside it), then attack-players (enemies of human sides only),\n"
     "  object K NAME|none length N for the search kinds 0-6 (0 enemy town, 1 dungeon, 2 item to\n"
     "  pick up, 3 buff object, 4 guardian node, 5 any item, 6 resource heap), town NAME|none\n"
     "  length N (the nearest own town), adjacent K NAME|none for kinds 2 and 4, stepoff HEX"},
    {"goto", "SCENARIO --unit NAME GOAL [OPTIONS]",
     "a scenario's unit walked by the computer's walking task, turn by turn", RunAiGoto,
     "GOAL: --hex H | --object NAME | --to-unit NAME | --path H,... (a path chosen beforehand);\n"
     "  prints path HEXES|none, then state S hex H for each frame that changes either (S the task's\n"
     "  state, removed once it is gone) and turn T state S hex H at the end of each turn (1 by\n"
     "  default); units walk at once between frames and stop before a hex another unit holds;\n"
     "  options: --stop-short (ends one hex before the goal), --turns N, --data DIR"},
    {"task", "SCENARIO --task T --unit NAME [--target NAME] [OPTIONS]",
     "one task of the computer opponent started for a scenario's unit and stepped frame by frame", RunAiTask,
     "tasks: revive, heal, resupply, recruit, attack, attacktown, capture, take (--target: the\n"
     "  unit attacked, the town or map object walked to), build-team (--role R: the leaders' role);\n"
     "  the unit's side acts and the task goes under its tree; prints init 0|1, reserve RESOURCE\n"
     "  AMOUNT per reservation, team LEADER members N paid G per team, giveback RESOURCE AMOUNT per\n"
     "  refund, frame N push UNIT STATE per action state pushed, frame N\n"
     "  ended STATE when the task is gone (at once when its start failed), then side NAME gold G\n"
     "  and unit NAME hp HP/MAX items NAME=COUNT,... party DESC,... per unit; options: --frames N\n"
     "  (20), --seed S (the random draws, 1), --set NAME=VALUE (an integer setting after the\n"
     "  settings files), --drop F (the task removed at frame F), --state S (pushed on the unit\n"
     "  first), --data DIR"},
    {"play", "(SCENARIO | --mission NAME) --turns N --seed S [--sides a,b] [options]",
     "sides of a scenario or mission played whole world-map turns by their trees, headless", RunAiPlay,
     "options: [--difficulty D] [--timing] [--frame-limit F] [--data DIR]\n"
     "--mission sample: the sample mission (mission_vale); --difficulty D: the row 0-2 of the\n"
     "  program folder's arena list played (income, experience, whether and how often the\n"
     "  computer casts side spells at enemies; without it the core's own rows, which allow\n"
     "  every cast); --sides: the sides played (default\n"
     "  every side but the neutrals with a unit or town on the map); --data DIR; seeds srand and\n"
     "  the game streams from S; walks and map objects' use are carried out at once between\n"
     "  frames, battles fought in the arena by the battle opponent; prints one line per\n"
     "  decision, t<turn> <side> plan UNIT slot N CLASS TARGET length L | stepoff UNIT HEX | item\n"
     "  UNIT ITEM | team LEADER members N paid G | hire TOWN DESC | build TOWN BUILDING | research\n"
     "  SPELL | cast SPELL UNIT | battle ATTACKER DEFENDER WINNER | end frames N (| time MS with\n"
     "  --timing), then digest HEX16; exit 1 when a side's turn or a battle passes the frame\n"
     "  limit (20000); options: --timing, --frame-limit F, --data DIR, --state-round-trip;\n"
     "  --state-round-trip (with --mission): then random STATE, the game written as the state a\n"
     "  network peer serves to a returning player (state bytes N), units HEX16 (every unit's\n"
     "  saved block, whether it is inside a map object and which object it guards) and history\n"
     "  HEX16 (every side's explored-area history), applied to a fresh game of the mission:\n"
     "  applied digest HEX16, applied random STATE, applied units HEX16 and applied history HEX16"},
    {"battle", "SCENARIO --seed S [--max-activations N] [--program DIR]",
     "the sample battle, set up by a battle scenario, fought by the battle opponent for every unit",
     RunAiBattle,
     "prints a<activation> <unit> retreat | item NAME from OWNER | skill NAME hex H targets UNITS|- |\n"
     "  task melee|ranged | walk HEXES | attack TARGET hex H | pass, then end, result winner SIDE\n"
     "  activations N and digest HEX16; exit 1 when N (2000) activations pass without an end;\n"
     "  scenario lines: arena NAME|sample (the arena file NAME, or the one the battle chooses) |\n"
     "  side NAME computer|human | fighter NAME SIDE [desc D|melee|ranged|healer] [hex H] [wound N]\n"
     "  [item NAME COUNT]... [leader] (the side's battle unit; a NAME of no unit yet: a new unit of\n"
     "  the description in the party of its side's leader) | zone sn_melee|sn_magic|sn_range HEX...\n"
     "  | banner SIDE PROFILE (its start zones laid); # starts a comment"},
    {"retreat", "--max M --hp H [--others N] [--healer] [--seed S]",
     "the battle opponent's retreat test for a unit just reset", RunAiRetreat,
     "prints threshold T|none, draw R|none and retreat 0|1; N: other living units of its side (0);\n"
     "  --healer: a healer (retreats when its side has only healers); --seed: srand just before"},
};

} // namespace

// The group name is the one the verbs pass to ToolUsage.
ZPTOOL_GROUP("ai", "the computer opponent: logic trees, zones of control, searches and walks", kAiVerbs, nullptr);

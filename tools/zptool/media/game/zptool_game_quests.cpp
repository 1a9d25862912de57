// "zptool game run" verbs of the quests: quests and their scripts, posted
// events, the queue, frames of timed waits, listeners, counters, trigger
// zones and AI zones; and the "quest" lines of "game load".

#include "zptool_game_verbs.h"
#include "zptool_game_quests.h"
#include "kit/core_trace.h"

#include "../zptool.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVQuest.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_attr.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {


// Prints what the core is asked from now on (its script events show as
// the scene's "event" log lines).
void PrintCoreCalls(GMMRVCORE& core)
{
    TraceOf(core).onRecord = [](const CoreRecord& record) {
        // Script events are skipped here because the scene already writes its own log line for
        // each one; printing both would show the same event twice.
        if (record.operation == "SendScriptEvent")
            return;
        // The separator is printed only when there are arguments, so an operation without any
        // leaves no trailing space in the output.
        std::printf("core %s%s%s\n", record.operation.c_str(), record.args.empty() ? "" : " ", record.args.c_str());
    };
}

void PrintScriptError(const char* text)
{
    std::printf("error \"%s\"\n", text);
}

// Runs one quest verb, with w[0] the verb and the rest its words, so w must hold at least one
// entry. False means the verb is not in the table below and nothing was touched. True means the
// line was dealt with here, and a failure is told through error. The recurring "return error =
// ..., true" works because assignment binds tighter than the comma: the text is stored first, then
// true is returned.
bool HandleQuestVerbs(GameVerbContext& c, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    GMMRV_ARENA_SCENE& scene = c.scene;
    ZPHexmap* map = scene.GetHexmap();
    int32_t a = 0;
    // A verb must stand in this table as well as have its branch below. A known verb with the
    // wrong number of words, such as "link" with only a quest name, matches no branch and ends at
    // "bad arguments" instead of returning false.
    static const char* const kQuestVerbs[] = {"quest", "link",     "alink",    "cycle",     "status",  "post",
                                             "drain", "frames",   "listen",   "suspended", "quests",  "counter",
                                             "zone",  "triggers", "aizone",   "zonerace",  "nodeflags"};
    bool known = false;
    for (const char* name : kQuestVerbs)
        known = known || verb == name;
    if (!known)
        return false;
    // Printing is switched on only after the verb is known to belong here, so lines meant for
    // other handlers leave the trace callback as it was.
    PrintCoreCalls(c.core);
    // The destructor clears the callback on each of the many returns below. A new branch can
    // therefore return early without leaving core calls printing after its verb has ended.
    struct StopPrinting
    {
        GMMRVCORE& core;
        ~StopPrinting() { TraceOf(core).onRecord = nullptr; }
    } stopPrinting{c.core};
    // Looks a quest up by name and fills error when there is none, so a caller only has to test
    // the pointer and return true.
    auto quest = [&](const std::string& name) -> HexmapQuest* {
        HexmapQuest* found = scene.FindQuest(name.c_str());
        if (!found)
            error = "no quest '" + name + "'";
        return found;
    };
    if (verb == "quest" && (n == 5 || n == 6))
    {
        // A sixth word may set this to 0 or 1; with five words the quest is blocking.
        int32_t blocking = 1;
        if (!map)
            return error = "no hex map", true;
        // The numbers are read before AddNew, so a bad line never leaves a half-filled quest in
        // the map.
        if (!ToolParseInt(w[5], -(1 << 30), 1 << 30, a) || (n == 6 && !ToolParseInt(w[6], 0, 1, blocking)))
            return error = "bad number", true;
        HexmapQuest& added = map->quests.AddNew();
        added.name = w[1].c_str();
        added.triggerEvent = w[2].c_str();
        added.parameters[0] = w[3].c_str();
        added.parameters[1] = w[4].c_str();
        added.triggerNumber = a;
        added.blocking = uint8_t(blocking);
        // The quest starts active: PrintQuests shows any status other than 0 as "active 1".
        added.status = 1;
        // A new quest gets one link without a script as a placeholder, which the "link" verb
        // recognises by its name and its missing script.
        HexmapQuestLink& link = added.links.AddNew();
        link.name = "Default";
        link.hasScript = false;
        return true;
    }
    if (verb == "link" && n == 3)
    {
        HexmapQuest* q = quest(w[1]);
        if (!q)
            return true;
        // The first real link replaces the placeholder. After "quest" the list holds only
        // "Default"; adding link A empties it and leaves A at index 0. Adding B then finds a link
        // that has a script, so A stays and B becomes index 1. Without this step, real links would
        // be numbered from 1.
        if (q->links.GetCount() == 1 && !q->links[0].hasScript && q->links[0].name.EqualNoCase("Default"))
            q->links.RemoveAll();
        HexmapQuestLink& link = q->links.AddNew();
        link.name = w[2].c_str();
        link.script = w[3].c_str();
        link.hasScript = true;
        return true;
    }
    if (verb == "alink" && n == 2)
    {
        HexmapQuest* q = quest(w[1]);
        // When the quest is missing, the test stops before the number is read, which keeps the "no
        // quest" text in error.
        if (q && !ToolParseInt(w[2], -1, 1 << 20, q->activeLink))
            error = "bad link";
        return true;
    }
    if (verb == "cycle" && (n == 2 || n == 3))
    {
        HexmapQuest* q = quest(w[1]);
        if (q && !ToolParseInt(w[2], 0, 1 << 20, q->cycleCount))
            error = "bad count";
        else if (q)
            q->cycleText = n == 3 ? w[3].c_str() : "";
        return true;
    }
    if (verb == "status" && n == 2)
    {
        HexmapQuest* q = quest(w[1]);
        // The value is read into a and narrowed afterwards, because status is a single byte and
        // the parser fills an int32_t.
        if (q && !ToolParseInt(w[2], 0, 1, a))
            error = "bad status";
        else if (q)
            q->status = uint8_t(a);
        return true;
    }
    if (verb == "post" && n >= 4)
    {
        if (!ToolParseInt(w[4], -(1 << 30), 1 << 30, a))
            return error = "bad number", true;
        ZP_ATTRIBUTES values;
        // Words from the fifth on are NAME=VALUE pairs. They are all read before PostEvent is
        // called, so one bad pair means that no event is posted.
        for (size_t i = 5; i <= n; ++i)
        {
            // The split is at the first '=', so "a=b=c" gives the name "a" and the value "b=c".
            // "a=" gives an empty value, while "=x" has no name and is refused.
            const size_t equal = w[i].find('=');
            if (equal == std::string::npos || equal == 0)
                return error = "bad value '" + w[i] + "'", true;
            values.SetString(w[i].substr(0, equal).c_str(), w[i].substr(equal + 1).c_str());
        }
        scene.PostEvent(w[1].c_str(), w[2].c_str(), w[3].c_str(), a, &values);
        return true;
    }
    if (verb == "drain" && n == 0)
        return scene.ProcessEvents(), true;
    if (verb == "frames" && n == 2)
    {
        float dt = 0.0f;
        if (!ToolParseInt(w[1], 0, 1 << 20, a) || !ToolParseFloat(w[2], dt))
            return error = "bad frames", true;
        // Each frame first passes the time to the waiting quests, then processes the events, the
        // same pair and order as in ServeQuests. Here the count is fixed: the loop does not stop
        // early when no quest is waiting.
        for (int32_t i = 0; i < a; ++i)
        {
            scene.ResumeQuestAfterDialog(dt);
            scene.ProcessEvents();
        }
        return true;
    }
    // The fifth word is accepted only when it is exactly "wild"; any other falls through to "bad
    // arguments". Its presence alone is passed on as the last argument, n == 5.
    if (verb == "listen" && (n == 4 || (n == 5 && w[5] == "wild")))
    {
        if (!ToolParseInt(w[4], -(1 << 30), 1 << 30, a))
            return error = "bad number", true;
        std::printf("listen %d\n",
                    scene.HasEventListener(w[1].c_str(), w[2].c_str(), w[3].c_str(), a, n == 5) ? 1 : 0);
        return true;
    }
    if (verb == "suspended" && n == 0)
        return std::printf("suspended %d\n", scene.IsScriptSuspended() ? 1 : 0), true;
    if (verb == "quests" && n == 0)
        return PrintQuests(scene), true;
    if (verb == "counter" && n == 1)
    {
        // A missing map or an unknown name prints 0, just like a counter that stands at 0. Names
        // are compared without regard to case, and if several match, the last one gives the value.
        int32_t value = 0;
        if (map)
            for (const HexmapCounter& counter : map->counters)
                if (counter.name.EqualNoCase(w[1].c_str()))
                    value = counter.value;
        std::printf("counter \"%s\" %d\n", w[1].c_str(), value);
        return true;
    }
    if (verb == "zone" && n == 4)
    {
        // The zone is built in a local and added only when its kind and both lists have been read,
        // so a bad line adds nothing. A "-" leaves the list of hexes or races empty.
        MRVTRIGGERZONE zone;
        zone.name = w[1].c_str();
        if (!ToolParseInt(w[2], -(1 << 30), 1 << 30, zone.kind) || !ParseGameInts(w[3], zone.hexes) ||
            !ParseGameInts(w[4], zone.races))
            return error = "bad zone", true;
        scene.TriggerZones.Add(zone);
        return true;
    }
    if (verb == "triggers" && n == 1)
    {
        MRVUNIT* unit = MRVUNIT::FindByUnitId(w[1].c_str());
        if (!unit)
            return error = "no unit '" + w[1] + "'", true;
        CDynamicArray<CString> names;
        scene.FindTriggersAtUnit(unit, names);
        std::string text;
        for (const CString& name : names)
            text += (text.empty() ? "" : ",") + std::string(name.GetText());
        std::printf("triggers %s\n", text.empty() ? "-" : text.c_str());
        return true;
    }
    if (verb == "aizone" && n == 2)
    {
        if (!ToolParseInt(w[2], 0, 1, a))
            return error = "bad flag", true;
        // The printed figure is the result of the call, not the flag that was asked for.
        std::printf("aizone %d\n", scene.SetAIZoneActive(w[1].c_str(), a != 0) ? 1 : 0);
        return true;
    }
    if (verb == "zonerace" && n == 2)
    {
        if (!ToolParseInt(w[2], 0, 1, a))
            return error = "bad flag", true;
        std::printf("zonerace %d\n", scene.ChangeAIZoneRace(w[1].c_str(), a != 0) ? 1 : 0);
        return true;
    }
    if (verb == "nodeflags" && n == 1)
    {
        HexGraph* graph = scene.GetGraph();
        // The order of the tests matters: the parser's lower bound of 0 makes the cast to unsigned
        // valid, and the graph is tested for null before its nodes are counted.
        if (!ToolParseInt(w[1], 0, 1 << 20, a) || !graph || uint32_t(a) >= graph->GetNodes().GetCount())
            return error = "bad hex", true;
        std::printf("nodeflags %d 0x%X\n", a, graph->GetNode(uint32_t(a)).flags);
        return true;
    }
    error = "bad arguments";
    return true;
}

void ResetQuestVerbs()
{
    // Sends script errors to standard output. RunQuestTurns clears this same hook when it ends, so
    // it has to be set again before verbs that should print such errors.
    SetScriptErrorHook(&PrintScriptError);
}

// These objects are built during static initialisation, before main's body runs, and hand over the
// function addresses; nothing in this file calls the two handlers directly.
const GameVerbRecord s_questVerbs(&HandleQuestVerbs);
const GameVerbResetRecord s_questVerbReset(&ResetQuestVerbs);
const GameLoadPrinterRecord s_questLines(50, &PrintQuests);

} // namespace

bool ParseGameInts(const std::string& text, CDynamicArray<int32_t>& out)
{
    if (text == "-")
        return true;
    size_t start = 0;
    // The bound is inclusive so that a trailing comma still yields a piece: for "3," start becomes
    // 2, equal to the size, and an empty text goes to the parser rather than being passed over.
    while (start <= text.size())
    {
        const size_t comma = text.find(',', start);
        int32_t value = 0;
        // Numbers are added as they are read, so a failure leaves the earlier ones in out. With
        // "4,x" the 4 is already there when false is returned; callers should discard the list.
        if (!ToolParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                          -(1 << 30), 1 << 30, value))
            return false;
        out.Add(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

void PrintQuests(GMMRV_ARENA_SCENE& scene)
{
    const ZPHexmap* map = scene.GetHexmap();
    if (!map)
        return;
    // The printed number is the quest's position in the map's list.
    for (uint32_t i = 0; i < map->quests.GetCount(); ++i)
    {
        const HexmapQuest& q = map->quests[i];
        std::printf("quest %u \"%s\" active %d finished %d hold %d index %d cycle %d link %d\n", i, q.name.GetText(),
                    q.status != 0 ? 1 : 0, q.state.finished ? 1 : 0, q.state.holdState, q.state.holdIndex,
                    q.cycleCount, q.activeLink);
    }
}

void PrintQuestCatalogue()
{
    const QuestScriptCatalogue& catalogue = QuestScriptCatalogue::Get();
    // Each type name is added with its own leading space, which is why the formats below have
    // "params%s" without one. An entry without parameters gives " -", and a type with an empty
    // name also shows as "-".
    auto params = [](const QuestCatalogueEntry& e) {
        std::string text;
        for (const QuestCatalogueParam& p : e.params)
            text += " " + std::string(GetQuestParamTypeName(p.type)[0] ? GetQuestParamTypeName(p.type) : "-");
        return text.empty() ? std::string(" -") : text;
    };
    for (const QuestCatalogueEntry& e : catalogue.Commands())
        std::printf("command %d \"%s\" \"%s\" required %d params%s\n", e.serial, e.name.GetText(), e.key.GetText(),
                    e.required, params(e).c_str());
    for (const QuestCatalogueEntry& e : catalogue.Events())
    {
        std::string vars;
        for (const CString& v : e.variables)
            vars += " " + std::string(v.GetText());
        std::printf("event %d \"%s\" \"%s\" required %d params%s vars%s\n", e.serial, e.name.GetText(),
                    e.key.GetText(), e.required, params(e).c_str(), vars.empty() ? " -" : vars.c_str());
    }
}

namespace {

// The log lines of events and quest runs: "event [NNNN] ..." and
// "NNNN > ...", "NNNN < ...", "NNNN - ...", "NNNN . ...".
bool IsQuestLine(const std::string& line, size_t& at)
{
    at = line.find("event [");
    if (at != std::string::npos)
        return true;
    // Looks for four digits, a space, a mark and a space, seven characters in all, hence the bound
    // on i + 6. In "12:30 0012 > run" the match is at 6.
    for (size_t i = 0; i + 6 < line.size(); ++i)
    {
        bool digits = true;
        for (size_t k = 0; k < 4 && digits; ++k)
            digits = line[i + k] >= '0' && line[i + k] <= '9';
        // The character before the digits must be a space, a ']' or the line start. Otherwise the
        // tail of a longer number would match, as "0012" in "10012 > run".
        if (digits && line[i + 4] == ' ' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == ']') &&
            (line[i + 5] == '>' || line[i + 5] == '<' || line[i + 5] == '-' || line[i + 5] == '.') &&
            line[i + 6] == ' ')
        {
            at = i;
            return true;
        }
    }
    return false;
}

void PrintNewQuestLines(std::vector<std::string>& lines, size_t& printed)
{
    // The caller keeps printed between calls, so each captured line is looked at once, even when
    // it is not a quest line. Printing from at drops whatever the log put before the event or run.
    for (; printed < lines.size(); ++printed)
    {
        size_t at = 0;
        if (IsQuestLine(lines[printed], at))
            std::printf("%s\n", lines[printed].c_str() + at);
    }
}

// The queue drained, then frames of 50 ms while a quest waits on a timer
// (at most a minute of them).
void ServeQuests(GMMRV_ARENA_SCENE& scene, std::vector<std::string>& lines, size_t& printed)
{
    scene.ProcessEvents();
    PrintNewQuestLines(lines, printed);
    // 1200 frames of 0.05 s make the 60 seconds. The limit ends the loop even if a script keeps
    // starting new waits.
    for (int frame = 0; frame < 1200; ++frame)
    {
        // Worked out afresh for each frame, since processing events can finish a quest or start
        // another wait. Only active, unfinished quests with hold state 1 count; other holds do not
        // keep the loop going.
        bool waiting = false;
        if (const ZPHexmap* map = scene.GetHexmap())
            for (const HexmapQuest& q : map->quests)
                waiting = waiting || (!q.state.finished && q.status != 0 && q.state.holdState == 1);
        if (!waiting)
            break;
        scene.ResumeQuestAfterDialog(0.05f);
        scene.ProcessEvents();
        PrintNewQuestLines(lines, printed);
    }
}

} // namespace

void RunQuestTurns(GMMRV_ARENA_SCENE& scene, std::vector<std::string>& lines, int turns)
{
    SetScriptErrorHook(&PrintScriptError);
    // Starting at the present end of the log leaves out the lines captured before this call.
    size_t printed = lines.size();
    // Events already pending are served before round 1, so they are not mixed with those of the
    // first side turn. This happens even when turns is 0.
    ServeQuests(scene, lines, printed);
    for (int turn = 1; turn <= turns; ++turn)
    {
        std::printf("round %d\n", turn);
        for (uint32_t i = 0; i < scene.Sides.GetCount(); ++i)
        {
            // The name is kept in a local of its own for the call that begins the turn, rather
            // than pointing into the side's record.
            const CString side = scene.Sides.Get(i)->raceName;
            scene.BeginSideTurn(side.GetText(), turn, false);
            // Served both after the begin and after the end of a turn, so the printed lines stay
            // in the order of the steps that caused them.
            ServeQuests(scene, lines, printed);
            scene.EndSideTurn();
            ServeQuests(scene, lines, printed);
        }
    }
    PrintQuests(scene);
    SetScriptErrorHook(nullptr);
}

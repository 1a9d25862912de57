// Quests and the script-event queue: matching events against triggers and
// awaited events, draining the queue, starting, resuming and completing
// quest runs, the timed waits, and what the quests ask of the game core.

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVQuest.h"

#include "game/scene/zp_scene_game.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Not owned. Null selects the shared base instance in GetQuestCore.
QuestCore* s_questCore = nullptr;
ScriptErrorHook s_errorHook;

bool SameText(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

bool IsWildcard(const CString& text)
{
    // Empty text is no wildcard: it matches only as text.
    return text.EqualNoCase("any") || text.EqualNoCase("*");
}

// Formats into at most 511 characters; a cut never splits a character.
std::string FormatLimited(const char* format, va_list args)
{
    // Output longer than the buffer is cut by vsnprintf first; the limit of 511, counted in bytes,
    // is applied afterwards. A null format gives empty text.
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    std::string text(buffer);
    if (text.size() > 511)
    {
        size_t cut = 511;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character fills
        // bytes 510 to 512, the cut moves from 511 back to 510 and the whole character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

// Counts a run of the quest at that index in the drain under way; false when
// it has had its runs, which the log tells once for each quest.
bool TakeQuestRun(std::vector<int32_t>& runs, std::vector<CString>& told, uint32_t index, const CString& name)
{
    // The counters are indexed like the map's quest array and grow on demand, starting from 0.
    if (runs.size() <= index)
        runs.resize(index + 1, 0);
    // With a bound of 32, the 32nd run is still granted and the 33rd refused.
    if (runs[index] < kQuestRunsPerFrame)
    {
        ++runs[index];
        return true;
    }
    // The names told are kept apart from the counters, which are cleared at each drain, so a quest
    // that keeps hitting the bound is not logged again in every frame.
    for (const CString& quest : told)
        if (quest.EqualNoCase(name.GetText()))
            return false;
    told.push_back(name);
    LogWarning("quest '%s' ran %d times in one frame: its next runs wait for the following frames", name.GetText(),
               kQuestRunsPerFrame);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Matching

QuestEventSpec QuestEventSpec::Trigger(const MRVQUEST& quest)
{
    QuestEventSpec spec;
    spec.name = quest.triggerEvent;
    spec.param1 = quest.parameters[0];
    spec.param2 = quest.parameters[1];
    spec.param3 = quest.triggerNumber;
    return spec;
}

bool QuestEventSpec::Matches(const MRVSCRIPTEVENT& event, bool wildcards) const
{
    if (!SameText(name, event.name.GetText()))
        return false;
    // Holds for awaited events as well as triggers, since both are matched here.
    if (name.EqualNoCase("Briefing Complete") && GetQuestCore().IsNetworkOrHotSeat())
        return false;
    const bool killUnit = name.EqualNoCase("Kill Unit");
    // A "*" asked for (the core's question whether anyone listens for a
    // zone, whoever enters it) stands for any value too.
    const bool anyFirst = wildcards && (IsWildcard(param1) || event.param1 == "*");
    // Only "*" counts as a wildcard on the event's side, while the quest's side also accepts
    // "any".
    const bool anySecond = wildcards && (IsWildcard(param2) || event.param2 == "*");
    if (!anyFirst && !SameText(param1, event.param1.GetText()))
        return false;
    // A "Kill Unit" trigger with an empty second parameter accepts any value there, even when
    // wildcards are off.
    if (!anySecond && !(killUnit && param2.IsEmpty()) && !SameText(param2, event.param2.GetText()))
        return false;
    // For turn events 0 stands for every number; any other value must be equal.
    if (name.EqualNoCase("SideTurn") || name.EqualNoCase("PlayerTurn"))
        return param3 == 0 || param3 == event.param3;
    // Here the number is a threshold: a "GetResource" trigger of 500 matches an event with 700 but
    // not one with 300.
    if (name.EqualNoCase("Land Number") || name.EqualNoCase("GetResource") || name.EqualNoCase("GetLeaderStat"))
        return param3 <= event.param3;
    return param3 == event.param3;
}

// ---------------------------------------------------------------------------
// Errors

void ThrowScriptError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatLimited(format, args);
    va_end(args);
    // The exception carries its own copy of the text, because the local string is gone once the
    // stack unwinds.
    throw GMMRV_SCRIPT_EXCEPTION(CString(text.c_str()));
}

void ScriptErrorBox(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatLimited(format, args);
    va_end(args);
    // Passed as an argument, not as the format, so a percent sign in the message is printed as it
    // is.
    LogError("%s", text.c_str());
    // The hook gets a pointer into a local string: it must copy the text to keep it after the
    // call.
    if (s_errorHook)
        s_errorHook(text.c_str());
}

void SetScriptErrorHook(ScriptErrorHook hook)
{
    // An empty function switches the hook off.
    s_errorHook = std::move(hook);
}

// ---------------------------------------------------------------------------
// The core as the quests see it

QuestCallArg QuestCallArg::Int(int32_t v)
{
    QuestCallArg a;
    a.type = 'i';
    a.number = v;
    return a;
}

QuestCallArg QuestCallArg::Float(float v)
{
    QuestCallArg a;
    a.type = 'f';
    a.real = v;
    return a;
}

QuestCallArg QuestCallArg::Bool(bool v)
{
    QuestCallArg a;
    a.type = 'b';
    // Bools share the number field with integers, which lets QuestCallText print both in the same
    // way.
    a.number = v ? 1 : 0;
    return a;
}

QuestCallArg QuestCallArg::Text(const char* v)
{
    QuestCallArg a;
    a.type = 's';
    a.text = v ? v : "";
    return a;
}

std::string QuestCallText(const char* operation, const QuestCallArgs& args)
{
    // For operation "Op" with integer 3, real 1.5, true and text "a", the result is: Op 3 1.500 1
    // "a".
    std::string text = operation ? operation : "";
    char number[64];
    for (const QuestCallArg& a : args)
    {
        switch (a.type)
        {
        case 'i':
        case 'b': std::snprintf(number, sizeof number, " %d", a.number); break;
        case 'f': std::snprintf(number, sizeof number, " %.3f", double(a.real)); break;
        // Text is appended directly and skips the shared append below, so its length is not bound
        // by the number buffer.
        default: text += " \"" + std::string(a.text.GetText()) + "\""; continue;
        }
        text += number;
    }
    return text;
}

bool QuestCore::IsLocalTurn() const
{
    const SceneGame* game = GetSceneGame();
    // Without a scene the answer is yes, so quests are not held back when no game is there to ask.
    return !game || game->Net_IsLocalTurnOrOffline();
}

int32_t QuestCore::GetGameMode() const
{
    const SceneGame* game = GetSceneGame();
    // Without a scene the world map is reported, the one mode in which ProcessEvents goes on to
    // the next event.
    return game ? int32_t(game->GetGameMode()) : int32_t(MRV_GAME_MODE_WORLD_MAP);
}

void QuestCore::SetGameMode(int32_t mode)
{
    if (SceneGame* game = GetSceneGame())
        game->SetQuestGameMode(mode);
}

bool QuestCore::IsNetworkGame() const
{
    const SceneGame* game = GetSceneGame();
    return game && game->IsNetworkGame();
}

bool QuestCore::IsNetworkOrHotSeat() const
{
    const SceneGame* game = GetSceneGame();
    return game && (game->IsNetworkGame() || game->IsHotSeatGame());
}

bool QuestCore::IsQuietTurn() const
{
    const SceneGame* game = GetSceneGame();
    return game && !game->IsSideHuman() && (game->IsNetworkGame() || game->IsHotSeatGame());
}

bool QuestCore::IsDialogOpen() const
{
    // The base knows no dialog screen, so timed waits run on unless a derived core answers
    // otherwise.
    return false;
}

ZPUID QuestCore::GetActiveUnitId() const
{
    const SceneGame* game = GetSceneGame();
    return game ? game->GetActiveUnitId() : ZPUID();
}

void QuestCore::SendScriptEvent(const char* param1, const char* param2, const char* eventName, int32_t value)
{
    // Without a scene the event is dropped.
    if (SceneGame* game = GetSceneGame())
        game->SendScriptEvent(param1, param2, eventName, value);
}

bool QuestCore::Call(const char* operation, const QuestCallArgs& args)
{
    if (SceneGame* game = GetSceneGame())
        game->ReportScriptOperation(operation, args);
    // The result says nothing about the operation: the base only reports it, and returns true even
    // without a scene.
    return true;
}

void QuestCore::SetMissionVictory(bool victory)
{
    if (SceneGame* game = GetSceneGame())
        game->SetQuestMissionVictory(victory);
}

void QuestCore::SetSaveBlocked(bool blocked)
{
    if (SceneGame* game = GetSceneGame())
        game->SetQuestSaveBlocked(blocked);
}

QuestCore& GetQuestCore()
{
    // Created on first use. A caller that holds the returned reference does not notice a later
    // SetQuestCore.
    static QuestCore base;
    return s_questCore ? *s_questCore : base;
}

void SetQuestCore(QuestCore* core)
{
    // Only the pointer is kept: the core must outlive its use here, or be replaced first. Null
    // goes back to the base instance.
    s_questCore = core;
}

// ---------------------------------------------------------------------------
// The queue

void GMMRV_ARENA_SCENE::ProcessEvents()
{
    QuestCore& core = GetQuestCore();
    // The run bound is counted anew for each drain.
    questRunsThisDrain.clear();
    // Scripts may post events while they run. Those collect in Events and form the next batch of
    // the same drain, until the queue is empty, a quest reaches its bound or the mode changes.
    while (Events.GetCount() != 0)
    {
        CDynamicArray<MRVSCRIPTEVENT> batch;
        batch = Events;
        // The queue is emptied before any script runs, so the loop walks a batch that new posts
        // cannot change.
        Events.RemoveAll();
        for (uint32_t i = 0; i < batch.GetCount(); ++i)
        {
            int32_t heldAt = -1;
            OfferEvent(batch[i], true, heldAt);
            if (heldAt >= 0)
            {
                // Held over in posting order: this event, for the quests it
                // has not reached yet, and the rest, ahead of those posted
                // meanwhile.
                batch[i].firstQuest = uint32_t(heldAt);
                CDynamicArray<MRVSCRIPTEVENT> held;
                for (uint32_t k = i; k < batch.GetCount(); ++k)
                    held.Add(batch[k]);
                // If B of the batch A, B, C is held and D was posted meanwhile, the queue becomes
                // B, C, D.
                held.Append(Events);
                Events = held;
                return;
            }
            // A script has left the world map. The event just offered is done with; the rest of
            // the batch goes behind the events posted meanwhile and waits for a later drain.
            if (core.GetGameMode() != MRV_GAME_MODE_WORLD_MAP)
            {
                for (uint32_t k = i + 1; k < batch.GetCount(); ++k)
                    Events.Add(batch[k]);
                return;
            }
        }
    }
}

bool GMMRV_ARENA_SCENE::DispatchEvent(const MRVSCRIPTEVENT& event)
{
    int32_t heldAt = -1;
    // Runs matching quests at once, past the queue and its run bound, so heldAt stays -1 and can
    // be ignored. True when a quest's script ran.
    return OfferEvent(event, false, heldAt);
}

bool GMMRV_ARENA_SCENE::OfferEvent(const MRVSCRIPTEVENT& event, bool bounded, int32_t& heldAt)
{
    heldAt = -1;
    QuestCore& core = GetQuestCore();
    // Nothing is held in this case, so a drain treats the event as handled.
    if (!core.IsLocalTurn())
        return false;
    ZPHexmap* map = GetHexmap();
    if (!map)
        return false;
    bool result = false;
    // A held event starts at the quest that stopped it, so the quests before that one do not react
    // to it twice.
    for (uint32_t i = event.firstQuest; i < map->quests.GetCount(); ++i)
    {
        HexmapQuest& quest = map->quests[i];
        if (quest.status == 0 || quest.state.finished)
            continue;
        HexmapQuestState& state = quest.state;
        // holdState 0 means not suspended, 1 a timed wait and 2 a wait for an event. A suspended
        // quest therefore cannot be started again by its trigger, and a quest never starts and
        // resumes on the same event.
        const bool starts = state.holdState == 0 && QuestEventSpec::Trigger(quest).Matches(event, true);
        const bool resumes = state.holdState == 2 && QuestEventSpec(state.waitEvent).Matches(event, true);
        // The order of the tests matters: a run is counted only when the quest matches and the
        // bound applies. A refused quest is not touched, so the event can reach it later.
        if ((starts || resumes) && bounded && !TakeQuestRun(questRunsThisDrain, questsOverRunBound, i, quest.name))
        {
            heldAt = int32_t(i);
            return result;
        }
        if (starts)
        {
            state.runSerial = event.serial;
            state.Context().Copy(event.attributes.get());
            // An event without attributes must not leave the values of an earlier run in the
            // context. The parameters are set after this, since clearing would remove them.
            if (!event.attributes)
                state.Context().Clear();
            state.Context().SetString("param1", event.param1.GetText());
            state.Context().SetString("param2", event.param2.GetText());
            state.Context().SetInt("param3", event.param3);
            // The call stands left of the || on purpose: the other way round, a quest would not
            // run once an earlier one had set result.
            result = RunQuestScript(quest, false) || result;
        }
        else if (resumes)
        {
            state.runSerial = event.serial;
            ZP_ATTRIBUTES& context = state.Context();
            // The context of the suspended run is kept. The prefix keeps the awaited event's
            // values apart from param1 to param3 of the event that started the run.
            context.SetString("we_param1", event.param1.GetText());
            context.SetString("we_param2", event.param2.GetText());
            context.SetInt("we_param3", event.param3);
            if (ZP_ATTRIBUTES* values = event.attributes.get())
                for (int32_t k = 0; k < values->GetCount(); ++k)
                {
                    const ZP_ATTRIBUTE* item = values->GetAt(k);
                    // An integer attribute "gold" becomes "we_gold". Attributes of types other
                    // than the three below are not passed on.
                    const std::string name = std::string("we_") + item->name.GetText();
                    if (item->type == ATTRIBUTE_INT)
                        context.SetInt(name.c_str(), item->intValue);
                    else if (item->type == ATTRIBUTE_FLOAT)
                        context.SetFloat(name.c_str(), item->floatValue);
                    else if (item->type == ATTRIBUTE_STRING)
                        context.SetString(name.c_str(), item->text.GetText());
                }
            result = RunQuestScript(quest, true) || result;
        }
        // The quest array may have been read anew by a run: stop when the map
        // or its quests went away.
        if (core.GetGameMode() != MRV_GAME_MODE_WORLD_MAP || GetHexmap() != map)
            break;
    }
    return result;
}

bool GMMRV_ARENA_SCENE::IsScriptSuspended() const
{
    const ZPHexmap* map = GetHexmap();
    if (!map)
        return false;
    for (const HexmapQuest& quest : map->quests)
        if (quest.status != 0 && !quest.state.finished && quest.blocking && quest.state.holdState != 0)
            return true;
    return false;
}

void GMMRV_ARENA_SCENE::ResumeQuestAfterDialog(float timeStep)
{
    QuestCore& core = GetQuestCore();
    // While it is another machine's turn or a dialog is open, no time is added, so the wait is
    // prolonged by that period.
    if (!core.IsLocalTurn() || core.IsDialogOpen())
        return;
    ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    HexmapQuest* chosen = nullptr;
    // Only the waiting quest with the highest holdIndex advances; the timers of the others stand
    // still until it is done. On equal indices the earlier quest is taken.
    for (HexmapQuest& quest : map->quests)
        if (!quest.state.finished && quest.state.holdState == 1 &&
            (!chosen || quest.state.holdIndex > chosen->state.holdIndex))
            chosen = &quest;
    if (!chosen)
        return;
    chosen->state.holdTimer += timeStep;
    // With a delay of 2.0 and steps of 0.5, a timer starting at 0 resumes the script on the fourth
    // call.
    if (chosen->state.holdTimer >= chosen->state.holdDelay)
        RunQuestScript(*chosen, true);
}

// ---------------------------------------------------------------------------
// Runs

bool GMMRV_ARENA_SCENE::RunQuestScript(HexmapQuest& quest, bool resume)
{
    QuestCore& core = GetQuestCore();
    if (!core.IsLocalTurn())
        return false;
    HexmapQuestState& state = quest.state;
    bool complete = true;
    bool cycleEnded = false;
    if (quest.cycleCount > 0)
    {
        // A resume continues a run already counted, so only a start takes one off. With a count of
        // 2, the first start leaves 1 and the quest stays open; the second leaves 0 and closes the
        // cycle.
        if (!resume)
            --quest.cycleCount;
        if (quest.cycleCount <= 0)
        {
            quest.cycleCount = 0;
            cycleEnded = true;
        }
        else
            complete = false;
    }
    // Taken before the script runs, because afterwards it is the only way to tell whether the
    // quest record still exists.
    const ZPUID uid = state.Register();
    // Cleared first, so that a value other than 0 after the run means the script has suspended
    // itself again.
    state.holdState = 0;
    const int32_t serial = state.runSerial;
    const CString name = quest.name;
    LogTrace("%04d > %s script '%s'", serial, resume ? "resume" : "start", name.GetText());
    CString text;
    bool hasText = false;
    if (resume)
    {
        // Copied, as the run may store a new holdText in the state while this one is being
        // executed.
        text = state.holdText;
        hasText = true;
    }
    else if (quest.activeLink >= 0 && uint32_t(quest.activeLink) < quest.links.GetCount() &&
             quest.links[uint32_t(quest.activeLink)].hasScript)
    {
        text = quest.links[uint32_t(quest.activeLink)].script;
        hasText = true;
    }
    // When the script fails, the quest is not marked finished and no "Quest Complete" is sent.
    if (!ExecuteQuestScript(hasText ? text.GetText() : nullptr, &quest))
        return false;
    // The script has removed the quest, so quest and state now refer to nothing and must not be
    // touched. The script did run, hence true.
    if (g_objectRegistry && !uid.IsNull() && !g_objectRegistry->IsValid(uid))
        return true;
    const int32_t mode = core.GetGameMode();
    if (mode == MRV_GAME_MODE_MAP_COMPLETE || mode == MRV_GAME_MODE_MISSION_END)
    {
        // The mission is over: the quest is closed even with cycles left, and neither "Quest
        // Complete" nor the cycle end script follows.
        state.finished = true;
        LogTrace("%04d < end script '%s'", serial, name.GetText());
        return true;
    }
    // The steps below belong to a finished run and wait until a resume gets to the end of the
    // script.
    if (state.holdState != 0)
    {
        LogTrace("%04d - suspend script '%s'", serial, name.GetText());
        return true;
    }
    state.holdText = CString();
    // A quest with cycles left stays unfinished, so its trigger can start it again.
    state.finished = complete;
    if (complete)
    {
        LogTrace("%04d < end script '%s'", serial, name.GetText());
        // Posted with the quest's name as first parameter, so another quest can use this one's end
        // as its trigger.
        core.SendScriptEvent(name.GetText(), "", "Quest Complete", 0);
    }
    if (cycleEnded && !quest.cycleText.IsEmpty())
    {
        const CString endName = quest.cycleText;
        HexmapQuest* endQuest = FindQuest(endName.GetText());
        if (!endQuest)
        {
            ScriptErrorBox("cycle end script '%s' not found", endName.GetText());
            // Still true, since this quest's own script ran to its end.
            return true;
        }
        // The end script takes over the serial, so its trace lines carry the number of the run
        // that led to it.
        endQuest->state.runSerial = serial;
        LogTrace("%04d > start cycle end script '%s'", serial, endQuest->name.GetText());
        const char* endText = nullptr;
        CString endScript;
        if (endQuest->activeLink >= 0 && uint32_t(endQuest->activeLink) < endQuest->links.GetCount() &&
            endQuest->links[uint32_t(endQuest->activeLink)].hasScript)
        {
            endScript = endQuest->links[uint32_t(endQuest->activeLink)].script;
            endText = endScript.GetText();
        }
        // Executed directly and not through RunQuestScript: the end quest's own cycle count and
        // finished flag are not updated here, no "Quest Complete" is sent for it, and its result
        // does not change the one returned.
        ExecuteQuestScript(endText, endQuest);
    }
    return true;
}

HexmapQuest* GMMRV_ARENA_SCENE::FindQuest(const char* name) const
{
    ZPHexmap* map = GetHexmap();
    if (!map)
        return nullptr;
    // The first quest of that name wins, ignoring case. The pointer leads into the map's own
    // array, so it must not be kept across a script run or a map change.
    for (HexmapQuest& quest : map->quests)
        if (SameText(quest.name, name))
            return &quest;
    return nullptr;
}

bool GMMRV_ARENA_SCENE::SetQuestActiveLink(const char* questName, const char* linkName)
{
    HexmapQuest* quest = FindQuest(questName);
    if (!quest)
        return false;
    for (uint32_t i = 0; i < quest->links.GetCount(); ++i)
        if (SameText(quest->links[i].name, linkName))
        {
            // The next start uses this link's script; a suspended run goes on with its stored
            // holdText. If no link has the name, the active one stays.
            quest->activeLink = int32_t(i);
            return true;
        }
    return false;
}

void GMMRV_ARENA_SCENE::SetQuestCycle(const char* questName, const char* endQuest, int32_t count)
{
    HexmapQuest* quest = FindQuest(questName);
    // ThrowScriptError does not return, so quest is not null below. Callers need to be inside a
    // script run, where the exception is caught.
    if (!quest)
        ThrowScriptError("quest '%s' not found", questName ? questName : "");
    // A count of 3 allows three starts, the third closing the cycle; 0 or less means no cycle, and
    // the quest finishes after one completed run.
    quest->cycleCount = count;
    quest->cycleText = endQuest ? endQuest : "";
}

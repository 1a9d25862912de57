// The saved-game lines of "zptool core run" and "zptool core savecheck".
#include "zptool_core_save.h"
#include "zptool_core_game.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Paths are taken from where the tool was started.
std::string SavePathFromHere(const std::string& file)
{
    // This overload reports a failure through the error code instead of throwing; the name then
    // goes on as it was typed.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return error ? file : absolute.string();
}

// Declared apart from its definition to carry the attribute, with which the compiler checks the
// arguments of each call against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf writes at most 1023 characters and the terminator, so longer text is cut. The
    // newline is added afterwards, so even a cut line ends in one.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return std::string(line) + "\n";
}

// A battle side may be empty; the null pointer then prints as "none" and the battle line keeps its
// number of fields.
const char* UnitName(const MRVUNIT* unit)
{
    return unit ? unit->unitId.GetText() : "none";
}

} // namespace

// Each line ends in its own newline, so the text can be printed as it is and two states can be
// compared as plain text. Null sides and IDs without a unit are left out.
std::string CoreStateText(GMMRVCORE& core)
{
    std::string text = Format("core mode %d kind %d turn %d daytime %d difficulty %d", core.gameMode, core.gameType,
                              core.turnNumber, core.timeOfDay, core.difficulty);
    text += Format("turn %d side %s player %s", core.turnNumber, core.worldScene.CurrentSide.GetText(),
                   core.playerRaceName.GetText());
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        if (const MRV_PLAYSIDE* s = core.worldScene.Sides.Get(i))
        {
            std::string line = Format("side %s race %d type %d res", s->raceName.GetText(), int(s->race),
                                      s->playerType);
            // Format has already ended the line, so its newline is taken off here, the amounts are
            // added behind "res", and the newline is put back last.
            line.pop_back();
            for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
                line += " " + std::to_string(s->resources[r].amount);
            text += line + "\n";
        }
    for (const ZPUID& id : core.worldScene.Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
        {
            std::string party;
            // Party positions count from 1 up to the size of both lists together: 3 members and 2
            // in reserve ask for positions 1 to 5. A position that gives null is skipped.
            const uint32_t count = unit->partyMembers.GetCount() + unit->reserve.GetCount();
            for (uint32_t i = 1; i <= count; ++i)
                if (MRVUNIT* member = unit->GetPartyMember(i))
                    party += (party.empty() ? "" : ",") + std::string(member->unitId.GetText());
            text += Format("unit %s side %s hex %d hp %d level %d exp %d mp %d party %s", unit->unitId.GetText(),
                           unit->side.GetText(), unit->hex, unit->hp, unit->level, unit->experience,
                           unit->GetRemainingMovePoints(0), party.empty() ? "-" : party.c_str());
        }
    const BattleInfo& b = core.Battle().battle;
    text += Format("battle %s %s hex %d approach %d arena \"%s\"", UnitName(b.attacker), UnitName(b.defender), b.node,
                   b.attackerHex, b.arenaName.GetText());
    // The arena line exists only in arena mode, so the number of lines depends on the mode.
    if (core.gameMode == MRV_GAME_MODE_ARENA)
        text += Format("arena \"%s\" units %u", core.arenaScene.ArenaName.GetText(), core.arenaScene.Units.GetCount());
    return text;
}

// StartLoadGame only begins the load; the frames run here carry it on until gameLoading is clear.
// False means either that the load did not start or that it was still going at the limit. frames
// is the caller's running count and is added to, not reset.
bool LoadSaveAndSettle(CoreGame& session, uint32_t& frames, const std::string& file)
{
    GMMRVCORE& core = session.Core();
    if (!core.Saves().StartLoadGame(file.c_str()))
        return false;
    // At most 200 frames of 50 ms, 10 seconds of game time, so a load that never settles cannot
    // hang the tool. The flag is tested before each frame, so a load that is already done runs
    // none.
    for (int i = 0; i < 200 && core.gameLoading; ++i)
    {
        session.Frame(50);
        ++frames;
    }
    return !core.gameLoading;
}

// A verb counts only with its exact number of words; otherwise the line ends at "-". Failures of
// the save system are part of the printed answer, such as "save 0", and still return "". The words
// must not be empty, since w[0] is read and n is the size minus one.
std::string RunSaveVerb(CoreGame& session, uint32_t& frames, const std::vector<std::string>& w)
{
    GMMRVCORE& core = session.Core();
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "save" && n == 1)
    {
        std::printf("save %d\n", core.Saves().SaveGameToFile(SavePathFromHere(w[1]).c_str()) ? 1 : 0);
        return "";
    }
    if (verb == "load" && n == 1)
    {
        const bool loaded = LoadSaveAndSettle(session, frames, SavePathFromHere(w[1]));
        std::printf("load %d mode %d\n", loaded ? 1 : 0, core.gameMode);
        return "";
    }
    if (verb == "quicksave" && n == 0)
    {
        core.Saves().QuickSave();
        // No result is taken from the call itself; the status text is what tells how the quicksave
        // went.
        std::printf("quicksave %s\n", core.Saves().GetSaveStatusText().GetText());
        return "";
    }
    if (verb == "askquickload" && n == 0)
    {
        core.Saves().AskQuickLoad();
        std::printf("askquickload %s\n", core.Saves().GetSaveStatusText().IsEmpty() ? "-" : core.Saves().GetSaveStatusText().GetText());
        return "";
    }
    if (verb == "quickload" && n == 0)
    {
        core.Saves().QuickLoad();
        // The same limit as in LoadSaveAndSettle. When gameLoading is clear right after the call,
        // no frame runs and the line prints at once.
        for (int i = 0; i < 200 && core.gameLoading; ++i)
        {
            session.Frame(50);
            ++frames;
        }
        std::printf("quickload %s mode %d\n", core.Saves().GetSaveStatusText().GetText(), core.gameMode);
        return "";
    }
    if (verb == "autosave" && n == 1)
    {
        CString path;
        // The path is worked out apart from the saving and printed either way, so "autosave 0"
        // still names the file.
        CoreMissions::MakeSaveFilePath(path, w[1].c_str());
        const bool saved = core.Saves().SaveIfAutoSaveOn(w[1].c_str());
        std::printf("autosave %d \"%s\"\n", saved ? 1 : 0, path.GetText());
        return "";
    }
    if (verb == "netgame" && n == 1 && (w[1] == "0" || w[1] == "1"))
    {
        // Only the flag changes; no connection is made here. The test above lets just "0" and "1"
        // through.
        core.networkGame = w[1] == "1" ? 1 : 0;
        return "";
    }
    if (verb == "state" && n == 0)
    {
        std::printf("%s", CoreStateText(core).c_str());
        return "";
    }
    return "-";
}

int RunCoreSaveCheck(const ZpToolArgs& args)
{
    // args[0] is the verb.
    if (args.size() != 2)
        return ToolUsage("core");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(args[1], bytes))
        return 1;
    std::string reason;
    // The check needs only the bytes of the file, so no kernel or game is started. The exit code
    // is 1 both for an unreadable file and for a damaged one; the "damaged" line with its reason
    // tells the second case.
    if (CoreSaves::CheckSaveText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), reason))
    {
        std::printf("savecheck ok\n");
        return 0;
    }
    std::printf("savecheck damaged %s\n", reason.c_str());
    return 1;
}

// "zptool screens dialog|help" and the objectives and journal verbs of
// "zptool screens run".

#include "zptool_screens_journal.h"

#include "game/core/gmMRVCore.h"
#include "game/core/view/gmMRVObjectivesPanel.h"
#include "game/screens/gmMRVDialog.h"
#include "game/screens/gmMRVFetchVeteran.h"
#include "game/screens/gmMRVHelp.h"
#include "game/screens/gmMRVJournal.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_string.h"

#include <Headers/igui.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The text window's answer: its text colour.
constexpr uint32_t kTextColourQuery = 17000;

// Copies the bytes unchanged, line ends and zero bytes included, which is why the callers pass
// text.size() along with the pointer. If the file cannot be read, out is left as it was.
bool ReadTextFile(const std::string& path, std::string& out)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(path, bytes))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// Per line its record, then what the GUI holds of its window: "linewindow
// I none", or its rectangle, its text colour's opacity and its text.
void PrintLines(const CDynamicArray<ObjectiveLine>& lines, int32_t& index)
{
    // The index belongs to the caller and goes on from one list to the next. Each pass raises it
    // exactly once, in whichever of the two "linewindow" prints is reached, so both lines of a
    // pair carry the same number.
    for (const ObjectiveLine& line : lines)
    {
        // The top byte of the colour is its opacity: 0xffdddddd prints as alpha 255.
        std::printf("line %d x %d y %d alpha %u \"%s\"\n", int(index), int(line.x), int(line.y),
                    unsigned(line.colour >> 24), line.text.GetText());
        RECT rect{};
        // The order of the tests matters: a line without a window, or a run without a GUI, must be
        // ruled out before the GUI is asked. A window the GUI can give no rectangle for also
        // prints as "none".
        if (line.window <= 0 || !g_gui || !g_gui->GetWindowRectByIndex(line.window, &rect))
        {
            std::printf("linewindow %d none\n", int(index++));
            continue;
        }
        CString text;
        // Asked from the GUI and not from the record, so a window that has fallen behind its line
        // shows up as a difference between the two printed lines.
        g_gui->GetTextByIndex(line.window, &text);
        // Cut to 32 unsigned bits before the shift below, so a colour with its top bit set gives
        // an alpha from 128 to 255 and no sign bits come in.
        const uint32_t colour = uint32_t(g_gui->SendMessageByIndex(line.window, kTextColourQuery, 0, 0));
        std::printf("linewindow %d rect %d %d %d %d alpha %u \"%s\"\n", int(index++), int(rect.left), int(rect.top),
                    int(rect.right), int(rect.bottom), unsigned(colour >> 24), text.GetText());
    }
}

} // namespace

int ScreensDialogCommand(const ZpToolArgs& args)
{
    // Only the subcommand and a path are allowed. The script is parsed straight from the file,
    // without opening a kernel session.
    if (args.size() != 2)
        return ToolUsage("screens");
    std::string text;
    if (!ReadTextFile(args[1], text))
    {
        // A file that cannot be read is reported in the normal output with exit code 1, apart from
        // the usage error above.
        std::printf("cannot read %s\n", args[1].c_str());
        return 1;
    }
    DialogScript script;
    ParseDialogScriptText(text.c_str(), int32_t(text.size()), args[1].c_str(), args[1].c_str(), script);
    std::printf("dialog \"%s\" nodes %u\n", script.nameId.GetText(), unsigned(script.nodes.size()));
    for (const auto& node : script.nodes)
    {
        std::printf("node %s speaker \"%s\" text \"%s\" delay %g\n", node->name.GetText(), node->nameId.GetText(),
                    node->textId.GetText(), double(node->nextDelay));
        // Answers carry no node name of their own; they belong to the node line printed just
        // before them.
        for (const DialogAnswer& answer : node->answers)
            std::printf("answer \"%s\" link \"%s\" event \"%s\"\n", answer.textId.GetText(), answer.link.GetText(),
                        answer.eventName.GetText());
    }
    return 0;
}

int ScreensHelpCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    std::string text;
    if (!ReadTextFile(args[1], text))
    {
        std::printf("cannot read %s\n", args[1].c_str());
        return 1;
    }
    std::vector<HelpEntry> entries;
    ParseHelpIndexText(text.c_str(), int32_t(text.size()), args[1].c_str(), entries);
    for (size_t i = 0; i < entries.size(); ++i)
        std::printf("topic %u file \"%s\" name \"%s\" desc \"%s\"\n", unsigned(i), entries[i].file.GetText(),
                    entries[i].name.GetText(), entries[i].desc.GetText());
    // The count comes last and is printed for an empty index too, as "topics 0".
    std::printf("topics %u\n", unsigned(entries.size()));
    return 0;
}

// Runs one verb and answers with a string: empty when it was carried out, "-" when the verb is not
// one of these, and otherwise a message saying what went wrong. w holds the verb and its arguments
// and must not be empty, because w[0] is read without a test and n is the size less one.
std::string JournalScreensVerb(GMMRVCORE& core, const std::vector<std::string>& w)
{
    const size_t n = w.size() - 1;
    ObjectivesPanel& panel = core.View().Objectives();
    // n is tested before the words are read, so w[4] is touched only when it exists. A wrongly
    // formed "objective" falls through to the usage text further down and not to "-", since the
    // verb itself is known.
    if (w[0] == "objective" && n == 4 && w[1] == "add" && (w[4] == "main" || w[4] == "sec"))
    {
        panel.AddObjective(w[2].c_str(), w[3].c_str(), w[4] == "main", 0xffdddddd, "Bookman_22", false);
        return "";
    }
    // A false result from the panel is reported as an unknown id.
    if (w[0] == "objective" && n == 2 && (w[1] == "done" || w[1] == "fail"))
        return panel.SetObjectiveResult(w[2].c_str(), w[1] == "done", false) ? "" : "no objective " + w[2];
    if (w[0] == "objective")
        return "usage: objective add ID TEXTID main|sec | objective done|fail ID";
    if (w[0] == "objectives" && n == 0)
    {
        // Shared by both calls, so with two main lines the first secondary line is number 2.
        int32_t index = 0;
        PrintLines(panel.GetMainLines(), index);
        PrintLines(panel.GetSecondaryLines(), index);
        for (const auto& objective : panel.GetObjectives())
            std::printf("objective %s \"%s\" state %d %s\n", objective->id.GetText(), objective->textId.GetText(),
                        int(objective->state), objective->main ? "main" : "sec");
        return "";
    }
    if (w[0] == "journalsave" && n == 0)
    {
        CString text;
        // The message carries the address of a local string that is printed at once, so the answer
        // has to be written before Tell returns.
        core.Tell(JournalSave{&text});
        std::printf("journal-begin\n%sjournal-end\n", text.GetText());
        return "";
    }
    if (w[0] == "savegame" && n == 1)
        return core.Saves().SaveGameToFile(w[1].c_str()) ? "" : "the game was not saved to " + w[1];
    if (w[0] == "journal" && (n == 1 || n == 2))
    {
        // The cast gives null both when there is no such screen and when the name belongs to
        // another type, so one test covers both.
        auto* journal = dynamic_cast<GMMRV_JOURNAL_INTERFACE*>(core.Screens().GetInterfaceByName("Journal"));
        if (!journal)
            return "no journal";
        int32_t number = 0;
        // Dialogs are counted from 1 in the verb and from 0 in the journal: "journal dialog 1"
        // shows page 0. With three dialogs, 4 is refused, and the usage text names the range that
        // is valid at the moment.
        if (w[1] == "tasks" && n == 1)
            journal->ShowTasksPage();
        else if (w[1] == "dialog" && n == 2 && ToolParseInt(w[2], 1, 100000, number) &&
                 size_t(number) <= journal->GetDialogs().size())
            journal->ShowDialogPage(uint32_t(number - 1));
        else
            return "usage: journal tasks | journal dialog N (1.." + std::to_string(journal->GetDialogs().size()) + ")";
        std::printf("page \"%s\" lines %u\n", journal->GetPageTitle().GetText(),
                    unsigned(journal->GetPageLines().size()));
        for (const std::string& line : journal->GetPageLines())
            if (!line.empty())
                std::printf("pageline \"%s\"\n", line.c_str());
        return "";
    }
    if (w[0] == "help" && n == 0)
    {
        auto* help = dynamic_cast<GMMRV_HELP_INTERFACE*>(core.Screens().GetInterfaceByName("HelpInterface"));
        if (!help)
            return "no help screen";
        // Only reads the help screen's present state; the verb neither opens it nor changes its
        // topic.
        std::printf("help topic %d step %d title \"%s\" video \"%s\" mode %d inwindow %d\n",
                    int(help->currentIndex), int(help->stepIndex), help->shownName.GetText(),
                    help->lastVideo.GetText(), int(help->lastVideoMode), help->playingInWindow ? 1 : 0);
        return "";
    }
    if (w[0] == "veteran" && n == 1)
    {
        // The unit leaves the world map for the kept veterans, as at a
        // mission's end.
        MRVUNIT* unit = MRVUNIT::FindByUnitId(w[1].c_str());
        if (!unit)
            return "no unit " + w[1];
        // The unit is taken off the map first and its id is used afterwards, so the unit object
        // has to survive the removal.
        core.worldScene.RemoveUnit(*unit, true);
        return core.Kept().AddVeteranUnit(unit->id) ? "" : "not kept: " + w[1];
    }
    if (w[0] == "veterans" && (n == 0 || (n == 2 && w[1] == "scroll")))
    {
        auto* fetch =
            dynamic_cast<GMMRV_FETCH_VETERAN_INTERFACE*>(core.Screens().GetInterfaceByName("FetchVeteranInterface"));
        // Only "scroll N" needs the fetch-veteran screen. Plain "veterans" works without it and
        // then prints just the number kept.
        if (n == 2)
        {
            // The scroll bar's report of a move to that position, then a frame's refill.
            int32_t position = 0;
            if (!fetch || !ToolParseInt(w[2], 0, 100000, position))
                return "veterans scroll N: no fetch-veteran screen or a bad position";
            // The event hands over the address of a float, so the parsed integer is converted into
            // a variable that lives through the call.
            const float value = float(position);
            fetch->OnGuiEvent(0, 4008, 1015, reinterpret_cast<intptr_t>(&value));
            // Called directly, so that the rows printed below already belong to the new position.
            fetch->Update();
        }
        std::printf("veterans kept %u\n", unsigned(core.Kept().CountVeteranUnits()));
        if (fetch)
        {
            std::printf("fetch rows %u first %d selected %d scroll 0 %d\n", unsigned(fetch->veterans.GetCount()),
                        int(fetch->firstShown), int(fetch->selected), int(fetch->scrollMaximum));
            // An id that no longer leads to a unit is passed over, so there can be fewer row lines
            // than the count above says.
            for (const ZPUID& id : fetch->veterans)
                if (const MRVUNIT* unit = MRVUNIT::FromId(id))
                    std::printf("row %s\n", unit->unitId.GetText());
        }
        return "";
    }
    if (w[0] == "where" && n == 1)
    {
        MRVUNIT* unit = MRVUNIT::FindByUnitId(w[1].c_str());
        if (!unit)
            return "no unit " + w[1];
        bool onMap = false;
        // A unit can be found by its id without standing on the map, so the map's own list is
        // searched for it. If it is not listed there, the line ends in "map 0".
        for (const ZPUID& id : core.worldScene.Units)
            onMap = onMap || id == unit->id;
        std::printf("where %s hex %d side %s hidden %d map %d\n", w[1].c_str(), int(unit->hex),
                    unit->side.GetText(), unit->hidden ? 1 : 0, onMap ? 1 : 0);
        return "";
    }
    // Tells the caller that the verb is not handled here, as opposed to the empty string for
    // success.
    return "-";
}

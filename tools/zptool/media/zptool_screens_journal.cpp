// "zptool screens dialog|help" and the objectives and journal verbs of
// "zptool screens run".

#include "zptool_screens_journal.h"

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVObjectivesPanel.h"
#include "game/screens/gmMRVDialog.h"
#include "game/screens/gmMRVHelp.h"
#include "kernel/zp_string.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ReadTextFile(const std::string& path, std::string& out)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(path, bytes))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

void PrintLines(const CDynamicArray<ObjectiveLine>& lines, int32_t& index)
{
    for (const ObjectiveLine& line : lines)
        std::printf("line %d x %d y %d alpha %u \"%s\"\n", int(index++), int(line.x), int(line.y),
                    unsigned(line.colour >> 24), line.text.GetText());
}

} // namespace

int ScreensDialogCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    std::string text;
    if (!ReadTextFile(args[1], text))
    {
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
    std::printf("topics %u\n", unsigned(entries.size()));
    return 0;
}

std::string JournalScreensVerb(GMMRVCORE& core, const std::vector<std::string>& w)
{
    const size_t n = w.size() - 1;
    ObjectivesPanel& panel = core.objectivesPanel;
    if (w[0] == "objective" && n == 4 && w[1] == "add" && (w[4] == "main" || w[4] == "sec"))
    {
        panel.AddObjective(w[2].c_str(), w[3].c_str(), w[4] == "main", 0xffdddddd, "Bookman_22", false);
        return "";
    }
    if (w[0] == "objective" && n == 2 && (w[1] == "done" || w[1] == "fail"))
        return panel.SetObjectiveResult(w[2].c_str(), w[1] == "done", false) ? "" : "no objective " + w[2];
    if (w[0] == "objective")
        return "usage: objective add ID TEXTID main|sec | objective done|fail ID";
    if (w[0] == "objectives" && n == 0)
    {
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
        core.SendInterfaceMessage("Journal", "sp", "Save", &text);
        std::printf("journal-begin\n%sjournal-end\n", text.GetText());
        return "";
    }
    return "-";
}

// The sample mission's dialogs: every dialog name the mission uses (a unit's
// dialog, a quest's Dialog command) names a script under Resources/Dialogs
// that the game finds and reads: nodes, links that reach nodes, portraits
// that open and text ids the sample texts define.
#include "files/zp_io_service.h"
#include "game/scene/gmMRVArenaScene.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_translate.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The dialog scripts' keywords, in their order from 50.
const char* const kDialogKeywords[] = {"node", "textid", "answerid", "link", "event",
                                       "icon", "nameid", "dialog_nameid", "next_delay"};
// The order must match kDialogKeywords, since ReadDialog registers word i under DLG_NODE + i:
// "link" at index 3 comes back as 53, DLG_LINK. A new keyword needs its place in both lists and a
// higher count in that loop.
enum : int32_t
{
    DLG_NODE = 50,
    DLG_TEXTID,
    DLG_ANSWERID,
    DLG_LINK,
    DLG_EVENT,
    DLG_ICON,
    DLG_NAMEID,
    DLG_DIALOG_NAMEID,
    DLG_NEXT_DELAY,
};

// An empty link means that the answer leads to no further node and closes the dialog.
struct DialogAnswerFacts
{
    std::string textId;
    std::string link;
};

struct DialogNodeFacts
{
    std::string name;
    std::string icon;
    std::string nameId;
    std::string textId;
    std::vector<DialogAnswerFacts> answers;
};

// Nodes stay in the order of the script; the first is where the dialog starts.
struct DialogFacts
{
    std::string nameId;
    std::vector<DialogNodeFacts> nodes;
};

// The parser has two codes for running out of tokens, and both must stop the reading loop.
bool AtEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// Reads a script by the dialog format's rules: keys before the first node
// (but its name id) and links before a node's first answer are dropped.
bool ReadDialog(const std::string& resource, DialogFacts& out)
{
    ZP_PARSER parser(true);
    for (int32_t i = 0; i < 9; ++i)
        parser.AddKeyword(DLG_NODE + i, kDialogKeywords[i], kDialogKeywords[i]);
    // LoadFile hands over this buffer, and it is freed below after the last token is read. When
    // loading fails the function returns with out unchanged.
    char* buffer = nullptr;
    if (!parser.LoadFile(resource.c_str(), &buffer, true))
        return false;
    parser.SetLineMode(true);
    // Takes the next token as the value of the key just read, or an empty text at the end of the
    // script.
    const auto value = [&parser]() { return AtEnd(parser.GetToken()) ? std::string() : parser.GetTokenText(); };
    for (int32_t token = parser.GetToken(); !AtEnd(token); token = parser.GetToken())
    {
        // Fetched again for each token, because push_back may move the nodes and leave an older
        // pointer dangling.
        DialogNodeFacts* node = out.nodes.empty() ? nullptr : &out.nodes.back();
        switch (token)
        {
        case DLG_NODE: out.nodes.push_back({value(), "", "", "", {}}); break;
        case DLG_DIALOG_NAMEID: out.nameId = value(); break;
        case DLG_TEXTID:
            // Before the first node the value is not read here. It comes up as the next token and,
            // if it is no keyword, falls to the default case.
            if (node)
                node->textId = value();
            break;
        case DLG_NAMEID:
            if (node)
                node->nameId = value();
            break;
        case DLG_ICON:
            if (node)
                node->icon = value();
            break;
        case DLG_ANSWERID:
            if (node)
                node->answers.push_back({value(), ""});
            break;
        case DLG_LINK:
            // A link belongs to the answer read last, so answerid must come before its link in the
            // script.
            if (node && !node->answers.empty())
                node->answers.back().link = value();
            break;
        default: break;
        }
    }
    MemFree(buffer);
    return true;
}

// The dialog names of the mission's listing: its units' "dialog" lines and
// the Dialog commands of its quests.
std::set<std::string> MissionDialogNames()
{
    // If the listing cannot be opened the text stays empty and so does the set, which the first
    // test refuses.
    std::ifstream in(SourceDir() + "/data/Sources/hexmaps/Maps/mission_vale.scene.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string listing = text.str();
    std::set<std::string> names;
    const std::regex unitDialog("line dialog \"([^\"]*)\"");
    // A quest opens one as OpenDialog(\"NAME\") in its script block.
    const std::regex questDialog("Dialog\\(\\\\\"([^\\\\\"]*)\\\\\"\\)");
    // The quest pattern wants a closing bracket right after the first text. OpenDialog with its
    // one argument matches, while a call of SetUnitDialog with two has a comma there and does not.
    // The set merges names found more than once.
    for (const std::regex* pattern : {&unitDialog, &questDialog})
        for (std::sregex_iterator it(listing.begin(), listing.end(), *pattern), end; it != end; ++it)
            names.insert((*it)[1].str());
    return names;
}

class MissionDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/data/System/Texts"))
            if (entry.path().extension() == ".txt")
            {
                // A fatal failure in SetUp makes the framework skip the test's body, so no check
                // runs with only some of the texts loaded.
                ASSERT_TRUE(texts.LoadTextFile(("System/Texts/" + entry.path().filename().string()).c_str()));
            }
    }
    bool Opens(const std::string& resource)
    {
        const ZP_IO_HANDLE handle = files.OpenResource(resource.c_str());
        // A value of -1 means the resource did not open. Otherwise the handle must be closed
        // again, which takes both its value and its kind.
        if (handle.value == -1)
            return false;
        files.CloseResource(handle.value, handle.kind);
        return true;
    }

    LogCapture log;
    // Must be declared before useFiles, which takes its address: members are built in this order
    // and destroyed in reverse, so the service outlives the object that points to it.
    ZP_IO_SERVICE files{(SourceDir() + "/data").c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    TRANSLATE texts;
};

TEST_F(MissionDialogs, EveryDialogTheMissionNamesReadsWithItsNodesLinksAndTexts)
{
    const std::set<std::string> names = MissionDialogNames();
    ASSERT_FALSE(names.empty()) << "the story unit has a dialog";
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const std::string resource = "resources/Dialogs/" + name + ".dlg";
        ASSERT_TRUE(Opens(resource));
        DialogFacts dialog;
        ASSERT_TRUE(ReadDialog(resource, dialog)) << log.Text();
        ASSERT_FALSE(dialog.nodes.empty());
        EXPECT_TRUE(texts.HasText(dialog.nameId.c_str())) << dialog.nameId;
        std::set<std::string> nodeNames;
        for (const DialogNodeFacts& node : dialog.nodes)
            EXPECT_TRUE(nodeNames.insert(node.name).second) << "node '" << node.name << "' twice";
        // The first node counts as reached from the start, since no link has to lead to it.
        std::set<std::string> reached = {dialog.nodes[0].name};
        for (const DialogNodeFacts& node : dialog.nodes)
        {
            SCOPED_TRACE(node.name);
            EXPECT_TRUE(texts.HasText(node.nameId.c_str())) << node.nameId;
            EXPECT_TRUE(texts.HasText(node.textId.c_str())) << node.textId;
            EXPECT_TRUE(Opens(node.icon)) << node.icon;
            ASSERT_FALSE(node.answers.empty()) << "every node needs an answer to go on";
            for (const DialogAnswerFacts& answer : node.answers)
            {
                // An answer without text shows the screen's own caption.
                const std::string shown = !answer.textId.empty() ? answer.textId
                                          : answer.link.empty()  ? "dialogclose"
                                                                 : "dialognext";
                EXPECT_TRUE(texts.HasText(shown.c_str())) << shown;
                if (answer.link.empty())
                    continue;
                EXPECT_EQ(nodeNames.count(answer.link), 1u) << "a link to no node ends the dialog early: "
                                                            << answer.link;
                reached.insert(answer.link);
            }
        }
        EXPECT_EQ(reached, nodeNames) << "every node can be reached from the first";
    }
}

TEST_F(MissionDialogs, TheStoryUnitKeepsTheMissionsDialogAndDropsAMissingOne)
{
    SceneWorld world;
    GMMRV_ARENA_SCENE& scene = world.core.worldScene;
    MRVUNIT& elder = world.Make("elves_healer", "elder_ysolde", "neutral", 72);
    // SetUnitDialog looks the unit up by its name, so it must be in the scene first.
    scene.AddUnit(elder.id);
    for (const std::string& name : MissionDialogNames())
    {
        ASSERT_TRUE(scene.SetUnitDialog("elder_ysolde", name.c_str()));
        EXPECT_STREQ(elder.dialog.GetText(), name.c_str());
    }
    ASSERT_TRUE(scene.SetUnitDialog("Elder_Ysolde", "VALE_ELDER")) << "names are matched without case";
    EXPECT_STREQ(elder.dialog.GetText(), "VALE_ELDER");
    // True comes back even though the dialog is dropped, so the result does not tell whether the
    // script exists.
    ASSERT_TRUE(scene.SetUnitDialog("elder_ysolde", "vale_stranger"));
    EXPECT_STREQ(elder.dialog.GetText(), "");
}

} // namespace

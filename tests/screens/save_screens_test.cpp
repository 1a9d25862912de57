// The save and load screens on a real game core and GUI manager: the names
// a save is written under, the overwrite and delete questions, the lists of
// the two screens, loading a chosen save, and a save written by the save
// screen found and loaded by the load screen.

#include "game/core/saves/gmMRVSaveInfo.h"
#include "game/screens/gmMRVSaveScreens.h"
#include "platform/win32/path_resolver.h"
#include "screens/front_end_support.h"
#include "kit/core_trace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes what the save screen asks for: a save header naming the turn, and
// a picture file; keeps the calls.
class RecordingWriter final : public SaveGameWriter
{
public:
    // Puts a real file on disk, so the load screen can find and read it later. Turn 7 is the
    // number the save-and-load test looks for, and without a multiplayer_game line the save counts
    // as loadable.
    bool WriteGame(const char* path) override
    {
        games.push_back(path);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(ResolvePath(path)) << "save_info \"test\";\nturn 7;\n";
        return true;
    }
    // Keeps path and size in one string, such as "...\Fresh start.t 201x124", so one comparison
    // checks both.
    bool WritePicture(const char* path, int32_t width, int32_t height) override
    {
        pictures.push_back(std::string(path) + " " + std::to_string(width) + "x" + std::to_string(height));
        std::ofstream(ResolvePath(path)) << "picture";
        return true;
    }
    std::vector<std::string> games;
    std::vector<std::string> pictures;
};

class SaveScreens : public front_end_test::FrontEndTest
{
protected:
    // The trace and the writer are attached before a screen is opened, so no load or save of a
    // test is missed.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        core->AttachListener(&trace);
        SetSaveGameWriter(&writer);
        // The kernel names the folder in the game's form, joined with backslashes, and the tests
        // expect that form in the paths handed to the writer and the core. This resolved form is
        // for the tests' own file access.
        folder = ResolvePath(kernel.GetSaveFolder());
        // Files left by an earlier test would appear in the lists, so each test starts with an
        // empty folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        save = Screen<GMMRV_SAVE_GAME_INTERFACE>("SaveGameInterface");
        load = Screen<GMMRV_LOAD_GAME_INTERFACE>("LoadGameInterface");
    }
    // The writer and the trace are members of this fixture, so both are detached before they are
    // destroyed, and while the core still exists.
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        SetSaveGameWriter(nullptr);
        core->AttachListener(nullptr);
        FrontEndTest::TearDown();
    }
    // A save file of the folder with the header lines.
    void WriteSave(const std::string& name, const std::string& header)
    {
        // Writing a name again replaces the old content, which one test uses to change a save
        // after it was listed.
        std::ofstream(folder + "/" + name + ".dat") << header;
    }
    // True for a folder of that name as well as for a file.
    bool Exists(const std::string& file) { return std::filesystem::exists(folder + "/" + file); }
    // Reads a list box as the player sees it: message 1001 gives the number of lines and 1012 a
    // pointer to the text of one, copied at once into a string. The lines come in the list's own
    // order, so tests with several saves sort or search them.
    std::vector<std::string> Lines(const CDynamicArray<ZPUID>& windows, int32_t list)
    {
        std::vector<std::string> lines;
        const ZPUID window = Window(windows, list);
        const int32_t count = int32_t(gui.SendMessage(&window, 1001, 0, 0));
        for (int32_t i = 0; i < count; ++i)
            lines.push_back(reinterpret_cast<const char*>(gui.SendMessage(&window, 1012, i, 0)));
        return lines;
    }
    // Setting the text does not count as typing here; command 41 is sent by hand so that the
    // screen reacts, for instance by enabling its save button. The name is passed on untrimmed.
    void TypeName(const char* name)
    {
        const ZPUID edit = Window(save->windows, kSaveNameEdit);
        gui.SetText(&edit, name);
        core->Screens().OnInterfaceCommand(gui.GetWindowIndex(&edit), 41, kSaveNameEdit, 0);
    }
    void SelectLine(const CDynamicArray<ZPUID>& windows, int32_t list, int32_t line)
    {
        const ZPUID window = Window(windows, list);
        gui.SendMessage(&window, 1011, line, 0);
        // Tells the screen about the new line, as it also keeps data on the chosen save, such as
        // its turn.
        core->Screens().OnInterfaceCommand(gui.GetWindowIndex(&window), 1023, list, line);
    }
    // Picks the LoadGame calls out of the core's trace and returns their arguments, the paths. An
    // empty result proves that no load was tried.
    std::vector<std::string> Loads()
    {
        std::vector<std::string> loads;
        for (const CoreRecord& record : trace.GetRecords())
            if (record.operation == "LoadGame")
                loads.push_back(record.args);
        return loads;
    }

    CoreTrace trace;
    RecordingWriter writer;
    std::string folder;
    GMMRV_SAVE_GAME_INTERFACE* save = nullptr;
    GMMRV_LOAD_GAME_INTERFACE* load = nullptr;
};

// The results fit one rule: dots, colons and slashes become spaces, then the ends are trimmed.
// "..\..\evil" becomes six spaces and "evil", so "evil". Inner spaces stay, which gives the two in
// "C  games x". A name with nothing left, such as "..", is refused.
TEST(SaveNames, TypedNamesStayInTheSaveFolder)
{
    const struct
    {
        const char* typed;
        const char* file;
    } cases[] = {
        {"  Before the river  ", "Before the river"},
        {"..\\..\\evil", "evil"},
        {"../up/there", "up there"},
        {"C:\\games\\x", "C  games x"},
        {"v1.2", "v1 2"},
        {"   ", nullptr},
        {"", nullptr},
        {"..", nullptr},
    };
    for (const auto& c : cases)
    {
        CString out;
        // A null file in the table means the name must be refused; the output is then not looked
        // at.
        EXPECT_EQ(MakeSaveFileName(c.typed, out), c.file != nullptr) << c.typed;
        if (c.file)
        {
            EXPECT_STREQ(out.GetText(), c.file) << c.typed;
        }
    }
}

// The same characters become spaces in the title, but its ends are not trimmed: "Part 2: the
// river." ends in a space, and the space before the turn word makes it two.
TEST(SaveNames, TheDefaultNameHasNoFolderOrExtensionCharacters)
{
    const struct
    {
        const char* title;
        const char* turnWord;
        int32_t turn;
        const char* name;
    } cases[] = {
        {"The Vale", "Turn", 4, "The Vale Turn 4"},
        {"Part 2: the river.", "Turn", 12, "Part 2  the river  Turn 12"},
        {"a/b\\c", "0", 0, "a b c 0 0"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MakeDefaultSaveName(c.title, c.turnWord, c.turn).GetText(), c.name) << c.title;
}

TEST_F(SaveScreens, TheSaveScreenProposesAName)
{
    // Set before the screen opens, since the name is proposed at that moment.
    core->turnNumber = 5;
    ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
    // No running mission: the word of the sample texts.
    EXPECT_EQ(Text(save->windows, kSaveNameEdit), "game_save Turn 5");
    // The camera is locked while the screen is open; the next test sees it return to 0 after
    // closing.
    EXPECT_EQ(core->Screens().cameraLock, 1);
}

TEST_F(SaveScreens, SavingUnderANewNameWritesAndCloses)
{
    ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
    TypeName("  Fresh start  ");
    Click(save->windows, kSaveButton);
    // Stops the test before games[0] is read if nothing was written.
    ASSERT_EQ(writer.games.size(), 1u);
    // The typed spaces at both ends are gone from the file name.
    EXPECT_EQ(writer.games[0], std::string(kernel.GetSaveFolder()) + "\\Fresh start.dat");
    ASSERT_EQ(writer.pictures.size(), 1u);
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("SaveGameInterface"));
    // The picture at the client size of the panel's picture window (201 x
    // 124 inside its border), not the core's 410 x 256.
    EXPECT_EQ(writer.pictures[0], std::string(kernel.GetSaveFolder()) + "\\Fresh start.t 201x124");
    EXPECT_EQ(core->Screens().cameraLock, 0);
}

TEST_F(SaveScreens, AnEmptyNameIsRefusedAndDisablesTheButton)
{
    ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
    TypeName("");
    EXPECT_FALSE(Enabled(save->windows, kSaveButton));
    // Called directly because the button is disabled. The name is not empty, but nothing is left
    // of it once the dots and spaces are gone, so the screen must refuse it by itself.
    EXPECT_FALSE(save->SaveAs(" .. "));
    EXPECT_TRUE(writer.games.empty());
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("SaveGameInterface"));
    TypeName("x");
    EXPECT_TRUE(Enabled(save->windows, kSaveButton));
}

TEST_F(SaveScreens, AnExistingSaveIsOverwrittenOnlyAfterYes)
{
    const struct
    {
        int32_t button;
        bool written;
    } cases[] = {{10002, false}, {10000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        // The writer lives through both rounds, so its list is emptied to count the saves of one
        // round.
        writer.games.clear();
        WriteSave("Old", "turn 2;\n");
        ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
        // The spaces show that the search for an existing save uses the cleaned name; the typed
        // text itself matches no file.
        TypeName("  Old ");
        Click(save->windows, kSaveButton);
        ASSERT_TRUE(BoxOpen());
        // The cleaned name waits here while the question is open, and the save after a yes uses
        // it.
        EXPECT_STREQ(save->pendingName.GetText(), "Old");
        EXPECT_TRUE(writer.games.empty());
        AnswerBox(c.button);
        EXPECT_FALSE(BoxOpen());
        EXPECT_EQ(writer.games.size(), c.written ? 1u : 0u);
        // No returns to the open save screen with nothing written; yes saves and closes it.
        EXPECT_EQ(core->Screens().IsInterfaceOpen("SaveGameInterface"), !c.written);
        core->Screens().CloseInterface("SaveGameInterface");
    }
}

TEST_F(SaveScreens, ADoubleClickedLineIsSavedOverAfterTheQuestion)
{
    WriteSave("Mine", "turn 2;\n");
    ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
    ASSERT_EQ(Lines(save->windows, kSaveList), std::vector<std::string>{"Mine"});
    const ZPUID list = Window(save->windows, kSaveList);
    // 2005 is the double click on a line. No name is typed, so the save name has to come from the
    // list.
    core->Screens().OnInterfaceCommand(gui.GetWindowIndex(&list), 2005, kSaveList, 0);
    ASSERT_TRUE(BoxOpen());
    AnswerBox(10000);
    ASSERT_EQ(writer.games.size(), 1u);
    EXPECT_EQ(writer.games[0], std::string(kernel.GetSaveFolder()) + "\\Mine.dat");
}

TEST_F(SaveScreens, DeletingAsksFirstAndRemovesTheSaveAndItsPicture)
{
    const struct
    {
        int32_t button;
        bool deleted;
    } cases[] = {{10002, false}, {10000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        WriteSave("Doomed", "turn 1;\n");
        // The picture lies beside the save under the same name with the ending .t, and both have
        // to go together.
        std::ofstream(folder + "/Doomed.t") << "picture";
        WriteSave("Kept", "turn 1;\n");
        ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
        ASSERT_EQ(Lines(save->windows, kSaveList).size(), 2u);
        const std::vector<std::string> before = Lines(save->windows, kSaveList);
        // The order of the list is not assumed; the line is looked up among the two.
        const int32_t line = before[0] == "Doomed" ? 0 : 1;
        SelectLine(save->windows, kSaveList, line);
        Click(save->windows, kSaveDeleteButton);
        ASSERT_TRUE(BoxOpen());
        // The question alone must not have removed anything yet.
        EXPECT_TRUE(Exists("Doomed.dat"));
        AnswerBox(c.button);
        EXPECT_EQ(Exists("Doomed.dat"), !c.deleted);
        EXPECT_EQ(Exists("Doomed.t"), !c.deleted);
        EXPECT_TRUE(Exists("Kept.dat"));
        // The screen is still open, so this also checks that its list is filled again after the
        // deletion.
        EXPECT_EQ(Lines(save->windows, kSaveList).size(), c.deleted ? 1u : 2u);
        core->Screens().CloseInterface("SaveGameInterface");
    }
}

TEST_F(SaveScreens, ASaveThatCannotBeDeletedKeepsItsLineAndSaysSo)
{
    WriteSave("Stuck", "turn 1;\n");
    ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
    // A folder in the save's place: its removal fails while it stays.
    std::filesystem::remove(folder + "/Stuck.dat");
    // A folder that has something in it cannot be removed by a plain delete. The list was made
    // while the real file was there, so the line exists.
    std::filesystem::create_directories(folder + "/Stuck.dat/inside");
    EXPECT_FALSE(save->DeleteSave("Stuck"));
    // The line may go only with the file; otherwise the player would lose sight of a save that is
    // still there.
    EXPECT_EQ(Lines(save->windows, kSaveList), std::vector<std::string>{"Stuck"});
    EXPECT_TRUE(log.Contains("could not be deleted")) << log.Text();
    EXPECT_TRUE(BoxOpen());
}

TEST_F(SaveScreens, NetworkSavesAreListedForSavingButNotForLoading)
{
    WriteSave("Duel", "multiplayer_game;\nturn 3;\n");
    WriteSave("Alone", "turn 3;\n");
    ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
    std::vector<std::string> saves = Lines(save->windows, kSaveList);
    // Sorted because the order in the list is not part of what is tested.
    std::sort(saves.begin(), saves.end());
    EXPECT_EQ(saves, (std::vector<std::string>{"Alone", "Duel"}));
    core->Screens().CloseInterface("SaveGameInterface");
    ASSERT_TRUE(core->ShowInterface("LoadGameInterface", true));
    // The multiplayer_game line in the header is what keeps "Duel" out; the turn is the same in
    // both files.
    EXPECT_EQ(Lines(load->windows, kLoadList), std::vector<std::string>{"Alone"});
    EXPECT_TRUE(Enabled(load->windows, kLoadButton));
}

TEST_F(SaveScreens, DamagedHeadersAreLeftOutOfTheList)
{
    WriteSave("Good", "turn 3;\n");
    // A save cut to nothing, and a folder where a save would be.
    WriteSave("Emptied", "");
    // Carries the ending of a save but is a folder, so a listing by name alone would take it in.
    std::filesystem::create_directories(folder + "/Broken.dat");
    ASSERT_TRUE(core->ShowInterface("LoadGameInterface", true));
    EXPECT_EQ(Lines(load->windows, kLoadList), std::vector<std::string>{"Good"});
    // The emptied save is left out, but its file name is logged so that the player's missing save
    // can be traced.
    EXPECT_TRUE(log.Contains("Emptied.dat")) << log.Text();
}

// SetUp leaves the folder empty, so nothing has to be removed here.
TEST_F(SaveScreens, AnEmptyFolderDisablesLoading)
{
    ASSERT_TRUE(core->ShowInterface("LoadGameInterface", true));
    EXPECT_TRUE(Lines(load->windows, kLoadList).empty());
    EXPECT_FALSE(Enabled(load->windows, kLoadButton));
}

TEST_F(SaveScreens, ANetworkSaveIsNeverLoaded)
{
    WriteSave("Changed", "turn 3;\n");
    ASSERT_TRUE(core->ShowInterface("LoadGameInterface", true));
    // Proves that the save was loadable when the list was made, so the refusal below comes from
    // the later change.
    ASSERT_EQ(Lines(load->windows, kLoadList), std::vector<std::string>{"Changed"});
    // The file became a network save after the list was made.
    WriteSave("Changed", "multiplayer_game;\nturn 3;\n");
    // The list still shows the line, so Load has to read the header again rather than rely on what
    // the list was built from.
    EXPECT_FALSE(load->Load(Window(load->windows, kLoadList)));
    EXPECT_TRUE(Loads().empty());
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("LoadGameInterface"));
}

TEST_F(SaveScreens, LoadingClosesTheScreensAndReportsAFailedLoad)
{
    WriteSave("Chosen", "turn 3;\n");
    // The main menu is opened underneath to show that loading closes the other screens too, not
    // just its own.
    ASSERT_TRUE(core->ShowInterface("MainMenu", true));
    ASSERT_TRUE(core->ShowInterface("LoadGameInterface", true));
    // No line is selected first: the screen has already chosen one when it opens with saves in the
    // list.
    Click(load->windows, kLoadButton);
    ASSERT_EQ(Loads().size(), 1u);
    EXPECT_EQ(Loads()[0], std::string(kernel.GetSaveFolder()) + "\\Chosen.dat");
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("LoadGameInterface"));
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("MainMenu"));
    // The core cannot start saved games yet: the failure is shown.
    EXPECT_TRUE(BoxOpen());
    AnswerBox(10000);
    EXPECT_FALSE(BoxOpen());
    // The camera lock must be released even though the load failed.
    EXPECT_EQ(core->Screens().cameraLock, 0);
}

TEST_F(SaveScreens, AGameSavedUnderANameIsListedAndLoadedBack)
{
    // A second save in the folder makes the selection below matter.
    WriteSave("Older", "turn 1;\n");
    ASSERT_TRUE(core->ShowInterface("SaveGameInterface", true));
    TypeName("My campaign");
    Click(save->windows, kSaveButton);
    // Loading starts only after the save screen has closed itself, as in play.
    ASSERT_FALSE(core->Screens().IsInterfaceOpen("SaveGameInterface"));
    ASSERT_TRUE(core->ShowInterface("LoadGameInterface", true));
    const std::vector<std::string> lines = Lines(load->windows, kLoadList);
    const auto found = std::find(lines.begin(), lines.end(), "My campaign");
    ASSERT_NE(found, lines.end());
    // The distance from the start of the copied lines is the line number in the list box.
    SelectLine(load->windows, kLoadList, int32_t(found - lines.begin()));
    // 7 is the turn the recording writer puts in its header, so the screen has read the file just
    // saved and not "Older", which has turn 1.
    EXPECT_EQ(load->selected.turn, 7);
    Click(load->windows, kLoadButton);
    ASSERT_EQ(Loads().size(), 1u);
    // The path given to the core must be the very string the save was written under, so the two
    // screens agree on how a path is built.
    EXPECT_EQ(Loads()[0], writer.games[0]);
}

} // namespace

// The options screen's modifications page: the packs listed from the two
// folders, their states against the game's files and each other, the text
// of active modifications, and the page's toggle with the apply button.

#include "files/mods_test_util.h"
#include "files/zp_file_index.h"
#include "game/screens/gmMRVModsPage.h"
#include "game/screens/gmMRVOptions.h"
#include "screens/front_end_support.h"
#include "support/log_capture.h"

#include <tuple>

#include <string>
#include <vector>

namespace {

// Three distinct ids, so that packs written side by side in one test do not share one.
const char* const kUuidA = "00000001-0000-0000-0000-000000000000";
const char* const kUuidB = "00000002-0000-0000-0000-000000000000";
const char* const kUuidC = "00000003-0000-0000-0000-000000000000";

// Holds a temporary tree with a Mods and a Maps branch and reads it the way the page does. The
// branch a pack is written to matters, because the reader checks a pack's type against its folder.
class ModFolders
{
public:
    void Mod(const std::string& name, const std::string& bytes) { dir.Write("Mods/" + name + ".zppack", bytes); }
    void Map(const std::string& name, const std::string& bytes) { dir.Write("Maps/" + name + ".zppack", bytes); }
    std::string Mods() const { return dir.Path() + "/Mods/"; }
    std::string Maps() const { return dir.Path() + "/Maps/"; }
    // The active text is split first, since the reader takes the mod names and the map names as
    // separate lists. The default language is fixed to English, so only the wanted language
    // varies. Collisions are not settled here: a test that needs them calls UpdateModStates on the
    // result.
    std::vector<ModListEntry> Read(const char* text, const char* language = "English")
    {
        std::vector<CString> mods, maps;
        ParseActiveModifications(text, mods, maps);
        std::vector<ModListEntry> entries;
        ReadModPacks(Mods().c_str(), Maps().c_str(), language, "English", mods, maps, entries);
        return entries;
    }
    TempDir dir;
};

// A pack whose index lists its resource files; the language files beside
// them are the pack's descriptions.
std::string DescribedPack(const std::string& name, const char* uuid, const std::string& type, const PackFiles& files,
                          const PackFiles& languages)
{
    // The index is built from the resource files alone, so the language files are in the pack
    // without being listed in its index.
    PackFiles all = files;
    all.insert(all.end(), languages.begin(), languages.end());
    all.emplace_back("index", Scrambled(IndexText(name, uuid, type, files)));
    return PackBytes(all);
}

// Turns each entry into "packName=state", for example "Second=2", and keeps the list order, so one
// comparison covers names, order and states. In these tests 0 is off, 1 is active and 2 is
// blocked.
std::vector<std::string> States(const std::vector<ModListEntry>& entries)
{
    std::vector<std::string> out;
    for (const ModListEntry& entry : entries)
        out.push_back(std::string(entry.packName.GetText()) + "=" + std::to_string(entry.state));
    return out;
}

} // namespace

TEST(ModsPage, TheActiveTextIsSplitIntoModsAndMaps)
{
    // The second row shows that blanks around a name are dropped and that empty parts between or
    // after commas are skipped. In the third row nothing counts: the prefix must be lower case,
    // "other" is not a known prefix, "A" has none, and "map:" has no name behind it.
    const struct
    {
        const char* text;
        std::vector<std::string> mods;
        std::vector<std::string> maps;
    } cases[] = {
        {"mod:A, map:B", {"A"}, {"B"}},
        {"  mod: Spaced  ,,map:X,", {"Spaced"}, {"X"}},
        {"MOD:Upper, other:Y, A, map:", {}, {}},
        {"", {}, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<CString> mods, maps;
        ParseActiveModifications(c.text, mods, maps);
        std::vector<std::string> gotMods, gotMaps;
        for (const CString& m : mods)
            gotMods.push_back(m.GetText());
        for (const CString& m : maps)
            gotMaps.push_back(m.GetText());
        EXPECT_EQ(gotMods, c.mods) << c.text;
        EXPECT_EQ(gotMaps, c.maps) << c.text;
    }
}

TEST(ModsPage, PacksAreListedByDisplayNameWithTheirDescriptions)
{
    ModFolders folders;
    // The explicit length 17 covers the 12 letters, the null and "rest". Without it the string
    // would end at the null, and the test could not show that the description stops there.
    folders.Mod("Zeta", DescribedPack("Alpha mod", kUuidA, "Mod", {{"resources\\a.txt", "a"}},
                                      {{"German.txt", std::string("Beschreibung\0rest", 17)}, {"English.txt", "Text"}}));
    // By pack name Arena would come before Zeta; by display name "Alpha mod" comes before "Big
    // arena", which is the order expected below.
    folders.Map("Arena", ModPack("Big arena", kUuidB, "Map", {{"resources\\arena.scene", "s"}}));
    LogCapture log;
    const std::vector<ModListEntry> entries = folders.Read("", "German");
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(entries.size(), 2u) << log.Text();
    EXPECT_STREQ(entries[0].displayName.GetText(), "Alpha mod");
    EXPECT_STREQ(entries[0].packName.GetText(), "Zeta");
    EXPECT_STREQ(entries[0].description.GetText(), "Beschreibung");
    // The kind tells the folders apart: 0 for a pack from Mods, 1 for one from Maps.
    EXPECT_EQ(entries[0].kind, 0);
    EXPECT_EQ(entries[1].kind, 1);
    // No language file at all: an empty description.
    EXPECT_STREQ(entries[1].description.GetText(), "");
    // A missing language falls back to the default one.
    EXPECT_STREQ(folders.Read("", "French")[0].description.GetText(), "Text");
}

TEST(ModsPage, PacksThatDoNotFitTheirFolderOrIndexAreLeftOutWithALogLine)
{
    ModFolders folders;
    LogCapture log;
    folders.Mod("Good", ModPack("Good", kUuidA, "Mod", {{"resources\\g.txt", "g"}}));
    // The pack itself is well formed; it is left out because its type is Map while it lies in the
    // Mods folder.
    folders.Mod("MapInMods", ModPack("Map", kUuidB, "Map", {{"resources\\m.scene", "m"}}));
    folders.Mod("Damaged", "this is no pack at all");
    folders.Mod("NoIndex", PackBytes({{"resources\\n.txt", "n"}}));
    folders.Mod("Lying", PackBytes({{"resources\\l.txt", "l"},
                                   {"index", IndexText("L", kUuidC, "Mod", {{"resources\\gone.txt", "l"}})}}));
    // Comparing the whole list shows both that the bad packs are gone and that they do not keep
    // the good one from being read.
    EXPECT_EQ(States(folders.Read("")), std::vector<std::string>{"Good=0"});
    EXPECT_TRUE(log.Contains("Damaged")) << log.Text();
    EXPECT_TRUE(log.Contains("MapInMods")) << log.Text();
    EXPECT_TRUE(log.Contains("Lying")) << log.Text();
}

TEST(ModsPage, CollidingModsBlockTheLaterOneUntilTheFirstIsOff)
{
    ModFolders folders;
    folders.Mod("First", ModPack("A first", kUuidA, "Mod", {{"resources\\same.txt", "1"}}));
    folders.Mod("Second", ModPack("B second", kUuidB, "Mod", {{"resources\\same.txt", "2"}}));
    std::vector<ModListEntry> entries = folders.Read("mod:first, mod:Second");
    // An empty game index, so a block can only come from the other pack.
    ZP_FILE_INDEX base;
    UpdateModStates(entries, base);
    // The letter case of an active name does not matter.
    EXPECT_EQ(States(entries), (std::vector<std::string>{"First=1", "Second=2"}));
    // Switching the first off frees the second, but it goes from 2 to 0 and not to 1: a mod that
    // is no longer blocked stays off until it is enabled.
    entries[0].state = 0;
    UpdateModStates(entries, base);
    EXPECT_EQ(States(entries), (std::vector<std::string>{"First=0", "Second=0"}));
}

TEST(ModsPage, AModCollidingWithTheGameIsBlocked)
{
    ModFolders folders;
    folders.Mod("Clash", ModPack("Clash", kUuidA, "Mod", {{"resources\\game.txt", "x"}}));
    folders.Mod("Free", ModPack("Free", kUuidB, "Mod", {{"resources\\own.txt", "y"}}));
    std::vector<ModListEntry> entries = folders.Read("mod:Clash, mod:Free");
    ZP_FILE_INDEX base;
    // This gives the game its own resources\game.txt, the same path that Clash carries. Clash is
    // therefore blocked although it comes first in the list, while Free keeps its state.
    base.AddEntry("game.txt", base.AddFolder("resources\\"), -1, -1, 0, 1, "game.txt", nullptr);
    UpdateModStates(entries, base);
    EXPECT_EQ(States(entries), (std::vector<std::string>{"Clash=2", "Free=1"}));
}

TEST(ModsPage, TheTextNamesTheActivePacksByPackName)
{
    // Each tuple is pack name, kind and state. Mods are written before maps even when the map
    // comes first in the list, and mods follow name order, so ALPHA2 precedes beta. Entries with
    // state 0 or 2 are left out, so a blocked mod drops out of the text.
    const struct
    {
        std::vector<std::tuple<const char*, int32_t, int32_t>> entries;
        const char* text;
    } cases[] = {
        {{{"Arena", 1, 1}, {"Alpha", 0, 1}}, "mod:Alpha, map:Arena"},
        {{{"beta", 0, 1}, {"Alpha", 0, 0}, {"ALPHA2", 0, 1}}, "mod:ALPHA2, mod:beta"},
        {{{"Blocked", 0, 2}}, ""},
    };
    for (const auto& c : cases)
    {
        std::vector<ModListEntry> entries;
        for (const auto& [name, kind, state] : c.entries)
        {
            ModListEntry entry;
            entry.packName = name;
            entry.kind = kind;
            entry.state = state;
            entries.push_back(std::move(entry));
        }
        EXPECT_STREQ(BuildModificationsText(entries).GetText(), c.text) << c.text;
    }
}

namespace {

class ModsOnTheOptionsScreen : public front_end_test::FrontEndTest
{
protected:
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        // The cast yields null when there is no such screen, and the reset is then skipped.
        if (auto* options = dynamic_cast<GMMRV_OPTIONS_INTERFACE*>(
                core->Screens().GetInterfaceByName("OptionsInterface")))
        {
            // The tests point the page at folders of a ModFolders local to the test body, which is
            // already destroyed when TearDown runs, so the paths must not stay behind.
            options->modsPage->modsFolder.clear();
            options->modsPage->mapsFolder.clear();
            options->lastPage = 0;
        }
        // Comes last because the steps above still use the core.
        FrontEndTest::TearDown();
    }
};

} // namespace

TEST_F(ModsOnTheOptionsScreen, ToggleOnAndOffAgainRestoresTheTextAndTheApplyButton)
{
    ModFolders folders;
    folders.Mod("Alpha", ModPack("Alpha", kUuidA, "Mod", {{"resources\\alpha_only.txt", "a"}}));
    folders.Map("Arena", ModPack("Arena", kUuidB, "Map", {{"resources\\arena_only.scene", "s"}}));
    kernel.CreateScriptVariable("sModifications", "string", 1, 0);
    // Set before the screen is shown, since the page takes its starting states from this text:
    // Arena begins as 1 and Alpha as 0.
    kernel.SetStringVar("sModifications", "map:Arena");
    auto* options = Screen<GMMRV_OPTIONS_INTERFACE>("OptionsInterface");
    options->modsPage->modsFolder = folders.Mods();
    options->modsPage->mapsFolder = folders.Maps();
    // Makes the screen open on the modifications page, so the folders must be set before
    // ShowInterface.
    options->lastPage = 4;
    ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
    ASSERT_EQ(States(options->modsPage->entries), (std::vector<std::string>{"Alpha=0", "Arena=1"}));
    // The label names what a click would do to the selected entry, here Alpha, which is off.
    EXPECT_EQ(Text(options->windows, 5003), "Enable");
    EXPECT_FALSE(Enabled(options->windows, kOptionsApply));
    Click(options->windows, 5002);
    EXPECT_EQ(States(options->modsPage->entries), (std::vector<std::string>{"Alpha=1", "Arena=1"}));
    EXPECT_EQ(Text(options->windows, 5003), "Disable");
    EXPECT_STREQ(options->modsPage->BuildModificationsText().GetText(), "mod:Alpha, map:Arena");
    EXPECT_TRUE(Enabled(options->windows, kOptionsApply));
    Click(options->windows, 5002);
    // The text is "map:Arena" again, as at the start. Apply depends on a difference from that
    // text, not on whether something was clicked.
    EXPECT_FALSE(Enabled(options->windows, kOptionsApply));
    // Back on, then another page: the toggle is kept in the edited text.
    Click(options->windows, 5002);
    Click(options->windows, 1000);
    EXPECT_STREQ(options->editedMods.GetText(), "mod:Alpha, map:Arena");
    // Returns to the modifications page. Nothing was applied, so states taken from sModifications
    // would show Alpha=0; Alpha=1 proves that the edited text is used.
    Click(options->windows, 5000);
    EXPECT_EQ(States(options->modsPage->entries), (std::vector<std::string>{"Alpha=1", "Arena=1"}));
}

TEST_F(ModsOnTheOptionsScreen, NoPacksShowTheNoModsText)
{
    ModFolders folders;
    auto* options = Screen<GMMRV_OPTIONS_INTERFACE>("OptionsInterface");
    options->modsPage->modsFolder = folders.Mods();
    options->modsPage->mapsFolder = folders.Maps();
    options->lastPage = 4;
    ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
    EXPECT_TRUE(options->modsPage->entries.empty());
    EXPECT_EQ(Text(options->windows, 5003), "No modifications");
    // With no entry to toggle, the button must be off as well as the label changed.
    EXPECT_FALSE(Enabled(options->windows, 5002));
}

TEST(ModsPage, TheSamplePacksReadAndCollide)
{
    const std::string mods = SourceDir() + "/tests/data/screens/mods/Mods/";
    // The names differ from the pack names Alpha and Beta only in letter case and must still
    // match. They are passed directly, without going through ParseActiveModifications.
    std::vector<CString> active = {CString("alpha"), CString("BETA")};
    std::vector<ModListEntry> entries;
    ReadModPacks(mods.c_str(), "", "English", "English", active, {}, entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].displayName.GetText(), "Alpha tales");
    EXPECT_STREQ(entries[1].displayName.GetText(), "Beta tales");
    EXPECT_STREQ(entries[0].description.GetText(), "A sample modification with a tale of its own.");
    ZP_FILE_INDEX base;
    UpdateModStates(entries, base);
    // Both packs are asked for and the game index is empty, so Beta is blocked by Alpha, which
    // stands earlier in the list.
    EXPECT_EQ(States(entries), (std::vector<std::string>{"Alpha=1", "Beta=2"}));
}

// Sound aliases: the alias file reader and writer, keys, names of new
// aliases, entries and variable folding, the weighted choice, playing by key
// and by file, the folder walk and the alias sound set.
#include "sound/zp_sound_alias.h"
#include "sound_test_support.h"
#include "support/file_size_limit.h"

#include <filesystem>
#include <iterator>

using namespace sound_test;

namespace {

// Gives the tests a started service whose alias registry is empty, and turns the log and the
// registry into plain text or lists that can be compared as a whole.
class Aliases : public SoundFixture
{
protected:
    // A service with an empty registry.
    SoundService& StartEmpty()
    {
        Start();
        // Starting the service can already read alias files, as
        // ServiceReadsEveryAliasFileBelowTheCharacters shows, so the registry and the log are
        // emptied afterwards.
        service->ClearAliases();
        log.Clear();
        return *service;
    }
    // The trace lines written while the file was read.
    std::vector<std::string> Parse(const std::string& text, const char* source = nullptr)
    {
        std::string path = dir.Write("x.alias", text);
        log.Clear();
        service->ParseAliasFile(path.c_str(), source);
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines())
            lines.push_back(line.substr(line.find("*")));
        return lines;
    }
    // Writes one "name:count " per alias in registry order, so a single comparison covers names,
    // order and numbers of entries.
    std::string Registry()
    {
        std::string out;
        for (const SoundAlias* alias : service->GetAliases())
            out += std::string(alias->name.GetText()) + ":" + std::to_string(alias->entries.size()) + " ";
        return out;
    }
    // Builds an alias with entries named e0, e1 and so on, in the order of the given pairs of
    // weight and flags.
    SoundAlias* AliasOf(std::initializer_list<std::pair<int32_t, int32_t>> weightsAndFlags)
    {
        SoundAlias* alias = service->CreateAlias("sfx\\a.wav");
        int n = 0;
        for (auto [weight, flags] : weightsAndFlags)
        {
            SoundAliasEntry* entry = service->AddAliasEntry(alias, ("e" + std::to_string(n++)).c_str());
            entry->weight = weight;
            entry->flags = flags;
        }
        return alias;
    }
    // Compares addresses, not contents, and gives -1 for a null entry as well.
    static int IndexOf(SoundAlias* alias, SoundAliasEntry* entry)
    {
        for (size_t i = 0; i < alias->entries.size(); ++i)
            if (alias->entries[i] == entry)
                return int(i);
        return -1;
    }
};

} // namespace

TEST_F(Aliases, ReaderTable)
{
    StartEmpty();
    struct Case
    {
        const char* text;
        std::vector<std::string> trace;
        std::string registry;
    };
    // Parse passes no source here, so the messages name the real path of the file.
    const std::string p = dir.File("x.alias");
    // Errors do not stop the reader. A missing brace is reported and the entries still count; a
    // nested alias drops the open one with its entries and goes on with the new one, so the second
    // closing brace is then out of place. An alias is registered when its block closes, even if it
    // is empty.
    const Case cases[] = {
        {"alias \"a\" { sound 10, \"f.wav\", 50, 1; SOUND 20, \"g.wav\", 100, 3; }", {}, "a:2 "},
        {"alias \"a\" { sound 10, \"f.wav\", 150, 3; }",
         {"* WARNING (" + p + "): chance must be in range of 0..100; cropped to 100"},
         "a:1 "},
        {"sound 10, \"f.wav\", 50, 3; alias \"a\" { }",
         {"*** ERROR (" + p + "): out of block tag; need alias \"<name>\" {};"},
         "a:0 "},
        {"alias \"a\" { } }", {"*** ERROR (" + p + "): out of block tag; need alias \"<name>\" {};"}, "a:0 "},
        {"alias \"a\" { sound 1, \"f.wav\", 50, 3; alias \"b\" { sound 2, \"g.wav\", 50, 3; sound 3, \"h.wav\", 50, 3; } }",
         {"*** ERROR (" + p + "): nested alias are not supported (a is open)",
          "*** ERROR (" + p + "): out of block tag; need alias \"<name>\" {};"},
         "b:2 "},
        {"alias \"a\" sound 1, \"f.wav\", 50, 3; sound 2, \"g.wav\", 50, 3; }",
         {"*** ERROR (" + p + "): expected {"},
         "a:2 "},
        // Never closed: nothing is registered.
        {"alias \"a\" { sound 1, \"f.wav\", 50, 3;", {}, ""},
    };
    for (const Case& c : cases)
    {
        // Without this, aliases of earlier rows would show up in the expected registry text.
        service->ClearAliases();
        EXPECT_EQ(Parse(c.text), c.trace) << c.text;
        EXPECT_EQ(Registry(), c.registry) << c.text;
    }
}

TEST_F(Aliases, EntriesKeepWhatTheFileSays)
{
    StartEmpty();
    // The source given here replaces the real path: the key and the stored file name come from it,
    // the latter with forward slashes.
    Parse("// comment\nalias \"hit\" {\n\tsound 7, \"$(Sounds)\\a.wav\", 0, 6;\n}\n", "Resources\\Units\\hit.alias");
    ASSERT_EQ(service->GetAliases().size(), 1u);
    SoundAlias* alias = service->GetAliases()[0];
    EXPECT_STREQ(alias->key.GetText(), "Units_hit");
    EXPECT_STREQ(alias->file.GetText(), "Resources/Units/hit.alias");
    ASSERT_EQ(alias->entries.size(), 1u);
    const SoundAliasEntry* entry = alias->entries[0];
    EXPECT_EQ(entry->weight, 7);
    // Variables stay unexpanded in the registry, so the file can be written back with them.
    EXPECT_STREQ(entry->file.GetText(), "$(Sounds)\\a.wav");
    EXPECT_EQ(entry->chance, 0);
    EXPECT_EQ(entry->flags, 6);
    EXPECT_EQ(entry->alias, alias);
    // The writer's layout matches the input apart from the comment, which is not kept.
    EXPECT_STREQ(FormatAlias(*alias).GetText(), "alias \"hit\" {\n\tsound 7, \"$(Sounds)\\a.wav\", 0, 6;\n}\n");
}

TEST_F(Aliases, WriterWritesBesideTheOldFileUnderTheAliasName)
{
    StartEmpty();
    SoundAlias* alias = service->CreateAlias((dir.Path() + "/out/boom.wav").c_str());
    service->AddAliasEntry(alias, "x.wav")->chance = 40;
    // The new file name is built from the folder of the old file and the current alias name, so
    // renaming the alias decides where the text goes. After a successful write alias->file points
    // there.
    alias->name = "renamed";
    ASSERT_TRUE(service->WriteAliasFile(alias));
    std::string path = dir.File("out/renamed.alias");
    EXPECT_STREQ(alias->file.GetText(), path.c_str());
    std::string text = ReadWholeFile(path);
    // The 100 and 3 are the default weight and flags of an added entry; just the chance was
    // changed.
    EXPECT_EQ(text, "alias \"renamed\" {\n\tsound 100, \"x.wav\", 40, 3;\n}\n");
    // What was written reads back the same.
    service->ClearAliases();
    service->ParseAliasFile(path.c_str(), nullptr);
    ASSERT_EQ(service->GetAliases().size(), 1u);
    EXPECT_STREQ(FormatAlias(*service->GetAliases()[0]).GetText(), text.c_str());
}

// A write that fails part way (a full disk) keeps the old alias file whole and
// leaves nothing beside it; the same write goes through once there is room.
TEST_F(Aliases, WriterThatFailsPartWayKeepsTheOldFile)
{
    StartEmpty();
    const std::string old = "alias \"big\" {\n\tsound 100, \"old.wav\", 50, 3;\n}\n";
    std::string path = dir.Write("out/big.alias", old);
    SoundAlias* alias = service->CreateAlias((dir.Path() + "/out/big.wav").c_str());
    // CreateAlias would name it "big00", since the file name has no digits. The name must be "big"
    // for the write to aim at the existing file.
    alias->name = "big";
    for (int i = 0; i < 200; ++i)
        service->AddAliasEntry(alias, ("Sounds\\Units\\entry" + std::to_string(i) + ".wav").c_str());
    const std::string text = FormatAlias(*alias).GetText();
    // Makes sure the text cannot fit under the limit below; otherwise the write would succeed and
    // prove nothing.
    ASSERT_GT(text.size(), 2u * 4096);
    log.Clear();
    {
        // The limit lasts to the end of this block, which is what lets the second write below
        // succeed.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(service->WriteAliasFile(alias));
    }
    EXPECT_EQ(ReadWholeFile(path), old);
    // Nothing beside it: no temporary file is left.
    namespace fs = std::filesystem;
    // A single entry in the folder means that the old file is all there is.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("out")), fs::directory_iterator()), 1);
    EXPECT_TRUE(log.Contains("*** ERROR (SoundService::WriteAliasFile): cannot write " + path));

    ASSERT_TRUE(service->WriteAliasFile(alias));
    EXPECT_EQ(ReadWholeFile(path), text);
    service->ClearAliases();
    service->ParseAliasFile(path.c_str(), nullptr);
    ASSERT_EQ(service->GetAliases().size(), 1u);
    EXPECT_EQ(FormatAlias(*service->GetAliases()[0]).GetText(), text);
}

// A file name longer than any line buffer is written whole and reads back.
TEST_F(Aliases, WriterKeepsALongFileNameWhole)
{
    StartEmpty();
    SoundAlias* alias = service->CreateAlias((dir.Path() + "/out/long.wav").c_str());
    alias->name = "long";
    const std::string file = "Sounds\\" + std::string(1300, 'n') + ".wav";
    // The writer puts out the chance as it stands, even below zero; the cropping seen in
    // ReaderTable belongs to reading.
    service->AddAliasEntry(alias, file.c_str())->chance = -7;
    ASSERT_TRUE(service->WriteAliasFile(alias));
    std::string text = ReadWholeFile(dir.File("out/long.alias"));
    EXPECT_EQ(text, "alias \"long\" {\n\tsound 100, \"" + file + "\", -7, 3;\n}\n");
    service->ClearAliases();
    service->ParseAliasFile(dir.File("out/long.alias").c_str(), nullptr);
    ASSERT_EQ(service->GetAliases().size(), 1u);
    ASSERT_EQ(service->GetAliases()[0]->entries.size(), 1u);
    EXPECT_EQ(std::string(service->GetAliases()[0]->entries[0]->file.GetText()), file);
}

TEST_F(Aliases, WriterRefusesANameThatLeavesTheFolder)
{
    StartEmpty();
    dir.Write("keep.alias", "precious");
    // The name becomes part of a path, so "../keep" would land on keep.alias above the out folder.
    // Both kinds of slash, the bare ".." and an empty name are refused before anything is written.
    for (const char* name : {"../keep", "sub/x", "sub\\x", "..", ""})
    {
        SoundAlias* alias = service->CreateAlias((dir.Path() + "/out/a.wav").c_str());
        std::string before = alias->file.GetText();
        alias->name = name;
        EXPECT_FALSE(service->WriteAliasFile(alias)) << name;
        // A refusal must also leave the stored path alone, or a later write would start from the
        // wrong folder.
        EXPECT_EQ(alias->file.GetText(), before) << name;
    }
    EXPECT_EQ(ReadWholeFile(dir.File("keep.alias")), "precious");
}

TEST_F(Aliases, Keys)
{
    StartEmpty();
    const struct
    {
        const char* path;
        const char* key;
    } cases[] = {
        {"data\\Resources\\Sounds\\Units\\orc_hit.alias", "Sounds_Units_orc_hit"},
        {"X\\MyResources\\a.alias", "X_MyResources_a"},
        {"resources/characters/Figure/figure_hit.alias", "characters_Figure_figure_hit"},
        {"a\\Resources\\b\\Resources\\c.alias", "c"},
        {"Resources", ""},
        {"noext", "noext"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakeText(service->MakeAliasKey(c.path)), c.key) << c.path;
    // The way back is not exact: each underscore becomes a slash, so "orc_hit" returns as
    // "orc/hit", and the extension is not restored.
    EXPECT_EQ(TakeText(service->AliasKeyToPath("Sounds_Units_orc_hit")), "Resources/Sounds/Units/orc/hit");
}

TEST_F(Aliases, NewAliasNamesCountOnFromTheFilesDigits)
{
    StartEmpty();
    SoundAlias* first = service->CreateAlias("sfx\\boom07.wav");
    // The name "boom07" is taken, though by a file in another folder, so the digits count on to
    // 08. Names are unique across the whole registry. A file name without digits starts at 00.
    SoundAlias* second = service->CreateAlias("other\\boom07.wav");
    SoundAlias* hit = service->CreateAlias("sfx\\hit.wav");
    EXPECT_STREQ(first->name.GetText(), "boom07");
    EXPECT_STREQ(second->name.GetText(), "boom08");
    EXPECT_STREQ(hit->name.GetText(), "hit00");
    EXPECT_STREQ(first->file.GetText(), "sfx/boom07.alias");
    EXPECT_STREQ(second->file.GetText(), "other/boom08.alias");
    EXPECT_STREQ(first->key.GetText(), "sfx_boom07");
    EXPECT_TRUE(first->entries.empty());
    EXPECT_EQ(service->FindAliasByName("BOOM08"), second);
    // Lookup by file ignores case and accepts either kind of slash, although the stored path uses
    // forward slashes.
    EXPECT_EQ(service->FindAliasByFile("other\\BOOM08.alias"), second);
}

TEST_F(Aliases, AddedEntriesNameTheirFolderByVariable)
{
    Settings("string Sounds = \"Resources\\Sounds\";\nstring sLanguage = \"German\";\n"
             "string sDefaultLanguage = \"English\";\n");
    StartEmpty();
    SoundAlias* alias = service->CreateAlias("a.wav");
    const struct
    {
        const char* given;
        const char* stored;
    } cases[] = {
        {"Resources/Sounds/Units/step.wav", "$(Sounds)\\Units\\step.wav"},
        {"resources\\sounds\\Languages\\German\\hello.wav", "$(Sounds)\\Languages\\$(sDefaultLanguage)\\hello.wav"},
        {"Resources\\Sounds\\Languages\\English\\hi.wav", "$(Sounds)\\Languages\\$(sDefaultLanguage)\\hi.wav"},
        {"Other\\x.wav", "Other\\x.wav"},
    };
    for (const auto& c : cases)
    {
        SoundAliasEntry* entry = service->AddAliasEntry(alias, c.given);
        EXPECT_STREQ(entry->file.GetText(), c.stored) << c.given;
        EXPECT_EQ(entry->weight, 100);
        EXPECT_EQ(entry->chance, 100);
        EXPECT_EQ(entry->flags, 3);
    }
}

TEST_F(Aliases, EntryOperations)
{
    StartEmpty();
    SoundAlias* alias = AliasOf({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
    // Removal by file name respects case, while FindAliasEntryByFile further down ignores it.
    EXPECT_FALSE(service->RemoveAliasEntryByFile(alias, "E1"));
    EXPECT_TRUE(service->RemoveAliasEntryByFile(alias, "e1"));
    // The last entry took the freed place.
    EXPECT_STREQ(service->GetAliasEntry(alias, 1)->file.GetText(), "e3");
    EXPECT_EQ(service->FindAliasEntryByFile(alias, "E2"), service->GetAliasEntry(alias, 2));
    // Three entries are left in the order e0, e3, e2, so index 3 is now one past the end.
    EXPECT_FALSE(service->RemoveAliasEntryAt(alias, 3));
    EXPECT_FALSE(service->RemoveAliasEntryAt(alias, -1));
    // The last entry moves up again, which leaves e2, e3. An index held from before a removal may
    // therefore name another entry.
    EXPECT_TRUE(service->RemoveAliasEntryAt(alias, 0));
    EXPECT_EQ(service->GetAliasEntryCount(alias), 2);
    EXPECT_EQ(service->GetAliasEntry(alias, 2), nullptr);
    SoundAlias* copy = service->DuplicateAlias(alias, "sfx\\a.wav");
    ASSERT_EQ(service->GetAliasEntryCount(copy), 2);
    // The original took "a00" from the same file name, so the copy gets the next number.
    EXPECT_STREQ(copy->name.GetText(), "a01");
    EXPECT_EQ(copy->entries[1]->weight, alias->entries[1]->weight);
    EXPECT_TRUE(service->RemoveAlias(alias));
    // The alias is no longer registered, so a second removal reports false.
    EXPECT_FALSE(service->RemoveAlias(alias));
}

TEST_F(Aliases, WeightedChoiceFollowsTheDraw)
{
    StartEmpty();
    // Weights 1 and 3 take part; the third entry (flags 2) does not, but is
    // the alias's last entry.
    SoundAlias* alias = AliasOf({{1, 3}, {3, 1}, {5, 2}});
    const struct
    {
        int rand;
        int entry;
    } cases[] = {
        {0, 0},        // r 0
        {8191, 0},     // r 0
        {8192, 1},     // r 1
        {24575, 1},    // r 2
        {32766, 1},    // r 3
        {32767, 2},    // r 4: nothing chosen, the last entry
    };
    for (const auto& c : cases)
    {
        ScriptedRandom random({c.rand});
        EXPECT_EQ(IndexOf(alias, service->ChooseAliasEntry(alias)), c.entry) << c.rand;
    }
    // One entry lacks the flag and the other has weight 0, so the sum is 0. The result is null and
    // no random number is used up.
    SoundAlias* none = AliasOf({{4, 2}, {0, 1}});
    ScriptedRandom random({100});
    EXPECT_EQ(service->ChooseAliasEntry(none), nullptr);
    EXPECT_EQ(random.Left(), 1u);
}

TEST_F(Aliases, RandomEntryIsNullForTheTopDraw)
{
    StartEmpty();
    SoundAlias* alias = AliasOf({{1, 1}, {1, 1}});
    // With two entries the index is rand x 2 / 32767: 16383 gives 0, 16384 gives 1, and 32767
    // gives 2, which is past the end and so yields null.
    ScriptedRandom random({0, 16383, 16384, 32767});
    EXPECT_EQ(IndexOf(alias, service->GetRandomAliasEntry(alias)), 0);
    EXPECT_EQ(IndexOf(alias, service->GetRandomAliasEntry(alias)), 0);
    EXPECT_EQ(IndexOf(alias, service->GetRandomAliasEntry(alias)), 1);
    EXPECT_EQ(service->GetRandomAliasEntry(alias), nullptr);
}

TEST_F(Aliases, PlayingByKeyAndFileMakesOneShotSounds)
{
    Wave("a.wav");
    dir.Write("Resources/Units/step.alias", "alias \"step\" { sound 1, \"a.wav\", 100, 3; }");
    StartEmpty();
    // Playing by key looks only at registered aliases and does not go to the file, which exists
    // already.
    EXPECT_FALSE(service->PlayAlias("Units_step", 1, true));
    EXPECT_TRUE(log.Contains("*** ERROR (SoundService::PlayAlias): alias was not found: Units_step"));
    // A play takes two draws, one for the entry and one for its chance, so four serve the two
    // successful plays.
    ScriptedRandom random({0, 32767, 0, 0});
    EXPECT_TRUE(service->PlayAliasFromFile("Resources\\Units\\step.alias", 1, true));
    // PlayAliasFromFile has registered the alias, so the key now finds it, in any case.
    ASSERT_NE(service->FindAliasByKey("units_STEP"), nullptr);
    EXPECT_TRUE(service->PlayAlias("Units_step", 1, true));
    // Each play made its own one-shot wave sound.
    EXPECT_EQ(service->GetSoundCount(), 2u);
    EXPECT_TRUE(service->GetFirstSound()->oneShot);
    log.Clear();
    EXPECT_FALSE(service->PlayAliasFromFile("Resources\\none.alias", 1, true));
    EXPECT_TRUE(log.Contains("*** ERROR (SoundService::PlayAlias): alias file was not found: Resources\\none.alias"));
}

TEST_F(Aliases, ChanceDecidesWhetherTheChosenEntryPlays)
{
    Wave("a.wav");
    StartEmpty();
    SoundAlias* alias = service->CreateAlias("a.wav");
    SoundAliasEntry* entry = service->AddAliasEntry(alias, "a.wav");
    const struct
    {
        int chance;
        int draw;
        bool plays;
    } cases[] = {{0, 0, false}, {100, 32767, true}, {50, 16383, true}, {50, 16712, false}, {-5, 0, false}};
    for (const auto& c : cases)
    {
        entry->chance = c.chance;
        ScriptedRandom random({0, c.draw});
        // Sounds of earlier rounds may still be counted, so the check compares with the count just
        // before the play.
        uint32_t before = service->GetSoundCount();
        // True also when the chance keeps the entry silent, so the result alone does not tell
        // whether a sound was made.
        EXPECT_TRUE(service->PlayAliasRecord(alias, 1, true));
        EXPECT_EQ(service->GetSoundCount() > before, c.plays) << c.chance << " " << c.draw;
    }
}

TEST_F(Aliases, DisabledSoundPlaysNothingAndSaysYes)
{
    StartEmpty();
    service->SetEnabled(false);
    // Neither the alias nor the file exists. With sound disabled the calls return before they
    // look, so a muted game logs no errors.
    EXPECT_TRUE(service->PlayAlias("none", 1, true));
    EXPECT_TRUE(service->PlayAliasFromFile("none.alias", 1, true));
    EXPECT_FALSE(log.Contains("ERROR"));
}

TEST_F(Aliases, ServiceReadsEveryAliasFileBelowTheCharacters)
{
    dir.Write("resources/characters/A/one.alias", "alias \"one\" { sound 1, \"a.wav\", 100, 3; }");
    dir.Write("resources/characters/A/B/two.alias", "alias \"two\" { } alias \"three\" { }");
    dir.Write("resources/characters/note.txt", "alias \"no\" { }");
    // The service looks for the characters folder relative to the working folder, so this must be
    // in place before Start.
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    // StartEmpty would not do here, because it clears the aliases that starting has just read.
    Start();
    std::string names;
    for (const SoundAlias* alias : service->GetAliases())
        names += std::string(alias->name.GetText()) + " ";
    // The order in which the folder walk meets the files is not fixed, so the length and single
    // names are compared instead of the whole text.
    EXPECT_EQ(names.size(), std::string("one two three ").size()) << names;
    EXPECT_NE(names.find("one "), std::string::npos);
    EXPECT_NE(names.find("three "), std::string::npos);
    SoundAlias* two = service->FindAliasByName("two");
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(two->key.GetText(), "characters_A_B_two");
    // A folder that does not exist is reported as false.
    EXPECT_FALSE(service->LoadAliasFiles("resources\\none"));
}

TEST_F(Aliases, AliasSetPlaysAnEntryAndLeavesWhenTheAliasGoes)
{
    Wave("a.wav");
    dir.Write("set.alias", "alias \"set\" { sound 50, \"a.wav\", 100, 3; }");
    StartEmpty();
    ZPUID id = service->CreateSound("set.alias", false);
    // CreateSound returns an id, and the extension of the file decides the class of the object
    // behind it.
    auto* set = dynamic_cast<SoundAliasSet*>(Object(id));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetType(), SOUND_TYPE_ALIAS);
    SoundAlias* alias = service->FindAliasByName("set");
    ASSERT_EQ(set->GetAlias(), alias);
    // A second object of the file shares the alias.
    auto* again = dynamic_cast<SoundAliasSet*>(Object(service->CreateSound("SET.alias", false)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetAlias(), alias);
    // The alias keeps a list of the sets that use it, which lets RemoveAlias clear their pointers
    // further down.
    EXPECT_EQ(alias->users.size(), 2u);
    {
        // Weight 50: a draw of 16712 (r 51) plays nothing, 16383 (r 49) plays.
        ScriptedRandom random({0, 16712, 0, 16383});
        set->SetVolume(0.5f);
        EXPECT_TRUE(set->Play(false));
        // A play that the draw keeps silent still returns true, but leaves no last sound behind.
        EXPECT_FALSE(Object(set->GetLastSound()));
        EXPECT_TRUE(set->Play(false));
        SoundResource* played = Object(set->GetLastSound());
        ASSERT_NE(played, nullptr);
        EXPECT_TRUE(played->oneShot);
        EXPECT_NEAR(played->GetVolume(), 0.5f, 0.01f);
    }
    EXPECT_TRUE(service->RemoveAlias(alias));
    // The sets outlive the alias. Their pointers are set to null, so a later Play fails cleanly
    // instead of reaching a deleted record.
    EXPECT_EQ(set->GetAlias(), nullptr);
    EXPECT_EQ(again->GetAlias(), nullptr);
    EXPECT_FALSE(set->Play(false));
}

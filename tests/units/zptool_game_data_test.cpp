// zptool on the sample skills, grids, items, spells, rewards and map objects.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Returns the first line that starts with prefix, or an empty string if there is none. The space
// that ends many prefixes keeps a longer first word from matching. An empty prefix matches at once
// and so gives the first line of the output.
std::string Line(const ToolResult& result, const std::string& prefix)
{
    // With a start position of 0, rfind can match only at the beginning of the line, so a prefix
    // found further in doesn't count.
    for (const std::string& line : OutputLines(result.out))
        if (line.rfind(prefix, 0) == 0)
            return line;
    return "";
}

// Starts with a space so that it can follow the other arguments directly.
std::string ProgramOption() { return " --program " + SampleProgram(); }

// The ids of "profiles list KIND".
std::vector<std::string> Ids(const char* kind)
{
    ToolResult list = RunZptool("profiles", std::string("list ") + kind + ProgramOption());
    EXPECT_EQ(list.code, 0) << list.err;
    std::vector<std::string> lines = OutputLines(list.out);
    std::vector<std::string> ids;
    // Leaves out the last line, which is the count. The id is what follows the first space; in a
    // line without one, find gives npos, npos + 1 wraps to 0 and the whole line is kept.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        ids.push_back(lines[i].substr(lines[i].find(' ') + 1));
    // Holds the tool's own count against the lines read, so a list that was cut short or has a
    // stray line fails in the test that asked for it.
    EXPECT_EQ(lines.back(), "count " + std::to_string(ids.size()));
    return ids;
}

// With --strict a single warning would fail the check, so the sample data has to stay free of
// warnings too. The counts below follow the sample folders and have to change whenever a profile
// is added or removed.
TEST(ZptoolGameData, StrictCheckCountsEveryKind)
{
    ToolResult result = RunZptool("profiles", "check --strict" + ProgramOption());
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(Line(result, "warnings"), "warnings 0");
    EXPECT_EQ(Line(result, "errors"), "errors 0");
    EXPECT_EQ(Line(result, "skills "), "skills 15");
    EXPECT_EQ(Line(result, "grids "), "grids 6");
    EXPECT_EQ(Line(result, "items "), "items 23");
    EXPECT_EQ(Line(result, "spells "), "spells 7");
    EXPECT_EQ(Line(result, "rewards "), "rewards 3");
    EXPECT_EQ(Line(result, "mapobjects "), "mapobjects 39");
    EXPECT_EQ(Line(result, "units "), "units 28");
    EXPECT_EQ(Line(result, "names "), "names 4");
    EXPECT_EQ(Line(result, "voices "), "voices 3");
    EXPECT_EQ(Line(result, "voiceover "), "voiceover 16");
    EXPECT_EQ(Line(result, "geis "), "geis 9");
}

// Uses a data folder made of faulty profiles. Each fragment holds the file and line or the name of
// the faulty profile, so the test also guards that the message leads to the right place, not just
// that the check fails.
TEST(ZptoolGameData, StrictCheckFailsOnABrokenSkillOrItem)
{
    ToolResult result = RunZptool("profiles", "check --strict --program " + ShellQuote(SourceDir() + "/tests/data/units"));
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("broken.skill(2) : unknown game effect : 'NoSuchEffect'"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("broken.item(3) : wrong unit body part : 'tail'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("effect 'Teach' : unknown skill : 'skill_unknown'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("broken.char(2) : invalid damage type: 'water2'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("broken.char(3) : wrong set number '4'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("broken.char(4) : unknown item : 'no_such_item'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[EE] resources\\profiles\\geis\\info.ini(2) : GEUS: parsing error for Nonsense"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("GEUS: profile not found: resources\\profiles\\sound\\unit_voiceover\\unit_voiceover.ini"),
              std::string::npos)
        << result.out;
}

// The order of loading shows only in the order of the log, so the test compares the positions of
// messages that belong to different loading steps.
TEST(ZptoolGameData, CheckLoadsInTheCoresOrder)
{
    ToolResult result = RunZptool("profiles", "check --program " + ShellQuote(SourceDir() + "/tests/data/units"));
    // Effects and map objects with the core's construction, then skills,
    // items, unit descriptions, the effects' links, voice-over and interface
    // sounds.
    const char* order[] = {
        "broken.effect(3) : unrecognized token 'nonsense'",
        "broken.mobj(2) : unknown game effect : 'NoSuchObjectEffect'",
        "broken.skill(2) : unknown game effect : 'NoSuchEffect'",
        "effect 'Teach' : unknown skill : 'skill_unknown'",
        "broken.item(3) : wrong unit body part : 'tail'",
        "broken.char(2) : invalid damage type: 'water2'",
        "GEUS: profile not found: resources\\profiles\\sound\\unit_voiceover\\unit_voiceover.ini",
        "info.ini(2) : GEUS: parsing error for Nonsense",
    };
    // Holds the position of the previous message. Starting at 0 works because the first fragment
    // begins inside its line, after the folder, and so is found beyond 0.
    size_t at = 0;
    for (const char* line : order)
    {
        size_t found = result.out.find(line);
        // Has to stop the test: npos is the largest size_t, so a missing message would pass the
        // comparison below and then make all later ones fail.
        ASSERT_NE(found, std::string::npos) << line << "\n" << result.out;
        EXPECT_GT(found, at) << line;
        at = found;
    }
    // The map object and the unit are still counted although both files have errors: a bad entry
    // in a profile does not remove the profile.
    EXPECT_EQ(Line(result, "mapobjects "), "mapobjects 1");
    EXPECT_EQ(Line(result, "units "), "units 1");
}

// Goes through all skills for traces of an unfinished expansion, then pins the full text of a few
// whose values come from different places.
TEST(ZptoolGameData, EverySampleSkillDescriptionExpands)
{
    std::vector<std::string> ids = Ids("skills");
    ASSERT_EQ(ids.size(), 15u);
    for (const std::string& id : ids)
    {
        ToolResult result = RunZptool("skills", "describe " + id + ProgramOption());
        ASSERT_EQ(result.code, 0) << id << result.err;
        std::string text = Line(result, "text ");
        // "text " alone has 5 characters, so a longer line means that there is a description at
        // all.
        EXPECT_GT(text.size(), 5u) << id;
        // A leftover "$(" is a placeholder that was not replaced; a leftover "skill_" is a raw id
        // shown where the reader should see words.
        EXPECT_EQ(text.find("$("), std::string::npos) << id << ": " << text;
        EXPECT_EQ(text.find("skill_"), std::string::npos) << id << ": " << text;
    }
    EXPECT_EQ(Line(RunZptool("skills", "describe skill_bloodlust" + ProgramOption()), "text "),
              "text Acts on a critical hit and on a kill");
    EXPECT_EQ(Line(RunZptool("skills", "describe skill_firebolt" + ProgramOption()), "text "),
              "text Hurls fire at one enemy, range 4 hexes, fire");
    EXPECT_EQ(Line(RunZptool("skills", "describe skill_night_hunter" + ProgramOption()), "text "),
              "text Damage +3 at night");
    ToolResult toughness = RunZptool("skills", "describe skill_toughness" + ProgramOption());
    // The template keeps its placeholders while the text has the values: $(def) becomes 1 and
    // $(hp) becomes 10. The line break is printed as a backslash and an n, so each stays on one
    // line for Line to find.
    EXPECT_EQ(Line(toughness, "template "), "template Defence +$(def)\\nHit points +$(hp)");
    EXPECT_EQ(Line(toughness, "text "), "text Defence +1\\nHit points +10");
}

TEST(ZptoolGameData, EverySampleItemAndSpellDescriptionExpands)
{
    for (const char* kind : {"items", "spells"})
        for (const std::string& id : Ids(kind))
        {
            ToolResult result = RunZptool("profiles", std::string("show ") + kind + " " + id + ProgramOption());
            ASSERT_EQ(result.code, 0) << id << result.err;
            // Searches the whole output and not one field, so a placeholder left in any of the
            // descriptions is caught.
            EXPECT_EQ(result.out.find("$("), std::string::npos) << id << result.out;
        }
    EXPECT_EQ(Line(RunZptool("profiles", "show items tome_of_fire" + ProgramOption()), "effect_desc "),
              "effect_desc Teaches skill_firebolt for 2 battles");
}

TEST(ZptoolGameData, ShowGridsItemsRewardsAndMapObjects)
{
    ToolResult grid = RunZptool("profiles", "show grids empire_grid" + ProgramOption());
    ASSERT_EQ(grid.code, 0) << grid.err;
    // Each map row repeats the last two numbers of a cell, followed by the cell's index: cell 0
    // ends in "1 2" and gives "map 1 2 0". Moving a cell changes both rows.
    EXPECT_EQ(OutputLines(grid.out),
              (std::vector<std::string>{"name empire_grid", "start 1 1", "cell 0 skill_toughness 0 -1 1 2",
                                        "cell 1 skill_fury 2 2 2 2", "cell 2 skill_healing_aura 3 1 2 3",
                                        "cell 3 skill_last_stand 4 -1 3 3", "map 1 2 0", "map 2 2 1", "map 2 3 2",
                                        "map 3 3 3"}));
    EXPECT_EQ(Line(RunZptool("profiles", "show grids test_grid" + ProgramOption()), "cell 14 "),
              "cell 14 skill_swiftness 0 0 2 2");
    ToolResult helm = RunZptool("profiles", "show items helm_of_valor" + ProgramOption());
    std::vector<std::string> lines = OutputLines(helm.out);
    // Keeps size() - 3 below from wrapping round on a short output.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Line(helm, "replacements "), "replacements head/-1/Resources\\Models\\Items\\helm_valor.scene");
    EXPECT_EQ(lines[lines.size() - 3], "slot 2");
    EXPECT_EQ(lines[lines.size() - 2], "type_name ItTypHead");
    // The value is empty, but the space after the key is still printed.
    EXPECT_EQ(lines.back(), "target_name ");
    // Two replacements are joined by a comma, each with three parts between slashes. The third
    // part, a model path for the helm above, is empty for the boots.
    EXPECT_EQ(Line(RunZptool("profiles", "show items boots_of_haste" + ProgramOption()), "replacements "),
              "replacements feet/0/,legs/0/");
    ToolResult reward = RunZptool("profiles", "show rewards dungeon_loot" + ProgramOption());
    // The line breaks are part of the search, so the gold has to stand directly under entry 1 and
    // not under another entry.
    EXPECT_NE(reward.out.find("entry 1\ngold 200-200\n"), std::string::npos) << reward.out;
    EXPECT_NE(reward.out.find("item 0 2 \nitem 1 1 \n"), std::string::npos) << reward.out;
    EXPECT_NE(reward.out.find("item -1 -1 random_weapon\n"), std::string::npos) << reward.out;
    ToolResult dungeon = RunZptool("profiles", "show mapobjects dungeon" + ProgramOption());
    // Line breaks inside the block are printed as a backslash and an n, while tabs are printed as
    // they are. That keeps the whole block on one line, which Line needs.
    EXPECT_EQ(Line(dungeon, "action_class_desc "),
              "action_class_desc \\n\tdescid \"desc_mobj_dungeon\"\\n\tscene "
              "\"Resources\\Arenas\\arena_back_land_elves_02_noon.scene\"\\n\tparty \"guard_post\"\\n\tparty "
              "{ unit imp 2 }\\n\trewards \"dungeon_loot\"\\n");
    EXPECT_EQ(Line(RunZptool("profiles", "show mapobjects chest" + ProgramOption()), "slots "), "slots 2 3");
    EXPECT_NE(RunZptool("profiles", "show items no_such_item" + ProgramOption()).code, 0);
}

TEST(ZptoolGameData, Prices)
{
    struct Case
    {
        const char* args;
        const char* line;
    };
    // The sword costs 100: a discount of 30 gives 70, while 90 would give 10 and is held at the
    // selling price, 25. With BuyPriceCoef 200 the price is 200 less 30 percent, 140, and selling
    // stays at 25. For the potion, 27 is 30 less 10 percent, and SellPriceCoef 50 makes the
    // selling price half of 30, 15.
    const Case cases[] = {
        {"sword_of_dawn", "buy 100 sell 25"},
        {"sword_of_dawn --discount 30", "buy 70 sell 25"},
        {"sword_of_dawn --discount 90", "buy 25 sell 25"},
        {"sword_of_dawn --discount 30 --set BuyPriceCoef=200", "buy 140 sell 25"},
        {"potion_heal --discount 10 --set SellPriceCoef=50", "buy 27 sell 15"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("items", std::string("price ") + c.args + ProgramOption());
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        // The line holds both prices, so one comparison checks buying and selling.
        EXPECT_EQ(Line(result, "buy "), c.line) << c.args;
    }
    EXPECT_NE(RunZptool("items", "price nothing" + ProgramOption()).code, 0);
}

// Random choices have to depend on the seed alone, so that a run can be repeated, yet still reach
// the different outcomes when the seed changes.
TEST(ZptoolGameData, ProxiesPicksAndRollsFollowTheSeed)
{
    // Collects the distinct results over the 12 seeds. Comparing the set at the end proves two
    // things: nothing but the two weapons turns up, and both of them do.
    std::set<std::string> proxies;
    for (int seed = 1; seed <= 12; ++seed)
    {
        std::string args = "proxy random_weapon --seed " + std::to_string(seed * 1234) + ProgramOption();
        ToolResult result = RunZptool("items", args);
        proxies.insert(Line(result, "resolved "));
        // Runs the same command a second time; the same seed has to give the same item.
        EXPECT_EQ(Line(RunZptool("items", args), "resolved "), Line(result, "resolved "));
    }
    EXPECT_EQ(proxies, (std::set<std::string>{"resolved \"elven_bow\" replaced 1", "resolved \"sword_of_dawn\" replaced 1"}));
    // A name that is no proxy comes back unchanged and is marked "replaced 0".
    EXPECT_EQ(Line(RunZptool("items", "proxy sword_of_dawn" + ProgramOption()), "resolved "),
              "resolved \"sword_of_dawn\" replaced 0");

    // Finding nothing is an answer of its own, printed as "none".
    EXPECT_EQ(Line(RunZptool("items", "pick banner 2 --seed 3" + ProgramOption()), "picked "), "picked none");
    // The excluded elven_bow is picked all the same, so --exclude does not rule an item out in
    // every case. Code that relies on it must be ready to get the excluded item back.
    EXPECT_EQ(Line(RunZptool("items", "pick weapon 2 --exclude elven_bow --seed 3" + ProgramOption()), "picked "),
              "picked elven_bow");
    EXPECT_EQ(Line(RunZptool("items", "pick weapon,body 1 --exclude iron_mail --seed 3" + ProgramOption()), "picked "),
              "picked sword_of_dawn");
    // A huge number still ends in a pick, and so does the -1 for the gem below; neither is
    // refused.
    EXPECT_EQ(Line(RunZptool("items", "pick potion 2000000000 --seed 3" + ProgramOption()), "picked "),
              "picked potion_resurrect");
    EXPECT_EQ(Line(RunZptool("items", "pick gem -1" + ProgramOption()), "picked "), "picked gem_ruby");
    EXPECT_EQ(Line(RunZptool("items", "pick head 5" + ProgramOption()), "picked "), "picked helm_of_valor");

    ToolResult roll = RunZptool("rewards", "roll leader_gift --seed 11" + ProgramOption());
    ASSERT_EQ(roll.code, 0) << roll.err;
    // Compares the full output for one seed. A change in the number or order of random draws shows
    // up here even if the rewards themselves are still valid.
    EXPECT_EQ(OutputLines(roll.out), (std::vector<std::string>{"resources 1000 0 0 10 10 10 0 10", "item tome_of_fire",
                                                                "item potion_resurrect"}));
    ToolResult inlined =
        RunZptool("rewards", "roll --inline \"reward gold 10-10 resource 5\" --seed 4" + ProgramOption());
    // The range 10-10 fixes the gold, so the seed decides only where the 5 goes: on top of the
    // first resource, 10 + 5 = 15, or into the second, which leaves 10 and 5.
    std::string resources = Line(inlined, "resources ");
    EXPECT_TRUE(resources == "resources 15 0 0 0 0 0 0 0" || resources == "resources 10 5 0 0 0 0 0 0") << resources;
    ToolResult again = RunZptool("rewards", "roll dungeon_loot --seed 21" + ProgramOption());
    EXPECT_EQ(again.out, RunZptool("rewards", "roll dungeon_loot --seed 21" + ProgramOption()).out);
    EXPECT_EQ(OutputLines(again.out).size(), 3u) << again.out;
    EXPECT_NE(RunZptool("rewards", "roll nothing" + ProgramOption()).code, 0);
}

TEST(ZptoolGameData, SpellCostsAndResources)
{
    struct Case
    {
        const char* args;
        const char* line;
    };
    // A resource can be given by name or by number. The table has eight resources, numbered 0 to
    // 7, so number 8 names none and costs 0 without an error.
    const Case cases[] = {
        {"spell_fireball gold 1", "cost 70"},         {"spell_fireball gold 0", "cost 45"},
        {"spell_fireball 0 1 --full", "cost 100"},    {"spell_fireball infernal_mana 0", "cost 15"},
        {"spell_fireball gold 2", "cost 80"},         {"spell_healing \"life mana\" 0", "cost 5"},
        {"spell_blessing grove_mana 2 --full", "cost 10"}, {"spell_fireball 8 1", "cost 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Line(RunZptool("spells", std::string("cost ") + c.args + ProgramOption()), "cost "), c.line)
            << c.args;
    // An unknown name, unlike the number 8 above, makes the command fail.
    EXPECT_NE(RunZptool("spells", "cost spell_fireball glitter 1" + ProgramOption()).code, 0);
    // The empty prefix makes Line return the first line, here the bare id. The name has to match
    // as a whole: "mana" alone gives -1 although "Runstone Mana" contains it.
    EXPECT_EQ(Line(RunZptool("resources", "id \"Runstone Mana\""), ""), "6");
    EXPECT_EQ(Line(RunZptool("resources", "id mana"), ""), "-1");
    ToolResult table = RunZptool("resources", "");
    // Has to stop the test before the third line is read by index below.
    ASSERT_EQ(OutputLines(table.out).size(), 8u);
    EXPECT_EQ(OutputLines(table.out)[2], "2 mira \"\" tips_mira - -");
}

// Makes dir the sample program folder, linked, but for one profile folder
// (a copy, to add files to).
void SampleProgramWithOwn(const TempDir& dir, const std::string& profiles)
{
    namespace fs = std::filesystem;
    // This path goes into the links as it stands. A relative target would be looked up from the
    // folder of the link and not from the working directory, so SourceDir has to give an absolute
    // path.
    const fs::path data = SourceDir() + "/data";
    const fs::path root = dir.Path();
    // Throws if the name already exists, so the function can run only once for a folder and has to
    // come before the test writes its own files there.
    fs::create_directory_symlink(data / "System", root / "System");
    // Also makes Resources and Profiles as real folders, which the loops below fill with links. If
    // Profiles were a link, a file written under it would end up in the sample data.
    fs::create_directories(root / "Resources" / "Profiles" / profiles);
    // Profiles is left out because the real folder made above already has that name.
    for (const fs::directory_entry& entry : fs::directory_iterator(data / "Resources"))
        if (entry.path().filename() != "Profiles")
            fs::create_directory_symlink(entry.path(), root / "Resources" / entry.path().filename());
    // Links the other profile folders, and any loose file beside them, whole.
    for (const fs::directory_entry& entry : fs::directory_iterator(data / "Resources" / "Profiles"))
        if (entry.path().filename() != profiles)
            fs::create_symlink(entry.path(), root / "Resources" / "Profiles" / entry.path().filename());
    // Copies instead of links, so a test can add or overwrite a file here without touching the
    // sample data. copy_file takes regular files only; a subfolder in the chosen profile folder
    // would make it throw.
    for (const fs::directory_entry& entry : fs::directory_iterator(data / "Resources" / "Profiles" / profiles))
        fs::copy_file(entry.path(), root / "Resources" / "Profiles" / profiles / entry.path().filename());
}

// Counts lines and not occurrences: the comparison adds 1 for a line that has the piece, however
// often it has it.
size_t LinesWith(const ToolResult& result, const std::string& piece)
{
    size_t n = 0;
    for (const std::string& line : OutputLines(result.out))
        n += line.find(piece) != std::string::npos;
    return n;
}

// A program folder that is the sample one but for one effect file of many
// broken lines.
TEST(ZptoolGameData, ABrokenProfileFileLogsAHundredLinesAndFailsTheCheck)
{
    TempDir dir;
    SampleProgramWithOwn(dir, "effects");
    std::string broken = "effect Broken {\n";
    for (int i = 0; i < 20000; ++i)
        broken += "bogus 1\n";
    dir.Write("Resources/Profiles/effects/Broken.effect", broken + "}\n");
    ToolResult result = RunZptool("profiles", "check --program " + ShellQuote(dir.Path()));
    EXPECT_EQ(result.code, 1) << result.err;
    size_t bogus = 0;
    // Both pieces have to be in the same line, so messages about other files or other faults don't
    // add to the count.
    for (const std::string& line : OutputLines(result.out))
        bogus += line.find("Broken.effect(") != std::string::npos &&
                 line.find("unrecognized token 'bogus'") != std::string::npos;
    EXPECT_EQ(bogus, 100u);
    EXPECT_NE(result.out.find("Broken.effect(102) : more than 100 warnings and errors; the rest are not logged"),
              std::string::npos)
        << result.out.substr(0, 2000);
    // An unknown token in an effect is only a warning; the odd.effect case of the last test passes
    // with one. The single error here comes with passing the limit, and it makes the check fail
    // even without --strict.
    EXPECT_EQ(Line(result, "errors"), "errors 1");
    EXPECT_EQ(Line(result, "broken files"), "broken files 1");
    // The sample folder itself passes.
    ToolResult sample = RunZptool("profiles", "check" + ProgramOption());
    // The other folder differs only by Broken.effect, so a clean pass here puts the failure above
    // down to that file.
    EXPECT_EQ(sample.code, 0);
    EXPECT_EQ(Line(sample, "broken files"), "broken files 0");
}

// A flood of bad entries in one scheme file: a hundred of its lines show,
// then one line counts the rest; another file's few errors all show.
TEST(ZptoolGameData, ACheckShowsAHundredProblemsOfAFileAndCountsTheRest)
{
    TempDir dir;
    SampleProgramWithOwn(dir, "schemes");
    // Each of the 3000 lines stands outside a block and gives one error.
    std::string flood;
    for (int i = 0; i < 3000; ++i)
        flood += "dex 1\n";
    dir.Write("Resources/Profiles/schemes/flood.scheme", flood);
    dir.Write("Resources/Profiles/schemes/few.scheme", "scheme nosuch\n{\n\tdex 1\n}\n");
    ToolResult result = RunZptool("profiles", "check --program " + ShellQuote(dir.Path()));
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_EQ(LinesWith(result, "flood.scheme): out of block tag"), 100u);
    // Few errors in another file must not be swallowed by the flood: the limit is kept for each
    // file on its own.
    EXPECT_EQ(LinesWith(result, "few.scheme): out of block tag"), 2u);
    // 3000 errors less the 100 shown leave 2900 for the closing line.
    EXPECT_EQ(LinesWith(result, "... and 2900 more warnings and errors in Resources\\Profiles\\schemes\\flood.scheme"),
              1u)
        << result.out.substr(result.out.size() > 3000 ? result.out.size() - 3000 : 0);
    // Only the flooded file gets a closing line; few.scheme stays under the limit.
    EXPECT_EQ(LinesWith(result, "more warnings and errors"), 1u);
    // The total includes the errors that are not shown: 3000 from flood.scheme and 2 from
    // few.scheme.
    EXPECT_EQ(Line(result, "errors"), "errors 3002");
    // Errors alone don't make a file count as broken, going over the limit does: few.scheme is not
    // counted here, nor in the next test.
    EXPECT_EQ(Line(result, "broken files"), "broken files 1");
    // Bounds the whole output: the 103 lines expected above, plus the summary and a little room.
    EXPECT_LT(OutputLines(result.out).size(), 200u);
}

TEST(ZptoolGameData, ACheckFailsOnAnErrorAndOnAWarningWhenStrict)
{
    // The scheme entry is an error and fails the check either way. The unknown token in an effect
    // is a warning, so the exit code turns from 0 to 1 only with --strict.
    const struct
    {
        const char* profiles;
        const char* file;
        const char* text;
        // A given option ends in a space, because "--program" is appended right after it.
        const char* options;
        int code;
    } cases[] = {
        {"schemes", "few.scheme", "dex 1\n", "", 1},
        {"schemes", "few.scheme", "dex 1\n", "--strict ", 1},
        {"effects", "odd.effect", "effect Odd {\n\tnonsense 4\n}\n", "", 0},
        {"effects", "odd.effect", "effect Odd {\n\tnonsense 4\n}\n", "--strict ", 1},
    };
    for (const auto& c : cases)
    {
        // Each case needs a fresh folder: the links made by SampleProgramWithOwn can't be created
        // twice, and the file of the case before would still be there.
        TempDir dir;
        SampleProgramWithOwn(dir, c.profiles);
        dir.Write(std::string("Resources/Profiles/") + c.profiles + "/" + c.file, c.text);
        ToolResult result = RunZptool("profiles", std::string("check ") + c.options + "--program " + ShellQuote(dir.Path()));
        EXPECT_EQ(result.code, c.code) << c.file << " " << c.options << "\n" << result.out;
        // Holds for the failing cases too, since one bad line is far below the limit of a hundred.
        EXPECT_EQ(Line(result, "broken files"), "broken files 0") << c.file;
    }
}

} // namespace

/*
 * Checks the mod manager and its text formats: which packs start-up accepts, how names resolve
 * over them, how the main index is built and verified, and how two sides' mod lists compare. The
 * fixture tests write packs and loose files into a temporary program folder, call Load, then look
 * at the accepted list, the log and the lookups. Managers made inside a test share the fixture's
 * pack table through one access object. Files must be written before the Load that is to see them.
 * The remaining tests format texts, parse them back and feed damaged ones to the parsers.
 */
#include "files/zp_modifications.h"
#include "mods_test_util.h"
#include "support/log_capture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The ids differ only in their first group and rise from A to E, so the letters also give the UUID
// order.
const char* const UUID_A = "00000001-0000-0000-0000-000000000000";
const char* const UUID_B = "00000002-0000-0000-0000-000000000000";
const char* const UUID_C = "00000003-0000-0000-0000-000000000000";
const char* const UUID_D = "00000004-0000-0000-0000-000000000000";
const char* const UUID_E = "00000005-0000-0000-0000-000000000000";

// A program folder with a user folder, a pack table and a manager.
class Mods : public ::testing::Test
{
protected:
    // The manager gets only the address of access, so a local manager in a test has to be given
    // the same object before its Load.
    Mods() : access(packs) { mods.SetFileAccess(&access); }

    // The name here is the file name, which is what a request such as "mod:A" means; the display
    // name comes from the index inside the pack.
    void Mod(const std::string& name, const std::string& bytes) { program.Write("user/Mods/" + name + ".zppack", bytes); }
    void Map(const std::string& name, const std::string& bytes) { program.Write("user/Maps/" + name + ".zppack", bytes); }

    // Runs start-up with mods switched on and returns the accepted list. The main index is checked
    // only on request, so most tests need no index file in the program folder.
    CString Load(const char* requested, bool checkMain = false)
    {
        CString accepted;
        std::string user = program.Dir().Path() + "/user/";
        mods.Load(true, accepted, checkMain, requested, (user + "Mods\\").c_str(), (user + "Maps\\").c_str(),
                  "Resources\\", "System\\");
        return accepted;
    }

    // Returns the resolved name, which is empty when a game file is not found. The entry number is
    // dropped; the pack id is handed out only if the caller asks for it.
    std::string Resolve(const char* name, int32_t* packId = nullptr)
    {
        CString resolved;
        int32_t pack = -1, entry = -1;
        mods.LookupFile(name, resolved, pack, entry);
        if (packId)
            *packId = pack;
        return resolved.GetText();
    }

    // Declaration order matters: members are destroyed in reverse, so the manager goes first, then
    // the access object it points to, then the pack table and the folder.
    ProgramFolder program;
    PackTable packs;
    PackTableFileAccess access;
    ZP_MODIFICATIONS mods;
};

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value; a
// malformed text therefore fails the test but still lets it run on.
UUID Uuid(const char* text)
{
    UUID u = {};
    EXPECT_TRUE(UuidFromText(text, u));
    return u;
}

}  // namespace

// Each refused pack breaks one rule, so each expected log line can be traced to one cause. A and B
// are the only ones that may remain.
TEST_F(Mods, StartUpAcceptsGoodModsAndLogsEachRefusal)
{
    // The type is in lower case here and capitalised below; the keyword is matched without regard
    // to case.
    Mod("A", ModPack("Mod A", UUID_A, "mod", {{"resources\\x.txt", "from A"}}));
    Map("B", ModPack("Map B", UUID_B, "Map", {{"resources\\m.scene", "s"}, {"resources\\dialogs\\d.txt", "d"}}));
    // An index of type Map in the mods folder: the folder and the request prefix decide which type
    // is wanted.
    Mod("WrongType", ModPack("W", UUID_C, "Map", {{"resources\\w.txt", "w"}}));
    // Differs from A's resources\x.txt only in case, so it counts as the same file. A comes
    // earlier in the request and keeps its place; the later pack is refused.
    Mod("Clash", ModPack("Clash", UUID_D, "Mod", {{"resources\\X.TXT", "again"}}));
    Mod("SceneMod", ModPack("S", UUID_E, "Mod", {{"resources\\own.scene", "m"}}));
    // A scene and a dialog text are fine in map B, but a model file is not allowed in a map.
    Map("Misfit", ModPack("Mf", UUID_C, "Map", {{"resources\\n.scene", "n"}, {"resources\\models\\x.g", "g"}}));
    Mod("Damaged", "this is no pack at all");
    std::string truncated = ModPack("T", UUID_D, "Mod", {{"resources\\t.txt", "t"}});
    Mod("Truncated", truncated.substr(0, truncated.size() / 2));
    // The index names other.txt while the pack holds u.txt, so the comparison fails in both
    // directions and logs one line for each before the refusal.
    Mod("Unlisted", PackBytes({{"resources\\u.txt", "u"},
                               {"index", IndexText("U", UUID_E, "Mod", {{"resources\\other.txt", "o"}})}}));
    // The type value has no quotes, so the index text does not parse at all. That gives the load
    // error, not the "wrong index" of the pack above.
    Mod("Lying", PackBytes({{"resources\\l.txt", "l"}, {"index", "name \"L\"\nType Mod\n"}}));
    // Lies one level above the mods folder. The request "mod:..\evil" would reach this valid pack
    // if the name were simply joined to the folder path.
    program.Write("user/evil.zppack", ModPack("Evil", UUID_E, "Mod", {{"resources\\e.txt", "e"}}));

    LogCapture log;
    CString accepted = Load(" mod: A , map:B, C, mod:a, mod:WrongType, mod:Clash, mod:SceneMod, map:Misfit, "
                            "mod:Damaged, mod:Truncated, mod:Unlisted, mod:Lying, mod:Missing, mod:..\\evil, mod:*");
    // The accepted list is rewritten in a clean form: the stray spaces of the request are gone and
    // the repeated "mod:a" does not appear.
    EXPECT_STREQ(accepted.GetText(), "mod:A, map:B");
    EXPECT_STREQ(mods.GetAcceptedList().GetText(), "mod:A, map:B");

    const char* expected[] = {
        "mod 'WrongType' has wrong type",
        "mod 'Clash' intersects other mods",
        "mod 'SceneMod' has wrong files : Found map(s) in mod:\n resources\\own.scene",
        "map 'Misfit' has wrong files : Found 1 misfit files, example: resources\\models\\x.g",
        "Error open mod 'Damaged' pak file",
        "Error open mod 'Truncated' pak file",
        "Unindexed file 'resources\\u.txt'",
        "Not found indexed file 'resources\\other.txt'",
        "mod 'Unlisted' has wrong index",
        "Error load mod 'Lying' index",
        "mod 'Missing' not found",
        "mod '..\\evil' not found",
        "mod '*' not found",
    };
    for (const char* line : expected)
        EXPECT_TRUE(HasLine(log, line)) << line;
    // A name without a prefix and a repeat that differs only in case are dropped silently, unlike
    // the refusals above.
    EXPECT_FALSE(HasLine(log, "'C'"));
    EXPECT_FALSE(HasLine(log, "'a'"));

    ASSERT_EQ(mods.GetModRecords().GetCount(), 1u);
    EXPECT_STREQ(mods.GetModRecords()[0].name.GetText(), "Mod A");
    EXPECT_STREQ(mods.GetModRecords()[0].fileName.GetText(), "A");
    ASSERT_EQ(mods.GetMapRecords().GetCount(), 1u);
    // Looks up the map that owns a file. For x.txt, which belongs to a mod, the record comes back
    // empty.
    EXPECT_STREQ(mods.GetMapModRecord("Resources\\m.scene").name.GetText(), "Map B");
    EXPECT_TRUE(mods.GetMapModRecord("Resources\\x.txt").name.IsEmpty());

    // Refused packs were closed again: only A and B stay open.
    uint32_t open = 0;
    // The slot count can include slots whose pack was closed, so only those that still give a pack
    // are counted.
    for (uint32_t i = 0; i < packs.GetSlotCount(); ++i)
        open += packs.GetPack(int32_t(i)) ? 1 : 0;
    EXPECT_EQ(open, 2u);
}

// The order from strongest to weakest is mod pack, loose file, patch with the higher number, patch
// with the lower number, base pack. For example, patched.txt is in the base pack, 01 and 02, and
// 02 serves it.
TEST_F(Mods, ResolvesInPriorityOrder)
{
    program.Write("Resources/Loose.txt", "loose");
    program.Write("Resources/ModWins.txt", "loose");
    program.Write("resources0.zppack", PackBytes({{"resources\\loose.txt", "base"},
                                                  {"resources\\base.txt", "base"},
                                                  {"resources\\patched.txt", "base"},
                                                  {"resources\\sub\\deep.txt", "base"}}));
    program.Write("resources01.zppatch", PackBytes({{"resources\\patched.txt", "01"}, {"resources\\one.txt", "01"}}));
    program.Write("resources02.zppatch", PackBytes({{"resources\\patched.txt", "02"}}));
    program.Write("system.zppack", PackBytes({{"system\\packed.ini", "s"}}));
    Mod("M", ModPack("M", UUID_A, "Mod", {{"resources\\modwins.txt", "mod"}}));
    Load("mod:M");

    // The spellings vary on purpose: mixed case, a doubled backslash and a forward slash must all
    // lead to the same entries as the plain form.
    const struct
    {
        const char* name;
        const char* source;  // the pack (or folder) the resolved name begins with
    } cases[] = {
        {"Resources\\ModWins.txt", "M.zppack:"},
        {"Resources\\LOOSE.txt", "resources\\Loose.txt"},
        {"resources\\\\patched.txt", "resources02.zppatch:"},
        {"Resources/one.txt", "resources01.zppatch:"},
        {"Resources\\base.txt", "resources0.zppack:"},
        {"Resources\\Sub\\Deep.txt", "resources0.zppack:"},
        {"System\\packed.ini", "system.zppack:"},
    };
    for (const auto& c : cases)
    {
        std::string resolved = Resolve(c.name);
        EXPECT_NE(resolved.find(c.source), std::string::npos) << c.name << " -> " << resolved;
    }
    // Starts at a value no lookup here should give, so the -1 below shows that the id was really
    // written.
    int32_t packId = 99;
    EXPECT_EQ(Resolve("Resources\\nowhere.txt"), "");
    // A path outside the game data comes back unchanged with no pack, while a missing name under
    // Resources gives an empty text.
    EXPECT_EQ(Resolve("/home/someone/My Games/save.sav", &packId), "/home/someone/My Games/save.sav");
    EXPECT_EQ(packId, -1);
    Resolve("Resources\\base.txt", &packId);
    EXPECT_STREQ(packs.GetPackName(packId).GetText(), "resources0.zppack");

    CDynamicArray<CString> found;
    mods.FindFiles("Resources\\", "TXT", found, true);
    std::vector<std::string> names;
    for (const CString& s : found)
        names.emplace_back(s.GetText());
    // Ten .txt files lie on disk and in the packs, but a name is listed once however many sources
    // hold it: loose, modwins, base, patched, one and sub\deep make six.
    EXPECT_EQ(names.size(), 6u);
    EXPECT_NE(std::find(names.begin(), names.end(), "resources\\sub\\deep.txt"), names.end());
    CDynamicArray<CString> folders;
    mods.FindFolders("resources", folders);
    ASSERT_EQ(folders.GetCount(), 1u);
    // Folders come back in lower case with a closing backslash, although the folder was asked for
    // without one.
    EXPECT_STREQ(folders[0].GetText(), "resources\\sub\\");
}

// Covers both a manager that was never loaded and one loaded with mods switched off: names pass
// through without any search.
TEST_F(Mods, WithoutLoadNamesResolveToThemselves)
{
    EXPECT_EQ(Resolve("Resources\\x.txt"), "Resources\\x.txt");
    // The old content shows that Load empties the output list even when it is switched off.
    CString accepted("old");
    mods.Load(false, accepted, true, "mod:A", "m", "m", "Resources\\", "System\\");
    EXPECT_TRUE(accepted.IsEmpty());
    EXPECT_EQ(Resolve("Resources\\x.txt"), "Resources\\x.txt");
}

// The index may be stored scrambled or as plain text, and both must be accepted. The files it
// lists are marked for checking at lookup.
TEST_F(Mods, MainIndexChecksTheMarkedFilesScrambledOrPlain)
{
    PackFiles checked = {{"resources\\a.scene", "scene"}, {"system\\user.ini", "ini"}};
    for (const auto& f : checked)
        program.Write(f.first == "resources\\a.scene" ? "Resources/a.scene" : "System/user.ini", f.second);
    program.Write("Resources/free.txt", "not checked");

    for (bool scramble : {true, false})
    {
        std::string text = IndexText("main", UUID_A, "Main", checked);
        program.Write("index", scramble ? Scrambled(text) : text);
        // A new manager for each pass, so that nothing read from the scrambled index can help the
        // plain one through.
        ZP_MODIFICATIONS fresh;
        fresh.SetFileAccess(&access);
        CString accepted;
        fresh.Load(true, accepted, true, "", "m", "m", "Resources\\", "System\\");
        EXPECT_TRUE(fresh.GetPendingErrorId().IsEmpty()) << fresh.GetPendingErrorId().GetText();
        EXPECT_NE(fresh.GetMainDigests(), ModDigests());
        CString resolved;
        int32_t pack = -1, entry = -1;
        bool check = false;
        fresh.LookupFile("Resources\\A.scene", resolved, pack, entry, nullptr, &check);
        EXPECT_TRUE(check);
        fresh.LookupFile("Resources\\free.txt", resolved, pack, entry, nullptr, &check);
        // The flag was left true by the lookup before, so this also shows that LookupFile clears
        // it for a file the index does not list.
        EXPECT_FALSE(check);
        EXPECT_NE(fresh.GetIdentityText().Find("Name=\"main\"", false), -1);
    }

    // Two kinds of failure are kept apart. An index that is absent or does not parse gives the
    // load error; one that parses but has the wrong type, or lists none of the checked files
    // present, is called wrong.
    const struct
    {
        const char* index;  // null: no index file
        const char* error;
    } cases[] = {
        {nullptr, "str_error_load_main_index"},
        {"name \"main\"\nType \"Mod\"\n", "str_main_index_is_wrong"},
        {"name \"main\"\nType \"Main\"\n", "str_main_index_is_wrong"},
        {"Type \"Main\"\nFile \"resources\\a.scene\" \"00\" \"00\"\n", "str_error_load_main_index"},
        {"Type \"Sideways\"\n", "str_error_load_main_index"},
    };
    for (const auto& c : cases)
    {
        // Removes the index of the previous case, or of the loop above, so that the null case
        // really finds no file.
        unlink("index");
        if (c.index)
            program.Write("index", c.index);
        ZP_MODIFICATIONS fresh;
        fresh.SetFileAccess(&access);
        CString accepted;
        LogCapture log;
        fresh.Load(true, accepted, true, "", "m", "m", "Resources\\", "System\\");
        EXPECT_STREQ(fresh.GetPendingErrorId().GetText(), c.error) << (c.index ? c.index : "(none)");
        EXPECT_TRUE(HasLine(log, std::string("Index error : ") + c.error));
        CString text;
        EXPECT_TRUE(fresh.GetErrorText(text));
    }
}

// What is checked depends on folder and extension: here a .g file under Characters, whatever lies
// in Profiles, .scene files directly in Scenes or at the top, system.ini, and the .m file inside
// the pack. The texts beside them are left out.
TEST_F(Mods, TheWrittenMainIndexListsTheCheckedFilesAndStartUpAcceptsIt)
{
    program.Write("Resources/Top.scene", "top");
    program.Write("Resources/Free.txt", "not checked");
    program.Write("Resources/Characters/Hero/Hero.g", "hero");
    program.Write("Resources/Characters/readme.txt", "not checked");
    program.Write("Resources/Profiles/Deep/any.dat", "profile");
    program.Write("Resources/Scenes/s.scene", "scene");
    program.Write("Resources/Scenes/Deeper/d.scene", "not checked: not recursive");
    program.Write("System/system.ini", "ini");
    program.Write("System/other.ini", "not checked");
    program.Write("resources0.zppack", PackBytes({{"resources\\fx\\spark.m", "packed"}, {"resources\\fx\\note.txt", "n"}}));

    // Builds with a new manager that was never loaded. The bytes are copied by count, since
    // scrambled data may contain zeros that would end a C string.
    auto build = [&] {
        ZP_MODIFICATIONS writer;
        writer.SetFileAccess(&access);
        CDynamicArray<unsigned char> stored;
        CString reason;
        EXPECT_TRUE(writer.BuildMainIndex("Resources\\", "System\\", "main", stored, reason)) << reason.GetText();
        return std::string(reinterpret_cast<const char*>(stored.GetData()), stored.GetCount());
    };
    // Runs start-up against the index now on disk and returns the pending error id; an empty text
    // means the index was accepted.
    auto pendingAfterLoad = [&] {
        ZP_MODIFICATIONS fresh;
        fresh.SetFileAccess(&access);
        CString accepted;
        LogCapture log;
        fresh.Load(true, accepted, true, "", "m", "m", "Resources\\", "System\\");
        return std::string(fresh.GetPendingErrorId().GetText());
    };

    const std::string stored = build();
    ASSERT_EQ(stored.compare(0, 4, "ZPSB"), 0) << "stored scrambled";
    program.Write("index", stored);
    ModIndexRecord record;
    ASSERT_TRUE(mods.ReadIndexFile("", -1, record));
    EXPECT_EQ(record.type, MOD_TYPE_MAIN);
    EXPECT_STREQ(record.name.GetText(), "main");
    // The id must be set, yet it cannot be random, because a second build over the same data has
    // to give identical bytes.
    EXPECT_FALSE(IsNilUuid(record.uuid));
    // In the order the index must have, sorted by path, with loose and packed files mixed. The
    // loop below compares by position.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"resources\\characters\\hero\\hero.g", "hero"}, {"resources\\fx\\spark.m", "packed"},
        {"resources\\profiles\\deep\\any.dat", "profile"}, {"resources\\scenes\\s.scene", "scene"},
        {"resources\\top.scene", "top"},                   {"system\\system.ini", "ini"},
    };
    ASSERT_EQ(record.files.GetCount(), expected.size());
    for (uint32_t i = 0; i < record.files.GetCount(); ++i)
    {
        EXPECT_STREQ(record.files[i].path.GetText(), expected[i].first.c_str());
        const std::string& content = expected[i].second;
        ModDigests digests;
        // The 48 digest bytes hold the MD5 in the first 16 and the SHA-256 in the 32 after them.
        Md5Digest(content.data(), content.size(), digests.bytes);
        Sha256Digest(content.data(), content.size(), digests.bytes + 16);
        EXPECT_TRUE(record.files[i].digests == digests) << expected[i].first;
    }
    EXPECT_EQ(pendingAfterLoad(), "");

    // The same data give the same bytes; a new checked file needs a new index.
    EXPECT_EQ(build(), stored);
    program.Write("Resources/FX/glow.ac", "new");
    EXPECT_EQ(pendingAfterLoad(), "str_main_index_is_wrong");
    const std::string rebuilt = build();
    EXPECT_NE(rebuilt, stored);
    program.Write("index", rebuilt);
    EXPECT_EQ(pendingAfterLoad(), "");
}

// Index names stand between double quotes and the parser refuses a quote inside them, so such a
// path cannot be written. The build fails as a whole, names the file and leaves the output empty.
// The test needs a file system that allows quotes in names, which Windows does not.
TEST_F(Mods, AMainIndexIsNotWrittenOverAFileItCannotName)
{
    program.Write("Resources/Scenes/a\"b.scene", "quoted");
    CDynamicArray<unsigned char> stored;
    CString reason;
    EXPECT_FALSE(mods.BuildMainIndex("Resources\\", "System\\", "main", stored, reason));
    EXPECT_NE(reason.Find("a\"b.scene", false), -1) << reason.GetText();
    EXPECT_EQ(stored.GetCount(), 0u);
}

// StripModPrefix trims the text in place and returns 0 for a mod, 1 for a map and 2 when there is
// no known prefix. "mods:z" stays whole because the prefix has to match right up to the colon.
TEST(ModNames, StripPrefixAndLists)
{
    const struct
    {
        const char* in;
        const char* name;
        int32_t kind;
    } cases[] = {
        {"  map:  Big Island ", "Big Island", 1},
        {"mod:x", "x", 0},
        {"MOD: y", "y", 0},
        {" plain ", "plain", 2},
        {"mods:z", "mods:z", 2},
    };
    for (const auto& c : cases)
    {
        CString s(c.in);
        EXPECT_EQ(StripModPrefix(s), c.kind) << c.in;
        EXPECT_STREQ(s.GetText(), c.name) << c.in;
    }
    CDynamicArray<CString> modNames, mapNames;
    ParseModNameList("mod:A, map:B, C, mod:D", modNames, mapNames);
    CString out;
    FormatModNameList(modNames, mapNames, out);
    // C has no prefix and is dropped. Mods are written before maps, so the order of the request is
    // not kept across the two kinds.
    EXPECT_STREQ(out.GetText(), "mod:A, mod:D, map:B");
}

TEST(ModIdentity, TextRoundTrip)
{
    ModDigests main, program;
    for (int i = 0; i < 48; ++i)
    {
        // One digest counts up from 0 and the other down from 255, so swapped digests or shifted
        // bytes would show. Bytes 0, 1 and 2 are the "000102" looked for below.
        main.bytes[i] = uint8_t(i);
        program.bytes[i] = uint8_t(255 - i);
    }
    CDynamicArray<ModRecord> records;
    ModRecord& r = records.AddNew();
    // Commas also separate the fields, so a parser that split the line at each comma would fail on
    // this name.
    r.name = "Mod, with a comma";
    r.uuid = Uuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    r.digests = program;
    CString text = FormatIdentityText(main, program, records);
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(std::string(text.GetText()).rfind("Name=\"main\",UUID=\"00000000-0000-0000-0000-000000000000\",Hash1=\"000102", 0), 0u);

    ModDigests m2, p2;
    CDynamicArray<ModRecord> back;
    ASSERT_TRUE(ParseModRecord(text.GetText(), m2, p2, back));
    EXPECT_EQ(m2, main);
    EXPECT_EQ(p2, program);
    ASSERT_EQ(back.GetCount(), 1u);
    EXPECT_STREQ(back[0].name.GetText(), "Mod, with a comma");
    EXPECT_STREQ(UuidToText(back[0].uuid).GetText(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(back[0].digests, program);

    std::string good = text.GetText();
    std::string line2 = good.substr(good.find('\n') + 1);
    // Several cases begin with the complete good text, so the parser has to refuse the whole and
    // not settle for a valid beginning. The short SHA-256 is made by cutting the last digit, quote
    // and line end, then putting back the quote and line end: 63 digits instead of 64.
    const std::string broken[] = {
        "",
        good.substr(0, good.find('\n') + 1),                                     // no module line
        good.substr(0, good.find('\n') + 1) + good.substr(0, good.find('\n') + 1),  // "main" twice
        line2,                                                                   // starts with module
        good + "Name=\"x\",UUID=\"nope\",Hash1=\"00\",Hash2=\"00\"\n",
        good + "Name=\"x\"\n",
        good.substr(0, good.size() - 3) + "\"\n",  // short SHA-256
        good + good.substr(good.rfind("Name=")) + ",Name=\"y\"",
    };
    for (const std::string& t : broken)
        EXPECT_FALSE(ParseModRecord(t.c_str(), m2, p2, back)) << t;
}

TEST(ModIdentity, RecordLineRoundTrip)
{
    ModDigests d;
    // One digest has its first byte set and the other its last, so both ends of the hex text are
    // compared.
    d.bytes[0] = 0xAB;
    ModRecord r;
    r.name = "Name";
    r.uuid = Uuid(UUID_C);
    r.digests.bytes[47] = 0x01;
    CString line = FormatModList("text", d, &r);
    CString text;
    ModDigests d2;
    ModRecord r2;
    ASSERT_TRUE(ParseModList(line.GetText(), text, d2, r2));
    EXPECT_STREQ(text.GetText(), "text");
    EXPECT_EQ(d2, d);
    EXPECT_STREQ(r2.name.GetText(), "Name");
    EXPECT_EQ(r2.digests, r.digests);

    CString shortLine = FormatModList("t", d, nullptr);
    ASSERT_TRUE(ParseModList(shortLine.GetText(), text, d2, r2));
    // r2 still held "Name" from the parse before, so the parser must clear the record when the
    // line carries none.
    EXPECT_TRUE(r2.name.IsEmpty());
    for (std::string bad : {std::string(line.GetText()) + " ", std::string("\"t\",\"00\",\"00\""),
                            std::string(line.GetText()).substr(1), std::string(shortLine.GetText()) + ",\"n\""})
        EXPECT_FALSE(ParseModList(bad.c_str(), text, d2, r2)) << bad;
}

// The statuses are 0 for the same mod, 1 for present here but not active, 2 for active only here,
// 3 for missing here and 4 for different digests.
TEST_F(Mods, MatchRequiredModsGivesEveryStatus)
{
    Mod("A", ModPack("A", UUID_A, "Mod", {{"resources\\a.txt", "a"}}));
    Mod("B", ModPack("B", UUID_B, "Mod", {{"resources\\b.txt", "b"}}));
    Mod("D", ModPack("D", UUID_D, "Mod", {{"resources\\d.txt", "d"}}));
    Mod("E", ModPack("E", UUID_E, "Mod", {{"resources\\e.txt", "e"}}));
    // Accepted in an order that is not UUID order.
    ASSERT_STREQ(Load("mod:E, mod:D, mod:A").GetText(), "mod:E, mod:D, mod:A");

    // Same mods in another order: all equal.
    CDynamicArray<ModRecord> peer;
    for (const ModRecord& r : mods.GetModRecords())
        peer.Add(r);
    CDynamicArray<ModMatch> result;
    mods.MatchRequiredMods(FormatIdentityText(ModDigests(), ModDigests(), peer).GetText(), result);
    ASSERT_EQ(result.GetCount(), 3u);
    for (const ModMatch& m : result)
        EXPECT_EQ(m.status, 0) << m.name.GetText();

    // The peer: A same, B (here, not active), C (missing), D other digests; E only here.
    CDynamicArray<ModRecord> other;
    // The records keep the accepted order E, D, A, so index 2 is A and index 1, used further down,
    // is D.
    other.Add(mods.GetModRecords()[2]);  // A
    // No digests are filled in, yet B must come out as 1 and not 4: for a mod that is not active
    // the difference in digests does not decide.
    ModRecord b;
    b.name = "Peer B";
    b.uuid = Uuid(UUID_B);
    other.Add(b);
    ModRecord c;
    c.name = "Peer C";
    c.uuid = Uuid(UUID_C);
    other.Add(c);
    ModRecord d = mods.GetModRecords()[1];
    // A single flipped bit is enough to make the digests differ.
    d.digests.bytes[0] ^= 1;
    other.Add(d);
    mods.MatchRequiredMods(FormatIdentityText(ModDigests(), ModDigests(), other).GetText(), result);
    ASSERT_EQ(result.GetCount(), 5u);
    // The name is the peer's, but the file name is that of the local pack, hence "Peer B" with
    // file "B". It is empty for C, which has no pack here, and for E, which the peer does not use.
    const struct
    {
        const char* name;
        const char* file;
        int32_t status;
    } expected[] = {{"A", "A", 0}, {"Peer B", "B", 1}, {"Peer C", "", 3}, {"D", "D", 4}, {"E", "", 2}};
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(result[i].name.GetText(), expected[i].name);
        EXPECT_STREQ(result[i].fileName.GetText(), expected[i].file);
        EXPECT_EQ(result[i].status, expected[i].status) << expected[i].name;
    }

    // A text that does not parse must also clear the five results left from the call before.
    mods.MatchRequiredMods("garbage", result);
    EXPECT_TRUE(result.IsEmpty());

    ModRecord found;
    // The id belongs to a mod, and the search covers maps only.
    EXPECT_FALSE(mods.FindMapPack(Uuid(UUID_A), found));
    EXPECT_TRUE(found.name.IsEmpty());
}

TEST(ModIndex, ParsesKeywordsAndRefusesDamage)
{
    std::string good = IndexText("N", UUID_A, "mOD", {{"resources\\a.txt", "a"}});
    ModIndexRecord record;
    ASSERT_TRUE(ParseIndexText(good.c_str(), uint32_t(good.size()), "t", record));
    EXPECT_EQ(record.type, MOD_TYPE_MOD);
    EXPECT_STREQ(record.name.GetText(), "N");
    ASSERT_EQ(record.files.GetCount(), 1u);
    EXPECT_STREQ(record.files[0].path.GetText(), "resources\\a.txt");

    // One fault for each line: a missing quote, a short or non-hex value, an unknown type or
    // keyword, a missing or extra field, a quote or control character inside a name.
    const std::string bad[] = {
        "name N\n",
        "UUID \"0000\"\n",
        "Type \"Campaign\"\n",
        "File \"a\" \"00\"\n",
        "File \"a\" \"zz000000000000000000000000000000\" \"" + std::string(64, '0') + "\"\n",
        "name \"quote\"\"\"\n",
        "name \"bell\x07\"\n",
        "name \"unterminated\n",
        "Banana\n",
        "name \"x\" 5\n",
    };
    for (const std::string& t : bad)
        EXPECT_FALSE(ParseIndexText(t.c_str(), uint32_t(t.size()), "t", record)) << t;
}

TEST_F(Mods, TextFoldersListThroughTheProcessManager)
{
    program.Write("Resources/Languages/English/Texts/menu.txt", "loose");
    program.Write("Resources/Languages/English/Texts/notes.ini", "loose");
    Mod("T", ModPack("T", UUID_A, "Mod", {{"resources\\languages\\english\\texts\\mod.txt", "m"}}));
    // ListTextFilesThroughMods takes no manager and uses the process-wide one, so this test has to
    // set that one up instead of the fixture's.
    ZP_MODIFICATIONS& global = GetModifications();
    global.SetFileAccess(&access);
    CString accepted;
    std::string user = program.Dir().Path() + "/user/";
    global.Load(true, accepted, false, "mod:T", (user + "Mods\\").c_str(), "", "Resources\\", "System\\");
    CDynamicArray<CString> files;
    EXPECT_TRUE(ListTextFilesThroughMods("Resources\\Languages\\English\\Texts", files));
    std::vector<std::string> names;
    for (const CString& f : files)
        names.emplace_back(f.GetText());
    // Sorted first, so the test does not depend on whether loose or packed files are listed first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"resources\\languages\\english\\texts\\menu.txt",
                                               "resources\\languages\\english\\texts\\mod.txt"}));
    CDynamicArray<CString> none;
    EXPECT_FALSE(ListTextFilesThroughMods("Resources\\Nowhere\\", none));
    // Outside the game data the disk is listed under the folder as given.
    CDynamicArray<CString> packsOnDisk;
    global.FindFiles((user + "Mods").c_str(), "ZPPACK", packsOnDisk, false);
    ASSERT_EQ(packsOnDisk.GetCount(), 1u);
    EXPECT_EQ(std::string(packsOnDisk[0].GetText()), user + "Mods\\T.zppack");
    // The process manager outlives this test. It is switched off first and then loses its pointer
    // to the fixture's access object, which is about to be destroyed.
    global.Load(false, accepted, false, "", "", "", "", "");
    global.SetFileAccess(nullptr);
}

// Names far past any formatting buffer keep both texts parsable, and the
// names come back whole.
TEST(ModIdentity, LongNamesKeepTheTextsParsable)
{
    for (size_t length : {size_t(340), size_t(420), size_t(5000)})
    {
        std::string name(length, 'n');
        // A different last letter makes a name cut at the end easy to tell from the whole one.
        name[length - 1] = 'z';
        ModDigests digests;
        digests.bytes[47] = 0x5A;
        CDynamicArray<ModRecord> records;
        ModRecord& r = records.AddNew();
        r.name = name.c_str();
        r.uuid = Uuid(UUID_B);
        r.digests = digests;
        CString text = FormatIdentityText(ModDigests(), digests, records);
        ModDigests m2, p2;
        CDynamicArray<ModRecord> back;
        ASSERT_TRUE(ParseModRecord(text.GetText(), m2, p2, back)) << length;
        ASSERT_EQ(back.GetCount(), 1u);
        EXPECT_EQ(std::string(back[0].name.GetText()), name);
        EXPECT_EQ(back[0].digests, digests);

        // The long name is used both as the text and as the record's name, so the longest line
        // carries over 10000 characters.
        CString line = FormatModList(name.c_str(), digests, &r);
        CString lineText;
        ModDigests d2;
        ModRecord r2;
        ASSERT_TRUE(ParseModList(line.GetText(), lineText, d2, r2)) << length;
        EXPECT_EQ(std::string(lineText.GetText()), name);
        EXPECT_EQ(std::string(r2.name.GetText()), name);
        EXPECT_EQ(r2.digests, digests);
    }
}

TEST_F(Mods, ForgedLineBreaksInAModNameGiveOneEscapedLogLine)
{
    LogCapture log;
    // Only commas separate names, so the line breaks and the escape character stay inside the two
    // names and reach the log call.
    Load("mod:evil\r\n[EE] forged\x1b[31m, map:x\ny");
    std::vector<std::string> refusals;
    for (const std::string& line : log.Lines())
        if (line.find("not found") != std::string::npos)
            refusals.push_back(line);
    // Exactly two lines: a line break written raw would have split a refusal. The breaks must
    // appear as the visible characters \r\n instead.
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0], "[EE] mod 'evil\\r\\n[EE] forged\\x1b[31m' not found");
    EXPECT_EQ(refusals[1], "[EE] map 'x\\ny' not found");
    for (const std::string& line : log.Lines())
    {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

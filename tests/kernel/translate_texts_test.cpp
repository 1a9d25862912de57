/*
 * Checks the text table of TRANSLATE without a kernel: which folders a language loads, which
 * definition of an id wins, what a missing id returns and how broken input is handled. The fixture
 * installs its own file lister and name expander, so folder names such as COMMON/ lead to numbered
 * folders in a temporary directory. Both hooks are plain functions and reach the running test's
 * data through two static pointers, which SetUp sets and TearDown clears.
 */
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Folder names as SetLanguage asks for them, mapped to real folders.
std::map<std::string, std::string>* s_folders = nullptr;
// Receives the name of each folder asked for, followed by a semicolon, so a test can compare both
// the set and the order of requests.
std::string* s_asked = nullptr;

// An unknown name returns false and leaves the list alone; a known one is passed to the real disk
// lister under its real path. s_folders must be set before this can be called.
bool MappedLister(const char* folder, CDynamicArray<CString>& files)
{
    if (s_asked)
        *s_asked += std::string(folder) + ";";
    auto found = s_folders->find(folder);
    if (found == s_folders->end())
        return false;
    return ListTextFilesOnDisk(found->second.c_str(), files);
}

void TextsExpander(CString& out, const char* name)
{
    std::string text = name;
    size_t at = text.find("$(Texts)");
    // The 8 is the length of $(Texts), and only its first occurrence is replaced: $(Texts)/
    // becomes COMMON/.
    if (at != std::string::npos)
        text.replace(at, 8, "COMMON");
    out = CString(text.c_str());
}

class TranslateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_folders = &folders;
        s_asked = &asked;
        SetTranslateFileLister(MappedLister);
        SetTranslateNameExpander(TextsExpander);
    }
    void TearDown() override
    {
        // The hooks are removed before the pointers are cleared, because MappedLister uses
        // s_folders without a null check.
        SetTranslateNameExpander(nullptr);
        SetTranslateFileLister(nullptr);
        s_folders = nullptr;
        s_asked = nullptr;
    }

    // A folder of text files, known to SetLanguage under the given name.
    void Folder(const std::string& name, const std::map<std::string, std::string>& files)
    {
        // Real folders are numbered by how many are known so far, 0 for the first and 1 for the
        // second, since a name with a backslash is not a portable path.
        std::string real = dir.File(std::to_string(folders.size())) + "/";
        // Write takes a path relative to the temporary directory, so the directory's own path and
        // the separator after it are cut off.
        for (const auto& [file, content] : files)
            dir.Write(real.substr(dir.Path().size() + 1) + file, content);
        folders[name] = real;
    }

    TempDir dir;
    LogCapture log;
    std::string asked;
    std::map<std::string, std::string> folders;
};

// Switches the logging of failed lookups through its script variable. The assertion leaves only
// this helper, so a caller carries on after a failure.
void SetLogStridNotFound(int32_t value)
{
    ZP_SCRIPT_VALUE* setting = GetGlobalVariable(GetScriptGlobals(), "LogStridNotFound");
    ASSERT_NE(setting, nullptr);
    setting->SetInt(value);
}

} // namespace

TEST_F(TranslateTest, IdsMatchWithoutRegardToCase)
{
    Folder("COMMON/", {{"a.txt", "Str_Hello \"Hello\"\n"}});
    TRANSLATE texts;
    ASSERT_TRUE(texts.SetLanguage("English"));
    EXPECT_STREQ(texts.GetText("str_hello", nullptr), "Hello");
    EXPECT_STREQ(texts.GetText("STR_HELLO", nullptr), "Hello");
    EXPECT_TRUE(texts.HasText("sTr_HeLLo"));
    // The beginning of a stored id is not a match; the whole id has to agree.
    EXPECT_FALSE(texts.HasText("str_hell"));
    EXPECT_FALSE(texts.HasText(""));
    EXPECT_FALSE(texts.HasText(nullptr));
}

TEST_F(TranslateTest, CommonFolderWinsThenFilesInListingOrderThenFirstInFile)
{
    // str_a is defined in three files and the first one loaded keeps it: a.txt comes before b.txt,
    // and the common folder before the language folder. c.doc is passed over because of its
    // ending.
    Folder("COMMON/", {{"a.txt", "str_a \"common a\"\nstr_dup \"first\"\nstr_dup \"second\"\n"},
                       {"b.txt", "str_a \"common b\"\nstr_b \"common b only\"\n"},
                       {"c.doc", "str_c \"not a text file\"\n"}});
    Folder("Language\\German/", {{"z.txt", "str_a \"Deutsch\"\nstr_lang \"nur Deutsch\"\n"}});
    TRANSLATE texts;
    // Construction selects a language too, so clearing leaves only the requests made by
    // SetLanguage.
    asked.clear();
    ASSERT_TRUE(texts.SetLanguage("German"));
    EXPECT_EQ(asked, "COMMON/;Language\\German/;");
    EXPECT_STREQ(texts.GetLanguage(), "German");
    EXPECT_STREQ(texts.GetText("str_a", nullptr), "common a");
    EXPECT_STREQ(texts.GetText("str_b", nullptr), "common b only");
    EXPECT_STREQ(texts.GetText("str_dup", nullptr), "first");
    EXPECT_STREQ(texts.GetText("str_lang", nullptr), "nur Deutsch");
    EXPECT_FALSE(texts.HasText("str_c"));
    // The four are str_a, str_b, str_dup and str_lang; repeated definitions are not counted again.
    EXPECT_EQ(texts.GetTextCount(), 4u);
}

TEST_F(TranslateTest, MissingIdsGiveTheDefaultOrTheId)
{
    TRANSLATE texts;
    const char* id = "str_missing";
    // This compares pointers: a miss returns the very id passed in, so the result lives no longer
    // than the caller's id. An empty default counts as no default.
    EXPECT_EQ(texts.GetText(id, nullptr), id);
    EXPECT_EQ(texts.GetText(id, ""), id);
    EXPECT_STREQ(texts.GetText(id, "fallback"), "fallback");
    EXPECT_STREQ(texts.GetText(nullptr, nullptr), "strid is NULL");
    EXPECT_STREQ(texts.GetText("", nullptr), "strid is NULL");
    EXPECT_STREQ(texts.GetText(nullptr, "given"), "given");
    EXPECT_EQ(log.Text(), "");

    SetLogStridNotFound(1);
    texts.GetText("Str_Missing", nullptr);
    texts.GetText(nullptr, "given");
    // The setting lives in the script globals, not in the fixture, so it is put back for later
    // tests.
    SetLogStridNotFound(0);
    // The id is logged in the caller's spelling, and a null id is logged even when a default was
    // given.
    EXPECT_EQ(log.Text(), "[EE] string id \"Str_Missing\" not found\r\n[EE] string id is NULL\r\n");
}

TEST_F(TranslateTest, BrokenLinesDefineNothingAndTheRestStillLoads)
{
    // A definition is an id followed by a string, in single or double quotes and possibly over
    // several lines. Loading resumes after a bad entry, which is why str_c is found. The quote
    // opened after str_open runs to the end of the file and takes str_d with it.
    Folder("COMMON/", {{"a.txt", "str_a \"A\"\n"
                                 "str_minus - \"orphan after minus\"\n"
                                 "42 \"after a number\"\n"
                                 "\"a string where an id belongs\"\n"
                                 "str_b 'single quotes'\n"
                                 "str_multi \"two\nlines\"\n"
                                 "str_number 17\n"
                                 "str_c \"C\"\n"
                                 "str_open \"never closed\n"
                                 "str_d swallowed by the open quote\n"}});
    TRANSLATE texts;
    texts.SetLanguage("English");
    EXPECT_STREQ(texts.GetText("str_a", nullptr), "A");
    EXPECT_STREQ(texts.GetText("str_b", nullptr), "single quotes");
    EXPECT_STREQ(texts.GetText("str_multi", nullptr), "two\nlines");
    EXPECT_STREQ(texts.GetText("str_c", nullptr), "C");
    for (const char* none : {"str_minus", "str_number", "str_open", "str_d", "42"})
    {
        SCOPED_TRACE(none);
        EXPECT_FALSE(texts.HasText(none));
    }
    // The orphaned string after the minus is skipped, not taken as an id.
    EXPECT_FALSE(texts.HasText("orphan after minus"));
    EXPECT_NE(log.Text().find("unterminated string"), std::string::npos) << log.Text();
}

TEST_F(TranslateTest, LongIdsAndTexts)
{
    std::string id(300, 'x');
    id = "str_" + id;
    std::string text(5000, 't');
    Folder("COMMON/", {{"a.txt", id + " \"" + text + "\"\n"}});
    TRANSLATE texts;
    texts.SetLanguage("English");
    // The cast keeps a negative char out of toupper, for which only unsigned char values and EOF
    // are defined.
    for (char& c : id)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(texts.GetText(id.c_str(), nullptr), text);
}

TEST_F(TranslateTest, ManyIdsKeepTheirTexts)
{
    std::string content;
    for (int i = 0; i < 2000; ++i)
        content += "str_" + std::to_string(i) + " \"text " + std::to_string(i) + "\"\n";
    Folder("COMMON/", {{"a.txt", "str_first \"first text\"\n"}});
    // This file lies outside the common folder, so SetLanguage does not load it and the table
    // grows only after the first text has been handed out.
    dir.Write("many.txt", content);
    TRANSLATE texts;
    texts.SetLanguage("English");
    const char* first = texts.GetText("str_first", nullptr);
    ASSERT_TRUE(texts.LoadTextFile(dir.File("many.txt").c_str()));
    ASSERT_EQ(texts.GetTextCount(), 2001u);
    // Texts handed out before the table grew are still in place.
    EXPECT_STREQ(first, "first text");
    // Every 37th id is sampled, in upper case, so the lookup is also checked without regard to
    // case in a large table.
    for (int i = 0; i < 2000; i += 37)
        EXPECT_EQ(std::string(texts.GetText(("STR_" + std::to_string(i)).c_str(), nullptr)),
                  "text " + std::to_string(i));
}

TEST_F(TranslateTest, SameLanguageKeepsTheTableAnotherClearsItFirst)
{
    Folder("COMMON/", {{"a.txt", "str_a \"A\"\n"}});
    TRANSLATE texts;
    ASSERT_TRUE(texts.SetLanguage("English"));
    ASSERT_TRUE(texts.HasText("str_a"));

    // With no folders left, a reload would lose str_a. Asking for the current language must return
    // false, ask for no folder and keep the table.
    folders.clear();
    asked.clear();
    EXPECT_FALSE(texts.SetLanguage("English"));
    EXPECT_EQ(asked, "");
    EXPECT_TRUE(texts.HasText("str_a"));

    // Nothing to load for the new language: the table is still emptied.
    EXPECT_TRUE(texts.SetLanguage("Klingon"));
    EXPECT_EQ(asked, "COMMON/;Language\\Klingon/;");
    EXPECT_FALSE(texts.HasText("str_a"));
    EXPECT_STREQ(texts.GetLanguage(), "Klingon");

    // Clear forgets the language name along with the texts. Otherwise the next call would take
    // Klingon for the current language and return false.
    texts.Clear();
    EXPECT_STREQ(texts.GetLanguage(), "");
    // After Clear the same language loads again.
    EXPECT_TRUE(texts.SetLanguage("Klingon"));
}

TEST_F(TranslateTest, ConstructionSelectsTheLanguageSettingAndEnsureLoadedOnlyTheFirstTime)
{
    TRANSLATE texts;
    // No kernel, so no sLanguage: the empty name loads nothing but counts.
    EXPECT_TRUE(texts.IsLoaded());
    EXPECT_STREQ(texts.GetLanguage(), "");
    CString out("x");
    // The x put into out beforehand makes it visible that the call empties it.
    texts.EnsureLoaded(out, nullptr, nullptr);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_STREQ(texts.GetLanguage(), "");
    EXPECT_EQ(texts.GetEmptyText("str_a"), "");
}

TEST_F(TranslateTest, FirstInstanceIsTheProcessWideOneUntilItGoes)
{
    ASSERT_EQ(g_translate, nullptr);
    // Without an instance, TranslateText answers as an empty table would: the default if there is
    // one, else the id.
    EXPECT_STREQ(TranslateText("str_x", nullptr), "str_x");
    EXPECT_STREQ(TranslateText("str_x", "default"), "default");
    EXPECT_STREQ(TranslateText(nullptr, nullptr), "strid is NULL");
    Folder("COMMON/", {{"a.txt", "str_x \"X\"\n"}});
    {
        TRANSLATE first;
        first.SetLanguage("English");
        EXPECT_EQ(g_translate, &first);
        {
            // A second instance does not take over while the first exists.
            TRANSLATE second;
            EXPECT_EQ(g_translate, &first);
        }
        // The second instance going away leaves the first in place.
        EXPECT_EQ(g_translate, &first);
        EXPECT_STREQ(TranslateText("str_x", nullptr), "X");
    }
    EXPECT_EQ(g_translate, nullptr);
}

TEST_F(TranslateTest, FoldersAndFilesThatCannotBeRead)
{
    TRANSLATE texts;
    EXPECT_FALSE(texts.LoadFolder("nowhere/"));
    EXPECT_FALSE(texts.LoadTextFile(dir.File("missing.txt").c_str()));
    EXPECT_FALSE(texts.LoadTextFile(nullptr));
    SetTranslateFileLister(nullptr);
    // A folder that exists but holds no text file is reported as a failure, like an absent one.
    dir.Write("empty/readme.doc", "x");
    EXPECT_FALSE(texts.LoadFolder(dir.File("empty/").c_str()));
    EXPECT_FALSE(texts.LoadFolder(dir.File("absent/").c_str()));
}

TEST_F(TranslateTest, DiskListerNamesTheTextFilesInByteOrder)
{
    // Byte order puts A (65) before a (97), so A.txt comes first, then a.TXT, then b.txt. The
    // ending matches in either case but must be the last one, which rules out c.txt.bak. d.txt is
    // a folder, so it is neither listed nor searched.
    dir.Write("t/b.txt", "");
    dir.Write("t/A.txt", "");
    dir.Write("t/a.TXT", "");
    dir.Write("t/c.txt.bak", "");
    dir.Write("t/d.txt/inner.txt", "");
    CDynamicArray<CString> files;
    // The folder is given without a trailing slash, and the names come back with one between
    // folder and file.
    ASSERT_TRUE(ListTextFilesOnDisk(dir.File("t").c_str(), files));
    ASSERT_EQ(files.GetCount(), 3u);
    std::string prefix = dir.File("t/");
    EXPECT_EQ(std::string(files[0].GetText()), prefix + "A.txt");
    EXPECT_EQ(std::string(files[1].GetText()), prefix + "a.TXT");
    EXPECT_EQ(std::string(files[2].GetText()), prefix + "b.txt");
}

TEST_F(TranslateTest, TextFilesGoThroughThePreprocessor)
{
    // common.inc lacks the text file ending and is not loaded by itself, so str_included can only
    // arrive through the include.
    Folder("COMMON/", {{"common.inc", "str_included \"from the include\"\n"},
                       {"a.txt", "#include \"common.inc\"\n"
                                 "// a comment line\n"
                                 "str_after /* inline */ \"after\"\n"}});
    TRANSLATE texts;
    texts.SetLanguage("English");
    EXPECT_STREQ(texts.GetText("str_included", nullptr), "from the include");
    EXPECT_STREQ(texts.GetText("str_after", nullptr), "after");
}

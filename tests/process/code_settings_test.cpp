// The settings the program's code registers before main: none is marked
// user-settable or saved by its registration, so the user's settings file
// receives exactly what the loaded settings files marked for saving.

#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

struct EntryFlags
{
    std::string name;
    uint8_t userSettable;
    uint8_t save;
};

// The process table as the static registrations left it, taken before the
// first test runs (a test that loads settings files changes the flags).
std::vector<EntryFlags>& StartupEntries()
{
    static std::vector<EntryFlags> s_entries;
    return s_entries;
}

class StartupTable : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
        for (int32_t i = 0; i < table->GetCount(); ++i)
        {
            const ZP_GLOBAL_VARIABLE* entry = table->GetEntry(i);
            StartupEntries().push_back({entry->name.GetText(), entry->value->userSettable, entry->value->save});
        }
    }
};

::testing::Environment* const s_startupTable = ::testing::AddGlobalTestEnvironment(new StartupTable);

// Puts back the flags, and the values of the plain settings, of the process
// table's entries at the end of a scope; entries added in the scope lose
// their flags.
class ScopedSettingsTable
{
public:
    ScopedSettingsTable()
    {
        const ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
        for (int32_t i = 0; i < table->GetCount(); ++i)
        {
            const ZP_SCRIPT_VALUE& value = *table->GetEntry(i)->value;
            const bool plain = !value.IsArray();
            m_kept.push_back({value.userSettable, value.save, plain ? value.GetInt() : 0,
                              plain ? value.GetFloat() : 0.0f, plain ? value.ToString() : CString()});
        }
    }
    ~ScopedSettingsTable()
    {
        const ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
        for (int32_t i = 0; i < table->GetCount(); ++i)
        {
            ZP_SCRIPT_VALUE& value = *table->GetEntry(i)->value;
            if (size_t(i) >= m_kept.size())
            {
                value.userSettable = value.save = 0;
                continue;
            }
            const Kept& kept = m_kept[size_t(i)];
            value.userSettable = kept.userSettable;
            value.save = kept.save;
            if (value.IsArray())
                continue;
            if (value.Kind() == SVT_INT)
                value.SetInt(kept.number);
            else if (value.Kind() == SVT_FLOAT)
                value.SetFloat(kept.real);
            else if (value.Kind() == SVT_STRING)
                value.SetFromText(kept.text.GetText());
        }
    }
    ScopedSettingsTable(const ScopedSettingsTable&) = delete;
    ScopedSettingsTable& operator=(const ScopedSettingsTable&) = delete;

private:
    struct Kept
    {
        uint8_t userSettable;
        uint8_t save;
        int32_t number;
        float real;
        CString text;
    };
    std::vector<Kept> m_kept;
};

} // namespace

TEST(CodeSettings, EveryRegisteredSettingStartsNeitherUserSettableNorSaved)
{
    const std::vector<EntryFlags>& entries = StartupEntries();
    // The walk sees the settings of the libraries all over the program.
    for (const char* name : {"CameraSpeedFactor", "FogOfWarInitValue", "ArenaBattleMessageFont", "lScriptStepLimit",
                             "WindowFieldScrollTime", "InvisibleReplayBattles"})
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const EntryFlags& e) { return e.name == name; }))
            << name;
    std::string flagged;
    for (const EntryFlags& e : entries)
        if (e.userSettable || e.save)
            flagged += " " + e.name + "(" + std::to_string(e.userSettable) + "," + std::to_string(e.save) + ")";
    EXPECT_EQ(flagged, "") << "registered with a flag set";
}

TEST(CodeSettings, ASaveWritesExactlyTheVariablesTheLoadedFilesMarked)
{
    struct Load
    {
        const char* text;
        int32_t flags;
    };
    struct Case
    {
        const char* name;
        std::vector<Load> loads;
        // Name and saved line; the save writes them in the table's order.
        std::vector<std::pair<const char*, const char*>> saved;
    };
    const Case cases[] = {
        {"the system's and the user's file name a variable of their own",
         {{"int tOwnA = 1;\r\n", 3}, {"int tOwnA = 2;\r\n", 14}},
         {{"tOwnA", "int tOwnA = 2;"}}},
        {"the system's user file marks settings of the code",
         {{"float CameraSpeedFactor = 2.0; int FogOfWarInitValue = 70;\r\n"
           "string ArenaBattleMessageFont = \"Big\";\r\n",
           3}},
         {{"CameraSpeedFactor", "float CameraSpeedFactor = 2.000000;"},
          {"FogOfWarInitValue", "int FogOfWarInitValue = 70;"},
          {"ArenaBattleMessageFont", "string ArenaBattleMessageFont = \"Big\";"}}},
        {"only marked for saving", {{"int FogOfWarInitValue = 71; int tOwnB = 3;\r\n", 2}},
         {{"FogOfWarInitValue", "int FogOfWarInitValue = 71;"}, {"tOwnB", "int tOwnB = 3;"}}},
        {"user-settable but not saved", {{"float CameraSpeedFactor = 4.0; int tOwnC = 1;\r\n", 1}}, {}},
        {"neither", {{"float CameraSpeedFactor = 4.0; int tOwnD = 1;\r\n", 0}}, {}},
        {"logged", {{"float CameraSpeedFactor = 4.0; int tOwnE = 1;\r\n", 8}}, {}},
        // A strict load refuses what no earlier file made user-settable.
        {"strict", {{"float CameraSpeedFactor = 4.0; int lResCounter_Test = 1;\r\n", 14}},
         {{"lResCounter_Test", "int lResCounter_Test = 1;"}}},
        // The kernel's order: the system's user file, system.ini, mutable.ini,
        // the user's own file.
        {"the kernel's four files",
         {{"int tOwnF = 1;\r\n", 3},
          {"float CameraSpeedFactor = 2.0; int tOwnF = 5;\r\n", 0},
          {"int FogOfWarInitValue = 72;\r\n", 1},
          {"int tOwnF = 6; int FogOfWarInitValue = 73; float CameraSpeedFactor = 3.0;\r\n", 14}},
         {{"FogOfWarInitValue", "int FogOfWarInitValue = 73;"}, {"tOwnF", "int tOwnF = 6;"}}},
    };
    ZP_COMPILER* compiler = GetScriptCompiler();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ScopedSettingsTable restore;
        int n = 0;
        for (const Load& load : c.loads)
        {
            const std::string path = dir.Write("load" + std::to_string(n++) + ".ini", load.text);
            ASSERT_TRUE(compiler->LoadVariables(path.c_str(), load.flags));
        }
        const std::string out = dir.File("user.ini");
        ASSERT_TRUE(compiler->SaveVariables(out.c_str()));

        std::vector<std::pair<int32_t, std::string>> lines;
        for (const auto& [name, line] : c.saved)
        {
            const int32_t index = FindGlobalVariable(GetScriptGlobals(), name);
            ASSERT_GE(index, 0) << name;
            lines.emplace_back(index, line);
        }
        std::sort(lines.begin(), lines.end());
        std::string expected = "// Personal Options\r\n";
        for (const auto& line : lines)
            expected += line.second + "\r\n";
        EXPECT_EQ(ReadWholeFile(out), expected);
    }
}

TEST(CodeSettings, TheSampleSystemUserFileKeepsTheCameraSpeedWithTheUsersSettings)
{
    TempDir dir;
    ScopedSettingsTable restore;
    ZP_COMPILER* compiler = GetScriptCompiler();
    ASSERT_TRUE(compiler->LoadVariables((SourceDir() + "/data/System/user.ini").c_str(), 3));
    ASSERT_TRUE(compiler->SaveVariables(dir.File("user.ini").c_str()));
    const std::string saved = ReadWholeFile(dir.File("user.ini"));
    EXPECT_NE(saved.find("\r\nfloat CameraSpeedFactor = 1.000000;\r\n"), std::string::npos) << saved;
}

// What the player changed in a game (the camera speed on the options screen,
// the minimap's fog mode by the world map's fog button) is written at exit
// and read back by the next start: the sample system user file makes each
// one user-settable and saved.
TEST(CodeSettings, ThePlayersChangesToTheSampleSettingsOutliveARestart)
{
    const struct
    {
        const char* name;
        const char* changed;   // the value the player left, as text
        const char* line;      // its line in the written file
    } cases[] = {{"CameraSpeedFactor", "4.0", "float CameraSpeedFactor = 4.000000;"},
                 {"MinimapFogMode", "1", "int MinimapFogMode = 1;"}};
    ZP_COMPILER* compiler = GetScriptCompiler();
    const std::string system = SourceDir() + "/data/System/user.ini";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ScopedSettingsTable restore;
        const std::string user = dir.File("user.ini");
        // Whether a save now writes the player's value.
        auto savesTheChange = [&](const std::string& file) {
            EXPECT_TRUE(compiler->SaveVariables(file.c_str()));
            return ReadWholeFile(file).find(std::string("\r\n") + c.line + "\r\n") != std::string::npos;
        };
        // The first run: the system's user file, the change, the save at exit.
        ASSERT_TRUE(compiler->LoadVariables(system.c_str(), 3));
        ZP_SCRIPT_VALUE* value = GetGlobalVariable(GetScriptGlobals(), c.name);
        ASSERT_NE(value, nullptr);
        value->SetFromText(c.changed);
        EXPECT_TRUE(savesTheChange(user)) << ReadWholeFile(user);
        // The next run: the system's default first, then the player's own
        // file, read strictly (only what the system's file made
        // user-settable).
        ASSERT_TRUE(compiler->LoadVariables(system.c_str(), 3));
        EXPECT_FALSE(savesTheChange(dir.File("defaults.ini"))) << "the default differs from the change";
        ASSERT_TRUE(compiler->LoadVariables(user.c_str(), 14));
        EXPECT_TRUE(savesTheChange(dir.File("again.ini")));
    }
}

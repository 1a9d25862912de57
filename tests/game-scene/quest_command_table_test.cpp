// The quest command table: every command bound to a handler or to an
// operation the game core knows, unique ids and keywords, and each
// command's signature reading as many arguments as the language gives it;
// and the signature rules.
#include "game/core/gmMRVCoreQuests.h"
#include "game/scene/gmMRVQuestRun.h"
#include "game/scene/gmMRVQuest.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <strings.h>

namespace {

// The commands of the language: id, keyword, the arguments it takes and how
// many of them it cannot do without; bare keywords take no parentheses.
struct LanguageCommand
{
    int32_t id;
    const char* keyword;
    // Optional arguments are included, so this is never below required: StartBattle takes 3 and
    // can do with 2.
    uint32_t count;
    uint32_t required;
    // Not the same as taking no arguments: CameraShake has none either but is not bare. Rows that
    // leave this out get false, and only LockInterface and UnlockInterface set it.
    bool bare = false;
};

// The rows stand in the order of GetQuestCommands and are compared with it by index, so a new
// command goes in at the same place here and in the routes below. An id is not the index plus 50:
// 51 is not used, so OpenDialog at index 1 has id 52.
const LanguageCommand kLanguage[] = {
    {50, "MessageBox", 2, 1},
    {52, "OpenDialog", 1, 1},
    {53, "PlayMusic", 1, 1},
    {54, "MapComplete", 1, 1},
    {55, "FetchVeteran", 1, 1},
    {56, "QuestComplete", 1, 1},
    {57, "StartBattle", 3, 2},
    {58, "JoinUnit", 2, 2},
    {59, "SetQuestStatus", 2, 2},
    {60, "SetScriptStatus", 2, 2},
    {61, "MakeUnit", 4, 3},
    {62, "RemoveUnit", 1, 1},
    {63, "DeleteUnit", 1, 1},
    {64, "UnlinkUnit", 3, 3},
    {65, "MoveUnit", 2, 2},
    {66, "MoveUnitAt", 2, 2},
    {67, "UnitOff", 2, 2},
    {68, "AddMapObject", 3, 2},
    {69, "ClearNodeObject", 1, 1},
    {70, "SetUnitDialog", 2, 2},
    {71, "SetCamera", 4, 1},
    {72, "MoveCamera", 5, 1},
    {73, "MoveCameraBack", 1, 0},
    {74, "Camera", 6, 1},
    {75, "SetQuestLink", 2, 2},
    {76, "PlayFX", 2, 2},
    {77, "PlayFXOnUnit", 2, 2},
    {78, "GrassWave", 4, 4},
    {79, "DelObjective", 1, 1},
    {80, "AddObjectiveID", 3, 3},
    {81, "UpdateObjectiveID", 2, 2},
    {82, "Walk", 4, 2},
    {83, "WalkAt", 4, 2},
    {84, "OpenFog", 2, 2},
    {85, "OpenBriefing", 1, 1},
    {86, "Wait", 1, 1},
    {87, "WaitEvent", 4, 1},
    {88, "SetCameraOnUnit", 4, 1},
    {89, "MoveCameraOnUnit", 5, 1},
    {90, "UnitAttack", 3, 2},
    {91, "AddItem", 2, 2},
    {92, "PlayAnimation", 2, 2},
    {93, "FadeUnit", 3, 3},
    {94, "RotateUnit", 2, 2},
    {95, "AddContainer", 3, 3},
    {96, "RemoveItem", 2, 2},
    {97, "AddObjectItem", 2, 2},
    {98, "RemoveObjectItem", 2, 2},
    {99, "MoveToObject", 2, 2},
    {100, "CameraShake", 0, 0},
    {101, "StopActiveUnit", 0, 0},
    {102, "SetScriptCycled", 3, 2},
    {103, "SetPartyHP", 2, 2},
    {104, "ReleaseCamera", 0, 0},
    {105, "OpenTown", 1, 1},
    {106, "ShopAddItem", 2, 2},
    {107, "TownLock", 1, 1},
    {108, "TownUnlock", 1, 1},
    {109, "TownName", 2, 2},
    {110, "PlayVideo", 1, 1},
    {111, "SetUnitSide", 2, 2},
    {112, "CompleteObjective", 2, 2},
    {113, "LockNextPlaySide", 1, 1},
    {114, "MoveToGarrison", 2, 2},
    {115, "AddShopLevelItem", 3, 3},
    {116, "AddShopItem", 2, 2},
    {117, "SetTerraform", 3, 3},
    {118, "CloseFog", 2, 2},
    {119, "AddPerk", 3, 3},
    {120, "SetAITargetLeader", 2, 2},
    {121, "SetAITargetPlaySide", 2, 2},
    {122, "SetAITargetPlayHex", 2, 2},
    {123, "SetAITargetPlaySideCapital", 2, 2},
    {124, "AddUnit", 3, 3},
    {125, "MoveToGuest", 2, 2},
    {126, "SetAIType", 2, 2},
    {127, "AddUnitToMercenary", 4, 4},
    {128, "AIZoneActive", 2, 2},
    {129, "AIZoneChangePlaySide", 3, 3},
    {130, "AddResource", 3, 3},
    {131, "KillSummon", 0, 0},
    {132, "PlayHelpVideo", 1, 1},
    {133, "UnitStory", 2, 2},
    {134, "UnitImmortal", 2, 2},
    {135, "UnitDontAttakSummon", 2, 2},
    {136, "ActiveStartBattle", 1, 1},
    {137, "ActiveStartBattleEx", 2, 2},
    {138, "IncCounter", 2, 1},
    {139, "SetUnicName", 2, 2},
    {140, "AddItemToUnitAt", 2, 2},
    {141, "ScreenFadeOut", 1, 0},
    {142, "ScreenFadeIn", 1, 0},
    {143, "LockInterface", 0, 0, true},
    {144, "UnlockInterface", 0, 0, true},
    {145, "AddEffect", 3, 2},
    {146, "AddEffectParty", 3, 2},
};

TEST(QuestCommandTable, EveryCommandIsBoundUniqueAndReadsTheLanguagesArguments)
{
    const std::span<const QuestCommandInfo> commands = GetQuestCommands();
    // Both tables are read with the same index, so the test has to stop here if their lengths
    // differ.
    ASSERT_EQ(commands.size(), std::size(kLanguage));
    std::set<int32_t> ids;
    std::set<std::string> keywords;
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const QuestCommandInfo& c = commands[i];
        const LanguageCommand& expected = kLanguage[i];
        SCOPED_TRACE(c.keyword);
        EXPECT_TRUE(ids.insert(c.id).second) << "a second command of id " << c.id;
        // Two keywords that differ only in case count as the same command. Folding them to lower
        // case lets the set find such a pair.
        std::string lower = c.keyword;
        // The cast is needed because tolower is undefined for negative values other than EOF, and
        // a plain char may hold one.
        for (char& ch : lower)
            ch = char(tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(keywords.insert(lower).second) << "a second command of that keyword";
        EXPECT_EQ(c.id, expected.id);
        EXPECT_EQ(strcasecmp(c.keyword, expected.keyword), 0) << expected.keyword;

        // A command is carried out by a handler or by an operation of the core given by name, so
        // at least one of the two must be there.
        EXPECT_TRUE(c.handler || c.operation) << "nothing bound";
        // The operation is only a text, so the compiler does not notice a misspelt one; asking the
        // core for it does.
        if (c.operation)
        {
            EXPECT_TRUE(IsCoreScriptOperation(c.operation)) << "the core does not know " << c.operation;
        }

        QuestSignature signature;
        ASSERT_TRUE(ParseQuestSignature(c.signature, signature)) << '"' << c.signature << '"';
        EXPECT_EQ(signature.count, expected.count) << c.signature;
        EXPECT_EQ(signature.required, expected.required) << c.signature;
        EXPECT_EQ(signature.bare, expected.bare) << c.signature;
        // U is the kind letter of a target. The check goes one way: a command may have a target
        // and no error name, but an error name needs a target.
        const bool targets = std::string(c.signature).find('U') != std::string::npos;
        EXPECT_TRUE(!c.targetErrorName || targets) << "a target error name without a target";
    }
    // An unknown name and a null must both be answered with false, or the checks in the loop above
    // would prove nothing.
    EXPECT_FALSE(IsCoreScriptOperation("NoSuchOperation"));
    EXPECT_FALSE(IsCoreScriptOperation(nullptr));
}

TEST(QuestCommandTable, SignaturesAsATable)
{
    struct Case
    {
        const char* text;
        bool valid;
        uint32_t required, count, total;
        std::string kinds;
    };
    // The counts of the invalid rows are not compared and just stand at 0. The empty text and "-"
    // are both valid and give no items. In the last row each item is good by itself, but there are
    // too many of them.
    const Case cases[] = {
        {"", true, 0, 0, 0, ""},
        {"S [S=Msg_HLInfo] : I=1 I=0", true, 1, 2, 4, "SSII"},
        {"[N]", true, 0, 1, 1, "N"},
        {"S [L T F=-1 F=-1 F=0]", true, 1, 6, 6, "SLTFFF"},
        {": F=0.125 F=1", true, 0, 0, 2, "FF"},
        {"U S [B]", true, 2, 3, 3, "USB"},
        {"-", true, 0, 0, 0, ""},
        {"X", false, 0, 0, 0, ""},
        {"S=a", false, 0, 0, 0, ""},       // a default on a required one
        {"S : I", false, 0, 0, 0, ""},     // a fixed one without its value
        {"[I=x]", false, 0, 0, 0, ""},     // a default that is no integer
        {"[F=1.5.2]", false, 0, 0, 0, ""}, // nor a real
        {"[L=1]", false, 0, 0, 0, ""},     // a camera lock has its own defaults
        {"[S] [S]", false, 0, 0, 0, ""},   // one optional part
        {": Y=1", false, 0, 0, 0, ""},     // fixed values are texts, integers, reals or flags
        {"SI", false, 0, 0, 0, ""},        // items stand apart
        {"[I=]", false, 0, 0, 0, ""},
        {"S S S S S S S S S S S S S", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        QuestSignature s;
        ASSERT_EQ(ParseQuestSignature(c.text, s), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(s.required, c.required);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.total, c.total);
        std::string kinds;
        // The items hold the fixed values behind the arguments, so the loop runs to total and not
        // to count.
        for (uint32_t i = 0; i < s.total; ++i)
            kinds += s.items[i].kind;
        EXPECT_EQ(kinds, c.kinds);
    }
    QuestSignature s;
    ASSERT_TRUE(ParseQuestSignature("S [S=Msg_HLInfo] : I=1 I=0", s));
    // A required argument carries no value. For an optional one it is the default, and for a fixed
    // one the text after the equals sign. Item 3 is the second fixed value, behind two arguments
    // and the first fixed one.
    EXPECT_EQ(s.items[0].value, "");
    EXPECT_EQ(s.items[1].value, "Msg_HLInfo");
    EXPECT_EQ(s.items[3].value, "0");
    // A null text is refused, unlike the empty one, which is a valid signature without items.
    EXPECT_FALSE(ParseQuestSignature(nullptr, s));
}

// The game core's operation each command is carried out by, as the command
// list names it (null: the scene, the quests or the hex map act); every one
// of them must be bound to a core method, and every command the catalogue
// describes is a command of the table.
TEST(QuestCommandTable, EveryCoreOperationIsBoundAndTheCatalogueNamesOnlyTableCommands)
{
    struct Route
    {
        const char* keyword;
        const char* operation;
    };
    // An operation need not have its command's name and may serve several commands: TownUnlock
    // goes to TownLock, both screen fades to ScreenFade, and StartBattle serves three.
    // AddShopLevelItem and ShopAddLevelItem differ only in the order of their words, so take care
    // when editing.
    const Route routes[] = {
        {"MessageBox", "ShowMessageBoxById"}, {"OpenDialog", "OpenDialog"}, {"PlayMusic", "PlayMusic"},
        {"MapComplete", nullptr}, {"FetchVeteran", "FetchVeteran"}, {"QuestComplete", nullptr},
        {"StartBattle", "StartBattle"}, {"JoinUnit", "JoinUnit"}, {"SetQuestStatus", nullptr},
        {"SetScriptStatus", nullptr}, {"MakeUnit", nullptr}, {"RemoveUnit", nullptr},
        {"DeleteUnit", "DeleteUnit"}, {"UnlinkUnit", nullptr}, {"MoveUnit", "MoveUnit"},
        {"MoveUnitAt", "MoveUnitAt"}, {"UnitOff", nullptr}, {"AddMapObject", "AddMapObject"},
        {"ClearNodeObject", "ClearNodeObject"}, {"SetUnitDialog", nullptr}, {"SetCamera", "SetCamera"},
        {"MoveCamera", "MoveCamera"}, {"MoveCameraBack", "MoveCameraBack"}, {"Camera", "Camera"},
        {"SetQuestLink", nullptr}, {"PlayFX", "PlayFX"}, {"PlayFXOnUnit", "PlayFXOnUnit"},
        {"GrassWave", nullptr}, {"DelObjective", "DelObjective"}, {"AddObjectiveID", "AddObjectiveID"},
        {"UpdateObjectiveID", "UpdateObjectiveID"}, {"Walk", nullptr}, {"WalkAt", "WalkAt"},
        {"OpenFog", "OpenFog"}, {"OpenBriefing", nullptr}, {"Wait", nullptr}, {"WaitEvent", nullptr},
        {"SetCameraOnUnit", "SetCameraOnUnit"}, {"MoveCameraOnUnit", "MoveCameraOnUnit"},
        {"UnitAttack", "UnitAttack"}, {"AddItem", "AddItem"}, {"PlayAnimation", "PlayAnimation"},
        {"FadeUnit", "FadeUnit"}, {"RotateUnit", "RotateUnit"}, {"AddContainer", nullptr},
        {"RemoveItem", "RemoveItem"}, {"AddObjectItem", "AddObjectItem"}, {"RemoveObjectItem", "RemoveObjectItem"},
        {"MoveToObject", nullptr}, {"CameraShake", "CameraShake"}, {"StopActiveUnit", "StopActiveUnit"},
        {"SetScriptCycled", nullptr}, {"SetPartyHP", "SetPartyHP"}, {"ReleaseCamera", "ReleaseCamera"},
        {"OpenTown", nullptr}, {"ShopAddItem", "ShopAddItem"}, {"TownLock", "TownLock"},
        {"TownUnlock", "TownLock"}, {"TownName", "TownName"}, {"PlayVideo", "PlayVideo"},
        {"SetUnitSide", "SetUnitSide"}, {"CompleteObjective", "CompleteObjective"},
        {"LockNextPlaySide", "LockNextPlaySide"}, {"MoveToGarrison", "MoveToGarrison"},
        {"AddShopLevelItem", "ShopAddLevelItem"}, {"AddShopItem", "AddShopItem"}, {"SetTerraform", nullptr},
        {"CloseFog", "CloseFog"}, {"AddPerk", nullptr}, {"SetAITargetLeader", nullptr},
        {"SetAITargetPlaySide", nullptr}, {"SetAITargetPlayHex", nullptr}, {"SetAITargetPlaySideCapital", nullptr},
        {"AddUnit", "AddUnit"}, {"MoveToGuest", "MoveToGuest"}, {"SetAIType", nullptr},
        {"AddUnitToMercenary", "AddUnitToMercenary"}, {"AIZoneActive", nullptr}, {"AIZoneChangePlaySide", nullptr},
        {"AddResource", "AddResource"}, {"KillSummon", "KillSummon"}, {"PlayHelpVideo", "PlayHelpVideo"},
        {"UnitStory", "UnitStory"}, {"UnitImmortal", "UnitImmortal"}, {"UnitDontAttakSummon", "UnitDontAttakSummon"},
        {"ActiveStartBattle", "StartBattle"}, {"ActiveStartBattleEx", "StartBattle"}, {"IncCounter", nullptr},
        {"SetUnicName", nullptr}, {"AddItemToUnitAt", "AddItemToUnitAt"}, {"ScreenFadeOut", "ScreenFade"},
        {"ScreenFadeIn", "ScreenFade"}, {"LockInterface", nullptr}, {"UnlockInterface", nullptr},
        {"AddEffect", nullptr}, {"AddEffectParty", nullptr},
    };
    const std::span<const QuestCommandInfo> commands = GetQuestCommands();
    // The loop pairs route i with command i, so a row left out or added in just one table must end
    // the test here.
    ASSERT_EQ(std::size(routes), commands.size());
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const QuestCommandInfo& c = commands[i];
        SCOPED_TRACE(c.keyword);
        // Here the case has to match as well, unlike in the comparison with the language's list. A
        // row out of place shows up by its keyword before its operation is judged.
        EXPECT_STREQ(c.keyword, routes[i].keyword);
        // EXPECT_STREQ accepts null pointers: two nulls are equal and a null differs from any
        // text, so rows without an operation need no branch of their own.
        EXPECT_STREQ(c.operation, routes[i].operation);
        if (routes[i].operation)
        {
            EXPECT_TRUE(IsCoreScriptOperation(routes[i].operation)) << "no core method for " << routes[i].operation;
        }
        else
        {
            EXPECT_NE(c.handler, nullptr) << "a command of the scene needs its handler";
        }
    }
    // What the scene's handlers ask of the core in a network game.
    for (const char* sent : {"Net_SendMapComplete", "Net_SendObjectsSync", "Net_SendAddEffect"})
        EXPECT_TRUE(IsCoreScriptOperation(sent)) << sent;

    // Goes one way only: each entry of the catalogue must match exactly one command, but a command
    // without an entry is not reported. A count of 0 means an unknown name, a count of 2 a keyword
    // that stands twice in the table.
    for (const QuestCatalogueEntry& entry : QuestScriptCatalogue::Get().Commands())
    {
        size_t found = 0;
        for (const QuestCommandInfo& c : commands)
            found += strcasecmp(c.keyword, entry.name.GetText()) == 0 ? 1 : 0;
        EXPECT_EQ(found, 1u) << "the catalogue's " << entry.name.GetText();
    }
}

// The sample missions are the modders' examples: every command of the
// language is used in one of their quest scripts.
TEST(QuestCommandTable, TheSampleMissionsUseEveryCommand)
{
    std::string scripts;
    for (const char* listing : {"mission_vale", "world_small"})
    {
        std::ifstream in(SourceDir() + "/data/Sources/hexmaps/Maps/" + listing + ".scene.txt");
        ASSERT_TRUE(in) << listing;
        // Only lines with @" in them are kept, so a keyword elsewhere in the listing does not
        // count as used. getline removes the line break and it is added again, which keeps the
        // last word of one line apart from the first of the next.
        for (std::string line; std::getline(in, line);)
            if (line.find("@\"") != std::string::npos)
                scripts += line + "\n";
    }
    ASSERT_FALSE(scripts.empty());
    // Letters, digits and the underscore make up a word. The cast keeps isalnum defined for a char
    // with a negative value.
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const QuestCommandInfo& c : GetQuestCommands())
    {
        const std::string keyword = c.keyword;
        bool used = false;
        // A keyword may be part of a longer one, so the search moves on by one character until a
        // whole word is found. "Walk" inside "WalkAt" fails on the A behind it, and "Camera"
        // inside "SetCamera" on the t before it. The case must match here.
        for (size_t at = scripts.find(keyword); at != std::string::npos && !used; at = scripts.find(keyword, at + 1))
        {
            // The n of a written line break is itself a word character, so in \nWalk it would hide
            // the start of the keyword; the backslash before it settles the matter.
            const size_t end = at + keyword.size();
            // After a line break written as "\n" in the listing, or after
            // any other character that ends a word.
            const bool startsWord = at == 0 || !isWordChar(scripts[at - 1]) ||
                                    (at >= 2 && scripts[at - 2] == '\\' && scripts[at - 1] == 'n');
            // The end is checked against the size before the character there is read. A line break
            // closes each kept line, so a keyword at the end of one still has a character behind
            // it.
            used = startsWord && end < scripts.size() && !isWordChar(scripts[end]);
        }
        EXPECT_TRUE(used) << c.keyword;
    }
}

} // namespace

// Map-object action classes: the registry of kinds, the use and respawn
// rules, the items, descriptions and the save block.
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct ActionWorld : SceneWorld
{
    ActionWorld()
    {
        core.mapObjectDatabase = &profiles;
        core.AttachListener(&trace);
    }
    ~ActionWorld() { core.AttachListener(nullptr); }
    MRVMAPOBJECTPROFILE& AddProfile(const char* id, const char* actionClass = "object")
    {
        ZP_PARSER parser;
        gmMRVMapObjectDatabase::RegisterKeywords(parser);
        const std::string text = std::string("id ") + id + "\naction_class " + actionClass + "\n";
        parser.SetText(text.c_str(), -1);
        parser.SetLineMode(true);
        profiles.ReadStatements(parser);
        return *const_cast<MRVMAPOBJECTPROFILE*>(profiles.GetProfile(profiles.GetCount() - 1));
    }
    size_t CountRecords(const char* operation) const { return trace.CountRecords(operation); }
    gmMRVMapObjectDatabase profiles;
    CoreTrace trace;
};

std::unique_ptr<GMMRVActionClass> Make(const char* type)
{
    return std::unique_ptr<GMMRVActionClass>(CreateActionClass(type));
}

// Reads a save block from its text with the saved game's keywords.
void ReadBlock(GMMRVActionClass& object, const std::string& text)
{
    ZP_PARSER parser;
    RegisterActionClassSaveKeywords(parser);
    parser.SetText(text.c_str(), -1);
    parser.SetLineMode(true);
    object.SaveIn(parser);
}

TEST(ActionClassRegistry, EveryTypeNameMakesItsKindAnyCase)
{
    ActionWorld world;
    const struct
    {
        const char* type;
        int32_t kind;
    } cases[] = {
        {"object", 1},    {"item", 2},         {"resource", 3}, {"town", 4},          {"powernode", 5},
        {"shop", 6},      {"mercenary", 7},    {"unitupgrade", 8}, {"dungeon", 9},    {"GuardianNode", 10},
        {"heap_resource", 11}, {"resp", 12},   {"magiczone", 13}, {"quest", 14},       {"TOWN", 4},
        {"guardiannode", 10},  {"Heap_Resource", 11},
    };
    for (const auto& c : cases)
    {
        auto object = Make(c.type);
        ASSERT_NE(object, nullptr) << c.type;
        EXPECT_EQ(object->GetKind(), c.kind) << c.type;
        EXPECT_STREQ(object->typeName.GetText(), c.type) << "the type name is kept as written";
        // A town's own id is of the town class.
        EXPECT_EQ(object->ownId.kind, c.kind == MRV_ACTION_KIND_TOWN ? MRV_TOWN_KIND : MRV_UID_CLASS) << c.type;
        EXPECT_EQ(GMMRVActionClass::FromId(object->ownId), object.get());
    }
    uint32_t records = 0;
    for (ActionClassRegistrar* r = ActionClassRegistrar::First(); r; r = r->next)
        ++records;
    EXPECT_EQ(records, 14u);
}

TEST(ActionClassRegistry, UnknownOrNullNamesMakeNothing)
{
    ActionWorld world;
    for (const char* type : {"heap", "respawn", "", "towns", "object "})
        EXPECT_EQ(Make(type), nullptr) << type;
    EXPECT_EQ(CreateActionClass(nullptr), nullptr);
}

TEST(ActionClass, DestructionReleasesTheOwnId)
{
    ActionWorld world;
    auto object = Make("object");
    const ZPUID id = object->ownId;
    object.reset();
    EXPECT_EQ(GMMRVActionClass::FromId(id), nullptr);
}

TEST(ActionClass, UniqueNameIsProfileAndHexUnsigned)
{
    ActionWorld world;
    auto object = Make("object");
    object->Init("", Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_STREQ(object->uniqueName.GetText(), "unknown4294967295") << "initialised before placement";
    EXPECT_FLOAT_EQ(object->position[1], 2.0f);
    object->hex = 37;
    object->Init("chest", Vector3());
    EXPECT_STREQ(object->uniqueName.GetText(), "chest37");
    EXPECT_STREQ(object->profileName.GetText(), "chest");
}

TEST(ActionClass, RestoreTurnsFollowRespawnAndOnce)
{
    ActionWorld world;
    MRVMAPOBJECTPROFILE& cycle = world.AddProfile("cycle");
    cycle.respawn = 4;
    MRVMAPOBJECTPROFILE& onceProfile = world.AddProfile("once_profile");
    onceProfile.once = true;
    const struct
    {
        const char* what;
        const MRVMAPOBJECTPROFILE* profile;
        int32_t respawn;
        bool once;
        int32_t lastUse;
        int32_t turn;
        int32_t left;
    } cases[] = {
        {"no cycle, never used", nullptr, -1, false, -1, 5, -1},
        {"once by profile, never used", &onceProfile, -1, false, -1, 5, 0},
        {"respawn, never used", nullptr, 3, false, -1, 5, 0},
        {"respawn, same turn", nullptr, 3, false, 10, 10, 3},
        {"respawn, two turns on", nullptr, 3, false, 10, 12, 1},
        {"respawn, passed", nullptr, 3, false, 10, 13, 0},
        {"respawn, long passed", nullptr, 3, false, 10, 40, 0},
        {"profile respawn", &cycle, -1, false, 10, 11, 3},
        {"own respawn over the profile's", &cycle, 1, false, 10, 10, 1},
        {"once, never used", nullptr, -1, true, -1, 2, 0},
        {"once, used", nullptr, -1, true, 1, 2, -1},
        {"once by profile, used", &onceProfile, -1, false, 1, 50, -1},
    };
    for (const auto& c : cases)
    {
        auto object = Make("object");
        object->profile = c.profile;
        object->respawnTurns = c.respawn;
        object->once = c.once;
        object->lastUseTurn = c.lastUse;
        world.core.turnNumber = c.turn;
        EXPECT_EQ(object->GetRestoreTurnsLeft(nullptr), c.left) << c.what;
        EXPECT_EQ(object->IsUsable(nullptr), c.left == 0) << c.what;
        EXPECT_EQ(object->GetUseState(nullptr), c.left < 0 ? 0 : c.left == 0 ? 1 : 2) << c.what;
    }
}

TEST(ActionClass, UseRecordsTheTurnAndUndoStepsBack)
{
    ActionWorld world;
    // The common class's rule (the kinds add their own steps after it).
    auto object = std::make_unique<GMMRVActionClass>(MRV_ACTION_KIND_OBJECT);
    object->respawnTurns = 2;
    world.core.turnNumber = 7;
    EXPECT_TRUE(object->Use(nullptr));
    EXPECT_EQ(object->lastUseTurn, 7);
    EXPECT_EQ(object->previousUseTurn, -1);
    EXPECT_FALSE(object->Use(nullptr)) << "waiting for its respawn";
    EXPECT_EQ(object->lastUseTurn, 7);
    world.core.turnNumber = 9;
    EXPECT_TRUE(object->Use(nullptr));
    EXPECT_EQ(object->lastUseTurn, 9);
    EXPECT_EQ(object->previousUseTurn, 7);
    EXPECT_TRUE(object->UndoUse(nullptr));
    EXPECT_EQ(object->lastUseTurn, 7);
}

TEST(ActionClass, RefusedUseShowsTheInactiveMessageToTheLocalPlayerOnly)
{
    ActionWorld world;
    world.core.worldScene.GetOrAddPlaySide("empire")->playerType = 1;
    world.core.worldScene.GetOrAddPlaySide("legions")->playerType = 0;
    MRVUNIT& own = world.Make("guard", "own", "empire", 1);
    MRVUNIT& foe = world.Make("guard", "foe", "legions", 2);
    world.core.worldScene.AddUnit(own.id);
    world.core.worldScene.AddUnit(foe.id);
    auto object = Make("object");
    object->inactiveMessageId = "msg_used_up";
    EXPECT_FALSE(object->Use(&foe));
    EXPECT_EQ(world.CountRecords("ShowMessageBox"), 0u);
    EXPECT_FALSE(object->Use(&own)) << "an object without a use cycle is never usable";
    ASSERT_EQ(world.CountRecords("ShowMessageBox"), 1u);
    for (const CoreRecord& r : world.trace.GetRecords())
    {
        if (r.operation == "ShowMessageBox")
        {
            EXPECT_NE(r.args.find("msg_used_up"), std::string::npos) << r.args;
        }
    }
    EXPECT_EQ(object->lastUseTurn, -1);
}

TEST(ActionClass, AddItemsCapsAtTenAndRemoveItemIgnoresCase)
{
    ActionWorld world;
    const struct
    {
        int32_t count;
        uint32_t added;
    } adds[] = {{0, 0}, {1, 1}, {3, 3}, {10, 10}, {11, 10}, {25, 10}, {-1, 10}};
    for (const auto& a : adds)
    {
        auto object = Make("object");
        EXPECT_TRUE(object->AddItems("potion", a.count));
        EXPECT_EQ(object->GetItemCount(), a.added) << a.count;
    }

    auto object = Make("object");
    object->AddItems("Potion", 1);
    object->AddItems("", 1);
    object->AddItems("sword", 2);
    EXPECT_FALSE(object->RemoveItem("axe"));
    EXPECT_TRUE(object->RemoveItem("SWORD"));
    ASSERT_EQ(object->GetItemCount(), 3u);
    EXPECT_STREQ(object->items[2].GetText(), "sword") << "only the first equal name goes";
    EXPECT_TRUE(object->RemoveItem(""));
    EXPECT_FALSE(object->RemoveItem("")) << "an empty name matches only an empty name";
    EXPECT_TRUE(object->RemoveItem("potion"));
    ASSERT_EQ(object->GetItemCount(), 1u);

    CString taken;
    EXPECT_FALSE(object->TakeItem(1, taken, true));
    EXPECT_TRUE(object->TakeItem(0, taken, false));
    EXPECT_STREQ(taken.GetText(), "sword");
    EXPECT_EQ(object->GetItemCount(), 1u);
    EXPECT_TRUE(object->TakeItem(0, taken, true));
    EXPECT_EQ(object->GetItemCount(), 0u);
}

TEST(ActionClass, OwnerIsLowerCase)
{
    ActionWorld world;
    auto object = Make("shop");
    object->SetOwner("Empire");
    EXPECT_STREQ(object->owner.GetText(), "empire");
}

TEST(ActionClass, DescriptionTextsFallBackInOrder)
{
    ActionWorld world;
    MRVMAPOBJECTPROFILE& profile = world.AddProfile("well");
    profile.desc = "A deep well";
    auto object = Make("object");
    EXPECT_STREQ(object->GetDescriptionText(nullptr).GetText(), "ERROR: map object desc is not found");
    object->profile = &profile;
    object->respawnTurns = 2;
    EXPECT_STREQ(object->GetDescriptionText(nullptr).GetText(), "A deep well");
    object->lastUseTurn = world.core.turnNumber;
    EXPECT_STREQ(object->GetDescriptionText(nullptr).GetText(), "A deep well") << "no inactive text";
    profile.desc_inactive = "The well is dry";
    EXPECT_STREQ(object->GetDescriptionText(nullptr).GetText(), "The well is dry");
}

TEST(ActionClass, CommonDescriptionKeywordsAndUnknownWordsSkipped)
{
    ActionWorld world;
    MRVMAPOBJECTPROFILE& profile = world.AddProfile("altar");
    profile.action_class_desc = "descid \"desc_altar\" whatever 17 \"text\"\nmsg_inactiveid \"msg_altar\"\n"
                                "desc_inactid \"desc_altar_off\" respawn 5 once // a comment\n";
    auto object = Make("object");
    EXPECT_TRUE(LoadMapObjectDesc(*object, "ALTAR"));
    EXPECT_EQ(object->profile, &profile);
    EXPECT_STREQ(object->descriptionId.GetText(), "desc_altar");
    EXPECT_STREQ(object->inactiveMessageId.GetText(), "msg_altar");
    EXPECT_STREQ(object->inactiveDescriptionId.GetText(), "desc_altar_off");
    EXPECT_EQ(object->respawnTurns, 5);
    EXPECT_TRUE(object->once);

    auto unknown = Make("object");
    EXPECT_FALSE(LoadMapObjectDesc(*unknown, "no_such_profile"));
    EXPECT_FALSE(LoadMapObjectDesc(*unknown, nullptr));
    EXPECT_EQ(unknown->respawnTurns, -1);
}

TEST(ActionClass, DescTextGoesThroughTheKindsLoadDesc)
{
    ActionWorld world;
    auto object = std::make_unique<GMMRVActionClass>(MRV_ACTION_KIND_MERCENARY);
    EXPECT_FALSE(GMMRVActionClass::LoadDescText(*object, "", "empty"));
    EXPECT_FALSE(GMMRVActionClass::LoadDescText(*object, nullptr, "null"));
    EXPECT_FALSE(GMMRVActionClass::LoadDescText(*object, "respawn 4", "common")) << "the common LoadDesc reads nothing";
    EXPECT_EQ(object->respawnTurns, -1);
    EXPECT_FALSE(GMMRVActionClass::LoadDescFile(*object, nullptr));
}

TEST(ActionClassSave, DataIsWrittenInOrder)
{
    ActionWorld world;
    auto object = Make("object");
    object->lastUseTurn = 4;
    object->previousUseTurn = 2;
    object->SetOwner("Elves");
    std::string out;
    EXPECT_TRUE(object->WriteData(out, false, false));
    EXPECT_EQ(out, "ac_entre_turn 4 2; ac_playside_map \"elves\";");

    object->caption = "Old Mill";
    object->AddItems("potion", 2);
    object->AddItems("sword", 1);
    object->networkId = 12;
    out.clear();
    object->WriteData(out, false, false);
    EXPECT_EQ(out, "ac_entre_turn 4 2; ac_playside_map \"elves\";unicname \"Old Mill\"; "
                   "ac_items 3,\"potion\",\"potion\",\"sword\";");
    out.clear();
    object->WriteData(out, false, true);
    EXPECT_EQ(out.substr(out.size() - 17), "ac_network_id 12;");
}

TEST(ActionClassSave, BlockRoundTrips)
{
    ActionWorld world;
    world.AddItem("potion", 1);
    world.AddItem("sword", 1);
    auto written = Make("object");
    written->lastUseTurn = 8;
    written->previousUseTurn = 3;
    written->SetOwner("dwarves");
    written->caption = "Hidden Cache";
    written->AddItems("potion", 2);
    written->AddItems("sword", 1);
    written->networkId = 5;
    std::string block = "{ ";
    written->WriteData(block, false, true);
    block += " }";

    auto read = Make("object");
    ReadBlock(*read, block);
    EXPECT_EQ(read->lastUseTurn, 8);
    EXPECT_EQ(read->previousUseTurn, 3);
    EXPECT_STREQ(read->owner.GetText(), "dwarves");
    EXPECT_STREQ(read->caption.GetText(), "Hidden Cache");
    ASSERT_EQ(read->GetItemCount(), 3u);
    EXPECT_STREQ(read->items[2].GetText(), "sword");
    EXPECT_EQ(read->networkId, 5);
}

TEST(ActionClassSave, BlockWithoutBraceLeavesTheObject)
{
    ActionWorld world;
    auto object = Make("object");
    ReadBlock(*object, "ac_entre_turn 3 1; }");
    EXPECT_EQ(object->lastUseTurn, -1);
    EXPECT_EQ(object->previousUseTurn, -1);
}

TEST(ActionClassSave, UnknownItemsAndWordsAreSkipped)
{
    ActionWorld world;
    world.AddItem("potion", 1);
    auto object = Make("object");
    object->hex = 6;
    LogCapture log;
    ReadBlock(*object, "{ mystery 4 \"x\"; ac_items 2,\"potion\",\"ghost_blade\"; ac_entre_turn 1 0; }");
    ASSERT_EQ(object->GetItemCount(), 1u);
    EXPECT_STREQ(object->items[0].GetText(), "potion");
    EXPECT_EQ(log.Count("GMMRVActionClass::SaveIn : action class at hex 6 : unknown item 'ghost_blade'"), 1u);
    EXPECT_EQ(object->lastUseTurn, 1) << "reading goes on after the items";
}

TEST(ActionClassSave, ItemCountIsCutToTheNamesTheBlockHolds)
{
    ActionWorld world;
    world.AddItem("potion", 1);
    const char* blocks[] = {
        "{ ac_items 2000000000,\"potion\"; ac_entre_turn 6 2; }",
        "{ ac_items 5,\"potion\",\"potion\"; ac_entre_turn 6 2; }",
        "{ ac_items 3,\"potion\"",
    };
    for (const char* block : blocks)
    {
        auto object = Make("object");
        LogCapture log;
        ReadBlock(*object, block);
        EXPECT_GE(object->GetItemCount(), 1u) << block;
        EXPECT_LE(object->GetItemCount(), 2u) << block;
        EXPECT_TRUE(log.Contains("ac_items promises")) << block;
        if (std::string(block).find("ac_entre_turn") != std::string::npos)
        {
            EXPECT_EQ(object->lastUseTurn, 6) << "the statement after the cut is read: " << block;
        }
    }
}

TEST(ActionClassSave, HeaderIsWrittenWholeAndReadBack)
{
    ActionWorld world;
    auto object = Make("object");
    object->uniqueName = std::string(600, 'n').c_str();
    object->uniqueName += "7";
    object->lastUseTurn = 12;
    object->previousUseTurn = 9;
    object->respawnTurns = 4;
    object->once = true;
    std::string line;
    EXPECT_FALSE(object->WriteHeader(line));
    EXPECT_EQ(line, " action_class \"" + std::string(600, 'n') + "7\" 12,9,4,1;");

    auto read = Make("object");
    ZP_PARSER parser;
    const std::string values = line.substr(line.rfind('"') + 1);
    parser.SetText(values.c_str(), -1);
    EXPECT_FALSE(read->ReadHeader(parser));
    EXPECT_EQ(read->lastUseTurn, 12);
    EXPECT_EQ(read->previousUseTurn, 9);
    EXPECT_EQ(read->respawnTurns, 4);
    EXPECT_TRUE(read->once);
}

TEST(ActionClassSave, StatementFindsItsObjectByName)
{
    ActionWorld world;
    GMMRV_ARENA_SCENE& scene = world.core.worldScene;
    GMMRVActionClass* first = scene.CreateMapObject("object");
    first->hex = 4;
    first->uniqueName = "chest4";
    GMMRVActionClass* second = scene.CreateMapObject("powernode");
    second->hex = 9;
    second->uniqueName = "shop9";
    second->lastUseTurn = 3;
    second->SetOwner("undead");

    std::string saved;
    EXPECT_TRUE(WriteActionClassData(saved, *second, 1, false));
    EXPECT_EQ(saved, "action_class_data 1 9 \"shop9\"{ ac_entre_turn 3 -1; ac_playside_map \"undead\"; } ");
    GMMRVActionClass nameless(MRV_ACTION_KIND_OBJECT);
    {
        LogCapture log;
        std::string none;
        EXPECT_FALSE(WriteActionClassData(none, nameless, 2, false));
        EXPECT_TRUE(none.empty());
        EXPECT_TRUE(log.Contains("*** ERROR: invalid action class found with sId == NULL"));
    }

    second->lastUseTurn = -1;
    second->owner = "";
    const std::string text = saved + "action_class_data 0 5 \"CHEST4\"{ ac_entre_turn 2 1; } "
                                     "action_class_data 7 1 \"gone1\"{ ac_entre_turn 9 9; } "
                                     "action_class_data 1 9 \"shop9\"{ ac_entre_turn 4 3; } ";
    ZP_PARSER parser;
    RegisterActionClassSaveKeywords(parser);
    parser.SetText(text.c_str(), -1);
    parser.SetLineMode(true);
    LogCapture log;
    int32_t found = 0;
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        if (token == MRVSAVE_ACTION_CLASS_DATA)
            found += ReadActionClassData(parser, scene) ? 1 : 0;
    EXPECT_EQ(found, 3);
    EXPECT_TRUE(log.Contains("load savegame error, wrong main hex for AC #0"));
    EXPECT_TRUE(log.Contains("load savegame error, dont found gone1 in map"));
    EXPECT_EQ(first->lastUseTurn, 2) << "a wrong hex is logged and the block still read";
    EXPECT_EQ(second->lastUseTurn, 4) << "the unknown object's block is passed over";
    EXPECT_EQ(second->previousUseTurn, 3);
}

TEST(ActionClassSave, AnObjectWithASavedNetworkIdIsListedUnderIt)
{
    ActionWorld world;
    GMMRV_ARENA_SCENE& scene = world.core.worldScene;
    GMMRVActionClass* listed = scene.CreateMapObject("object");
    listed->hex = 4;
    listed->uniqueName = "chest4";
    GMMRVActionClass* plain = scene.CreateMapObject("object");
    plain->hex = 5;
    plain->uniqueName = "chest5";
    const std::string text = "action_class_data 0 4 \"chest4\"{ ac_network_id 12; } "
                             "action_class_data 1 5 \"chest5\"{ ac_entre_turn 2 1; } ";
    ZP_PARSER parser;
    RegisterActionClassSaveKeywords(parser);
    parser.SetText(text.c_str(), -1);
    parser.SetLineMode(true);
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        if (token == MRVSAVE_ACTION_CLASS_DATA)
        {
            EXPECT_TRUE(ReadActionClassData(parser, scene));
        }
    EXPECT_EQ(listed->networkId, 12);
    ASSERT_EQ(world.core.Net().netActionClasses.GetCount(), 1u) << "only the object the save numbered";
    EXPECT_EQ(world.core.Net().netActionClasses[0], listed->GetId());
    EXPECT_EQ(world.core.Net().netIdCounter, 0u) << "the saved id is kept, no new one is drawn";
    ASSERT_FALSE(world.trace.GetRecords().empty());
    EXPECT_EQ(world.trace.GetRecords().back().operation, "Net_AddNetActionClass");
    EXPECT_EQ(world.trace.GetRecords().back().args, "12");
}

} // namespace

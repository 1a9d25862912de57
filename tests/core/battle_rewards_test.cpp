// What a won battle gives on the world map: the dungeon's reward with its
// capture turns, the guarded object's items, the item pile a land guardian
// takes, a captured town's loot; and the found-items box that names what a
// unit of the local human received (and stays shut for everyone else).
#include "core/core_test_support.h"
#include "core/start_test_support.h"
#include "game-scene/scene_test_support.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVRewardDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_message.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The found-items box as the core sees it: what opened it and every message
// it got, the names of a list joined by commas ("lp 0 a,b", "sb a 1").
class FoundItemsBox final : public GMMRV_INTERFACE
{
public:
    // The name must stay equal to the one the tests pass to IsInterfaceOpen; under another name
    // the box would not be the one the core opens and writes to.
    FoundItemsBox() { SetName("GetItemInterface"); }
    bool Open() override
    {
        ++opens;
        return true;
    }
    void Close() override {}
    // Turns a message into one line of text so that tests can compare whole messages. PeekType
    // gives the letter of the next value and each Get call consumes that value, so the loop ends
    // at the zero letter. A message with a letter not handled here returns early and is not
    // recorded, since nothing would consume that value and the loop would never end.
    int32_t OnMessage(MESSAGE& message) override
    {
        std::string text;
        for (char letter = message.PeekType(); letter; letter = message.PeekType())
        {
            // A blank goes in front of every value but the first, so a long 0 and a list of two
            // names read "l0 pa,b".
            text += text.empty() ? "" : " ";
            if (letter == 'l')
                text += "l" + std::to_string(message.GetLong());
            else if (letter == 'b')
                text += message.GetBool() ? "b1" : "b0";
            else if (letter == 's')
            {
                const char* s = message.GetString();
                text += std::string("s") + (s ? s : "(null)");
            }
            else if (letter == 'p')
            {
                const auto* names = static_cast<const CDynamicArray<CString>*>(message.GetPointer());
                std::string joined;
                // A null list leaves the joined text empty and is recorded as a bare "p", the same
                // text an empty list gives.
                if (names)
                    for (const CString& name : *names)
                        joined += (joined.empty() ? "" : ",") + std::string(name.GetText());
                text += "p" + joined;
            }
            else
                return 0;
        }
        messages.push_back(text);
        return 0;
    }
    int32_t opens = 0;
    std::vector<std::string> messages;
};

// Holds a small world with a human empire (playerType 1) and a computer side, the legions
// (playerType 0). The tests call the reward steps directly and read the result from the unit, the
// side's gold and the box.
class BattleRewards : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.SetSize(8, 6);
        scene().hexmap = &map;
        core().Screens().InitInterfaces();
        // The sides have to exist before the next lines, which use the result of FindPlaySide
        // without a null check.
        scene().InitPlaySides();
        scene().FindPlaySide("empire")->playerType = 1;
        scene().FindPlaySide("legions")->playerType = 0;
        scene().CurrentSide = "empire";
        core().gameMode = MRV_GAME_MODE_WORLD_MAP;
        // Turn 7 is the number the dungeon test expects to find as the capture turn.
        core().turnNumber = 7;
        // Registers the two item names the tests hand out; "no_such_relic" is left out on purpose,
        // so that giving it fails.
        world.AddItem("sword_of_dawn", 0);
        world.AddItem("potion_heal", 0);
    }
    void TearDown() override
    {
        scene().Clear();
        // The map is declared after the world and is therefore destroyed before it, so the scene
        // must drop its pointer while both still exist.
        scene().hexmap = nullptr;
    }
    GMMRVCORE& core() { return world.core; }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    // Makes a unit and puts it on the scene at the hex. A failed AddUnit marks the test as failed
    // but still returns the unit, so the caller goes on.
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = world.Make("walker", name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, side, hex, false));
        return unit;
    }
    // A dungeon at the hex whose one payout is 250 gold and the item.
    MRVAC_DUNGEON& MakeDungeon(int32_t hex, const char* item)
    {
        auto* dungeon = static_cast<MRVAC_DUNGEON*>(scene().CreateMapObject("dungeon"));
        dungeon->hex = dungeon->entranceHex = hex;
        MRVREWARDENTRY entry;
        // Both numbers of the pair are 250, which lets the tests expect exactly 250 more gold.
        entry.resources[MRV_RESOURCE_GOLD] = {250, 250};
        MRVREWARDITEM named;
        // The item name is not checked here, so a test can ask for a reward that no unit can
        // receive.
        named.item_id = item;
        entry.items.Add(named);
        dungeon->rewards.entries.Add(entry);
        return *dungeon;
    }
    // A battle of the arena type at the hex has just been won.
    void WonAt(int32_t hex, int32_t arenaType)
    {
        // No battle is fought: these two fields are what the tests vary to tell the reward step
        // where the battle was and in which kind of arena. Type 1 stands for a dungeon's arena, 0
        // for another one.
        core().Battle().battleHex = hex;
        core().Battle().lastArenaType = arenaType;
    }
    int32_t Gold(const char* side) { return scene().FindPlaySide(side)->GetResource("gold"); }

    core_test::DetachedGameScreens detached;
    StartFiles files;
    SceneWorld world;
    ZPHexmap map;
    LogCapture log;
    FoundItemsBox box;
};

TEST_F(BattleRewards, AWonDungeonPaysTheWinnerStoresTheCaptureTurnAndNamesTheRewardInTheBox)
{
    MRVAC_DUNGEON& dungeon = MakeDungeon(21, "sword_of_dawn");
    // An older capture turn, different from the initial -1 and from the current turn 7, shows that
    // 3 moves to previousUseTurn before 7 takes its place.
    dungeon.lastUseTurn = 3;
    // The hero stands beside the dungeon, on hex 20; the dungeon is found by the battle hex 21,
    // not by the winner's place.
    MRVUNIT& hero = Place("hero", "empire", 20);
    const int32_t gold = Gold("empire");
    WonAt(21, 1);
    core().Battle().ProcessRewardAfterDungeonBattle(&hero);

    EXPECT_EQ(dungeon.previousUseTurn, 3) << "the last capture turn moves back";
    EXPECT_EQ(dungeon.lastUseTurn, 7) << "this turn is the capture turn";
    EXPECT_EQ(scene().FindPlaySide("empire")->GetStatistic(21), 1) << "explored_dungeons";
    EXPECT_NE(hero.FindItemByName("sword_of_dawn"), nullptr);
    EXPECT_EQ(Gold("empire"), gold + 250);
    EXPECT_EQ(box.opens, 1);
    // The item comes first and the gold follows as one more entry of the same list, "@gold 250".
    // Comparing the whole vector also proves that a single message was sent.
    EXPECT_EQ(box.messages, std::vector<std::string>{"l0 psword_of_dawn,@gold 250"});
}

TEST_F(BattleRewards, NoDungeonRewardOutsideADungeonBattleOrForTheNeutralGuard)
{
    // Every row breaks one condition of the reward and keeps the other two, so a row that pays out
    // points at the condition that was lost.
    const struct
    {
        const char* why;
        const char* winnerSide;
        int32_t arenaType;
        int32_t hex;
    } cases[] = {
        {"the neutral guard held the dungeon", "neutral", 1, 21},
        {"not a dungeon's arena", "empire", 0, 21},
        {"no dungeon on the battle hex", "empire", 1, 22},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The rows share one fixture, so the scene is emptied for each of them. InitPlaySides
        // makes the sides anew, and the empire has to be marked as human again.
        scene().Clear();
        scene().InitPlaySides();
        scene().FindPlaySide("empire")->playerType = 1;
        box.messages.clear();
        MRVAC_DUNGEON& dungeon = MakeDungeon(21, "sword_of_dawn");
        MRVUNIT& guard = Place("keeper", "neutral", 21);
        // The flag starts as true, so the check at the end of the loop can tell a guard whose flag
        // was cleared from one that was left alone.
        guard.offOnArenaOut = true;
        dungeon.guard = guard.id;
        MRVUNIT& winner = Place("winner", c.winnerSide, 20);
        const int32_t gold = Gold(c.winnerSide);
        WonAt(c.hex, c.arenaType);
        core().Battle().ProcessRewardAfterDungeonBattle(&winner);
        // A dungeon that was never captured has -1 here, so this shows that the refused reward did
        // not use up the dungeon either.
        EXPECT_EQ(dungeon.lastUseTurn, -1);
        EXPECT_EQ(winner.FindItemByName("sword_of_dawn"), nullptr);
        EXPECT_EQ(Gold(c.winnerSide), gold);
        EXPECT_TRUE(box.messages.empty());
        // Cleared to false in the neutral row, still true in the two rows where the empire wins.
        EXPECT_EQ(guard.offOnArenaOut, std::string(c.winnerSide) != "neutral")
            << "the guard that won stays inside for the next visitor";
    }
}

TEST_F(BattleRewards, ARewardItemTheUnitCannotTakeIsLoggedAndTheRestIsStillGiven)
{
    MakeDungeon(21, "no_such_relic");
    MRVUNIT& hero = Place("hero", "empire", 20);
    const int32_t gold = Gold("empire");
    WonAt(21, 1);
    core().Battle().ProcessRewardAfterDungeonBattle(&hero);
    // The log line names the refused item, which is the only trace of it: the payout goes on with
    // the gold.
    EXPECT_TRUE(log.Contains("не удалось добавить трофей 'no_such_relic'")) << log.Text();
    EXPECT_EQ(Gold("empire"), gold + 250);
    // The list is built from what was really given, so the refused item does not appear and the
    // gold stands alone.
    EXPECT_EQ(box.messages, std::vector<std::string>{"l0 p@gold 250"});
}

// The payout and the box are separate steps: the side's playerType decides about the box, and the
// item and the gold arrive all the same.
TEST_F(BattleRewards, AComputerWinnerIsPaidButNoBoxOpens)
{
    MakeDungeon(21, "sword_of_dawn");
    MRVUNIT& raider = Place("raider", "legions", 20);
    const int32_t gold = Gold("legions");
    WonAt(21, 1);
    core().Battle().ProcessRewardAfterDungeonBattle(&raider);
    EXPECT_NE(raider.FindItemByName("sword_of_dawn"), nullptr);
    EXPECT_EQ(Gold("legions"), gold + 250);
    EXPECT_EQ(box.opens, 0);
    EXPECT_TRUE(box.messages.empty());
}

TEST_F(BattleRewards, TheGuardedPileGoesToAWinnerOfAnotherSide)
{
    GMMRVActionClass* pile = scene().CreateMapObject("item");
    pile->hex = pile->entranceHex = 30;
    // The pile is listed as covering its own hex, besides having it as its place and entrance.
    pile->coveredHexes.Add(30);
    pile->AddItems("potion_heal", 2);
    MRVUNIT& sentry = Place("sentry", "legions", 30);
    MRVUNIT& hero = Place("hero", "empire", 29);

    // The guardian's own side gets nothing from beating the attacker.
    core().Battle().battleGuardObject = pile->GetId();
    core().Battle().battleGuardSide = "legions";
    core().Battle().TakeGuardObject(&sentry);
    EXPECT_TRUE(core().Battle().battleGuardObject.IsNull()) << "the battle forgets its guarded object";
    EXPECT_EQ(pile->GetItemCount(), 2u);

    // The call before cleared the id even though nothing was taken, so it must be set again for
    // the second winner.
    core().Battle().battleGuardObject = pile->GetId();
    core().Battle().TakeGuardObject(&hero);
    EXPECT_EQ(pile->GetItemCount(), 0u);
    const MRVUNITITEM* potions = hero.FindItemByName("potion_heal");
    ASSERT_NE(potions, nullptr);
    // Two potions give the name twice, not a name with a count. The single message also shows that
    // the sentry's call sent nothing.
    EXPECT_EQ(box.messages, std::vector<std::string>{"l0 ppotion_heal,potion_heal"});
}

TEST_F(BattleRewards, OnlyALandGuardianTakesThePileOnTheBattleHex)
{
    GMMRVActionClass* pile = scene().CreateMapObject("item");
    pile->hex = pile->entranceHex = 30;
    pile->coveredHexes.Add(30);
    pile->AddItems("sword_of_dawn", 1);
    // The hero stands on the pile's own hex, so standing there is shown not to be enough to take
    // it.
    MRVUNIT& hero = Place("hero", "empire", 30);

    core().Battle().TakeItemObjectAfterBattle(30, &hero);
    EXPECT_EQ(pile->GetItemCount(), 1u) << "not a land guardian";
    core().Battle().TakeItemObjectAfterBattle(-1, &hero);
    EXPECT_EQ(pile->GetItemCount(), 1u);

    // The flag belongs to the unit's description and not to the unit, and the unit holds it as
    // const, hence the cast.
    const_cast<MRVUNITDESC*>(hero.desc)->landguardian = 1;
    core().Battle().TakeItemObjectAfterBattle(29, &hero);
    EXPECT_EQ(pile->GetItemCount(), 1u) << "no pile on that hex";
    // The id is copied first because taking the pile removes the object; after the next call the
    // pile pointer must not be used.
    const ZPUID pileId = pile->GetId();
    core().Battle().TakeItemObjectAfterBattle(30, &hero);
    EXPECT_EQ(GMMRVActionClass::FromId(pileId), nullptr) << "the taken pile leaves the map";
    EXPECT_EQ(scene().FindMapObjectAtHex(30), nullptr);
    EXPECT_NE(hero.FindItemByName("sword_of_dawn"), nullptr);
    EXPECT_EQ(box.messages, std::vector<std::string>{"l0 psword_of_dawn"});
}

TEST_F(BattleRewards, ACapturedTownsLootGoesToTheWinnerAndIntoTheBox)
{
    auto* town = static_cast<MRVTOWN*>(scene().CreateMapObject("town"));
    town->hex = 21;
    town->owner = "legions";
    town->loot.Add(CString("sword_of_dawn"));
    // The second name is unknown to the item list, so the loot has one item that can be given and
    // one that cannot.
    town->loot.Add(CString("no_such_relic"));
    MRVUNIT& hero = Place("hero", "empire", 21);
    core().Battle().CaptureTown(*town, &hero);
    EXPECT_NE(hero.FindItemByName("sword_of_dawn"), nullptr);
    // The list is emptied as a whole, including the name that could not be given, so nothing is
    // left for a later capture.
    EXPECT_EQ(town->loot.GetCount(), 0u) << "the loot is handed out once";
    EXPECT_EQ(box.messages, std::vector<std::string>{"l0 psword_of_dawn"}) << "only what the winner received";
}

TEST_F(BattleRewards, TheBoxOpensOnlyForTheLocalHumanWhileItsMachineActs)
{
    MRVUNIT& hero = Place("hero", "empire", 20);
    MRVUNIT& raider = Place("raider", "legions", 21);
    CDynamicArray<CString> found;
    found.Add(CString("potion_heal"));

    // Each row fails for one reason of its own. The network row differs from the case that opens
    // the box below in networkGame alone, as both have localTurn false.
    const struct
    {
        const char* why;
        MRVUNIT* unit;
        bool autoGame;
        const char* current;
        int32_t network;
        bool localTurn;
    } refused[] = {
        {"no unit", nullptr, false, "empire", 0, false},
        {"a computer side's unit", &raider, false, "empire", 0, false},
        {"the automatic game", &hero, true, "empire", 0, false},
        {"a computer side plays now", &hero, false, "legions", 0, false},
        {"another machine's turn", &hero, false, "empire", 1, false},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.why);
        // All four fields are written in every row, so no value of an earlier row can be the cause
        // of a refusal.
        core().autoGameMode = c.autoGame;
        scene().CurrentSide = c.current;
        core().networkGame = c.network;
        core().localTurn = c.localTurn;
        core().ShowGetItem(c.unit, found);
        EXPECT_EQ(box.opens, 0);
        EXPECT_TRUE(box.messages.empty());
    }
    // The state goes back to the empire's own turn in a local game. localTurn is still false from
    // the last row, so the box opening below shows that it matters in a network game only.
    core().autoGameMode = false;
    scene().CurrentSide = "empire";
    core().networkGame = 0;

    core().ShowGetItem(&hero, found);
    // The next call must meet a box that is already open, so the test stops here if it is closed.
    ASSERT_TRUE(core().Screens().IsInterfaceOpen("GetItemInterface"));
    core().ShowGetItem(&hero, found);
    EXPECT_EQ(box.opens, 1) << "an open box takes the names behind the shown one";
    core().ShowGetItemForUnit(hero, "sword_of_dawn");
    // The leading number tells the two lists apart: 0 for the one that opened the box, 1 for the
    // one sent while it was open. ShowGetItemForUnit sends another form, a single name and a true
    // flag, and opens nothing anew.
    EXPECT_EQ(box.messages,
              (std::vector<std::string>{"l0 ppotion_heal", "l1 ppotion_heal", "ssword_of_dawn b1"}));
}

// An item a skill gives (a theft, a gift) opens the box for its unit as a
// found item does, and only for the player who acts here.
TEST_F(BattleRewards, AnItemASkillGivesShowsInTheBoxForTheLocalHuman)
{
    MRVUNIT& hero = Place("hero", "empire", 20);
    MRVUNIT& raider = Place("raider", "legions", 21);
    scene().CurrentSide = "empire";
    // The computer's unit goes first, while the box is still closed, so an opening here could not
    // be hidden by the hero's.
    core().ShowReceivedItem(raider, "potion_heal");
    EXPECT_EQ(box.opens, 0) << "a computer side's unit";
    EXPECT_TRUE(box.messages.empty());
    core().ShowReceivedItem(hero, "sword_of_dawn");
    EXPECT_TRUE(core().Screens().IsInterfaceOpen("GetItemInterface"));
    EXPECT_EQ(box.opens, 1);
    // The message has the form of a single name with a flag, not the list form of ShowGetItem, and
    // here the call itself opens the closed box.
    EXPECT_EQ(box.messages, std::vector<std::string>{"ssword_of_dawn b1"});
}

} // namespace


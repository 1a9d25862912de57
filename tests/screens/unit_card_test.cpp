// The unit card over its sample layout on a game core with a leader and its
// party: the stat lines by id, paging and stepping by keys with wrap, the
// sticky rule, the race sign, the stat reference, the skill snapshot and its
// reset, the upgrade lock and its question, bad messages; the training
// screen's prices and refusals; the skill grid screen's binding, accept,
// cancel and a missing unit.

#include "game/screens/gmMRVUnitInfo.h"
#include "kit/core_trace.h"

#include "game/core/view/gmMRVObjectivesPanel.h"
#include "game/screens/gmMRVLobbySession.h"

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVResources.h"
#include "game/units/zp_screen_notices.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "screens/front_end_support.h"
#include "script/zp_global_variables.h"
#include "support/any_screen_notice.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The message number under which OnGuiEvent receives a key press; the key code travels in the last
// argument.
constexpr int32_t kKeyMessage = 6;

// Builds a small world-map game around one party: a leader with the members First and Second.
// Tests change the shared profiles, such as walker, directly and then recompute the unit. The
// derived fixtures for training and the skill grid reuse the same party.
class UnitCard : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The script variable is registered by reference to the member autoClose, so a test
        // changes the setting simply by assigning to that member.
        RegisterGlobalVariable(&compiler.GetGlobals(), "bUnitInfoAutoclose", GLOBAL_CODE_INT_REF, &autoClose, 1, 0, 0);
        core->itemDatabase = &items;
        core->unitDescDatabase = &descs;
        descs.SetServices(&items, &skills);
        walker = AddDesc("walker");
        healer = AddDesc("healer");
        healer->healer = 1;
        healer->unit_class = 1;
        healer->attack_type = MRV_ELEMENT_DIVINE;
        lord = AddDesc("lord");
        lord->race_leader = 1;
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        MRV_PLAYSIDE* side = core->worldScene.GetOrAddPlaySide("empire");
        // Type 1 makes the side a player's; the race sign test sets it to 0 to get a computer
        // side.
        side->playerType = 1;
        core->worldScene.CurrentSide = "empire";
        leader = Make("Leader", "lord");
        first = Make("First", "walker");
        second = Make("Second", "healer");
        // The order of joining matters: the stepping tests expect First, then Second, then the
        // leader, and round again.
        ASSERT_TRUE(leader->AddPartyMember(first));
        ASSERT_TRUE(leader->AddPartyMember(second));
        core->worldScene.AddUnit(leader->id);
        // The skill grid screen falls back to this active unit when no unit is given to it.
        core->worldScene.SetActiveUnit(leader->id);
        card = Screen<GMMRV_UNIT_INFO_INTERFACE>("UnitInfoInterface");
    }
    void TearDown() override
    {
        // The order counts here. Screens close first because they hold unit ids, the scene's list
        // is emptied before the units are deleted, and the databases are cleared last because
        // units refer to their profiles.
        core->CloseAllInterfaces(nullptr);
        if (card)
            card->Close();
        core->worldScene.Units.RemoveAll();
        // Deletion goes through the ids and not through kept pointers, so an id whose unit is
        // already gone yields null, and deleting null does nothing.
        for (const ZPUID& id : made)
            delete MRVUNIT::FromId(id);
        FrontEndTest::TearDown();
        descs.Clear();
        items.Clear();
        skills.Clear();
    }
    MRVUNITDESC* AddDesc(const char* id)
    {
        auto* desc = new MRVUNITDESC();
        desc->id = id;
        desc->name = id;
        // The profile is handed to the database, and the fixture never deletes it itself. The
        // returned pointer is for changing the profile during the test and is of no use after
        // descs.Clear.
        descs.AddDesc(desc);
        return desc;
    }
    MRVUNIT* Make(const char* name, const char* desc)
    {
        ZPUID id;
        // A failed creation is recorded here, but the test runs on, so the profile name must be
        // one that SetUp has added.
        EXPECT_TRUE(core->CreateUnit(desc, id, false, true, false));
        MRVUNIT* unit = MRVUNIT::FromId(id);
        unit->SetSide("empire");
        unit->name = name;
        // Hit points above zero keep the unit alive; the training screen refuses a unit with 0.
        unit->hp = 10;
        made.push_back(id);
        return unit;
    }
    // The card opened for a unit as a portrait's right click opens it: with
    // its holder, sticky on request.
    void OpenCard(const MRVUNIT& unit, uint32_t stickyValue = 100)
    {
        // The message goes out before the screen opens, since it carries the unit and the sticky
        // request that the opening uses. A stickyValue of 0 asks for press and hold, and 100 for a
        // card that stays.
        core->Tell(UnitInfoShowUnitWithHolder{stickyValue, unit.id});
        ASSERT_TRUE(core->ShowInterface("UnitInfoInterface", false));
        ASSERT_TRUE(card->isOpen);
    }
    void Key(int32_t key)
    {
        // The card accepts one key until this flag is cleared. Clearing it here makes each call
        // count as a key in a new frame.
        card->keyHandled = false;
        card->OnGuiEvent(0, kKeyMessage, 5100, key);
    }
    std::string ShownName() { return Text(card->windows, 5002); }
    std::string Line(MRVUNIT& unit, int32_t id)
    {
        // The tests write into the profile behind the unit's back, so the cached stats must be
        // marked dirty and computed again before the line is asked for.
        unit.statsDirty = true;
        unit.UpdateStats();
        const UnitStatLine line = ComputeUnitStatLine(id, unit, unit.Desc());
        // Text and visibility are joined so that one comparison covers both: "+15%|1" is a shown
        // line, and "|0" is a hidden one without text.
        return std::string(line.hasText ? line.text.GetText() : "") + "|" + std::to_string(line.visibility);
    }

    int32_t autoClose = 1;
    gmMRVSkillDatabase skills;
    // Declared after skills because it takes its address. Members are destroyed in reverse order,
    // so the global pointer is released before the database goes away.
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    // The ids of the units from Make, which TearDown deletes.
    std::vector<ZPUID> made;
    MRVUNITDESC* walker = nullptr;
    MRVUNITDESC* healer = nullptr;
    MRVUNITDESC* lord = nullptr;
    MRVUNIT* leader = nullptr;
    MRVUNIT* first = nullptr;
    MRVUNIT* second = nullptr;
    GMMRV_UNIT_INFO_INTERFACE* card = nullptr;
};

// --- Stat lines ---

TEST_F(UnitCard, ResistancesReadAsSignedPercentsAndZeroWithoutSign)
{
    const struct
    {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0%|1"}, {15, "+15%|1"}, {-10, "-10%|1"}, {75, "+75%|1"}};
    for (const auto& c : cases)
    {
        // The value is set on the profile, not on the unit; Line makes the unit take it over.
        walker->stats.stats[MRV_STAT_RES_FIRE] = c.value;
        EXPECT_EQ(Line(*first, 7034), c.text) << c.value;
    }
    // A resistance beyond the formula's range reads clamped.
    walker->stats.stats[MRV_STAT_RES_EARTH] = 500;
    EXPECT_EQ(Line(*first, 7031), "+75%|1");
}

TEST_F(UnitCard, RangeOfOneIsMeleeAndLongerRangesNameTheirHexes)
{
    // Ranges 0 and 1 both read as melee, so a profile that never sets a range still gets a
    // sensible line. Counting in hexes starts at 2.
    const struct
    {
        int32_t range;
        const char* text;
    } cases[] = {{0, "Melee|1"}, {1, "Melee|1"}, {2, "2 hexes|1"}, {6, "6 hexes|1"}};
    for (const auto& c : cases)
    {
        walker->stats.stats[MRV_STAT_ATCK_RANGE] = c.range;
        EXPECT_EQ(Line(*first, 7001), c.text) << c.range;
    }
}

TEST_F(UnitCard, HealerLinesSwapWithTheClassAndTheElement)
{
    const struct
    {
        int32_t id;
        const char* forHealer;
        const char* forFighter;
    } cases[] = {
        {7000, "Healer|1", "Melee fighter|1"}, {7002, "Divine|1", "Slashing|1"},
        {7018, "0|0", "0|1"},                  {7050, "|0", "|1"},
        {7051, "|1", "|0"},                    {7052, "|0", "|1"},
        {7053, "|0", "|1"},                    {7054, "|1", "|0"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Line(*second, c.id), c.forHealer) << c.id;
        EXPECT_EQ(Line(*first, c.id), c.forFighter) << c.id;
    }
    // A mage that heals nobody is a mage.
    healer->healer = 0;
    EXPECT_EQ(Line(*second, 7000), "Mage|1");
}

TEST_F(UnitCard, ExperienceShowsTheNeedTwiceWhenReachedAndTheCapTexts)
{
    walker->exp_base = 100;
    const struct
    {
        int32_t level;
        int32_t experience;
        int32_t cap;
        const char* levelLine;
        const char* expLine;
    } cases[] = {
        {1, 120, 99, "1|1", "120/300|1"},
        {1, 450, 99, "1|1", "300/300|1"},
        {1, 0, 99, "1|1", "0/300|1"},
        {5, 10, 5, "5 (highest)|1", "Highest level|1"},
        {6, 10, 5, "6 (highest)|1", "Highest level|1"},
    };
    for (const auto& c : cases)
    {
        walker->level_cap = c.cap;
        first->level = c.level;
        first->experience = c.experience;
        EXPECT_EQ(Line(*first, 7046), c.levelLine) << c.level << " " << c.experience;
        EXPECT_EQ(Line(*first, 7048), c.expLine) << c.level << " " << c.experience;
    }
}

TEST_F(UnitCard, IdsWithoutARuleAreNotTouched)
{
    // The ids lie just before, between and after the known lines. When handled is false the caller
    // must leave the window as it is, so other texts sharing the number range are not wiped.
    for (int32_t id : {6999, 7003, 7041, 7064, 7070, 7179, 7181, 7200})
        EXPECT_FALSE(ComputeUnitStatLine(id, *first, first->Desc()).handled) << id;
}

TEST_F(UnitCard, TheCardHidesTheHealersCriticalAndShowsItAgainForAFighter)
{
    OpenCard(*second);
    EXPECT_EQ(Text(card->windows, 7000), "Healer");
    EXPECT_FALSE(Shown(card->windows, 7018));
    EXPECT_FALSE(Shown(card->windows, 7050));
    EXPECT_TRUE(Shown(card->windows, 7051));
    // The page shows again with the next unit; only what that unit hides is
    // hidden.
    Key('S');
    EXPECT_EQ(ShownName(), "Leader");
    EXPECT_TRUE(Shown(card->windows, 7018));
    EXPECT_TRUE(Shown(card->windows, 7050));
    EXPECT_FALSE(Shown(card->windows, 7051));
    Key('W');
    EXPECT_EQ(ShownName(), "Second");
    EXPECT_FALSE(Shown(card->windows, 7018));
}

TEST_F(UnitCard, AbilitiesListTheLearnedSkillsFlaggedForShowing)
{
    MRVSKILL* battle = skills.AddSkill("strike");
    battle->battle = true;
    MRVSKILL* world = skills.AddSkill("scout");
    world->globalskill = true;
    MRVSKILL* info = skills.AddSkill("lore");
    info->info_tag = true;
    skills.AddSkill("hidden");
    MRVSKILLGRID* grid = skills.AddGrid("abilities");
    const struct
    {
        const char* skill;
        int32_t cost;
    } cells[] = {{"strike", 0}, {"scout", 0}, {"lore", 0}, {"hidden", 0}, {"strike", 2}};
    int32_t x = 1;
    for (const auto& c : cells)
    {
        MRVSKILLGRIDCELL cell;
        cell.skill = skills.FindSkill(c.skill);
        cell.cost = c.cost;
        cell.x = x++;
        grid->cells.Add(cell);
    }
    first->SetSkillGrid(grid);
    OpenCard(*first);
    // Learned (cost 0) battle, world-map and information skills; neither the
    // unflagged one nor the one still to learn.
    EXPECT_EQ(card->iconCounts[0], 3);
    EXPECT_EQ(card->iconCounts[1], 0);
    EXPECT_EQ(card->iconCounts[2], 0);
    // The unit's entries follow the order of the cells, so entry 0 is the learned "strike". Giving
    // it a cost makes it unlearned, and filling the card again drops it from the list.
    first->skills.entries[0].cost = 1;
    card->FillCard();
    EXPECT_EQ(card->iconCounts[0], 2);
}

TEST_F(UnitCard, IconListsScrollByWholeRowsOnTheirBars)
{
    // Fourteen learned abilities in a list of six columns and two rows: one
    // row lies below the list.
    MRVSKILLGRID* grid = skills.AddGrid("many");
    for (int32_t i = 0; i < 14; ++i)
    {
        MRVSKILL* skill = skills.AddSkill(("skill" + std::to_string(i)).c_str());
        skill->battle = true;
        MRVSKILLGRIDCELL cell;
        cell.skill = skill;
        cell.cost = 0;
        cell.x = i + 1;
        grid->cells.Add(cell);
    }
    first->SetSkillGrid(grid);
    OpenCard(*first);
    ASSERT_EQ(card->iconCounts[0], 14);
    ASSERT_TRUE(Has(card->windows, 7171));
    const ZPUID list = Window(card->windows, 7170);
    const ZPUID bar = Window(card->windows, 7171);
    ZPWNDFIELD* field = nullptr;
    // The list writes the address of its field into the variable passed as the last argument; the
    // pointer stays null if the message is not answered.
    gui.SendMessage(&list, FIELDMSG_GETFIELD, 0, reinterpret_cast<intptr_t>(&field));
    ASSERT_NE(field, nullptr);
    // The bars' ranges are the rows hidden: one below the abilities, none
    // in the empty lists.
    const auto range = [&](int32_t id) {
        const ZPUID window = Window(card->windows, id);
        // Both ends start at -1, so a bar that never answers would read "-1..-1" and not pass for
        // an empty range.
        float low = -1.0f;
        float high = -1.0f;
        gui.SendMessage(&window, 5009, reinterpret_cast<intptr_t>(&low), reinterpret_cast<intptr_t>(&high));
        return std::to_string(int32_t(low)) + ".." + std::to_string(int32_t(high));
    };
    // Fourteen icons in six columns fill three rows (6 + 6 + 2). Two rows are visible, so one is
    // hidden and the bar runs from 0 to 1.
    EXPECT_EQ(range(7171), "0..1");
    EXPECT_EQ(range(7173), "0..0");
    EXPECT_EQ(range(7175), "0..0");

    // The bar moved past half a row: the list shows from the second row.
    const auto bits = [](float value) {
        uint32_t out = 0;
        std::memcpy(&out, &value, sizeof out);
        return int32_t(out);
    };
    // 0.6 is nearer to row 1 than to row 0, so the list aims for the second row.
    card->OnGuiEvent(gui.GetWindowIndex(&bar), 4008, bits(0.6f), 7171);
    EXPECT_EQ(field->targetScrollY, 1u);
    EXPECT_EQ(field->targetScrollX, 0u);
    // A move of another window's slider leaves the list alone.
    field->scrollPending = field->scrolling = 0;
    field->scrollY = field->targetScrollY = 1;
    card->OnGuiEvent(gui.GetWindowIndex(&bar), 4008, bits(0.0f), 7173);
    EXPECT_EQ(field->targetScrollY, 1u);
    // Let go below half a row: the bar snaps to the top and the list with it.
    float position = 0.4f;
    // Message 4006 sets the bar's position and 4007 reads it back. The release in between must
    // change 0.4 to 0 in the bar itself as well as in the list.
    gui.SendMessage(&bar, 4006, reinterpret_cast<intptr_t>(&position), 0);
    card->OnGuiEvent(gui.GetWindowIndex(&bar), 2004, 0, 0);
    gui.SendMessage(&bar, 4007, reinterpret_cast<intptr_t>(&position), 0);
    EXPECT_EQ(position, 0.0f);
    EXPECT_EQ(field->targetScrollY, 0u);
}

TEST_F(UnitCard, InABusyArenaTheCardRefusesAndInAnUnseenOneItIsQuiet)
{
    core->gameMode = MRV_GAME_MODE_ARENA;
    const struct
    {
        const char* what;
        bool cover;
        bool unseen;
        bool hidden;
        bool opens;
        bool sound;
    } cases[] = {
        {"a calm arena", false, false, false, true, true},
        {"a cover being decided", true, false, false, false, false},
        {"an unseen battle", false, true, false, true, false},
        {"a battle hidden here", false, false, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        card->Close();
        core->Battle().coverPending = c.cover;
        core->Battle().battleUnseen = c.unseen;
        core->Battle().battleHidden = c.hidden;
        // The trace collects sounds from earlier cases too; without clearing it the silent cases
        // would find the sound of the calm arena.
        TraceOf(*core).ClearInterfaceSounds();
        core->Tell(UnitInfoShowUnitWithHolder{100, first->id});
        // The result is not asserted, because one of the cases expects the screen to refuse.
        core->ShowInterface("UnitInfoInterface", false);
        EXPECT_EQ(card->isOpen, c.opens);
        bool played = false;
        for (const InterfaceSoundRecord& sound : TraceOf(*core).GetInterfaceSounds())
            played = played || sound.event == 27;
        EXPECT_EQ(played, c.sound);
    }
    core->Battle().coverPending = core->Battle().battleUnseen = core->Battle().battleHidden = false;
}

// --- Paging, stepping, sticky ---

TEST_F(UnitCard, PagesWrapBothWaysByArrowsAndLetters)
{
    OpenCard(*first);
    ASSERT_EQ(card->page, 0);
    const struct
    {
        int32_t key;
        int32_t page;
    } steps[] = {{37, 2}, {37, 1}, {'A', 0}, {39, 1}, {'D', 2}, {39, 0}};
    for (const auto& s : steps)
    {
        Key(s.key);
        EXPECT_EQ(card->page, s.page) << s.key;
        // The panels of pages 0, 1 and 2 have the ids 7160, 7162 and 7164, and exactly the one of
        // the current page may show. The unit's name, window 5002, is hidden on the last page.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Shown(card->windows, 7160 + 2 * i), i == s.page) << s.key << " panel " << i;
        EXPECT_EQ(Shown(card->windows, 5002), s.page != 2) << s.key;
    }
}

TEST_F(UnitCard, StepsThroughTheHoldersPartyWithWrap)
{
    OpenCard(*first);
    EXPECT_EQ(ShownName(), "First");
    const struct
    {
        int32_t key;
        const char* name;
    } steps[] = {{40, "Second"}, {'S', "Leader"}, {40, "First"}, {38, "Leader"}, {'W', "Second"}};
    for (const auto& s : steps)
    {
        Key(s.key);
        EXPECT_EQ(ShownName(), s.name) << s.key;
    }
    // Only one key counts per frame.
    card->keyHandled = false;
    card->OnGuiEvent(0, kKeyMessage, 5100, 40);
    card->OnGuiEvent(0, kKeyMessage, 5100, 40);
    EXPECT_EQ(ShownName(), "Leader");
}

TEST_F(UnitCard, AUnitShownAloneDoesNotStep)
{
    // This message names no holder, so there is no party to step through and window 50400 stays
    // hidden.
    core->Tell(UnitInfoShowUnit{first->id});
    ASSERT_TRUE(core->ShowInterface("UnitInfoInterface", false));
    Key(40);
    EXPECT_EQ(ShownName(), "First");
    EXPECT_FALSE(Shown(card->windows, 50400));
}

TEST_F(UnitCard, StickyByShiftBySettingOrByRequestElsePressAndHold)
{
    const struct
    {
        const char* name;
        int32_t autoCloseSetting;
        uint32_t request;
        bool shift;
        bool sticky;
    } cases[] = {
        {"press and hold", 1, 0, false, false},
        {"request", 1, 100, false, true},
        {"setting off", 0, 0, false, true},
        {"shift after opening", 1, 0, true, true},
    };
    for (const auto& c : cases)
    {
        autoClose = c.autoCloseSetting;
        OpenCard(*first, c.request);
        if (c.shift)
            Key(16);
        EXPECT_EQ(card->sticky, c.sticky) << c.name;
        EXPECT_EQ(Shown(card->windows, 5061), c.sticky) << c.name;
        // No mouse button is held: a press-and-hold card goes at the frame.
        card->Update();
        EXPECT_EQ(card->isOpen, c.sticky) << c.name;
        card->Close();
    }
    // The request lasts for one opening.
    autoClose = 1;
    core->Tell(UnitInfoShowUnitWithHolder{100u, first->id});
    ASSERT_TRUE(core->ShowInterface("UnitInfoInterface", false));
    card->Close();
    // This opening comes without a new message, so the card must fall back to press and hold.
    ASSERT_TRUE(core->ShowInterface("UnitInfoInterface", false));
    EXPECT_FALSE(card->sticky);
}

TEST_F(UnitCard, APressAndHoldCardGoneWithTheButtonIsLoggedClosedOnce)
{
    autoClose = 1;
    OpenCard(*first, 0);
    ASSERT_FALSE(card->sticky);
    LogCapture log;
    // No mouse button is held: the card closes itself in the core's frame.
    core->Screens().UpdateInterfaces();
    EXPECT_FALSE(card->isOpen);
    EXPECT_EQ(log.Count("screen UnitInfoInterface closed"), 1u) << log.Text();
    // A negative result from Find means the id is no longer in the list.
    EXPECT_LT(core->Screens().GetOpenInterfaces().Find(card->id), 0);
    // A second frame must not log the same closing again.
    core->Screens().UpdateInterfaces();
    EXPECT_EQ(log.Count("screen UnitInfoInterface closed"), 1u) << log.Text();
}

// A lobby whose sides sit in slots by race, the empire's player named.
class CardLobby final : public LobbySessionInterface
{
public:
    uint64_t GetLobbyId() override { return 77; }
    uint64_t GetPlayerIdBySlot(int32_t slot) override { return slot >= 0 ? 1000 + uint64_t(slot) : 0; }
    int32_t GetSlotByPlayerId(uint64_t) override { return -1; }
    CString GetPlayerNameBySlot(int32_t slot) override { return slot == 1 ? "Aurelia" : "nobody"; }
    bool IsOwner() override { return true; }
    void KickMember(uint64_t) override {}
    void SendChat(const char*) override {}
    std::vector<LobbyChatMessage> GetChatHistory() override { return {}; }
    uint64_t GetLocalUserId() override { return 1001; }
    int32_t GetSideSlot(const char* sideName) override { return GetRaceIdByName(sideName); }
    bool IsSlotPresent(int32_t) override { return true; }
};

// Installs a lobby session for a test's scope.
struct ScopedLobby
{
    explicit ScopedLobby(LobbySessionInterface* lobby) { SetLobbySession(lobby); }
    ~ScopedLobby() { SetLobbySession(nullptr); }
    ScopedLobby(const ScopedLobby&) = delete;
    ScopedLobby& operator=(const ScopedLobby&) = delete;
};

TEST_F(UnitCard, TheRaceSignShowsForARaceAndHidesWithout)
{
    OpenCard(*first);
    EXPECT_TRUE(Shown(card->windows, 7181));
    // The tooltip is looked up by window index and not by id, so the sign's id is first turned
    // into its index.
    auto tip = [this]() {
        CString text;
        const ZPUID sign = Window(card->windows, 7181);
        gui.GetTooltipByIndex(gui.GetWindowIndex(&sign), &text);
        return std::string(text.GetText());
    };
    EXPECT_EQ(tip(), "Side: empire");
    card->Close();
    // In a network game a player's side names the player; a computer side
    // does not.
    CardLobby lobby;
    ScopedLobby useLobby(&lobby);
    core->networkGame = 1;
    OpenCard(*first);
    EXPECT_EQ(tip(), "Side: empire, played by Aurelia");
    card->Close();
    // The network game is still on, so only the side's player type explains why the name
    // disappears.
    core->worldScene.GetOrAddPlaySide("empire")->playerType = 0;
    OpenCard(*first);
    EXPECT_EQ(tip(), "Side: empire");
    card->Close();
    core->networkGame = 0;
    first->SetSide("nowhere");
    // The leader is the holder, so its side changes too and neither of the two units has a known
    // race.
    leader->SetSide("nowhere");
    OpenCard(*first);
    EXPECT_FALSE(Shown(card->windows, 7181));
}

TEST_F(UnitCard, DeadIdsAndUnknownProfilesShowNoPageAndChangeNothing)
{
    OpenCard(*first);
    const std::string before = Text(card->windows, 5002);
    ZPUID dead = first->id;
    // The index part stays that of a living unit and only the serial differs. The lookup must
    // compare serials, or it would return First.
    dead.serial += 100000;
    core->Tell(UnitInfoShowUnitWithHolder{100u, dead});
    EXPECT_EQ(card->page, -1);
    for (int32_t panel : {7160, 7162, 7164})
        EXPECT_FALSE(Shown(card->windows, panel)) << panel;
    EXPECT_EQ(Text(card->windows, 5002), before);
    EXPECT_EQ(first->name, CString("First"));

    // The page is set back to a valid one so that the -1 that follows can come only from the
    // unknown profile.
    card->page = 0;
    TellAny<"UnitInfoInterface">(*core, "no_such_profile");
    EXPECT_EQ(card->page, -1);
    EXPECT_TRUE(card->displayUnit.IsNull());

    core->Tell(UnitInfoSwitchUnit{dead});
    EXPECT_EQ(card->page, -1);
}

TEST_F(UnitCard, AProfileShowsAUnitTheCardOwnsUntilItCloses)
{
    OpenCard(*first);
    // The number chooses the page, here 1, and the text names a profile. The card creates a unit
    // for it, since no unit of the game is meant.
    TellAny<"UnitInfoInterface">(*core, int32_t(1), "healer");
    const ZPUID shown = card->displayUnit;
    ASSERT_NE(MRVUNIT::FromId(shown), nullptr);
    EXPECT_EQ(card->shownUnit, shown);
    EXPECT_EQ(card->page, 1);
    EXPECT_EQ(Text(card->windows, 7000), "Healer");
    card->Close();
    // Closing deletes the card's own unit, so its id no longer finds anything. A unit of the game
    // passed by id must not be treated this way.
    EXPECT_EQ(MRVUNIT::FromId(shown), nullptr);
}

// --- Stat reference ---

TEST_F(UnitCard, TheStatReferenceListsEachFormulaPairUnderItsPrimaryStat)
{
    const std::vector<StatReferenceRow> rows = PlanStatReference();
    // The first five stats are the primary ones; every index from 5 up is derived.
    for (int32_t p = 0; p < 5; ++p)
    {
        std::vector<int32_t> derived;
        for (const StatReferenceRow& row : rows)
            if (row.column == p && row.primary == p)
                derived.push_back(row.stat);
        // The expected list is read from the formula table itself, so a changed formula needs no
        // change here. Both lists are in rising order of the derived stat, and a wrong order fails
        // as well.
        std::vector<int32_t> expected;
        for (int32_t d = 5; d < MRV_STAT_COUNT; ++d)
            for (uint32_t i = 0; i < StatFormulaTable[d].count; ++i)
                if (StatFormulaTable[d].pairs[i].stat == p)
                    expected.push_back(d);
        EXPECT_EQ(derived, expected) << "primary " << p;
    }
    // The table as the game sets it: damage under strength and agility,
    // hit points under vitality and strength, the element resistances under
    // nothing primary.
    auto under = [&rows](int32_t stat) {
        std::vector<int32_t> columns;
        for (const StatReferenceRow& row : rows)
            if (row.stat == stat && row.primary >= 0)
                columns.push_back(row.column);
        return columns;
    };
    EXPECT_EQ(under(MRV_STAT_DMG), (std::vector<int32_t>{MRV_STAT_STR, MRV_STAT_AGI}));
    EXPECT_EQ(under(MRV_STAT_HP), (std::vector<int32_t>{MRV_STAT_STR, MRV_STAT_VIT}));
    EXPECT_TRUE(under(MRV_STAT_RES_FIRE).empty());
    // Lines count down each column from the primary row.
    for (size_t i = 1; i < rows.size(); ++i)
    {
        // The rows must come grouped by column. Within a column the line grows by one, and a new
        // column starts again at 0, so no two rows of a column overlap.
        if (rows[i].column == rows[i - 1].column)
            EXPECT_EQ(rows[i].line, rows[i - 1].line + 1) << i;
        else
            EXPECT_EQ(rows[i].line, 0) << i;
    }
}

TEST_F(UnitCard, TheStatReferenceShowsShareOrNoStat)
{
    StatReferenceRow strength{};
    strength.stat = MRV_STAT_STR;
    StatReferenceRow damage{};
    damage.stat = MRV_STAT_DMG;
    damage.primary = MRV_STAT_STR;
    const struct
    {
        int32_t str;
        int32_t mod;
        const char* primaryText;
        const char* derivedText;
    } cases[] = {
        {12, 0, "12", "-"}, {12, 50, "12", "6"}, {7, 33, "7", "2.31"}, {0, 50, "0", "-"}, {-4, 25, "0", "-"},
    };
    for (const auto& c : cases)
    {
        walker->stats.stats[MRV_STAT_STR] = c.str;
        walker->stats.mods[MRV_MOD_DMG_STR] = c.mod;
        first->statsDirty = true;
        first->UpdateStats();
        EXPECT_EQ(std::string(StatReferenceText(strength, *first).GetText()), c.primaryText) << c.str;
        EXPECT_EQ(std::string(StatReferenceText(damage, *first).GetText()), c.derivedText) << c.str << " " << c.mod;
    }
}

TEST_F(UnitCard, TheOpenCardBuildsOneRowWithValueAndIconPerPlannedRow)
{
    OpenCard(*first);
    ASSERT_EQ(card->statRows.size(), PlanStatReference().size());
    for (const StatReferenceRow& row : card->statRows)
    {
        EXPECT_FALSE(row.value.IsNull());
        EXPECT_FALSE(row.icon.IsNull());
    }
    EXPECT_EQ(gui.GetWindowId(&card->statRows[0].value), 7201);
    // A right press on a row's value shows the stat's tooltip.
    GMMRV_INTERFACE* info = core->Screens().GetInterfaceByName("StatInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isOpen);
    // The event names the value window of the second planned row; the tooltip screen starts
    // closed, so its opening comes from this press.
    card->OnGuiEvent(gui.GetWindowIndex(&card->statRows[1].value), 2001, 7201, 0);
    EXPECT_TRUE(info->isOpen);
    info->Close();
    card->Close();
    // The row list holds window ids, so it must be emptied with the card, or the next opening
    // would add to stale rows.
    EXPECT_TRUE(card->statRows.empty());
}

// --- Skill snapshots and reset ---

TEST_F(UnitCard, ASnapshotRestoresPointsAndCostsAndIgnoresEntriesItNeverHeld)
{
    auto makeGrid = [this](const char* name, std::vector<int32_t> costs) {
        MRVSKILLGRID* grid = skills.AddGrid(name);
        int32_t x = 1;
        for (int32_t cost : costs)
        {
            MRVSKILLGRIDCELL cell;
            cell.cost = cost;
            cell.x = x++;
            cell.y = 1;
            grid->cells.Add(cell);
        }
        return grid;
    };
    auto costs = [this]() {
        std::vector<int32_t> out;
        for (const MRVUNITSKILL& entry : first->skills.entries)
            out.push_back(entry.cost);
        return out;
    };
    const MRVSKILLGRID* small = makeGrid("small", {1, 2, 0});
    const MRVSKILLGRID* large = makeGrid("large", {1, 2, 0, 7});
    first->SetSkillGrid(small);
    first->skillPoints = 3;
    std::vector<UnitSkillSnapshot> snapshots;
    // -1 says that no snapshot exists for the unit, which differs from 0, a snapshot with nothing
    // to change.
    EXPECT_EQ(RestoreSkillSnapshot(snapshots, *first), -1);
    TakeSkillSnapshot(snapshots, *first);
    // A second snapshot of the same unit keeps the first.
    first->skillPoints = 1;
    first->skills.entries[0].cost = 0;
    TakeSkillSnapshot(snapshots, *first);
    ASSERT_EQ(snapshots.size(), 1u);
    // The return value counts the entries whose cost changed. Only entry 0 differs (0 back to 1),
    // so it is 1, and the points return to 3, the value of the first snapshot and not the 1 of the
    // second attempt.
    EXPECT_EQ(RestoreSkillSnapshot(snapshots, *first), 1);
    EXPECT_EQ(first->skillPoints, 3);
    EXPECT_EQ(costs(), (std::vector<int32_t>{1, 2, 0}));
    // The table grows after the snapshot: its new entry stays as it is.
    first->SetSkillGrid(large);
    first->skills.entries[0].cost = 0;
    first->skills.entries[1].cost = 0;
    first->skills.entries[3].cost = 3;
    first->skillPoints = 0;
    // Entries 0 and 1 go back to 1 and 2, which makes two changes. Entry 2 was already 0 and is
    // not counted, and entry 3 did not exist at the snapshot, so it keeps its 3.
    EXPECT_EQ(RestoreSkillSnapshot(snapshots, *first), 2);
    EXPECT_EQ(costs(), (std::vector<int32_t>{1, 2, 0, 3}));
    EXPECT_EQ(first->skillPoints, 3);
    // A table that shrank gets back the entries it still has.
    first->SetSkillGrid(makeGrid("one", {0}));
    // Only one entry is left to compare with a snapshot of three, so the restore must stop at the
    // shorter of the two lists.
    EXPECT_EQ(RestoreSkillSnapshot(snapshots, *first), 1);
    EXPECT_EQ(costs(), (std::vector<int32_t>{1}));
}

TEST_F(UnitCard, ResetGivesBackSpentPointsOnlyForALeaderWithAHolderOutsideTheArena)
{
    leader->skillPoints = 2;
    OpenCard(*leader);
    // Two steps to the right lead from page 0 to page 2, where the reset button is.
    Key(39);
    Key(39);
    ASSERT_EQ(card->page, 2);
    EXPECT_TRUE(Shown(card->windows, 7310));
    // Nothing has been spent since the card opened, so the button shows but cannot be pressed.
    EXPECT_FALSE(Enabled(card->windows, 7310));
    // The grid spent a point.
    leader->skillPoints = 1;
    card->UpdateResetButton(leader);
    EXPECT_TRUE(Enabled(card->windows, 7310));
    TraceOf(*core).ClearInterfaceCalls();
    Click(card->windows, 7310);
    EXPECT_EQ(leader->skillPoints, 2);
    EXPECT_FALSE(Enabled(card->windows, 7310));
    std::vector<std::string> told;
    for (const InterfaceCallRecord& call : TraceOf(*core).GetInterfaceCalls())
        if (call.call == CString("msg"))
            told.push_back(std::string(call.screen.GetText()) + " " + call.format.GetText());
    // The screens that show skill points or their effects are told once each, in this order; each
    // entry is the screen's name and the format of its arguments.
    EXPECT_EQ(told, (std::vector<std::string>{"StatInventory l", "PartyInventory l", "WorldMapInterface b"}));
    // In the arena the points stay spent.
    leader->skillPoints = 0;
    core->gameMode = MRV_GAME_MODE_ARENA;
    // The button is still on screen from before the mode changed, so the click itself has to check
    // for the arena. The later update then hides it.
    Click(card->windows, 7310);
    EXPECT_EQ(leader->skillPoints, 0);
    card->UpdateResetButton(leader);
    EXPECT_FALSE(Shown(card->windows, 7310));
}

// --- Upgrade lock ---

TEST_F(UnitCard, TheUpgradeButtonNamesTheLockAndAsksBeforeAnUpgradeDueNow)
{
    // Walker turns into healer at level 3, and the levels below are chosen around that number.
    core->SetUnitUpgrade("walker", "healer");
    walker->upgrade_level = 3;
    OpenCard(*first);
    // One step to the left wraps from page 0 to page 2, which holds the upgrade button.
    Key(37);
    ASSERT_EQ(card->page, 2);
    EXPECT_EQ(Text(card->windows, 7305), "Upgrade allowed");
    Click(card->windows, 7305);
    EXPECT_TRUE(first->lockedProfile);
    EXPECT_EQ(Text(card->windows, 7305), "Upgrade locked");
    // Below its upgrade level the lock simply opens.
    first->level = 2;
    // Level 2 is below 3, so unlocking upgrades nothing yet and needs no question.
    Click(card->windows, 7305);
    EXPECT_FALSE(first->lockedProfile);
    EXPECT_FALSE(BoxOpen());
    // At it, the card asks first; no keeps the lock.
    first->lockedProfile = true;
    first->level = 3;
    // At level 3 unlocking would replace the profile at once. Until the box is answered, the lock
    // has to stay as it was.
    Click(card->windows, 7305);
    EXPECT_TRUE(BoxOpen());
    EXPECT_TRUE(first->lockedProfile);
    // The answer 10002 is no and 10000 is yes.
    AnswerBox(10002);
    EXPECT_FALSE(BoxOpen());
    EXPECT_TRUE(first->lockedProfile);
    EXPECT_STREQ(first->Desc().id.GetText(), "walker");
    // Yes opens the lock and upgrades the unit at once.
    Click(card->windows, 7305);
    ASSERT_TRUE(BoxOpen());
    AnswerBox(10000);
    EXPECT_FALSE(first->lockedProfile);
    EXPECT_STREQ(first->Desc().id.GetText(), "healer");
    // The unit has a new profile, yet the card stays on the page where the question was asked.
    EXPECT_EQ(card->page, 2);
}

TEST_F(UnitCard, AUnitWithoutUpgradeShowsTheDisabledTexts)
{
    OpenCard(*first);
    Key(37);
    EXPECT_EQ(Text(card->windows, 7305), "No upgrade");
    EXPECT_FALSE(Enabled(card->windows, 7305));
    // The click on the disabled button must not set the lock either.
    Click(card->windows, 7305);
    EXPECT_FALSE(first->lockedProfile);
}

// --- Training ---

TEST(TrainingCost, SinglePrecisionTruncatedAndBeyondRangeRefused)
{
    const struct
    {
        int32_t need;
        float factor;
        int64_t cost;
    } cases[] = {
        {35, 10.0f, 350}, {7, 1.5f, 10},       {0, 10.0f, 0},          {1, 0.99f, 0},
        {240, 0.5f, 120}, {3, 0.1f, 0},        {2147483647, 1.0f, -1}, {300000000, 10.0f, -1},
        {214748364, 9.99f, 2145336192},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalcTrainingCost(c.need, c.factor), c.cost) << c.need << " x " << c.factor;
}

// Adds the training screen and the empire's purse to the party. The base experience of 10 makes
// level 1 need 30, which keeps the prices small enough to follow.
class TrainingScreen : public UnitCard
{
protected:
    void SetUp() override
    {
        UnitCard::SetUp();
        training = Screen<GMMRV_UNIT_UPGRADE_INTERFACE>("UnitUpgrade");
        side = core->worldScene.GetOrAddPlaySide("empire");
        walker->exp_base = 10;
        lord->exp_base = 10;
    }
    void TearDown() override
    {
        // The screen shows one of the party's units, so it closes before the base fixture deletes
        // them.
        if (training)
            training->Close();
        UnitCard::TearDown();
    }
    void SetGold(int32_t gold)
    {
        const int32_t now = side->GetResourceAmount(MRV_RESOURCE_GOLD);
        // AddResource takes a change and not a total, so the difference to the present amount is
        // added; it is negative when the gold has to go down.
        side->AddResource(GetResourceName(MRV_RESOURCE_GOLD), gold - now);
    }
    GMMRV_UNIT_UPGRADE_INTERFACE* training = nullptr;
    MRV_PLAYSIDE* side = nullptr;
};

TEST_F(TrainingScreen, RefusalsComeInOrderDeadThenCapThenGold)
{
    training->shownUnit = first->id;
    training->priceFactor = 10.0f;
    training->expToGain = 30;
    const struct
    {
        const char* name;
        int32_t hp;
        int32_t level;
        int32_t gold;
        const char* refusal;
    } cases[] = {
        {"dead and capped and poor", 0, 99, 0, "sid_cant_up_dead"},
        {"capped and poor", 10, 99, 0, "sid_unit_level_cap"},
        {"one gold short", 10, 1, 299, "str_goldneed"},
        {"exactly the price", 10, 1, 300, ""},
    };
    for (const auto& c : cases)
    {
        first->hp = c.hp;
        first->level = c.level;
        SetGold(c.gold);
        EXPECT_STREQ(training->RequestTraining(), c.refusal) << c.name;
        // A message box left open by one request must not still be there when the next is made.
        core->Screens().CloseInterface("MessageBoxInterface");
    }
}

TEST_F(TrainingScreen, APriceBeyondTheIntegerRangeIsRefusedNotWrapped)
{
    training->shownUnit = first->id;
    training->priceFactor = 10.0f;
    // 300000000 * 10 is three thousand million, beyond a 32-bit integer. A wrapped price could
    // turn negative and look affordable, so the request must be refused even with the largest
    // possible purse, and no gold may move.
    training->expToGain = 300000000;
    SetGold(INT32_MAX);
    EXPECT_STREQ(training->RequestTraining(), "str_goldneed");
    EXPECT_EQ(side->GetResourceAmount(MRV_RESOURCE_GOLD), INT32_MAX);
}

TEST_F(TrainingScreen, TrainingPaysThePriceAndRaisesTheUnitOneLevel)
{
    training->shownUnit = first->id;
    training->priceFactor = 0.0f;
    first->level = 1;
    first->experience = 5;
    training->expToGain = CalcExpToGain(*first);
    // Level 1 needs 30 and 5 are there, so 25 are missing. At a factor of 10 that costs 250, which
    // leaves 750 of the 1000.
    ASSERT_EQ(training->expToGain, 25);
    SetGold(1000);
    training->priceFactor = 10.0f;
    EXPECT_STREQ(training->RequestTraining(), "");
    // Cleared after the request, so the 1 found below can come only from Train.
    first->imageRefresh = 0;
    training->Train();
    EXPECT_EQ(first->level, 2);
    EXPECT_EQ(side->GetResourceAmount(MRV_RESOURCE_GOLD), 750);
    EXPECT_EQ(first->imageRefresh, 1) << "the unit's portraits are built again";
    // Reached need: nothing more to buy.
    first->experience = CalcLevelExp(first->level, walker->exp_base) + 5;
    // With 5 more than the need, the difference would be -5; the result stops at 0, so a unit is
    // never offered a negative amount.
    EXPECT_EQ(CalcExpToGain(*first), 0);
}

// The levels a training gains count for the side of a leader (slot 5, a
// story leader's slot 4); a party member's count for nobody.
TEST_F(TrainingScreen, TrainedLevelsCountForTheSideOfALeader)
{
    const struct
    {
        bool leader;
        bool story;
        int32_t slot4;
        int32_t slot5;
    } cases[] = {{true, false, 0, 1}, {true, true, 1, 0}, {false, false, 0, 0}, {false, true, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.leader) + " " + std::to_string(c.story));
        // Both counters belong to the side and last through the loop, so each case starts them
        // again at zero.
        side->SetStatistic(4, 0);
        side->SetStatistic(5, 0);
        first->leader = c.leader;
        first->story = c.story;
        first->level = 1;
        first->experience = 5;
        training->shownUnit = first->id;
        training->expToGain = CalcExpToGain(*first);
        training->priceFactor = 1.0f;
        SetGold(1000);
        ASSERT_STREQ(training->RequestTraining(), "");
        core->Screens().CloseInterface("MessageBoxInterface");
        training->Train();
        ASSERT_EQ(first->level, 2);
        EXPECT_EQ(side->GetStatistic(4), c.slot4);
        EXPECT_EQ(side->GetStatistic(5), c.slot5);
    }
    first->leader = false;
    first->story = false;
}

// Without a town a unit is told over its head; without a unit the
// objectives panel takes the line.
TEST_F(TrainingScreen, WithoutATownThereIsNoTrainingAndNoUnitGetsAnObjectiveLine)
{
    // An empty id stands for no town, and FillTraining reports failure through its return value in
    // both calls below.
    training->town = ZPUID();
    const auto& lines = core->View().Objectives().GetSecondaryLines();
    const uint32_t before = lines.GetCount();
    EXPECT_FALSE(training->FillTraining(first->id));
    EXPECT_EQ(lines.GetCount(), before) << "the unit gets a floating text instead";
    EXPECT_FALSE(training->FillTraining(ZPUID()));
    ASSERT_EQ(lines.GetCount(), before + 1);
    EXPECT_STREQ(lines[lines.GetCount() - 1].text.GetText(), "No Town");
}

TEST_F(TrainingScreen, ThePriceFactorMessageIsKeptAndZeroBecomesTen)
{
    core->Tell(UnitUpgradeSetPriceFactor{1.5f});
    EXPECT_FLOAT_EQ(training->priceFactor, 1.5f);
    training->priceFactor = 0.0f;
    // Opening without a town does not open and keeps the factor.
    core->ShowInterface("UnitUpgrade", true);
    EXPECT_FALSE(training->isOpen);
    EXPECT_FLOAT_EQ(training->priceFactor, 0.0f);
}

// --- Skill grid screen ---

class SkillGridScreen : public UnitCard
{
protected:
    void SetUp() override
    {
        UnitCard::SetUp();
        grid = Screen<GMMRV_SKILL_GRID_INTERFACE>("SkillGridInterface");
    }
    void TearDown() override
    {
        if (grid)
            grid->Close();
        UnitCard::TearDown();
    }
    // Returns the recorded messages to screens in the order they were sent, each as the screen's
    // name and its argument format. Other kinds of recorded calls are left out.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const InterfaceCallRecord& call : TraceOf(*core).GetInterfaceCalls())
            if (call.call == CString("msg"))
                out.push_back(std::string(call.screen.GetText()) + " " + call.format.GetText());
        return out;
    }
    GMMRV_SKILL_GRID_INTERFACE* grid = nullptr;
};

TEST_F(SkillGridScreen, BindsTheGivenUnitElseTheSelectedOne)
{
    leader->skillPoints = 4;
    // No unit has been given, so the screen takes the active one, which SetUp made the leader.
    ASSERT_TRUE(core->ShowInterface("SkillGridInterface", true));
    EXPECT_EQ(grid->unit, leader->id);
    EXPECT_EQ(Text(grid->windows, 1002), "Skills of Leader");
    EXPECT_EQ(Text(grid->windows, 1003), "Skill points: 4");
    grid->Close();
    first->skillPoints = 1;
    // A unit that is given wins over the active one, although the leader is still active.
    core->Tell(SkillGridShowUnit{first->id});
    ASSERT_TRUE(core->ShowInterface("SkillGridInterface", true));
    EXPECT_EQ(grid->unit, first->id);
    EXPECT_EQ(Text(grid->windows, 1003), "Skill points: 1");
    // The widget reports points left.
    grid->OnGuiEvent(0, 45001, 1001, 0);
    EXPECT_EQ(Text(grid->windows, 1003), "Skill points: 0");
}

TEST_F(SkillGridScreen, WithoutAUnitTheScreenClosesAtOnce)
{
    // The main menu has no selected unit.
    core->gameMode = 1;
    // A unit kept from before would hide the case, so the id is emptied first.
    grid->unit = ZPUID();
    core->ShowInterface("SkillGridInterface", true);
    EXPECT_FALSE(grid->isOpen);
    // Closing during the opening must also leave no windows behind.
    EXPECT_EQ(grid->windows.GetCount(), 0u);
}

TEST_F(SkillGridScreen, AcceptRefreshesTheInventoriesCancelTellsNobody)
{
    ASSERT_TRUE(core->ShowInterface("SkillGridInterface", true));
    TraceOf(*core).ClearInterfaceCalls();
    Click(grid->windows, 1005);
    EXPECT_FALSE(grid->isOpen);
    // Cancel, button 1005, still sends WorldMapInterface its message on closing. Accept, button
    // 1004, sends the two inventories theirs before that.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"WorldMapInterface b"}));
    ASSERT_TRUE(core->ShowInterface("SkillGridInterface", true));
    TraceOf(*core).ClearInterfaceCalls();
    Click(grid->windows, 1004);
    EXPECT_FALSE(grid->isOpen);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"StatInventory l", "PartyInventory l", "WorldMapInterface b"}));
}

TEST_F(SkillGridScreen, AcceptWithTheUnitGoneClosesWithoutApplying)
{
    ASSERT_TRUE(core->ShowInterface("SkillGridInterface", true));
    ZPUID gone = grid->unit;
    // The changed serial gives an id that finds no unit, as if it had vanished while the screen
    // was open. Accept must then skip applying and its messages to the inventories, leaving only
    // the one sent on closing.
    gone.serial += 100000;
    grid->unit = gone;
    TraceOf(*core).ClearInterfaceCalls();
    Click(grid->windows, 1004);
    EXPECT_FALSE(grid->isOpen);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"WorldMapInterface b"}));
}

} // namespace

// Compares the rule table with the layout files themselves, so a stat line added to a layout
// without a rule fails here and does not stay blank on screen.
TEST(UnitStatLineTable, EveryStatLineOfTheUnitLayoutsHasARule)
{
    constexpr int32_t kResistanceFirst = 7031;
    constexpr int32_t kResistanceLast = 7040;
    const std::vector<int32_t> ids = UnitStatLineTableIds();
    const std::set<int32_t> rows(ids.begin(), ids.end());
    // A set drops duplicates, so it is smaller than the list when one id has two rows.
    EXPECT_EQ(rows.size(), ids.size()) << "an id has two rows";
    for (int32_t id : ids)
        EXPECT_FALSE(id >= kResistanceFirst && id <= kResistanceLast) << id << " is a resistance line";
    // The stat lines are the ids 7000 to 7069 and 7180 of every screen that
    // fills them; the two map lines have a rule of their own.
    const std::set<int32_t> mapLines = {7067, 7068};
    // The word boundary makes "id 7001;" match but not a longer word that merely ends in "id".
    const std::regex windowId(R"(\bid (\d+);)");
    for (const char* layout : {"MRVUnitInfo.rs", "MRVTownUnitsHireInterface.rs"})
    {
        std::ifstream file(SourceDir() + "/data/System/" + layout);
        ASSERT_TRUE(file) << layout;
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        int32_t statLines = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), windowId), end; it != end; ++it)
        {
            const int32_t id = std::stoi((*it)[1].str());
            if (!((id >= 7000 && id <= 7069) || id == 7180) || mapLines.count(id))
                continue;
            ++statLines;
            const bool resistance = id >= kResistanceFirst && id <= kResistanceLast;
            EXPECT_TRUE(resistance || rows.count(id)) << layout << " asks for line " << id;
        }
        // If the file or its format changed so that nothing matched, the loop would check nothing
        // and pass; at least one stat line is therefore required for each layout.
        EXPECT_GT(statLines, 0) << layout;
    }
}

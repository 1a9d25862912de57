// Screen notices: each notice of the game carries the letters its screen
// reads, a field of a type without a letter makes no notice, a notice
// reaches the screen it names with its values as the screen reads them and
// as the listener keeps them, and a screen reads a notice back only from a
// message that begins with its letters and carries its constants.

#include "core/core_test_support.h"
#include "game/units/zp_screen_notices.h"
#include "kit/core_trace.h"

#include "kernel/zp_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>

using namespace core_test;

namespace {

// Compares the characters at compile time, since two equal literals need not share an address. The
// loop stops at the first difference or at the end of a, so "l" against "ll" ends with 0 against
// 'l' and is unequal.
constexpr bool SameText(const char* a, const char* b)
{
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The whole format has to match, so a field added, removed, reordered or given another type breaks
// the build here.
template <class Notice>
constexpr bool LettersAre(const char* format)
{
    return SameText(kNoticeFormat<Notice>, format);
}

// The letters each screen has always read from the game.
static_assert(LettersAre<ArenaItemUsed>("l"));
static_assert(LettersAre<ArenaRebuildUnitPanels>("l"));
static_assert(LettersAre<ArenaInventoryClosed>("l"));
// A notice's constants have letters of their own. This one is told with a number and a text, but a
// fixed number goes in front, which makes "lls" and not "ls".
static_assert(LettersAre<ArenaAddLogLine>("lls"));
static_assert(LettersAre<ArenaAddPlainLogLine>("ls"));
static_assert(LettersAre<ArenaShowHint>("ss"));
static_assert(LettersAre<ArenaIsFallenPaneShown>("s"));
static_assert(LettersAre<ArenaSetBottomPane>("s"));
static_assert(LettersAre<ArenaAskCover>("sn"));
static_assert(LettersAre<ArenaSelectUnit>("sn"));
static_assert(LettersAre<ArenaUnselectUnit>("s"));
static_assert(LettersAre<ArenaUnitPanelsChanged>("s"));
static_assert(LettersAre<ArenaUnitPanelChanged>("s"));
static_assert(LettersAre<BuffInfoShow>("p"));
static_assert(LettersAre<BuffInfoShowTimed>("pun"));
static_assert(LettersAre<DialogLoadScript>("s"));
static_assert(LettersAre<FullscreenMessageSetText>("s"));
static_assert(LettersAre<HelpReturnToWorldMap>("l"));
static_assert(LettersAre<HelpGoto>("s"));
static_assert(LettersAre<HelpPlayNext>("s"));
static_assert(LettersAre<HelpPlayPrevious>("s"));
static_assert(LettersAre<HelpPlayVideo>("ss"));
static_assert(LettersAre<JournalClear>("s"));
static_assert(LettersAre<JournalClearTasks>("s"));
// The first s is the fixed word "task"; only the other three letters are fields that the reader
// fills.
static_assert(LettersAre<JournalAddTask>("ssbl"));
static_assert(LettersAre<JournalStartDialog>("ss"));
static_assert(LettersAre<JournalAddDialogLine>("sss"));
// The pointer is the only field; the s in front is the word "Save".
static_assert(LettersAre<JournalSave>("sp"));
static_assert(LettersAre<LeaderNameSetUnit>("p"));
static_assert(LettersAre<MainMenuShowPage>("u"));
static_assert(LettersAre<MapObjectInfoShow>("p"));
static_assert(LettersAre<MessageBoxAsk>("ssuu"));
// The closing p is a function: a callback travels as a plain pointer.
static_assert(LettersAre<MessageBoxAskWithAnswer>("ssuup"));
static_assert(LettersAre<MessageBoxAskClosable>("ssuupb"));
static_assert(LettersAre<MessageBoxEnableButton>("bu"));
static_assert(LettersAre<MissionEndShow>("ll"));
static_assert(LettersAre<LoadingClose>("s"));
static_assert(LettersAre<LoadingSetTotal>("l"));
static_assert(LettersAre<LoadingSetBriefingSpeech>("b"));
static_assert(LettersAre<LoadingSetBriefing>("ss"));
static_assert(LettersAre<LoadingPlayerSide>("sls"));
static_assert(LettersAre<PartyInventoryRefresh>("l"));
static_assert(LettersAre<StatInventoryRefresh>("l"));
static_assert(LettersAre<TradeUnitsRefresh>("l"));
static_assert(LettersAre<UnitUpgradeRefresh>("l"));
static_assert(LettersAre<PauseBoxShow>("ssu"));
static_assert(LettersAre<Shop2Open>("nln"));
static_assert(LettersAre<SkillGridShowUnit>("n"));
static_assert(LettersAre<SkillInfoShow>("pn"));
static_assert(LettersAre<SpellCastSetMode>("l"));
static_assert(LettersAre<SplashShowPicture>("s"));
static_assert(LettersAre<StartBattleRefreshButtons>("l"));
static_assert(LettersAre<StartBattleSidesChanged>("b"));
static_assert(LettersAre<TownHireCamp>("n"));
static_assert(LettersAre<TownHireOpen>("ubb"));
static_assert(LettersAre<TownHireOpenForSlot>("ubub"));
static_assert(LettersAre<TownUnitsSelectUnit>("n"));
static_assert(LettersAre<TradeItemsOpen>("nn"));
static_assert(LettersAre<UnitInfoShowUnit>("n"));
static_assert(LettersAre<UnitInfoShowUnitWithHolder>("un"));
static_assert(LettersAre<UnitInfoShowUnitPage>("lun"));
static_assert(LettersAre<UnitInfoShowProfile>("us"));
// Both letters are constants, true and an empty text, so reading this notice answers yes or no and
// fills nothing.
static_assert(LettersAre<UnitInfoIsSticky>("bs"));
static_assert(LettersAre<UnitInfoSwitchUnit>("bn"));
static_assert(LettersAre<UnitUpgradeSetPriceFactor>("f"));
static_assert(LettersAre<WaitPlayerBoxUpdate>("u"));
static_assert(LettersAre<WorldMapUpdateLeaderSelector>("b"));
static_assert(LettersAre<WorldMapSetBuildingTarget>("ss"));

// Types without a letter, fields copied instead of tied, and no screen: no
// notice, so Tell does not compile for them.
template <class T>
struct OneField
{
    // A notice names the screen it goes to in its own type, so Tell needs no screen argument.
    static constexpr const char* kScreen = "Target";
    T value{};
    // std::tie yields references to the members, so the same list serves to send the values and to
    // store what was read.
    auto Fields() { return std::tie(value); }
};
// The letter for int32_t exists, so it is the copy alone that rules this type out: a value read
// into the copy would never reach the member.
struct CopiedField
{
    static constexpr const char* kScreen = "Target";
    int32_t value = 0;
    auto Fields() { return std::tuple<int32_t>(value); }
};
// Differs from an accepted notice only in the missing kScreen.
struct NoScreen
{
    int32_t value = 0;
    auto Fields() { return std::tie(value); }
};
static_assert(ScreenNotice<OneField<int32_t>>);
static_assert(ScreenNotice<OneField<const void*>>);
static_assert(ScreenNotice<OneField<void (*)(int32_t)>>);
// A 64-bit integer is long on some platforms and long long on others, so both spellings are
// checked.
static_assert(!ScreenNotice<OneField<int64_t>>);
static_assert(!ScreenNotice<OneField<long long>>);
// Types are matched exactly: a narrower integer or a double is refused, not converted.
static_assert(!ScreenNotice<OneField<uint16_t>>);
static_assert(!ScreenNotice<OneField<double>>);
// Text has to be const char*; neither a writable pointer nor a std::string stands in for it.
static_assert(!ScreenNotice<OneField<char*>>);
static_assert(!ScreenNotice<OneField<std::string>>);
// An id travels by value under n, so a pointer to one is refused although other pointers pass.
static_assert(!ScreenNotice<OneField<const ZPUID*>>);
static_assert(!ScreenNotice<CopiedField>);
static_assert(!ScreenNotice<NoScreen>);

// A value of the listener's record as "letter:value", as DescribeMessage
// writes what the screen read.
std::string DescribeValue(const InterfaceValue& value)
{
    std::string text;
    // The letter decides which member of the record holds the value; the others say nothing about
    // it.
    switch (value.type)
    {
    case 'b':
    case 'u': text = std::to_string(value.number); break;
    // The cast brings back the sign, so that SpellCastSetMode{-5} is written as "l:-5".
    case 'l': text = std::to_string(intptr_t(value.number)); break;
    case 'f':
    {
        char number[32];
        // %g leaves out trailing zeros, so 0.75f becomes "0.75"; its short form always fits in the
        // 32 characters.
        std::snprintf(number, sizeof number, "%g", value.real);
        text = number;
        break;
    }
    case 's': text = value.text.GetText(); break;
    // Only the serial of an id is written, so these texts do not tell apart ids that differ in
    // their other parts.
    case 'n': text = std::to_string(value.id.serial); break;
    case 'p': text = PointerText(reinterpret_cast<const void*>(value.number)); break;
    // An unknown letter turns into a question mark, which makes the comparison fail visibly.
    default: text = "?"; break;
    }
    return std::string(1, value.type) + ":" + text;
}

std::string DescribeCall(const InterfaceCallRecord& call)
{
    std::string text;
    for (const InterfaceValue& value : call.values)
        text += (text.empty() ? "" : " ") + DescribeValue(value);
    return text;
}

// Only the address of this function is used; the test compares it and does not call it.
void RecordedAnswer(int32_t) {}

using ScreenNotices = CoreTest;

} // namespace

TEST_F(ScreenNotices, EachKindOfValueReachesTheScreenAndTheListenerAsTheScreenReadsIt)
{
    // Only the address counts. The object is no GMMRVActionClass, so the pointer must be passed on
    // without being read through.
    int marker = 0;
    const ZPUID unit{0, 0, 0x1234, 0};
    struct Case
    {
        const char* kind;
        const char* screen;
        // Each notice is a type of its own, so the call is wrapped to let one table hold them all.
        std::function<intptr_t(GMMRVCORE&)> tell;
        const char* format;
        // One text serves both checks, so what the screen read and what the listener kept must
        // agree letter by letter. "constants first" shows the fixed 50003 ahead of the 3 it is
        // told with.
        std::string values;
    };
    const Case cases[] = {
        {"bool", "MRVProgressLoading", [](GMMRVCORE& c) { return c.Tell(LoadingSetBriefingSpeech{true}); }, "b",
         "b:1"},
        {"bool false", "MRVProgressLoading", [](GMMRVCORE& c) { return c.Tell(LoadingSetBriefingSpeech{false}); },
         "b", "b:0"},
        {"unsigned", "MainMenu", [](GMMRVCORE& c) { return c.Tell(MainMenuShowPage{0xFFFFFFFFu}); }, "u",
         "u:4294967295"},
        {"long", "SpellCastInterface", [](GMMRVCORE& c) { return c.Tell(SpellCastSetMode{-5}); }, "l", "l:-5"},
        {"text", "SplashScreen", [](GMMRVCORE& c) { return c.Tell(SplashShowPicture{"Resources\\title.t"}); }, "s",
         "s:Resources\\title.t"},
        {"null text", "SplashScreen", [](GMMRVCORE& c) { return c.Tell(SplashShowPicture{nullptr}); }, "s", "s:"},
        {"id", "SkillGridInterface", [&](GMMRVCORE& c) { return c.Tell(SkillGridShowUnit{unit}); }, "n",
         "n:" + std::to_string(unit.serial)},
        {"pointer", "MapObjectInfo",
         [&](GMMRVCORE& c) { return c.Tell(MapObjectInfoShow{reinterpret_cast<GMMRVActionClass*>(&marker)}); }, "p",
         "p:" + PointerText(&marker)},
        {"function", "MessageBoxInterface",
         [](GMMRVCORE& c) { return c.Tell(MessageBoxAskWithAnswer{"C", "T", 2u, 0u, &RecordedAnswer}); }, "ssuup",
         "s:C s:T u:2 u:0 p:" + PointerText(reinterpret_cast<const void*>(&RecordedAnswer))},
        {"float", "UnitUpgrade", [](GMMRVCORE& c) { return c.Tell(UnitUpgradeSetPriceFactor{0.75f}); }, "f",
         "f:0.75"},
        {"constants first", "ArenaInterface", [](GMMRVCORE& c) { return c.Tell(ArenaAddLogLine{3, "line"}); },
         "lls", "l:50003 l:3 s:line"},
        {"word and id", "UnitInfoInterface", [&](GMMRVCORE& c) { return c.Tell(UnitInfoSwitchUnit{unit}); }, "bn",
         "b:1 n:" + std::to_string(unit.serial)},
    };
    // Some screens appear in two cases but are added once, and all of them before Start. The
    // answer 9 is set so that the loop below can see Tell hand back what the screen returned.
    for (const Case& c : cases)
        if (std::none_of(screens.begin(), screens.end(), [&](const auto& s) { return s->Name() == c.screen; }))
            AddScreen(c.screen).messageAnswer = 9;
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Without the clearing, the calls of earlier cases would still be in the list and the
        // count of one would fail.
        TraceOf(*core).ClearInterfaceCalls();
        EXPECT_EQ(c.tell(*core), 9);
        EXPECT_EQ(Screen(c.screen).lastMessage, c.values);
        ASSERT_EQ(TraceOf(*core).GetInterfaceCalls().GetCount(), 1u);
        const InterfaceCallRecord& call = TraceOf(*core).GetInterfaceCalls()[0];
        EXPECT_STREQ(call.call.GetText(), "msg");
        EXPECT_STREQ(call.screen.GetText(), c.screen);
        EXPECT_STREQ(call.format.GetText(), c.format);
        EXPECT_EQ(DescribeCall(call), c.values);
    }
}

TEST_F(ScreenNotices, ANoticeToAScreenObjectIsRecordedUnderThatScreensName)
{
    TestScreen& caller = AddScreen("Caller");
    caller.messageAnswer = 4;
    Start();
    const ZPUID unit{0, 0, 77, 0};
    // TellTo picks the screen by object, so the record must carry the name "Caller" and not the
    // one in the notice's type.
    EXPECT_EQ(core->Screens().TellTo(&caller, TownUnitsSelectUnit{unit}), 4);
    EXPECT_EQ(caller.lastMessage, "n:77");
    ASSERT_EQ(TraceOf(*core).GetInterfaceCalls().GetCount(), 1u);
    EXPECT_STREQ(TraceOf(*core).GetInterfaceCalls()[0].screen.GetText(), "Caller");
    // Without a screen object the answer is 0 and nothing is recorded, so the count stays at one.
    EXPECT_EQ(core->Screens().TellTo(nullptr, TownUnitsSelectUnit{unit}), 0);
    EXPECT_EQ(TraceOf(*core).GetInterfaceCalls().GetCount(), 1u);
}

TEST_F(ScreenNotices, ANoticeNoScreenTakesIsKeptAndAnsweredByTheListener)
{
    Start();
    // No screen was added, so the answer 5 can come only from the listener.
    TraceOf(*core).SetScreenAnswer("Journal", 5);
    CString saved;
    // The notice carries the address of the string, through which a screen could hand text back;
    // the record keeps just that address.
    EXPECT_EQ(core->Tell(JournalSave{&saved}), 5);
    ASSERT_EQ(TraceOf(*core).GetInterfaceCalls().GetCount(), 1u);
    const InterfaceCallRecord& call = TraceOf(*core).GetInterfaceCalls()[0];
    EXPECT_STREQ(call.screen.GetText(), "Journal");
    EXPECT_STREQ(call.format.GetText(), "sp");
    EXPECT_EQ(DescribeCall(call), "s:Save p:" + PointerText(&saved));
}

TEST(ScreenNoticeReading, AMessageIsReadAsANoticeOnlyWhenItBeginsWithItsLettersAndConstants)
{
    // The fields are written out even after a refusal, which shows whether a failed read touched
    // them: a fresh task gives " second 0", with an empty text before the space.
    auto task = [](MESSAGE& m, std::string& out) {
        JournalAddTask t;
        const bool taken = ReadNotice(m, t);
        out = std::string(t.textId) + " " + (t.main ? "main" : "second") + " " + std::to_string(t.state);
        return taken;
    };
    auto page = [](MESSAGE& m, std::string& out) {
        // The 7 is in none of the messages, so finding it afterwards means that the field was left
        // alone.
        MainMenuShowPage p{7u};
        const bool taken = ReadNotice(m, p);
        out = std::to_string(p.page);
        return taken;
    };
    auto sticky = [](MESSAGE& m, std::string& out) {
        UnitInfoIsSticky s;
        out = "";
        return ReadNotice(m, s);
    };
    // The packs live as long as the test: the messages point into them.
    auto taskPack = PackMessage("ssbl", "task", "T1", true, 2);
    // Differs from the fixed word only in its capital, so constants are compared exactly.
    auto otherWordPack = PackMessage("ssbl", "Task", "T1", true, 2);
    // The word fits, but the message ends before the flag and the state. "T1" must not reach the
    // field, since a notice is taken whole or not at all.
    auto shortTaskPack = PackMessage("ss", "task", "T1");
    // The extra 8 stays in the message: the notice has to match its beginning, not its full
    // length.
    auto longPagePack = PackMessage("ul", 3u, 8);
    // The number would fit, but l is not u, and the letters are compared before the value counts.
    auto wrongPagePack = PackMessage("l", 3);
    auto stickyPack = PackMessage("bs", true, "");
    auto notStickyPack = PackMessage("bs", false, "");
    auto profilePack = PackMessage("bs", true, "healer");
    const struct
    {
        const char* name;
        std::function<bool(MESSAGE&, std::string&)> read;
        MessageArgs args;
        bool taken;
        std::string fields;
        // The next letter after reading: after the notice, or the first.
        char next;
    } cases[] = {
        {"whole task", task, taskPack.Args(), true, "T1 main 2", 0},
        {"another word", task, otherWordPack.Args(), false, " second 0", 's'},
        {"short task", task, shortTaskPack.Args(), false, " second 0", 's'},
        {"page with more after it", page, longPagePack.Args(), true, "3", 'l'},
        {"page of another letter", page, wrongPagePack.Args(), false, "7", 'l'},
        {"empty message", page, MessageArgs{}, false, "7", 0},
        {"sticky question", sticky, stickyPack.Args(), true, "", 0},
        {"false where true is fixed", sticky, notStickyPack.Args(), false, "", 'b'},
        {"a profile where none is fixed", sticky, profilePack.Args(), false, "", 'b'},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MESSAGE message(c.args);
        std::string fields;
        // After a refusal the message stands at its first letter again, so another notice can be
        // tried on it; after a success it stands just behind the notice. 0 means that nothing is
        // left.
        EXPECT_EQ(c.read(message, fields), c.taken);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(message.PeekType(), c.next);
    }
}

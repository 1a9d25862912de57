// The mod exchange: parts, free names and ".bak" renames, requests answered as
// a whole, the checks of replies and parts, and two hub users exchanging a
// pack until both run the same modifications.

#include "files/mods_test_util.h"
#include "kernel/zp_start_params.h"
#include "net/zp_net_mod_exchange.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "platform/win32/win_file.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pack identities are fixed so a test can tell packs apart without reading their contents: two
// packs with the first UUID count as the same modification, even when title and content differ.
const char* const kUuidA = "0000000a-0000-0000-0000-000000000000";
const char* const kUuidB = "0000000b-0000-0000-0000-000000000000";
const char* const kUuidM = "0000000c-0000-0000-0000-000000000000";
// Both exchanges of a test are built for this lobby, and the restart arguments must carry the same
// number back as decimal text.
constexpr uint64_t kExchangeLobby = 0x0186000000000077ull;

// The messages one transport delivered in a frame, each with the sender the
// transport names.
struct ExchangeInbox
{
    // Borrowed from the ExchangeUser that holds the inbox. It is asked for the sender while a
    // message is being delivered, so it must be set before the first Pump.
    const ZP_NET_STEAM* net = nullptr;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> messages;
};
// The callback gets no pointer to its user, so this says whose inbox is being filled. Pump sets it
// just around Process; while it is null, a delivered message is dropped.
ExchangeInbox* s_exchangeInbox = nullptr;

// Copies the message, because the handlers run after the transport has finished its frame. The
// total length is the little-endian number at byte 4: a value of 44 there copies bytes 0 to 43.
void ExchangeCollect(uint32_t, const uint8_t* message)
{
    if (s_exchangeInbox && message)
        s_exchangeInbox->messages.emplace_back(s_exchangeInbox->net->GetMessageSource().user,
                                               std::vector<uint8_t>(message, message + LoadU32LE(message + 4)));
}

// The names in a folder, hidden ones too.
std::vector<std::string> FolderNames(const std::string& folder)
{
    // A folder that can't be opened gives the same empty list as an empty folder. Names come in
    // directory order, so a caller may compare the whole list only when it expects at most one
    // name.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

// One machine: its transport on the hub, its user folder and modifications,
// and the host of its exchange that records questions, notices and restarts.
class ExchangeUser final : public ModExchangeHost
{
public:
    // The initializers run in the order the members are declared, and AddUser reads the
    // parameters, which hide the members of the same names here.
    ExchangeUser(SteamNetHub& hub, uint64_t id, const std::string& name, const std::string& userFolder)
        : id(id), name(name), folder(userFolder), backend(hub.AddUser(id, name))
    {
        // The user folder must come before its two subfolders. Results are not looked at, so a
        // folder that already exists is accepted.
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "/Mods").c_str(), 0700);
        mkdir((folder + "/Maps").c_str(), 0700);
        // An empty set of modifications lets Mods() be called even before the first Start.
        mods = std::make_unique<ZP_MODIFICATIONS>();
        mods->SetFileAccess(&access);
        net.SetBackend(backend.get());
        net.SetMessageCallback(&ExchangeCollect);
        net.Init();
        inbox.net = &net;
    }

    // Loads the modifications of the setting (a start of the program).
    void Start()
    {
        // A fresh object drops all that the previous start had loaded, as a real restart of the
        // process would.
        mods = std::make_unique<ZP_MODIFICATIONS>();
        mods->SetFileAccess(&access);
        CString accepted;
        mods->Load(true, accepted, false, setting.c_str(), (folder + "/Mods\\").c_str(), (folder + "/Maps\\").c_str(),
                   "Resources\\", "System\\");
        // The setting becomes what Load accepted, not what was asked for. Tests compare it after
        // Start to prove that their pack really was loaded.
        setting = accepted.GetText();
    }

    // Runs one frame in three steps: the transport fills the inbox, the exchange handles what came
    // in, then the exchange gets its Update. A user without an exchange still receives, but its
    // messages are thrown away.
    void Pump()
    {
        s_exchangeInbox = &inbox;
        net.Process(2);
        s_exchangeInbox = nullptr;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> taken;
        // Handling a message may send others, so the list is moved out first and can't change
        // while the loop walks over it.
        taken.swap(inbox.messages);
        for (const auto& [sender, m] : taken)
        {
            if (exchange)
                exchange->OnMessage(m.data(), sender);
        }
        // Update runs on every frame, with or without messages, so that work spread over several
        // frames goes on.
        if (exchange)
            exchange->Update(true);
    }

    uint64_t LocalId() override { return id; }
    uint64_t OwnerId() override { return ownerId; }
    // Everyone but the user itself is called "peer", which is the name the tests expect in
    // notices.
    std::string PersonaName(uint64_t who) override { return who == id ? name : "peer"; }
    // Stays empty until Join copies the owner's identity here, in place of lobby data published by
    // a real lobby.
    std::string LobbyIdentity() override { return lobbyIdentity; }
    bool SendToPeer(uint64_t peer, uint8_t* message) override { return net.SendMessage(peer, message); }
    void PrepareSend(uint64_t peer, uint64_t bytes) override { ModExchangeTransportRoom(net, peer, bytes); }
    void PostNotice(const char* key, const char* first, const char* second) override
    {
        // A null argument becomes an empty text, so both separating blanks are there whatever was
        // passed.
        notices.push_back(std::string(key) + " " + (first ? first : "") + " " + (second ? second : ""));
    }
    // Questions are only recorded. The exchange waits until the test calls Answer, which lets a
    // test change files or state between the question and the answer.
    void ShowQuestion(ModQuestion which, const std::string& text) override { questions.push_back({which, text}); }
    void CloseQuestion() override {}
    void MarkLobbyScreenForRefresh() override {}
    void LeaveLobbyToMainMenu() override { left = true; }
    ZP_MODIFICATIONS& Mods() override { return *mods; }
    // Returns the text id itself, so expected texts in the tests are ids and don't depend on a
    // language.
    std::string Translate(const char* textId) override { return textId; }
    std::string GetModificationsSetting() override { return setting; }
    // What the exchange saves here is what the next Start loads; this is how a download takes
    // effect after the simulated restart.
    void SaveModificationsSetting(const std::string& value) override { setting = value; }
    // Nothing restarts. A test that wants the restart drops the exchange and calls Start itself.
    void RequestRestart(const std::vector<std::string>& arguments) override { restart = arguments; }

    uint64_t id;
    std::string name;
    std::string folder;
    // The transport is handed a raw pointer to this, so it is declared before net and therefore
    // destroyed after it.
    std::unique_ptr<SteamNetHubUser> backend;
    ZP_NET_STEAM net;
    // Declared before access, which is built from it, and before mods, which is given a pointer to
    // access. Reordering these three would leave pointers to destroyed objects at the end of a
    // test.
    PackTable packs;
    PackTableFileAccess access{packs};
    std::unique_ptr<ZP_MODIFICATIONS> mods;
    ExchangeInbox inbox;
    // Null until Join or the test creates it. It works through this host, so it is declared after
    // the members it reaches and goes away before them.
    std::unique_ptr<ModExchange> exchange;
    uint64_t ownerId = 0;
    std::string lobbyIdentity;
    std::string setting;
    std::vector<std::pair<ModQuestion, std::string>> questions;
    std::vector<std::string> notices;
    std::vector<std::string> restart;
    bool left = false;
};

// Sets up an owner and a member on one hub, with folders of their own below a shared program
// folder. A test writes packs, calls Start on both users, then Join, and from there moves messages
// with Frames and replies to questions with AnswerLast.
class ModExchangeHub : public ::testing::Test
{
protected:
    ModExchangeHub()
    {
        // The list of pending moves belongs to the whole process. It is emptied before and after
        // each test so that renames planned by one test are not counted or carried out by another.
        GetStartParams().pendingMoves.RemoveAll();
        // Both users name the same owner, so the member's request has a machine to go to.
        owner.ownerId = member.ownerId = owner.id;
    }
    ~ModExchangeHub() override { GetStartParams().pendingMoves.RemoveAll(); }

    // The title also names the text file inside the pack, and the content sets how much data the
    // pack carries.
    std::string Pack(const std::string& title, const char* uuid, const std::string& content)
    {
        return ModPack(title, uuid, "Mod", {{"resources\\" + title + ".txt", content}});
    }
    void Frames(int n)
    {
        // The owner is pumped first, so what the member sends in its own Pump can't be handled by
        // the owner before the next frame. Tests allow a few frames for each trip for this reason.
        for (int i = 0; i < n; ++i)
        {
            owner.Pump();
            member.Pump();
        }
    }
    // The member's exchange after the owner's identity is published.
    void Join()
    {
        // Needs a started owner, because the identity text comes from its loaded modifications. It
        // is set before the member's exchange exists, so the exchange finds it from the beginning.
        member.lobbyIdentity = owner.Mods().GetIdentityText().GetText();
        member.exchange = std::make_unique<ModExchange>(member, kExchangeLobby, 1, true);
        owner.exchange = std::make_unique<ModExchange>(owner, kExchangeLobby, 1, false);
    }
    // Answers the last question the user saw.
    static void AnswerLast(ExchangeUser& user, bool ok)
    {
        // A failed ASSERT leaves just this helper; the calling test goes on with its next line.
        ASSERT_FALSE(user.questions.empty());
        user.exchange->Answer(user.questions.back().first, ok);
    }

    // The folder and the hub are used by the initializers of both users, so they must be declared
    // first and are destroyed last.
    ProgramFolder program;
    SteamNetHub hub;
    ExchangeUser owner{hub, 0x0110000100000101ull, "owner", program.Dir().Path() + "/owner"};
    ExchangeUser member{hub, 0x0110000100000102ull, "member", program.Dir().Path() + "/member"};
};

TEST(ModExchangeParts, PacksTravelInPartsOfTenThousandBytes)
{
    // For 25000 bytes the parts start at 0, 10000 and 20000, and the third is the last with 5000.
    // An exact 10000 must not add an empty second part, and a size of 0 gives no part at all,
    // hence none marked as last.
    const struct
    {
        uint32_t size;
        std::vector<uint32_t> lengths;
    } cases[] = {
        {25000, {10000, 10000, 5000}}, {10000, {10000}}, {10001, {10000, 1}}, {1, {1}}, {0, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<ModPart> parts = SplitModParts(c.size);
        ASSERT_EQ(parts.size(), c.lengths.size()) << c.size;
        uint32_t offset = 0;
        for (size_t i = 0; i < parts.size(); ++i)
        {
            EXPECT_EQ(parts[i].offset, offset) << c.size;
            EXPECT_EQ(parts[i].length, c.lengths[i]) << c.size;
            EXPECT_EQ(parts[i].last, i + 1 == parts.size()) << c.size;
            offset += parts[i].length;
        }
    }
}

TEST(ModExchangeParts, FreeNamesCountUpTheTrailingDigits)
{
    // A name without digits gets a 1. Otherwise the number at the end grows by one and may get
    // longer, as from "a99" to "a100"; a name made of digits alone counts too, from "7" to "8".
    const struct
    {
        const char* name;
        const char* next;
    } cases[] = {{"foo", "foo1"}, {"foo1", "foo2"}, {"foo9", "foo10"}, {"a99", "a100"}, {"7", "8"}, {"x09", "x10"}};
    for (const auto& c : cases)
        EXPECT_EQ(NextFreeName(c.name), c.next) << c.name;
}

TEST(ModExchangeParts, PackNamesArePlainFileNames)
{
    // The pairs mark the borders of the rule: the longest length allowed and one more, a single
    // dot inside a name against two in a row, a dash or dot inside against one in front. The name
    // with a NUL is given its length of 5, as it would otherwise end at "nul" and be accepted.
    const struct
    {
        std::string name;
        bool plain;
    } names[] = {
        {"Banners", true},
        {"Ridge", true},
        {"my_pack-2.v1", true},
        {"7", true},
        {"_x", true},
        {std::string(MOD_PACK_NAME_MAX, 'a'), true},
        {std::string(MOD_PACK_NAME_MAX + 1, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"a..b", false},
        {".hidden", false},
        {"-rf", false},
        {"--help", false},
        {"sub\\foo", false},
        {"a/b", false},
        {"c:foo", false},
        {"evil\nname", false},
        {"evil\r", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {"\x1b[31m", false},
        {"my pack 2", false},
        {"a;b", false},
        {"$(x)", false},
        {"a*b", false},
        {"B\xc3\xa4nner", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(IsPlainPackName(n.name), n.plain) << n.name;
}

TEST(ModExchangeParts, MessagesReadBackAndRefuseWhatLeavesThem)
{
    std::vector<uint8_t> request;
    UUID a{};
    ASSERT_TRUE(UuidFromText(kUuidA, a));
    // Two records of the same UUID but different kinds show that the kind is carried for each
    // record, not for the whole request.
    ASSERT_TRUE(BuildModsRequest(request, 77, {{a, 0}, {a, 1}}));
    uint64_t requester = 0;
    std::vector<ModWanted> wanted;
    std::string reason;
    ASSERT_TRUE(ReadModsRequest(request.data(), uint32_t(request.size()), requester, wanted, reason)) << reason;
    EXPECT_EQ(requester, 77u);
    ASSERT_EQ(wanted.size(), 2u);
    EXPECT_EQ(wanted[1].kind, 1);
    EXPECT_EQ(memcmp(&wanted[0].uuid, &a, 16), 0);
    // A count that runs past the end.
    StoreU32LE(request.data() + 40, 3);
    // The message holds two records, so a count of three must be refused instead of reading beyond
    // its end.
    EXPECT_FALSE(ReadModsRequest(request.data(), uint32_t(request.size()), requester, wanted, reason));

    std::vector<uint8_t> data = BuildModsData(0, 0, true, reinterpret_cast<const uint8_t*>("abc"), 3);
    ModDataPart part;
    ASSERT_TRUE(ReadModsData(data.data(), uint32_t(data.size()), part, reason)) << reason;
    EXPECT_EQ(part.length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(part.bytes), 3), "abc");
    // Claims a huge length while three bytes follow. The value is close to the largest signed
    // 32-bit number, so adding it to a position could overflow a signed sum and make a careless
    // bounds check pass.
    StoreU32LE(data.data() + 45, 0x7FFFFFF0u);
    EXPECT_FALSE(ReadModsData(data.data(), uint32_t(data.size()), part, reason));

    std::string list = "mod:a, map:b";
    // The list goes in by pointer because a null list has its own meaning: the request is
    // declined.
    std::vector<uint8_t> reply = BuildModsReply(5, &list);
    uint32_t total = 0;
    std::string read;
    ASSERT_TRUE(ReadModsReply(reply.data(), uint32_t(reply.size()), total, read, reason));
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(read, list);
    reply.back() = 'x'; // no NUL before the end
    EXPECT_FALSE(ReadModsReply(reply.data(), uint32_t(reply.size()), total, read, reason));
}

TEST_F(ModExchangeHub, TwoUsersEndWithTheSameIdentityAfterOneDownloadAndRestart)
{
    program.Write("owner/Mods/Banners.zppack", Pack("Banners", kUuidA, std::string(25000, 'b')));
    owner.setting = "mod:Banners";
    owner.Start();
    member.Start();
    ASSERT_EQ(owner.setting, "mod:Banners");
    // The exchange compares identities, so they must differ here or the member would have nothing
    // to ask for.
    ASSERT_NE(owner.Mods().GetIdentityText(), member.Mods().GetIdentityText());

    Join();
    // Call this before looking at the state or answering: asking for the status also moves the
    // exchange on, and the download question must be there afterwards.
    EXPECT_EQ(member.exchange->GetStatusText(), "");
    ASSERT_EQ(member.exchange->state, MODX_DOWNLOAD_QUESTION);
    ASSERT_EQ(member.questions.size(), 1u);
    // The text is the untranslated id followed by the pack's name in quotes, since Translate
    // returns its argument.
    EXPECT_EQ(member.questions[0].second, "net_need_download_mods 'Banners'");
    AnswerLast(member, true);
    // The yes sends the request at once, so the state has changed before any frame has run.
    EXPECT_EQ(member.exchange->state, MODX_REQUEST_SENT);

    // Brings the request to the owner, whose exchange then waits for an answer; no pack data moves
    // until the owner agrees.
    Frames(3);
    ASSERT_EQ(owner.questions.size(), 1u);
    EXPECT_EQ(owner.questions[0].first, ModQuestion::Request);
    AnswerLast(owner, true);
    Frames(6);
    ASSERT_EQ(owner.notices.size(), 1u);
    // A result of 0 from rfind with start 0 means the notice begins with this text. What follows
    // the peer's name is left open.
    EXPECT_EQ(owner.notices[0].rfind("msg_send_mods peer ", 0), 0u) << owner.notices[0];
    EXPECT_EQ(member.exchange->state, MODX_CHECK);
    EXPECT_EQ(member.exchange->received, member.exchange->expectedBytes);
    EXPECT_EQ(member.exchange->lastSaved, "Banners.zppack");

    // The finished download rests in the check state until the status is asked for again; that
    // call compares the saved packs with what was wanted and raises the restart question.
    EXPECT_EQ(member.exchange->GetStatusText(), "");
    ASSERT_EQ(member.exchange->state, MODX_RESTART_QUESTION);
    EXPECT_EQ(member.questions.back().first, ModQuestion::Restart);
    AnswerLast(member, true);
    // The two arguments are "+connect" and the lobby's number, which the parser below has to
    // understand.
    ASSERT_EQ(member.restart.size(), 2u);
    EXPECT_EQ(member.restart[0], "+connect");

    // The restart: the arguments select the join and the setting loads the pack.
    StartParams params;
    CDynamicArray<CString> args;
    args.Add(CString("MorvainOreth"));
    for (const std::string& a : member.restart)
        args.Add(CString(a.c_str()));
    ParseCommandLineArgs(params, args);
    EXPECT_EQ(params.startMode, START_MODE_JOIN_INVITE);
    EXPECT_EQ(std::string(params.startArgument.GetText()), std::to_string(kExchangeLobby));
    // Start replaces the object that Mods() refers to, so the exchange using it has to go first.
    member.exchange.reset();
    member.Start();
    // The test never sets the member's setting itself; it was saved by the exchange when the
    // restart was accepted.
    EXPECT_EQ(member.setting, "mod:Banners");
    EXPECT_STREQ(member.Mods().GetIdentityText().GetText(), owner.Mods().GetIdentityText().GetText());
}

TEST_F(ModExchangeHub, SameIdentityAsksNothing)
{
    // Title, UUID and content are the same on both sides, so the identities agree and the member
    // stays idle without a question.
    program.Write("owner/Mods/Banners.zppack", Pack("Banners", kUuidA, "b"));
    program.Write("member/Mods/Banners.zppack", Pack("Banners", kUuidA, "b"));
    owner.setting = member.setting = "mod:Banners";
    owner.Start();
    member.Start();
    Join();
    EXPECT_EQ(member.exchange->GetStatusText(), "");
    EXPECT_EQ(member.exchange->state, MODX_IDLE);
    EXPECT_TRUE(member.questions.empty());
}

TEST_F(ModExchangeHub, ARequestForAPackTheOwnerLacksIsDeclinedAsAWhole)
{
    program.Write("owner/Mods/Banners.zppack", Pack("Banners", kUuidA, "b"));
    owner.setting = "mod:Banners";
    owner.Start();
    member.Start();
    Join();
    // The member asks for Banners and for a pack the owner does not have.
    UUID other{};
    ASSERT_TRUE(UuidFromText(kUuidB, other));
    // The question must be raised before the foreign UUID is added, and the UUID must be added
    // before the yes, because the yes sends the list as it stands then.
    member.exchange->GetStatusText();
    member.exchange->wantedMods.push_back(other);
    AnswerLast(member, true);
    Frames(6);
    // The owner's machine declines without asking its user, and Banners isn't sent either although
    // the owner has it: one unknown pack is enough to refuse the whole request.
    EXPECT_TRUE(owner.questions.empty());
    EXPECT_TRUE(owner.exchange->requests.empty());
    EXPECT_EQ(member.exchange->state, MODX_REJECTED);
    EXPECT_EQ(member.exchange->GetStatusText(), "net_reject_mods");
    DIR* dir = opendir((member.folder + "/Mods").c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    // Adds one for each name that doesn't begin with a dot, which leaves out "." and "..".
    while (dirent* e = readdir(dir))
        entries += e->d_name[0] != '.';
    closedir(dir);
    EXPECT_EQ(entries, 0);
}

TEST_F(ModExchangeHub, TheOwnersNoDeclinesAndCancelLeaves)
{
    program.Write("owner/Mods/Banners.zppack", Pack("Banners", kUuidA, "b"));
    owner.setting = "mod:Banners";
    owner.Start();
    member.Start();
    Join();
    member.exchange->GetStatusText();
    AnswerLast(member, true);
    Frames(3);
    // The owner's no travels back as a reply without a list, which the member takes as a
    // rejection.
    AnswerLast(owner, false);
    Frames(4);
    EXPECT_EQ(member.exchange->state, MODX_REJECTED);

    // A new exchange starts over from the beginning, so the download question comes again and can
    // be refused this time. Refusing it takes the member out of the lobby.
    member.exchange = std::make_unique<ModExchange>(member, kExchangeLobby, 0, true);
    member.exchange->GetStatusText();
    AnswerLast(member, false);
    EXPECT_TRUE(member.left);
}

TEST_F(ModExchangeHub, ReceivedPacksTakeFreeNamesAndRetireTheSameUuid)
{
    member.Start();
    // This pack has the UUID of the one received later but another content, so it is both a taken
    // file name and the older version to be retired.
    program.Write("member/Mods/foo.zppack", Pack("Old", kUuidA, "old"));
    const struct
    {
        const char* existing; // written before the save (empty: none)
        const char* saved;
    } cases[] = {{"", "foo1.zppack"}, {"foo2.zppack", "foo3.zppack"}};
    for (const auto& c : cases)
    {
        GetStartParams().pendingMoves.RemoveAll();
        if (*c.existing)
            program.Write(std::string("member/Mods/") + c.existing, "not a pack");
        // The first case left a pack of the same UUID in foo1. Overwriting it keeps the name taken
        // but removes that UUID, so that foo.zppack stays the single pack to retire. The search
        // then goes from foo over foo1 and foo2 to foo3.
        if (std::string(c.saved) == "foo3.zppack")
            program.Write("member/Mods/foo1.zppack", "taken");
        ModExchange exchange(member, kExchangeLobby, 0, false);
        // The list and the bytes are set by hand, as if a download had just delivered its last
        // part, so that saving is tested without any messages.
        exchange.files = {"mod:foo"};
        std::string bytes = Pack("New", kUuidA, "new");
        exchange.buffer.assign(bytes.begin(), bytes.end());
        ASSERT_TRUE(exchange.SaveReceivedFile());
        EXPECT_EQ(exchange.lastSaved, c.saved);
        // The older pack of the same UUID goes to ".bak" after the program ends.
        ASSERT_EQ(GetStartParams().pendingMoves.GetCount(), 1u) << c.saved;
        std::string from = GetStartParams().pendingMoves[0].from.GetText();
        std::string to = GetStartParams().pendingMoves[0].to.GetText();
        EXPECT_NE(from.find("foo.zppack"), std::string::npos) << from;
        EXPECT_EQ(to, from + ".bak");
    }
    // The move planned by the first case was cleared at the start of the second, so one rename is
    // left to carry out. Until this call foo.zppack was still in place, which is why its name
    // counted as taken in both cases.
    GetStartParams().ExecutePendingMoves();
    struct stat info;
    EXPECT_EQ(stat((member.folder + "/Mods/foo.zppack.bak").c_str(), &info), 0);
    EXPECT_NE(stat((member.folder + "/Mods/foo.zppack").c_str(), &info), 0);
}

TEST_F(ModExchangeHub, AFileOfABadNameIsNotSaved)
{
    member.Start();
    // Saving checks the name itself, apart from the check made when a reply arrives. An empty name
    // after the prefix and an unknown prefix are refused with the same message, and neither folder
    // may get a file.
    for (const char* file : {"mod:-rf", "map:.hidden", "mod:a\nb", "mod:sub/foo", "mod:", "zip:foo"})
    {
        LogCapture log;
        ModExchange exchange(member, kExchangeLobby, 0, false);
        exchange.files = {file};
        exchange.buffer.assign(10, 'p');
        EXPECT_FALSE(exchange.SaveReceivedFile()) << file;
        EXPECT_TRUE(log.Contains("is not a plain pack name")) << file << "\n" << log.Text();
        EXPECT_TRUE(FolderNames(member.folder + "/Mods").empty()) << file;
        EXPECT_TRUE(FolderNames(member.folder + "/Maps").empty()) << file;
    }
}

TEST_F(ModExchangeHub, BadRepliesAndPartsEndTheDownloadWithoutWriting)
{
    member.Start();
    const std::string part(100, 'p');
    // All parts take their bytes from the same text of 100 characters, so length must not be more
    // than 100.
    auto data = [&](int32_t index, uint32_t offset, bool last, uint32_t length) {
        return BuildModsData(index, offset, last, reinterpret_cast<const uint8_t*>(part.data()), length);
    };
    // The table keeps a pointer into this string, so it must live as long as the table.
    const std::string longName = "mod:" + std::string(MOD_PACK_NAME_MAX + 1, 'a');
    // The expected state is 7 after a refusal, 6 while parts are still due, 5 after a decline and
    // 1 when the file is complete. In the first case 150 bytes are announced: the first 100 fit,
    // the next 100 would make 200, so the download ends. The largest total allowed is accepted and
    // one byte more is refused.
    const struct
    {
        const char* what;
        uint32_t total;
        const char* list;
        uint32_t asked;
        std::vector<std::vector<uint8_t>> parts;
        int32_t state;
        const char* log; // the refusal's line, for state 7
    } cases[] = {
        {"part past the announced size", 150, "mod:foo", 1, {data(0, 0, false, 100), data(0, 100, true, 100)}, 7,
         "more bytes than the reply announced"},
        {"total past the bound", MOD_TRANSFER_MAX_BYTES + 1, "mod:foo", 1, {}, 7, "bytes announced, more than"},
        {"largest total", MOD_TRANSFER_MAX_BYTES, "mod:foo", 1, {data(0, 0, false, 100)}, 6, nullptr},
        {"more files than asked", 100, "mod:foo, mod:bar", 1, {}, 7, "more files than asked"},
        {"name with a folder", 100, "mod:sub\\foo", 1, {}, 7, "bad file name"},
        {"name with ..", 100, "map:..", 1, {}, 7, "bad file name"},
        {"name with a line break", 100, "mod:evil\r\n[EE] forged", 1, {}, 7, "bad file name"},
        {"name with a leading dash", 100, "mod:-rf", 1, {}, 7, "bad file name"},
        {"name with a leading dot", 100, "map:.hidden", 1, {}, 7, "bad file name"},
        {"name with a blank", 100, "mod:my pack", 1, {}, 7, "bad file name"},
        {"name too long", 100, longName.c_str(), 1, {}, 7, "bad file name"},
        {"unknown prefix", 100, "zip:foo", 1, {}, 7, "bad file name"},
        {"part out of order", 200, "mod:foo", 1, {data(0, 100, true, 100)}, 7, "Receive mods data error"},
        {"part of another file", 200, "mod:foo", 1, {data(1, 0, true, 100)}, 7, "Receive mods data error"},
        {"sending failure", 200, "mod:foo", 1, {BuildModsData(-1, 0, false, nullptr, 0)}, 7,
         "Receive mods data error"},
        {"declined", 0, nullptr, 1, {}, 5, nullptr},
        {"a whole file", 100, "mod:foo", 1, {data(0, 0, true, 100)}, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        ModExchange exchange(member, kExchangeLobby, 0, false);
        // Only the number of wanted packs matters here: a reply that lists two files for one
        // wanted pack is refused.
        exchange.wantedMods.resize(c.asked);
        // Records the owner as the machine asked, without which the replies below would be
        // ignored. No frame runs, so the owner never handles this request and the messages come
        // straight from the table.
        exchange.SendModsRequest();
        ASSERT_EQ(exchange.provider, owner.id);
        std::string list = c.list ? c.list : "";
        std::vector<uint8_t> reply = BuildModsReply(c.total, c.list ? &list : nullptr);
        exchange.OnMessage(reply.data(), owner.id);
        for (const auto& p : c.parts)
            exchange.OnMessage(p.data(), owner.id);
        EXPECT_EQ(exchange.state, c.state) << c.what;
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << c.what << "\n" << log.Text();
        }
        // A download holds what arrived, never what a reply announced.
        EXPECT_LE(exchange.buffer.capacity(), MOD_PART_BYTES) << c.what;
        const std::vector<std::string> saved = FolderNames(member.folder + "/Mods");
        // Nothing may be left in the folder after a failed, declined or unfinished download; a
        // file appears only when the last part has arrived.
        EXPECT_EQ(saved, c.state == 1 ? std::vector<std::string>{"foo.zppack"} : std::vector<std::string>{})
            << c.what;
        EXPECT_TRUE(FolderNames(member.folder + "/Maps").empty()) << c.what;
        if (c.state == 1)
        {
            // A part after the end of the download changes nothing.
            exchange.OnMessage(data(0, 0, true, 100).data(), owner.id);
            EXPECT_EQ(exchange.state, 1) << c.what;
            // Empties the folder again, as a further case would otherwise find the name taken and
            // save as foo1.zppack.
            unlink((member.folder + "/Mods/foo.zppack").c_str());
        }
    }
}

TEST_F(ModExchangeHub, RepliesAndPartsCountOnlyFromTheMachineAsked)
{
    member.Start();
    // This number is not registered on the hub; it is only passed to OnMessage as the sender.
    const uint64_t stranger = 0x0110000100000109ull;
    const std::string bytes(100, 'p');
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    ModExchange exchange(member, kExchangeLobby, 0, false);
    exchange.wantedMods.resize(1);
    exchange.SendModsRequest();
    const std::string list = "mod:foo";
    const std::vector<uint8_t> reply = BuildModsReply(200, &list);
    // The steps share one exchange, so their order matters: the stranger tries while a reply is
    // awaited and again while parts are, and each time state and byte count must stay as they
    // were. The owner's two parts then bring the count from 0 over 100 to the announced 200.
    const struct
    {
        const char* what;
        std::vector<uint8_t> message;
        uint64_t sender;
        const char* log;
        int32_t state;
        uint32_t received;
    } steps[] = {
        {"a stranger's reply", reply, stranger, "Ignore mods reply from", MODX_REQUEST_SENT, 0},
        {"a stranger's decline", BuildModsReply(0, nullptr), stranger, "Ignore mods reply from", MODX_REQUEST_SENT, 0},
        {"the owner's reply", reply, owner.id, nullptr, MODX_RECEIVING, 0},
        {"a stranger's part", BuildModsData(0, 0, false, p, 100), stranger, "Ignore mods data part from",
         MODX_RECEIVING, 0},
        {"a stranger's failure report", BuildModsData(-1, 0, false, nullptr, 0), stranger,
         "Ignore mods data part from", MODX_RECEIVING, 0},
        {"the owner's first part", BuildModsData(0, 0, false, p, 100), owner.id, nullptr, MODX_RECEIVING, 100},
        {"the owner's last part", BuildModsData(0, 100, true, p, 100), owner.id, nullptr, MODX_CHECK, 200},
    };
    for (const auto& step : steps)
    {
        LogCapture log;
        exchange.OnMessage(step.message.data(), step.sender);
        EXPECT_EQ(exchange.state, step.state) << step.what;
        EXPECT_EQ(exchange.received, step.received) << step.what;
        if (step.log)
        {
            EXPECT_TRUE(log.Contains(step.log)) << step.what << "\n" << log.Text();
        }
    }
    EXPECT_EQ(FolderNames(member.folder + "/Mods"), std::vector<std::string>{"foo.zppack"});
}

TEST_F(ModExchangeHub, ARequestIsAnsweredToTheMachineItCameFrom)
{
    program.Write("owner/Mods/Banners.zppack", Pack("Banners", kUuidA, "b"));
    owner.setting = "mod:Banners";
    owner.Start();
    member.Start();
    // A third user on the hub without an exchange. Frames doesn't pump it, so it sends through its
    // transport directly and whatever is sent to it is not handled.
    ExchangeUser stranger{hub, 0x0110000100000103ull, "stranger", program.Dir().Path() + "/stranger"};
    stranger.ownerId = owner.id;
    stranger.Start();
    Join();
    UUID a{};
    ASSERT_TRUE(UuidFromText(kUuidA, a));
    // Through the transport: a request in the member's name from the stranger.
    {
        LogCapture log;
        std::vector<uint8_t> forged;
        // The message names the member as requester while the transport names the stranger as
        // sender. The owner must notice the difference, or the packs would go to a machine that
        // never asked.
        ASSERT_TRUE(BuildModsRequest(forged, member.id, {{a, 0}}));
        stranger.net.SendMessage(owner.id, forged.data());
        Frames(2);
        EXPECT_TRUE(log.Contains("Bad mods request: requester [" + std::to_string(member.id) + "] is not its sender [" +
                                 std::to_string(stranger.id) + "]"))
            << log.Text();
        EXPECT_TRUE(owner.exchange->requests.empty());
        EXPECT_TRUE(owner.questions.empty());
    }
    // The same request in its own name is taken, and to be answered to it.
    std::vector<uint8_t> own;
    ASSERT_TRUE(BuildModsRequest(own, stranger.id, {{a, 0}}));
    stranger.net.SendMessage(owner.id, own.data());
    Frames(2);
    ASSERT_EQ(owner.exchange->requests.size(), 1u);
    // The request waits for the owner's answer with the sender's id kept beside it, which decides
    // where the packs will go.
    EXPECT_EQ(owner.exchange->requests[0].requester, stranger.id);
}

TEST_F(ModExchangeHub, AnOwnersPackWithoutAPlainNameIsDeclined)
{
    program.Write("owner/Mods/my banners.zppack", Pack("Banners", kUuidA, "b"));
    owner.setting = "mod:my banners";
    owner.Start();
    member.Start();
    // A blank in the file name doesn't stop the pack from loading on the owner's machine; the rule
    // for plain names applies only when it is to be sent.
    ASSERT_EQ(owner.setting, "mod:my banners");
    Join();
    member.exchange->GetStatusText();
    AnswerLast(member, true);
    LogCapture log;
    Frames(4);
    EXPECT_TRUE(log.Contains("Can't send mod file my banners: not a plain pack name")) << log.Text();
    // The request was dropped without a question to the owner, and the member sees the same
    // rejection as after a no.
    EXPECT_TRUE(owner.exchange->requests.empty());
    EXPECT_EQ(member.exchange->state, MODX_REJECTED);
    EXPECT_TRUE(FolderNames(member.folder + "/Mods").empty());
}

TEST_F(ModExchangeHub, TheSamplePacksTravelTogetherWithTheLobbyMap)
{
    std::string banners, ridge;
    ASSERT_TRUE(ReadWholeFile((SourceDir() + "/data/Sources/ModExchange/Banners.zppack").c_str(), banners, 1u << 20));
    ASSERT_TRUE(ReadWholeFile((SourceDir() + "/data/Sources/ModExchange/Ridge.zppack").c_str(), ridge, 1u << 20));
    program.Write("owner/Mods/Banners.zppack", banners);
    program.Write("owner/Maps/Ridge.zppack", ridge);
    owner.setting = "mod:Banners, map:Ridge";
    owner.Start();
    member.Start();
    CDynamicArray<ModRecord> maps;
    owner.Mods().CollectFolderMods(MOD_TYPE_MAP, maps);
    ASSERT_EQ(maps.GetCount(), 1u);
    // Copies the record, so it can be given to the member now and compared with the member's own
    // map after the restart.
    const ModRecord lobbyMap = maps[0];

    Join();
    // Must come before the status is asked for, so that the map is counted among the missing packs
    // and one question and one request cover both.
    member.exchange->SetLobbyMap(false, nullptr, &lobbyMap);
    EXPECT_EQ(member.exchange->GetStatusText(), "");
    ASSERT_EQ(member.exchange->state, MODX_DOWNLOAD_QUESTION);
    EXPECT_EQ(member.questions.back().second, "net_need_download_mods 'Banners', 'Ridge'");
    AnswerLast(member, true);
    Frames(3);
    AnswerLast(owner, true);
    Frames(6);
    ASSERT_EQ(member.exchange->state, MODX_CHECK);
    EXPECT_EQ(member.exchange->GetStatusText(), "");
    ASSERT_EQ(member.exchange->state, MODX_RESTART_QUESTION);
    AnswerLast(member, true);
    // Each pack keeps its prefix in the saved setting, which tells the next Start whether to look
    // for a modification or a map.
    EXPECT_EQ(member.setting, "mod:Banners, map:Ridge");
    EXPECT_EQ(member.restart[0], "+connect");
    member.exchange.reset();
    member.Start();
    EXPECT_STREQ(member.Mods().GetIdentityText().GetText(), owner.Mods().GetIdentityText().GetText());
    ASSERT_EQ(member.Mods().GetMapRecords().GetCount(), 1u);
    // Equal digests show that the map arrived with the same content, not just under the same name.
    EXPECT_TRUE(member.Mods().GetMapRecords()[0].digests == lobbyMap.digests);
}

TEST_F(ModExchangeHub, APackTheOwnerCannotReadEndsTheMembersDownload)
{
    program.Write("owner/Mods/Banners.zppack", Pack("Banners", kUuidA, "b"));
    owner.setting = "mod:Banners";
    owner.Start();
    member.Start();
    Join();
    member.exchange->GetStatusText();
    AnswerLast(member, true);
    Frames(3);
    // The request has passed the owner's checks and waits for the answer, so the pack can
    // disappear between check and sending.
    ASSERT_EQ(owner.exchange->requests.size(), 1u);
    // The pack goes away before the owner says yes.
    unlink((owner.folder + "/Mods/Banners.zppack").c_str());
    LogCapture log;
    AnswerLast(owner, true);
    Frames(6);
    // The owner logs the failed read and reports it, so the member ends in the failed state
    // instead of waiting for parts that won't come.
    EXPECT_TRUE(log.Contains("Send error mod transfer")) << log.Text();
    EXPECT_EQ(member.exchange->state, MODX_FAILED);
    EXPECT_EQ(member.exchange->GetStatusText(), "net_error_download_mods");
}

TEST_F(ModExchangeHub, GarbageFromAMemberIsLoggedAndTheOwnerGoesOn)
{
    program.Write("owner/Mods/Banners.zppack", Pack("Banners", kUuidA, "b"));
    owner.setting = "mod:Banners";
    owner.Start();
    member.Start();
    Join();
    // A decline is shorter than a request needs to be. Changing the message type in its first four
    // bytes turns it into a request without room for its records.
    std::vector<uint8_t> shortRequest = BuildModsReply(0, nullptr);
    StoreU32LE(shortRequest.data(), GMMRV_NM_MODS_REQUEST);
    std::vector<uint8_t> bigCount;
    // Built with no records, so the count of 1000 written next has nothing behind it.
    ASSERT_TRUE(BuildModsRequest(bigCount, member.id, {}));
    StoreU32LE(bigCount.data() + 40, 1000);
    StoreU32LE(bigCount.data() + 44, 8);
    const std::string part(100, 'x');
    const struct
    {
        const char* what;
        std::vector<uint8_t> message;
        const char* log;
    } cases[] = {
        {"a request too short for its records", shortRequest, "Bad mods request"},
        {"a request counting records past its end", bigCount, "Bad mods request"},
        {"a part nobody asked for", BuildModsData(0, 0, true, reinterpret_cast<const uint8_t*>(part.data()), 100),
         "Ignore mods data part"},
        {"a reply nobody asked for", BuildModsReply(5, nullptr), "Ignore mods reply"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // SendMessage takes a pointer to changeable bytes, while the table is constant, so each
        // message is sent from a copy.
        std::vector<uint8_t> message = c.message;
        member.net.SendMessage(owner.id, message.data());
        Frames(2);
        EXPECT_TRUE(log.Contains(c.log)) << c.what << "\n" << log.Text();
        EXPECT_TRUE(owner.exchange->requests.empty()) << c.what;
        // The owner asked nobody for packs, so an uninvited reply or part must not start a
        // download on its side.
        EXPECT_EQ(owner.exchange->state, MODX_IDLE) << c.what;
    }
    // A proper request afterwards is still taken.
    member.exchange->GetStatusText();
    AnswerLast(member, true);
    Frames(3);
    EXPECT_EQ(owner.exchange->requests.size(), 1u);
}

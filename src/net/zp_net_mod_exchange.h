#pragma once
// ModExchange: a lobby member that lacks the owner's modifications or map
// pack asks the owner's machine for them, the owner confirms, the packs
// travel in parts of 10,000 bytes over the peer messages, the member saves
// them in its mods or maps folder, changes its active modifications and
// restarts into the same lobby. One per lobby session.

#include "files/zp_file_index.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <string>
#include <vector>

class ZP_MODIFICATIONS;
struct ModRecord;

constexpr uint32_t GMMRV_NM_MODS_DATA = 9970;
constexpr uint32_t GMMRV_NM_MODS_REPLY = 9971;
constexpr uint32_t GMMRV_NM_MODS_REQUEST = 9972;
constexpr uint32_t NM_MODS_REQUEST_SIZE = 48;
constexpr uint32_t NM_MODS_REPLY_SIZE = 40;
constexpr uint32_t NM_MODS_DATA_SIZE = 49;
constexpr uint32_t NM_MODS_RECORD_SIZE = 17;
constexpr uint32_t MOD_PART_BYTES = 10000;
// The most bytes one download carries. The owner declines a request for more;
// a member refuses a reply announcing more and any part past what the reply
// announced, and a received file is held in memory only as its parts arrive.
constexpr uint32_t MOD_TRANSFER_MAX_BYTES = 512u << 20;
// The longest name of a pack that travels ("foo" of "mod:foo").
constexpr uint32_t MOD_PACK_NAME_MAX = 64;

enum ModExchangeState : int32_t
{
    MODX_IDLE = 0,
    MODX_CHECK = 1,
    MODX_RESTART_QUESTION = 2,
    MODX_DOWNLOAD_QUESTION = 3,
    MODX_REQUEST_SENT = 4,
    MODX_REJECTED = 5,
    MODX_RECEIVING = 6,
    MODX_FAILED = 7,
};

enum class ModQuestion
{
    Download,
    Restart,
    Request,
};

// What the exchange needs of the session, the game and the program. The
// game's own is made by the lobby manager; the tests and the tool pass theirs.
class ModExchangeHost
{
public:
    virtual ~ModExchangeHost() = default;
    virtual uint64_t LocalId() = 0;
    virtual uint64_t OwnerId() = 0;
    virtual std::string PersonaName(uint64_t id) = 0;
    // The lobby data "identity" as the owner wrote it.
    virtual std::string LobbyIdentity() = 0;
    virtual bool SendToPeer(uint64_t peer, uint8_t* message) = 0;
    // The whole transfer of bytes is about to be queued to peer at once: the
    // transport can make room for it in one step (ModExchangeTransportRoom).
    virtual void PrepareSend(uint64_t, uint64_t) {}
    // A lobby notice (text id with two parameters).
    virtual void PostNotice(const char* key, const char* first, const char* second) = 0;
    // Shows the question box (caption "msg_ModsDialogCaption", OK and
    // Cancel); the answer comes back through ModExchange::Answer.
    virtual void ShowQuestion(ModQuestion which, const std::string& text) = 0;
    virtual void CloseQuestion() = 0;
    virtual void MarkLobbyScreenForRefresh() = 0;
    virtual void LeaveLobbyToMainMenu() = 0;
    virtual ZP_MODIFICATIONS& Mods() = 0;
    virtual std::string Translate(const char* id) = 0;
    virtual std::string GetModificationsSetting() = 0;
    // Sets sModifications and writes the user settings.
    virtual void SaveModificationsSetting(const std::string& value) = 0;
    virtual void RequestRestart(const std::vector<std::string>& arguments) = 0;
};

struct ModRequest
{
    uint64_t requester = 0;
    std::string question;
    std::string fileList;
    uint32_t totalBytes = 0;
    uint32_t status = 0; // 0 new, 1 question shown, 2 accepted, 3 declined
};

struct ModWanted
{
    UUID uuid = {};
    uint8_t kind = 0; // 0 modification, 1 map pack
};

// One part of a pack as it is sent.
struct ModPart
{
    uint32_t offset = 0;
    uint32_t length = 0;
    bool last = false;
};
// The parts of a file of size bytes: 10,000 each, the last one flagged. An
// empty file has none.
std::vector<ModPart> SplitModParts(uint32_t size);

bool BuildModsRequest(std::vector<uint8_t>& out, uint64_t requester, const std::vector<ModWanted>& wanted);
bool ReadModsRequest(const uint8_t* message, uint32_t size, uint64_t& requester, std::vector<ModWanted>& wanted,
                     std::string& reason);
// total 0 and no list: declined.
std::vector<uint8_t> BuildModsReply(uint32_t total, const std::string* list);
bool ReadModsReply(const uint8_t* message, uint32_t size, uint32_t& total, std::string& list, std::string& reason);
// index -1 with no bytes: a failure report.
std::vector<uint8_t> BuildModsData(int32_t index, uint32_t offset, bool last, const uint8_t* bytes, uint32_t length);
struct ModDataPart
{
    int32_t index = 0;
    uint32_t offset = 0;
    uint8_t last = 0;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};
bool ReadModsData(const uint8_t* message, uint32_t size, ModDataPart& out, std::string& reason);

// A pack's name that travels ("foo" of "mod:foo") is a plain file name of
// 1 to MOD_PACK_NAME_MAX letters, digits, '_', '-' and '.', starting with
// neither '-' nor '.' and without "..": no folder part, no blank, no control
// character, nothing a command line or a log line would read otherwise.
bool IsPlainPackName(const std::string& name);
// foo -> foo1, foo1 -> foo2, foo9 -> foo10.
std::string NextFreeName(const std::string& name);

class ModExchange
{
public:
    ModExchange(ModExchangeHost& host, uint64_t lobby, uint8_t viaConnect, bool checkAtOnce);
    ~ModExchange();
    ModExchange(const ModExchange&) = delete;
    ModExchange& operator=(const ModExchange&) = delete;

    // The session's status text for this frame (empty, or a "net_" text id).
    std::string GetStatusText();
    void Update(bool mayAsk);
    // Takes one of the three mod messages; false for any other. sender is
    // the peer the transport received the message from (not any id the
    // message carries): requests are answered to it, and replies and parts
    // are taken only from the peer the request went to.
    bool OnMessage(const uint8_t* message, uint64_t sender);
    void SetLobbyMap(bool noMapPack, const ModRecord* localRecord, const ModRecord* lobbyRecord);
    // The answer of the question box (true for OK).
    void Answer(ModQuestion which, bool ok);

    bool CheckLobbyMods();
    void SendModsRequest();
    void SendMods(const std::string& list, uint64_t peer, uint32_t requestTotal = 0);
    // Saves buffer as files[fileIndex]; false on failure.
    bool SaveReceivedFile();

    int32_t state = MODX_IDLE;
    uint64_t lobby = 0;
    uint8_t viaConnect = 0;
    std::vector<UUID> wantedMods;
    std::vector<UUID> wantedMaps;
    uint32_t expectedBytes = 0;
    uint32_t received = 0;
    uint32_t fileIndex = 0;
    std::vector<uint8_t> buffer;
    std::vector<std::string> files;
    uint64_t provider = 0;
    std::string mapFile;
    std::string mapMod;
    UUID mapModId = {};
    ModDigests mapModDigests;
    std::vector<ModRequest> requests;
    // What the restart question set up.
    std::string pendingList;
    std::string restartArgument;
    // The name of the last saved file (tool and tests).
    std::string lastSaved;

private:
    void OnRequest(const uint8_t* message, uint32_t size, uint64_t sender);
    void OnReply(const uint8_t* message, uint32_t size, uint64_t sender);
    void OnData(const uint8_t* message, uint32_t size, uint64_t sender);
    void Decline(uint64_t peer);
    void Fail(const char* log);
    void Restart();
    std::string FolderOf(const std::string& prefixed, std::string& name) const;

    ModExchangeHost& m_host;
    uint32_t m_askedCount = 0;
};

// Makes room in the transport's queue of unacknowledged messages to peer for
// bytes more, so that a whole pack queued part by part is not copied again at
// every part.
class ZP_NET_STEAM;
void ModExchangeTransportRoom(ZP_NET_STEAM& net, uint64_t peer, uint64_t bytes);

// The exchange whose question is shown, else null.
ModExchange* GetCurrentModExchange();

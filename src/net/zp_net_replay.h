#pragma once
// Replays: the replay file a network game writes (a header with the start
// time, the map identity text and the difficulty, the players info, the game
// state the game began from when there was one, then every numbered game
// message in sequence order), its records read back safely, and the replay
// lobby that loads such a file and stands where a mission lobby would stand,
// as a finished, ready and started game that this machine only watches.

#include "net/zp_net_lobby.h"
#include "net/zp_net_return.h"
#include "net/zp_net_steam.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OsFile;

// The header record's type and fixed size (the players info and the game
// state records are the messages of the return to a running game, built and
// read by zp_net_return.h).
constexpr uint32_t ZP_NM_REPLAY_HEADER = 132;
constexpr uint32_t NM_REPLAY_HEADER_SIZE = 24;
// The player id every side of a loaded replay carries: a valid id that is
// no computer side and no member.
constexpr uint64_t REPLAY_WATCHED_PLAYER_ID = 17;

// The replay file's name before expansion, and its real path in the user
// folder ("" without a kernel).
constexpr const char* REPLAY_FILE_NAME = "$(UserFolder)\\replay.mpl";
std::string ReplayFilePath();

std::vector<uint8_t> BuildReplayHeader(const std::string& startTime, const std::string& mapText,
                                       uint32_t difficulty);

// Readers of header records of size bytes (the record's own size field is
// not trusted beyond size). False with a reason when a field or an offset
// leaves the record.
bool ReadReplayMapText(const uint8_t* record, uint32_t size, std::string& mapText, std::string& reason);
bool ReadReplayHeader(const uint8_t* record, uint32_t size, std::string& startTime, std::string& mapText,
                      uint32_t& difficulty, std::string& reason);

// The next record between cursor and end: at least 12 bytes left, a size
// of at least 12 that fits before the end. Otherwise none, the cursor stays
// and *why (when given) tells: "" for the end of the bytes, "truncated" or
// "bad size".
const uint8_t* NextReplayRecord(const uint8_t* end, const uint8_t*& cursor, std::string* why = nullptr);

// The open replay file of a room: created (replacing what was there, never
// through a link at the name), records appended whole; write failures are
// ignored.
class ReplayWriter
{
public:
    ReplayWriter();
    ~ReplayWriter();
    bool Open(const std::string& path);
    void Write(const uint8_t* record);
    void Write(const std::vector<uint8_t>& record) { Write(record.data()); }
    void Close();
    bool IsOpen() const;

private:
    std::unique_ptr<OsFile> m_file;
};

// The replay lobby (lobby type 3).
class ReplayLobby final : public LobbyInterface
{
public:
    explicit ReplayLobby(const MapCatalogueList* catalogue);
    ~ReplayLobby() override;

    uint64_t GetLobbyId() override { return 0; }
    int32_t GetType() override { return 3; }
    NetGuid RequestAccess(uint32_t) override { return NetGuid{}; }
    bool IsPrivate() override { return true; }
    bool AreAllPlayersReady() override { return !m_setup.map.id.empty(); }
    NetGuid CanStart() override { return NetGuid{}; }
    bool IsStarting() override { return false; }
    bool IsStarted() override { return true; }
    NetGuid AbortStart(uint32_t) override { return NetGuid{}; }
    int32_t GetCountdownSeconds() override { return 0; }
    void ReturnToLobby() override {}
    bool IsInLobby() override { return true; }
    uint64_t GetOwnerId() override { return 0; }
    bool IsOwner() override { return false; }
    bool IsOwnerId(uint64_t) override { return false; }
    NetGuid SetReady(bool) override { return NetGuid{}; }
    uint64_t GetPlayerIdBySlot(int32_t slot) override;
    int32_t GetSlotByPlayerId(uint64_t id) override;
    std::string GetPlayerNameBySlot(int32_t slot) override;
    bool IsMemberReady(uint64_t) override { return true; }
    bool IsOutsider(uint64_t) override { return false; }
    bool IsModExchangeIdle() override { return true; }
    void KickMember(uint64_t) override {}
    bool IsGameOnHold() override { return false; }
    bool IsSlotConnected(int32_t slot) override;
    bool TakeSlotLeftFlag(int32_t slot) override;
    bool IsMainMachine(uint64_t) override { return true; }
    void SendGameMessage(uint8_t*) override {}
    void SendChat(const std::string&) override {}
    void PostNotice(const char*, const char*, const char*) override {}
    const NetMessageQueue& GetChatHistory() override { return m_room.chatHistory; }
    uint32_t GetLastSequence() override { return m_room.stream.lastSequence; }
    const LobbyMember* FindMember(uint64_t) override { return nullptr; }
    LobbySide* GetLocalPlayer() override;
    void OpenLobbyScreen() override {}
    bool OnMessage(const uint8_t*) override { return false; }
    void Update(float) override {}
    LobbyRoom& GetRoom() override { return m_room; }
    LobbyGameSetup& GetGameSetup() override { return m_setup; }
    void OpenReplayFile(const uint8_t*) override {}
    const uint8_t* GetGameStateRecord() override;
    void SetModQuestionsHeld(bool) override {}
    void SetMapCatalogue(const MapCatalogueList*) override {}
    bool TakeError(std::string& text, bool& failed) override;

    // Reads the user folder's replay file into the lobby; false (with the
    // log line, the room's error text set to it) when it cannot be used.
    bool LoadReplayFile();
    // The same for the file at a real path.
    bool LoadReplayFile(const std::string& path);
    // The same for bytes in memory.
    bool LoadReplayBytes(const uint8_t* bytes, size_t size);

    // The log text of the last failed load ("" after a success).
    const std::string& LoadError() const { return m_loadError; }
    // The numbers of the first and last queued message (0 when none).
    uint32_t FirstSequence() const { return m_firstSequence; }
    uint32_t LastSequence() const { return m_lastSequence; }

private:
    bool Fail(const char* text);
    bool LoadSetupMap(const std::string& mapText, bool& sameDigests);

    LobbyRoom m_room;
    LobbyGameSetup m_setup;
    std::string m_loadError;
    uint32_t m_firstSequence = 0;
    uint32_t m_lastSequence = 0;
};

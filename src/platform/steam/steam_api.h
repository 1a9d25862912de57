#pragma once
// The user-statistics share of the Steam interface, under its own names:
// the logged-on user, the current statistics, achievements set and stored,
// the application id, and the callbacks 1101 (statistics received), 1102
// (statistics stored) and 1103 (achievement stored) that SteamAPI_RunCallbacks
// delivers to the registered listeners.
//
// One back end serves the calls at a time: none (no interfaces, nothing
// delivered), the local achievement store (steam_local_store.h), or a test's
// own (steam_test_hub.h).

#include <cstdint>
#include <memory>
#include <string>

constexpr int32_t k_iUserStatsReceived = 1101;
constexpr int32_t k_iUserStatsStored = 1102;
constexpr int32_t k_iUserAchievementStored = 1103;

// Result codes of the callbacks.
constexpr int32_t k_EResultOK = 1;
constexpr int32_t k_EResultFail = 2;
constexpr int32_t k_EResultInvalidParam = 8;

struct UserStatsReceived_t
{
    uint64_t m_nGameID = 0;
    int32_t m_eResult = 0;
    uint64_t m_steamIDUser = 0;
};

struct UserStatsStored_t
{
    uint64_t m_nGameID = 0;
    int32_t m_eResult = 0;
};

struct UserAchievementStored_t
{
    uint64_t m_nGameID = 0;
    bool m_bGroupAchievement = false;
    char m_rgchAchievementName[128] = {};
    uint32_t m_nCurProgress = 0;
    uint32_t m_nMaxProgress = 0;
};

// A registered listener of one callback id; the data is the record of that
// id (UserStatsReceived_t for 1101 ...).
class CCallbackBase
{
public:
    virtual ~CCallbackBase() = default;
    virtual void Run(const void* data) = 0;
    int32_t GetICallback() const { return m_iCallback; }

private:
    friend void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t id);
    friend void SteamAPI_UnregisterCallback(CCallbackBase* callback);
    int32_t m_iCallback = 0;
    bool m_registered = false;
};

class ISteamUser
{
public:
    virtual ~ISteamUser() = default;
    virtual bool BLoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;
};

class ISteamUserStats
{
public:
    virtual ~ISteamUserStats() = default;
    virtual bool RequestCurrentStats() = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
};

class ISteamUtils
{
public:
    virtual ~ISteamUtils() = default;
    virtual uint32_t GetAppID() = 0;
};

// One callback a back end has ready: its id and the record of that id.
struct SteamPendingCallback
{
    int32_t id = 0;
    UserStatsReceived_t received;
    UserStatsStored_t stored;
    UserAchievementStored_t achievement;
};

// What a back end gives: the three interfaces (null for none) and the
// callbacks it has ready, handed out one at a time by the delivery.
class SteamBackend
{
public:
    virtual ~SteamBackend() = default;
    virtual ISteamUser* User() = 0;
    virtual ISteamUserStats* UserStats() = 0;
    virtual ISteamUtils* Utils() = 0;
    // The next pending callback; false when none waits.
    virtual bool NextCallback(SteamPendingCallback& out) = 0;
};

// The back end in use (replacing and freeing the one before; null for
// none). SteamAPI_Shutdown drops it.
void SteamAPI_SetBackend(std::unique_ptr<SteamBackend> backend);
SteamBackend* SteamAPI_GetBackend();
// Starts the local achievement store over the real path of its file unless
// a back end is in use already; true when a back end is in use afterwards.
// An empty path chooses none.
bool SteamAPI_Init(const std::string& storePath);
void SteamAPI_Shutdown();
// Where back ends send their warnings (a damaged store); null drops them.
void SteamAPI_SetWarningHook(void (*hook)(const char* text));
void SteamAPI_Warn(const std::string& text);
bool SteamAPI_IsRunning();

ISteamUser* SteamUser();
ISteamUserStats* SteamUserStats();
ISteamUtils* SteamUtils();

void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t id);
void SteamAPI_UnregisterCallback(CCallbackBase* callback);
// Delivers every callback the back end has ready to the listeners of its id,
// in the order they were made; a callback made during delivery waits for the
// next call.
void SteamAPI_RunCallbacks();

// The game core's side of the network game: the transport service and its
// message callback, and the sending of game messages.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_backend.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net.h"
#include "platform/win32/win_file.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_settings.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"

#include <cstring>

namespace {

const char* TranslateNetText(const char* id)
{
    // Without a translator the id itself comes back, so the caller still gets text to show.
    return g_translate ? g_translate->GetText(id, nullptr) : id;
}

} // namespace

CoreNetGame::CoreNetGame(GMMRVCORE& core) : core(core) {}

CoreNetGame::~CoreNetGame() = default;

// Without a kernel nothing is set up. Without a transport service the text translator, the wait
// box and the lobby manager are still installed; only the message callback is left out.
void CoreNetGame::Net_Init()
{
    if (!g_kernel)
        return;
    // Read before StartNetBackend, because afterwards a back end found here could no longer be
    // told from one that was already installed.
    const bool hadBackend = SteamNet_GetBackend() != nullptr;
    // True only when this call brought the back end up. If one was there before, the result is
    // false even though the start succeeded, and Net_Shutdown then leaves that back end in place.
    m_startedNetBackend = StartNetBackend(g_kernel) && !hadBackend;
    m_netService = dynamic_cast<ZP_NET_STEAM*>(g_kernel->GetService("ZP_NET_STEAM"));
    SetNetTextTranslator(TranslateNetText);
    Net_InstallWaitBox(true);
    if (m_netService)
        m_netService->SetMessageCallback(&CoreNetGame::Net_OnMessage);
    Net_StartLobbyManager();
}

void CoreNetGame::Net_Shutdown()
{
    // The sessions speak through the transport: they go first.
    netTask.reset();
    // The lobby is left while its manager still exists and the service is still logged on, since
    // both are taken down further on.
    if (lobbyManager)
        lobbyManager->LeaveLobby();
    lobbyManager.reset();
    Net_InstallWaitBox(false);
    Net_LinkScreensLobby();
    if (m_netService)
    {
        // Cleared before the drain loop below, so that messages arriving during Process no longer
        // reach a core that is being taken apart.
        m_netService->SetMessageCallback(nullptr);
        if (m_netService->IsLoggedOn())
        {
            m_netService->Disconnect();
            // Leaving is bounded: at most 16 rounds with a 10 ms sleep each, so about 160 ms of
            // sleeping plus the time spent in Process. The loop ends early once the service
            // reports it is logged off.
            for (int i = 0; i < 16 && m_netService->IsLoggedOn(); ++i)
            {
                m_netService->Process(2);
                Sleep(10);
            }
        }
    }
    // The back end goes with the core that started it: its connections close
    // here rather than at the program's exit.
    if (m_startedNetBackend)
        SteamNet_SetBackend(nullptr);
    // The service belongs to the kernel; only the pointer is dropped here.
    m_netService = nullptr;
}

bool CoreNetGame::Net_IsNetworkGame() const
{
    return core.networkGame != 0;
}

// The message starts with its id as a little-endian 32-bit number. Ids below 10000 pass whatever
// the turn. Ids from 10000 on are dropped when a mission lobby exists, this machine is not the
// acting one and no arena hand-over is in progress. The unit senders below rely on this check, as
// several of them test only for a network game.
void CoreNetGame::SendNetworkMessage(uint32_t, uint8_t* message)
{
    if (!message || !Net_IsNetworkGame())
        return;
    // Only the acting machine sends numbered game messages: another one
    // applies the acting machine's and keeps its own changes to itself.
    if (lobbyManager && lobbyManager->GetMissionLobby() && LoadU32LE(message) >= 10000 && !Net_DecideLocalTurn() &&
        !core.Battle().netArenaHandOver)
    {
        Net_Trace("not acting: game message %u not sent", LoadU32LE(message));
        return;
    }
    // The game clock of a unit command (offset 48) stays the builder's -1.0
    // until the core keeps a network clock.
    if (netSendGameMessage)
        netSendGameMessage(core, message);
    // What follows is this machine's to send, until it hands a turn on.
    const uint32_t id = LoadU32LE(message);
    // For example, a unit command (11000) records the local id as the last origin, while a
    // next-turn or start-turn message resets it to 0. Lower ids leave it unchanged.
    if (id >= 10000)
        netLastOrigin = id == GMMRV_NM_MISSION_NEXT_TURN || id == GMMRV_NM_MISSION_START_TURN ? 0 : Net_LocalId();
}

namespace {

// Being above 10000, unit commands fall under the acting-machine check and the origin record in
// SendNetworkMessage.
constexpr uint32_t kUnitCommand = 11000;

// A unit command's fixed part in a page: the sub-command, the unit's network
// id and the clock preset to -1.0, the body zeroed.
NetPage* BeginUnitCommand(uint32_t sub, uint32_t size, const MRVUNIT* unit)
{
    // The page is taken from the global pool and passes to the caller, who must give it back with
    // ReleasePage after sending.
    NetPage* page = NetPagePool::Global().GetPage();
    NetPagePool::Begin(*page, kUnitCommand, size);
    uint8_t* m = page->data.get();
    StoreU32LE(m + 40, sub);
    // A null unit is written as -1, which is 0xFFFFFFFF in the message. The fields of each
    // sub-command begin at offset 56.
    StoreU32LE(m + 44, uint32_t(unit ? unit->networkId : -1));
    const float minusOne = -1.0f;
    uint32_t bits = 0;
    // Copies the bit pattern instead of converting the value: -1.0f becomes 0xBF800000, whereas a
    // cast to an integer would lose the float form.
    std::memcpy(&bits, &minusOne, sizeof bits);
    StoreU32LE(m + 48, bits);
    return page;
}

uint32_t NetIdOf(const MRVUNIT* unit)
{
    return uint32_t(unit ? unit->networkId : -1);
}

} // namespace

void CoreNetGame::Net_SendMove(const MRVUNIT* unit, uint32_t hex)
{
    if (!core.Net_IsLocalTurn() || !unit)
        return;
    // Called before the move is built, so that whatever the sync sends goes out ahead of the
    // command.
    core.Net_SendObjectsSync();
    NetPage* page = BeginUnitCommand(42, 60, unit);
    StoreU32LE(page->data.get() + 56, hex);
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

// Refused while a received command is being applied; otherwise the attack carried out for another
// machine would be sent out again from here. Units without a network id are refused too, as the
// receivers could not name them.
void GMMRVCORE::Net_SendUnitAttack(const MRVUNIT* unit, int32_t hex)
{
    if (!net.Net_IsNetworkGame() || !Net_IsLocalTurn() || gameMode != MRV_GAME_MODE_ARENA || !unit ||
        unit->networkId < 0 || applyingReceivedCommand)
        return;
    NetPage* page = BeginUnitCommand(UNIT_CMD_PROCESSATTACK, 64, unit);
    StoreU32LE(page->data.get() + 56, uint32_t(hex));
    // The draw count is read at the moment of sending, so moving this call across a random draw of
    // the unit changes the number sent.
    StoreU32LE(page->data.get() + 60, unit->random.GetDraws());
    net.SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void GMMRVCORE::Net_SendUnitRetreat(const MRVUNIT* unit)
{
    if (!net.Net_IsNetworkGame() || !Net_IsLocalTurn() || gameMode != MRV_GAME_MODE_ARENA || !unit ||
        unit->networkId < 0 || applyingReceivedCommand)
        return;
    // 56 bytes is the fixed part alone; a retreat carries no fields of its own.
    NetPage* page = BeginUnitCommand(UNIT_CMD_RETREAT, 56, unit);
    net.SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendSpentSkillCommand(const MRVUNIT& unit, const MRVSKILL* skill, int32_t points)
{
    if (!Net_IsNetworkGame() || !core.Net_IsLocalTurn() || unit.networkId < 0 || core.applyingReceivedCommand)
        return;
    NetPage* page = BeginUnitCommand(UNIT_CMD_SPENT_SKILL, 64, &unit);
    StoreU32LE(page->data.get() + 56, uint32_t(points));
    // Without a skill, or with an empty name, no string is attached and the field at offset 60 is
    // not written.
    if (skill && skill->name.GetText() && *skill->name.GetText())
        NetPagePool::AddStringRef(*page, 60, skill->name.GetText());
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendInteract(const MRVUNIT* unit, int32_t actionClassNetId)
{
    if (!Net_IsNetworkGame() || !unit)
        return;
    NetPage* page = BeginUnitCommand(29, 60, unit);
    StoreU32LE(page->data.get() + 56, uint32_t(actionClassNetId));
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

// The item is taken from the unit first, in or out of a network game, and stays removed here even
// if SendNetworkMessage drops the command. The item text is read again after the removal, so it
// must not be storage that the removal frees.
void CoreNetGame::Net_SendDeleteItem(MRVUNIT* unit, const char* item)
{
    if (!item)
        return;
    if (!unit)
    {
        LogError("cant delete item: user not found");
        return;
    }
    unit->RemoveItem(item, 1);
    if (!Net_IsNetworkGame())
        return;
    NetPage* page = BeginUnitCommand(41, 60, unit);
    NetPagePool::AddStringRef(*page, 56, item);
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendAddEffect(const MRVUNIT* unit, const MRVUNIT* source, int32_t sourceSideNetId,
                                  const char* skill, const char* effect, bool resisted, uint8_t param1, uint8_t param2)
{
    if (!Net_IsNetworkGame() || !unit)
        return;
    // The size covers five 4-byte fields at offsets 56 to 72 and three single bytes at 76 to 78:
    // 56 + 20 + 3 = 79.
    NetPage* page = BeginUnitCommand(32, 79, unit);
    uint8_t* m = page->data.get();
    StoreU32LE(m + 56, NetIdOf(source));
    StoreU32LE(m + 60, uint32_t(sourceSideNetId));
    StoreU32LE(m + 64, unit->random.GetDraws());
    m[76] = resisted ? 1 : 0;
    m[77] = param1;
    m[78] = param2;
    NetPagePool::AddStringRef(*page, 68, skill);
    NetPagePool::AddStringRef(*page, 72, effect);
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendRessurect(const MRVUNIT* unit, const MRVUNIT* other, uint32_t hex, const char* effect)
{
    if (!Net_IsNetworkGame() || !unit)
        return;
    NetPage* page = BeginUnitCommand(34, 68, unit);
    StoreU32LE(page->data.get() + 56, hex);
    StoreU32LE(page->data.get() + 60, NetIdOf(other));
    NetPagePool::AddStringRef(*page, 64, effect);
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendSpentUp(const MRVUNIT* unit, uint32_t points)
{
    if (!Net_IsNetworkGame() || !unit)
        return;
    NetPage* page = BeginUnitCommand(43, 60, unit);
    StoreU32LE(page->data.get() + 56, points);
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendUseItemCommand(const MRVUNIT* user, const MRVUNIT* payer, const char* item,
                                       const MRVUNIT* target, bool flag)
{
    if (!Net_IsNetworkGame() || !user || !item || !*item)
        return;
    core.Net_SendObjectsSync();
    // Four 4-byte fields from offset 56 and the flag byte at 72 make 73 bytes. A null target or
    // payer is sent as -1.
    NetPage* page = BeginUnitCommand(4, 73, user);
    uint8_t* m = page->data.get();
    StoreU32LE(m + 56, NetIdOf(target));
    StoreU32LE(m + 60, NetIdOf(payer));
    StoreU32LE(m + 68, user->random.GetDraws());
    m[72] = flag ? 1 : 0;
    NetPagePool::AddStringRef(*page, 64, item);
    SendNetworkMessage(0, m);
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendOnEventSkillsCommand(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                                             bool removeMode, const MRVUNIT* other)
{
    if (!Net_IsNetworkGame() || !unit)
        return;
    NetPage* page = BeginUnitCommand(39, 73, unit);
    uint8_t* m = page->data.get();
    StoreU32LE(m + 56, NetIdOf(other));
    StoreU32LE(m + 60, index);
    // The cast keeps the bits of a negative hex, so -1 travels as 0xFFFFFFFF.
    StoreU32LE(m + 64, uint32_t(ownHex));
    StoreU32LE(m + 68, uint32_t(otherHex));
    m[72] = removeMode ? 1 : 0;
    SendNetworkMessage(0, m);
    NetPagePool::Global().ReleasePage(page);
}

// A static function because the transport takes a plain callback without an object; the core is
// looked up on each call, and a message that arrives while there is none is ignored.
void CoreNetGame::Net_OnMessage(uint32_t type, const uint8_t* message)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Net().Net_HandleMessage(type, message);
}

void CoreNetGame::Net_SetPause(bool paused)
{
    core.Listener().OnNetSetPause(paused);
}

// The game core's side of the network game: the transport service and its
// message callback, and the sending of game messages.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_backend.h"
#include "net/zp_net_message.h"
#include "net/zp_net_steam.h"

namespace {

const char* TranslateNetText(const char* id)
{
    return g_translate ? g_translate->GetText(id, nullptr) : id;
}

} // namespace

void GMMRVCORE::Net_Init()
{
    if (!g_kernel)
        return;
    StartNetBackend(g_kernel);
    m_netService = dynamic_cast<ZP_NET_STEAM*>(g_kernel->GetService("ZP_NET_STEAM"));
    SetNetTextTranslator(TranslateNetText);
    if (m_netService)
        m_netService->SetMessageCallback(&GMMRVCORE::Net_OnMessage);
}

bool GMMRVCORE::Net_IsNetworkGame() const
{
    // No lobby session plays yet: every game is a local one.
    return false;
}

void GMMRVCORE::SendNetworkMessage(uint32_t, uint8_t* message)
{
    if (!message || !Net_IsNetworkGame())
        return;
    // The lobby session stamps the game clock into a unit command (offset
    // 48) and sends the message to the players: it goes here once it exists.
}

void GMMRVCORE::Net_OnMessage(uint32_t type, const uint8_t* message)
{
    const char* name = NetMessageNames::Global().GetName(type);
    LogTrace("net message %u %s (%u bytes) dropped", type, name ? name : "", message ? LoadU32LE(message + 4) : 0u);
}

// The machine a numbered game message comes from: only the machine that may
// send it now has it applied. Seen from this machine, that is the machine
// the rule of the acting machine names (the acting machine sends nothing
// else), or the one whose message was applied last, which may go on with
// what it began until it hands a turn to a side. Any other message is
// refused before it takes a number, or, when it was stored before this
// machine could tell, taken off the queue so that another machine's copy
// of the same number takes its place.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_turn.h"

#include <algorithm>
#include <cinttypes>

namespace {

const LobbySide* SideRecord(MissionLobby* session, const MRV_PLAYSIDE& side)
{
    return session ? FindSideByName(session->GetGameSetup(), side.raceName.GetText()) : nullptr;
}

// A resend from the history: the session takes it only from the peer it
// asked, which answers for it. A machine that loaded a game state knows
// nothing of who sent what before it, so it could not tell anyway.
bool IsAskedResend(const uint8_t* message)
{
    return (message[25] & 1) != 0;
}

} // namespace

bool CoreNetGame::Net_OriginActs(uint64_t machine) const
{
    if (machine == Net_LocalId() || machine == netLastOrigin)
        return true;
    MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    const auto isMain = [&] {
        if (netPlayers.isMain)
            return netPlayers.isMain(machine);
        return session && session->IsMainMachine(machine);
    };
    // The kind of a side as the machine sees it: its own human side, another
    // machine's, or a computer side (a human side whose player has gone is
    // played by the main machine from now on).
    const auto kindFor = [&](const MRV_PLAYSIDE* side) {
        const MRV_PLAYSIDE* controlling = core.GetControllingSide(const_cast<MRV_PLAYSIDE*>(side));
        if (!controlling || controlling->playerType == 0)
            return NET_SIDE_COMPUTER;
        if (controlling->playerType == 1)
            return machine == Net_LocalId() ? NET_SIDE_LOCAL_HUMAN : NET_SIDE_REMOTE_HUMAN;
        if (netPlayers.plays)
        {
            if (netPlayers.plays(*controlling, machine))
                return NET_SIDE_LOCAL_HUMAN;
            return netPlayers.gone && netPlayers.gone(*controlling) ? NET_SIDE_COMPUTER : NET_SIDE_REMOTE_HUMAN;
        }
        const LobbySide* record = SideRecord(session, *controlling);
        if (!record)
            return NET_SIDE_REMOTE_HUMAN;
        if (record->playerId == machine ||
            std::find(record->formerIds.begin(), record->formerIds.end(), machine) != record->formerIds.end())
            return NET_SIDE_LOCAL_HUMAN;
        return record->connected ? NET_SIDE_REMOTE_HUMAN : NET_SIDE_COMPUTER;
    };
    const auto playedBy = [&](const MRV_PLAYSIDE* side) {
        const NetSideKind kind = kindFor(side);
        return kind == NET_SIDE_LOCAL_HUMAN || (kind == NET_SIDE_COMPUTER && isMain());
    };

    NetTurnFacts facts;
    facts.networkGame = true;
    facts.arena = core.gameMode == MRV_GAME_MODE_ARENA;
    facts.mainMachine = isMain();
    if (!facts.arena)
    {
        const MRV_PLAYSIDE* acting = core.GetActivePlayside();
        if (!acting && !netFirstSide.IsEmpty())
            acting = core.GetPlaysideByRaceName(netFirstSide.GetText());
        if (acting && acting->race == MRV_RACE_NEUTRAL)
        {
            // The neutrals' turn belongs to the machine that ended the
            // round, or to the main machine once it went to a computer side.
            facts.actingSide = NET_SIDE_NEUTRAL;
            const MRV_PLAYSIDE* ending =
                netNeutralsSide.IsEmpty() ? nullptr : core.GetPlaysideByRaceName(netNeutralsSide.GetText());
            facts.inEndTurn = ending ? playedBy(ending) : facts.mainMachine;
        }
        else if (acting)
            facts.actingSide = kindFor(acting);
        return DecideLocalTurn(facts);
    }
    const MRV_PLAYSIDE* side = nullptr;
    if (core.Battle().arenaState == 0 || core.Battle().arenaState == 4)
        side = core.GetPlaysideByRaceName(core.arenaScene.PlayerBannerSide.GetText());
    else if (core.Battle().arenaState == 1 || core.Battle().arenaState == 5)
        side = core.GetPlaysideByRaceName(core.arenaScene.EnemyBannerSide.GetText());
    else if (const MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit()))
        side = core.GetPlaysideByRaceName(active->side.GetText());
    facts.actingSideLocalHuman = side && kindFor(side) == NET_SIDE_LOCAL_HUMAN;
    const auto leaderKind = [&](const MRVUNIT* leader) {
        return leader ? kindFor(core.GetPlaysideByRaceName(leader->side.GetText())) : NET_SIDE_COMPUTER;
    };
    const NetSideKind first = leaderKind(core.Battle().battle.attacker);
    const NetSideKind second = leaderKind(core.Battle().battle.defender);
    facts.firstLeaderLocal = first == NET_SIDE_LOCAL_HUMAN;
    facts.firstLeaderRemote = first == NET_SIDE_REMOTE_HUMAN;
    facts.secondLeaderLocal = second == NET_SIDE_LOCAL_HUMAN;
    facts.secondLeaderRemote = second == NET_SIDE_REMOTE_HUMAN;
    return DecideLocalTurn(facts);
}

bool CoreNetGame::Net_AdmitHead()
{
    if (!netStream || !netQueue || netQueue->IsEmpty())
        return true;
    const uint8_t* head = netQueue->MessageAt(0);
    const uint32_t number = LoadU32LE(head + 32);
    uint64_t origin = 0;
    bool checked = true;
    if (!netStream->StoredOrigin(number, origin, checked))
        return true;
    if (!checked)
    {
        if (!IsAskedResend(head) && !Net_OriginActs(origin))
        {
            LogWarning("refused game message @%05u %s from [%" PRIu64 "]: not sent by the machine that acts", number,
                       GameMessageName(LoadU32LE(head)), origin);
            netStream->RefuseHead();
            return false;
        }
        netStream->Accept(head);
    }
    netLastOrigin = origin;
    return true;
}

void CoreNetGame::Net_LinkStream(MissionLobby* session)
{
    // The stream goes with its session; only the pointer to it is this
    // core's, so a session that went leaves nothing to undo here.
    netStream = session ? &session->GetRoom().stream : nullptr;
    if (!netStream || netStream->verifier)
        return;
    netStream->verifier = [this](uint64_t origin, const uint8_t* message) {
        if (IsAskedResend(message))
            return GameMessageStream::Verdict::Accept;
        // Only with everything before it applied does this machine stand
        // where the sender stood when it sent the message.
        if (!core.networkGame || core.replay || netApplying || (netQueue && !netQueue->IsEmpty()))
            return GameMessageStream::Verdict::Later;
        return Net_OriginActs(origin) ? GameMessageStream::Verdict::Accept : GameMessageStream::Verdict::Refuse;
    };
}

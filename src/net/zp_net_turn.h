#pragma once
// Whether this machine acts now in a network game: the facts the game core
// gathers about the acting side and the battle, and the rule that decides.

#include <cstdint>

// Who plays a side.
enum NetSideKind : int32_t
{
    NET_SIDE_COMPUTER = 0,
    NET_SIDE_LOCAL_HUMAN = 1,
    NET_SIDE_REMOTE_HUMAN = 2,
    NET_SIDE_NEUTRAL = 3,
};

struct NetTurnFacts
{
    bool networkGame = false;
    bool waitingForPlayers = false;
    bool arena = false;
    // World map: the acting side and whether the core runs StartTurn or
    // EndTurn now.
    NetSideKind actingSide = NET_SIDE_COMPUTER;
    bool inStartTurn = false;
    bool inEndTurn = false;
    // Whether the session names this machine the main machine.
    bool mainMachine = false;
    // Game messages of the others not applied here yet: received, or still
    // to come while the session holds the game (a player who left may have
    // sent the first part of his side's turn).
    bool receivedWaiting = false;
    // Arena: the cover state, whether the acting side is the local human's
    // (the neutral side standing for the side that controls the neutrals),
    // and where the two fighting parties' leaders are played.
    bool coverActive = false;
    bool actingSideLocalHuman = false;
    bool firstLeaderLocal = false, firstLeaderRemote = false;
    bool secondLeaderLocal = false, secondLeaderRemote = false;
};

bool DecideLocalTurn(const NetTurnFacts& facts);

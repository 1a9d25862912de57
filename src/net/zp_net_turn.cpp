// The rule of the acting machine.

#include "net/zp_net_turn.h"

bool DecideLocalTurn(const NetTurnFacts& f)
{
    if (!f.networkGame)
        return true;
    if (f.waitingForPlayers)
        return false;
    if (!f.arena)
    {
        if (f.inStartTurn)
            return true;
        switch (f.actingSide)
        {
        case NET_SIDE_LOCAL_HUMAN:
            return true;
        case NET_SIDE_NEUTRAL:
            return f.inEndTurn;
        case NET_SIDE_COMPUTER:
            // The main machine goes on with a computer side (one whose
            // player left) from where the others' messages leave it.
            return f.mainMachine && !f.receivedWaiting;
        default:
            return false;
        }
    }
    if (f.coverActive)
        return false;
    if (f.actingSideLocalHuman)
        return true;
    // A machine plays the computer's units against its own human; the main
    // machine plays battles between computer sides.
    if (f.firstLeaderLocal)
        return !f.secondLeaderRemote;
    if (f.secondLeaderLocal)
        return !f.firstLeaderRemote;
    if (f.firstLeaderRemote || f.secondLeaderRemote)
        return false;
    return f.mainMachine;
}

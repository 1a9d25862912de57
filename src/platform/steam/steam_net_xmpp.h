#pragma once
// The network back end over a lobby server: an XMPP server (Prosody) reached
// with libstrophe, and peer packets over ENet.
//
// A user is the account "<decimal id>@domain" (made by in-band registration
// on first use, then logged in with SCRAM on plain TCP). A lobby is a
// multi-user chat room "<decimal lobby id>@lobbies.domain": its searchable
// data are "key=value" lines of the room description (with the member limit,
// type and joinable flag as lines whose keys begin with '~'), read back by
// room discovery together with the occupant count. Lobby chat is groupchat of
// base64 bytes; each occupant's presence carries the UDP address of its
// packet host and its program's run.
//
// What a member is comes from the server, never from the member: rooms are
// non-anonymous, an occupant's id is the account of its real address (and
// must be its nick), the owner is the occupant the server gives the owner
// affiliation (the creator; when it leaves, the server hands the room to the
// longest-present member). A closed lobby is a members-only room; the owner
// removes a member with a kick.
//
// Peer packets: one ENet host per user, on a free UDP port of the address the
// server connection uses; reliable channel 0; a session request is raised
// when a peer connects, a connect failure when it disconnects or times out.
// Each connection starts with a hello of 33 bytes: 0, the sender's id and
// run (64-bit little endian), and 16 random bytes the sender made for the
// receiver and sent it beforehand as a direct message from its account,
// <message type='normal'><peer xmlns='urn:morvain:lobby' run='R' secret='32
// hex digits'/></message> (sent to every member on first sight in a shared
// room). A connection is taken for a member only when its hello names a
// member of a shared room with that member's secret for that run; until
// then its packets are held, and it is refused after a wrong hello or
// config.peerProofMs without proof. Data packets are 1 and the bytes.

#include "platform/steam/steam_net.h"

struct XmppNetConfig
{
    std::string host = "127.0.0.1";
    uint16_t port = 5222;
    std::string domain = "localhost";
    uint64_t id = 0;
    std::string password;
    std::string persona;
    // How long Create waits for the login.
    uint32_t loginTimeoutMs = 5000;
    // How long a peer connection may stay without proving its member.
    uint32_t peerProofMs = 5000;
};

// "[domain@]host[:port]" into the server fields of a configuration; false for
// an empty text or a bad port.
bool ParseLobbyServer(const std::string& text, XmppNetConfig& config);

// Whether a room occupant under nick whose real address is realJid is the
// account the nick names ("<id>@domain", any resource), and its id.
bool XmppOccupantIsAccount(const std::string& nick, const std::string& realJid, const std::string& domain,
                           uint64_t& id);

// Registers the account when needed and logs in, waiting for the login at
// most config.loginTimeoutMs. Null with the reason in error when the server
// cannot be reached or refuses the login.
std::unique_ptr<SteamNetBackend> CreateXmppNetBackend(const XmppNetConfig& config, std::string& error);

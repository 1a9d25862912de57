#pragma once
// Clients of the lobby server and of the peer packet hosts that follow no
// rule of ours: a bare XMPP session that sends whatever stanza a test writes
// and keeps every stanza it receives as text, and a bare ENet host that
// connects where it is told and sends whatever bytes it is given. Tests play
// a hostile user with them. Start the libraries first (create any lobby
// server back end).

#include <enet/enet.h>
#include <strophe.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

class RawXmpp
{
public:
    RawXmpp() : m_ctx(xmpp_ctx_new(nullptr, nullptr)) {}
    ~RawXmpp()
    {
        if (m_conn)
        {
            if (m_up)
            {
                xmpp_disconnect(m_conn);
                for (int i = 0; i < 50 && m_up; ++i)
                    xmpp_run_once(m_ctx, 10);
            }
            xmpp_conn_release(m_conn);
        }
        xmpp_ctx_free(m_ctx);
    }
    RawXmpp(const RawXmpp&) = delete;
    RawXmpp& operator=(const RawXmpp&) = delete;

    // Logs in to an existing account on 127.0.0.1:port (plain TCP, SCRAM).
    bool LogIn(uint16_t port, const std::string& jid, const std::string& password, int ms = 5000)
    {
        m_conn = xmpp_conn_new(m_ctx);
        xmpp_conn_set_flags(m_conn, XMPP_CONN_FLAG_DISABLE_TLS);
        xmpp_conn_set_jid(m_conn, jid.c_str());
        xmpp_conn_set_pass(m_conn, password.c_str());
        if (xmpp_connect_client(m_conn, "127.0.0.1", port, &RawXmpp::OnConnection, this) != XMPP_EOK)
            return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_up && !m_failed && std::chrono::steady_clock::now() < until)
            xmpp_run_once(m_ctx, 10);
        return m_up;
    }

    void Send(const std::string& xml)
    {
        xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(m_ctx, xml.c_str());
        if (!stanza)
            return;
        xmpp_send(m_conn, stanza);
        xmpp_stanza_release(stanza);
    }

    void Pump() { xmpp_run_once(m_ctx, 1); }

    // The first stanza received that matches the pattern, or "".
    std::string Find(const std::string& pattern) const
    {
        const std::regex re(pattern);
        for (const std::string& stanza : stanzas)
            if (std::regex_search(stanza, re))
                return stanza;
        return {};
    }

    // What the first group of the pattern matched in text, or "".
    static std::string Match(const std::string& text, const std::string& pattern)
    {
        std::smatch match;
        const std::regex re(pattern);
        return std::regex_search(text, match, re) && match.size() > 1 ? match[1].str() : std::string();
    }

    std::vector<std::string> stanzas;

private:
    static void OnConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* self)
    {
        auto* raw = static_cast<RawXmpp*>(self);
        if (event == XMPP_CONN_CONNECT)
        {
            raw->m_up = true;
            xmpp_handler_add(conn, &RawXmpp::OnStanza, nullptr, nullptr, nullptr, raw);
            raw->Send("<presence/>");
            return;
        }
        if (!raw->m_up)
            raw->m_failed = true;
        raw->m_up = false;
    }

    static int OnStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self)
    {
        auto* raw = static_cast<RawXmpp*>(self);
        char* text = nullptr;
        size_t length = 0;
        if (xmpp_stanza_to_text(stanza, &text, &length) == XMPP_EOK && text)
        {
            raw->stanzas.emplace_back(text, length);
            xmpp_free(raw->m_ctx, text);
        }
        return 1;
    }

    xmpp_ctx_t* m_ctx = nullptr;
    xmpp_conn_t* m_conn = nullptr;
    bool m_up = false;
    bool m_failed = false;
};

// An ENet host on 127.0.0.1 with connections to one address.
class RawEnetPeers
{
public:
    explicit RawEnetPeers(size_t connections = 1)
    {
        ENetAddress local{};
        enet_address_set_host_ip(&local, "127.0.0.1");
        local.port = 0;
        m_host = enet_host_create(&local, connections, 1, 0, 0);
        m_states.resize(connections);
    }
    ~RawEnetPeers()
    {
        if (m_host)
            enet_host_destroy(m_host);
    }
    RawEnetPeers(const RawEnetPeers&) = delete;
    RawEnetPeers& operator=(const RawEnetPeers&) = delete;

    // Opens every connection to "ip:port".
    bool Connect(const std::string& address)
    {
        const size_t colon = address.rfind(':');
        ENetAddress target{};
        if (!m_host || colon == std::string::npos ||
            enet_address_set_host_ip(&target, address.substr(0, colon).c_str()) != 0)
            return false;
        target.port = uint16_t(std::stoi(address.substr(colon + 1)));
        for (size_t i = 0; i < m_states.size(); ++i)
        {
            ENetPeer* peer = enet_host_connect(m_host, &target, 1, 0);
            if (!peer)
                return false;
            peer->data = reinterpret_cast<void*>(i);
        }
        return true;
    }

    void Send(size_t connection, const std::vector<uint8_t>& bytes)
    {
        for (size_t i = 0; i < m_host->peerCount; ++i)
        {
            ENetPeer* peer = &m_host->peers[i];
            if (peer->state == ENET_PEER_STATE_CONNECTED && reinterpret_cast<size_t>(peer->data) == connection)
                enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        }
        enet_host_flush(m_host);
    }

    void Pump()
    {
        ENetEvent event;
        while (m_host && enet_host_service(m_host, &event, 0) > 0)
        {
            const size_t index = reinterpret_cast<size_t>(event.peer->data);
            if (event.type == ENET_EVENT_TYPE_CONNECT && index < m_states.size())
                m_states[index].connected = true;
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT && index < m_states.size())
                m_states[index].ended = true;
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                if (index < m_states.size())
                    ++m_states[index].received;
                enet_packet_destroy(event.packet);
            }
        }
    }

    bool Connected(size_t connection) const { return m_states[connection].connected; }
    // The other side ended the connection.
    bool Ended(size_t connection) const { return m_states[connection].ended; }
    size_t Received(size_t connection) const { return m_states[connection].received; }

private:
    struct State
    {
        bool connected = false;
        bool ended = false;
        size_t received = 0;
    };
    ENetHost* m_host = nullptr;
    std::vector<State> m_states;
};

#pragma once
// The numbered game messages of a lobby: stored strictly in number order into
// the processing queue, ahead-of-gap arrivals held, a history for resending.
// Each message is kept with the machine that sent it; the game that applies
// the stream says whether that machine may send it, so that a message of a
// machine that does not act is never applied and takes no number.

#include "net/zp_net_message.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

// What one machine may have waiting in a stream (held ahead of a gap, kept
// as a rival of a stored message or stored and not yet checked): an honest
// machine's messages are applied a few at a time behind the one it sends.
constexpr uint32_t STREAM_HELD_MAX_MESSAGES = 4096;
constexpr uint64_t STREAM_HELD_MAX_BYTES = 32u << 20;
constexpr uint32_t STREAM_HELD_MAX_AHEAD = 65536;

class GameMessageStream
{
public:
    enum class Event
    {
        Store,
        Hold,
        Ignore,
        Refuse,
    };
    using Observer = std::function<void(Event, uint32_t number)>;

    // The game's answer for a message of the machine origin that comes next
    // in number order: taken, refused, or not known until the game has
    // applied what is stored before it.
    enum class Verdict
    {
        Accept,
        Refuse,
        Later,
    };
    using Verifier = std::function<Verdict(uint64_t origin, const uint8_t* message)>;

    // An arrival that is not stored: the machine it came from and its bytes.
    struct Held
    {
        uint64_t origin = 0;
        std::vector<uint8_t> bytes;
    };

    GameMessageStream() = default;
    GameMessageStream(const GameMessageStream&) = delete;
    GameMessageStream& operator=(const GameMessageStream&) = delete;

    NetMessageQueue processing;
    // Arrivals ahead of a gap by number; equal numbers in arrival order. A
    // sorted map, not a byte queue: with many arrivals out of order an
    // insertion into one contiguous block costs a walk and a move of the
    // whole block.
    std::multimap<uint32_t, Held> outOfOrder;
    NetMessageQueue history;
    NetMessageQueue pending;
    uint32_t lastSequence = 0;
    // Every message taken in order, once it is known to be taken (the
    // replay file's writer).
    std::function<void(const uint8_t*)> onStored;
    // Null: every arrival is taken as it comes.
    Verifier verifier;

    // Takes one arrival of the machine origin: stores it, ignores it, holds
    // it or refuses it; then drains what became storable. Answers whether
    // anything was stored or ignored.
    bool Arrive(const uint8_t* message, const Observer& observer = nullptr, uint64_t origin = 0);
    // Drops history entries numbered up to m.
    void TrimHistory(uint32_t m);
    // First and last number kept in the history (0 and 0 when empty).
    void HistoryRange(uint32_t& first, uint32_t& last) const;
    // A game state numbered up to sequence was loaded: held arrivals it
    // contains are dropped, the ones that follow it stored.
    void ContinueAfter(uint32_t sequence);

    // The machine a stored message came from, and whether the game has
    // taken it already; false for a number not stored here with a sender.
    bool StoredOrigin(uint32_t number, uint64_t& origin, bool& checked) const;
    // The game takes this stored message (it goes to the replay file now
    // when it waited for the game's answer).
    void Accept(const uint8_t* message);
    // The game refuses the message at the head of the processing queue: a
    // copy of the same number from another machine takes its place, or the
    // number is open again and what was stored behind it waits for it.
    void RefuseHead();
    // What the machine has waiting here (held, rivals, stored unchecked).
    uint32_t WaitingCount(uint64_t origin) const;

private:
    struct Stored
    {
        uint64_t origin = 0;
        bool checked = true;
        uint32_t size = 0;
    };
    struct Usage
    {
        uint32_t count = 0;
        uint64_t bytes = 0;
    };

    bool Offer(const uint8_t* message, uint64_t origin, const Observer& observer);
    void Store(const uint8_t* message, uint64_t origin, bool checked);
    void Drain(const Observer& observer);
    void KeepRival(const uint8_t* message, uint64_t origin);
    bool MayWait(uint64_t origin, uint32_t number, uint32_t size);
    void Take(uint64_t origin, uint32_t size);
    void Give(uint64_t origin, uint32_t size);
    void Hold(uint32_t number, Held held);
    void ForgetApplied();
    // Offset of the first history record numbered number or above.
    uint32_t HistoryOffsetOf(uint32_t number) const;

    std::map<uint32_t, Stored> m_stored;
    std::multimap<uint32_t, Held> m_rivals;
    std::map<uint64_t, Usage> m_usage;
    std::set<uint64_t> m_overflowLogged;
};

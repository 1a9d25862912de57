// The stream of numbered game messages: stored in number order once the game
// takes them, held ahead of a gap, kept as rivals of a stored copy that the
// game has not taken yet, and the history served to peers.

#include "net/zp_net_game_stream.h"

#include "base/binary_io.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lockstep.h"

#include <algorithm>
#include <cinttypes>

namespace {

uint32_t GameNumber(const uint8_t* message)
{
    return LoadU32LE(message + 32);
}

// The message's own size field, in bytes. CopyOf reads that many bytes from the pointer, so the
// size must have been checked against the received buffer before a message gets here.
uint32_t SizeOf(const uint8_t* message)
{
    return LoadU32LE(message + 4);
}

std::vector<uint8_t> CopyOf(const uint8_t* message)
{
    return std::vector<uint8_t>(message, message + SizeOf(message));
}

} // namespace

// Usage counts, per origin, what still waits: messages held ahead of a gap, stored ones not yet
// checked, and rivals. Each Take needs one matching Give when the message leaves that state, or
// MayWait turns the origin away too early or too late.
void GameMessageStream::Take(uint64_t origin, uint32_t size)
{
    Usage& usage = m_usage[origin];
    ++usage.count;
    usage.bytes += size;
}

void GameMessageStream::Give(uint64_t origin, uint32_t size)
{
    auto it = m_usage.find(origin);
    if (it == m_usage.end())
        return;
    // Both subtractions stop at zero, so a surplus Give cannot wrap the counters to a huge value
    // that would shut the origin out.
    it->second.count -= std::min(it->second.count, 1u);
    it->second.bytes -= std::min<uint64_t>(it->second.bytes, size);
    if (it->second.count == 0)
        m_usage.erase(it);
}

uint32_t GameMessageStream::WaitingCount(uint64_t origin) const
{
    auto it = m_usage.find(origin);
    return it == m_usage.end() ? 0 : it->second.count;
}

// Decides whether one more message of this origin may wait, without counting it; the caller does
// that with Take. An origin with nothing waiting passes the room test whatever the size.
bool GameMessageStream::MayWait(uint64_t origin, uint32_t number, uint32_t size)
{
    // Signed 64-bit arithmetic keeps old numbers from looking far ahead: number 4 with
    // lastSequence 10 gives -6, where unsigned 32-bit subtraction would give a huge distance.
    const bool far = int64_t(number) - int64_t(lastSequence) > int64_t(STREAM_HELD_MAX_AHEAD);
    auto it = m_usage.find(origin);
    const bool room = it == m_usage.end() || (it->second.count < STREAM_HELD_MAX_MESSAGES &&
                                              it->second.bytes + size <= STREAM_HELD_MAX_BYTES);
    if (!far && room)
        return true;
    // The set lets only the first drop of each origin reach the log, so a flood of messages cannot
    // flood the log too.
    if (m_overflowLogged.insert(origin).second)
        LogTrace("dropped numbered message @%05u from [%" PRIu64 "]: %s", number, origin,
                 far ? "too far ahead of the stream" : "too much of that machine waits already");
    return false;
}

void GameMessageStream::Hold(uint32_t number, Held held)
{
    Take(held.origin, uint32_t(held.bytes.size()));
    // Inserting at the upper bound puts equal numbers in order of arrival, so Drain offers the
    // earliest copy first.
    outOfOrder.emplace_hint(outOfOrder.upper_bound(number), number, std::move(held));
}

// Drops the bookkeeping of numbers the game has already taken. With 5 at the head of processing,
// the entries for 4 and below go; with an empty queue, everything up to lastSequence goes.
void GameMessageStream::ForgetApplied()
{
    // What lies before the head of the processing queue was applied.
    const uint32_t first = processing.IsEmpty() ? lastSequence + 1 : GameNumber(processing.MessageAt(0));
    while (!m_stored.empty() && m_stored.begin()->first < first)
    {
        const Stored& stored = m_stored.begin()->second;
        // A checked entry gave its room back in Accept or never took any, so only unchecked ones
        // are given back here.
        if (!stored.checked)
            Give(stored.origin, stored.size);
        m_stored.erase(m_stored.begin());
    }
    while (!m_rivals.empty() && m_rivals.begin()->first < first)
    {
        Give(m_rivals.begin()->second.origin, uint32_t(m_rivals.begin()->second.bytes.size()));
        m_rivals.erase(m_rivals.begin());
    }
}

void GameMessageStream::Store(const uint8_t* message, uint64_t origin, bool checked)
{
    const uint32_t number = GameNumber(message);
    // onStored runs only for a checked message. For an unchecked one it waits until Accept, so a
    // copy that is refused later is not announced.
    if (checked && onStored)
        onStored(message);
    processing.Append(message);
    history.Append(message);
    lastSequence = number;
    m_stored[number] = Stored{origin, checked, SizeOf(message)};
    if (!checked)
        Take(origin, SizeOf(message));
}

// Puts the next number in line to the verifier; without a verifier it counts as accepted. A Later
// verdict stores the message unchecked, provided its origin still has room. On refusal
// lastSequence stays as it was, so another copy of the number can still fill the place.
bool GameMessageStream::Offer(const uint8_t* message, uint64_t origin, const Observer& observer)
{
    const uint32_t number = GameNumber(message);
    const Verdict verdict = verifier ? verifier(origin, message) : Verdict::Accept;
    if (verdict == Verdict::Refuse || (verdict == Verdict::Later && !MayWait(origin, number, SizeOf(message))))
    {
        if (verdict == Verdict::Refuse)
            LogTrace("refused numbered message @%05u %s from [%" PRIu64 "]: not sent by the machine that acts",
                     number, GameMessageName(LoadU32LE(message)), origin);
        if (observer)
            observer(Event::Refuse, number);
        return false;
    }
    Store(message, origin, verdict == Verdict::Accept);
    if (observer)
        observer(Event::Store, number);
    return true;
}

void GameMessageStream::KeepRival(const uint8_t* message, uint64_t origin)
{
    // A copy from another machine of a number whose stored message the game
    // has not taken yet may be the one it takes.
    const uint32_t number = GameNumber(message);
    auto stored = m_stored.find(number);
    if (stored == m_stored.end() || stored->second.checked || stored->second.origin == origin)
        return;
    // One rival per origin and number is enough; repeated sends must not use up more room.
    for (auto it = m_rivals.lower_bound(number); it != m_rivals.end() && it->first == number; ++it)
        if (it->second.origin == origin)
            return;
    if (!MayWait(origin, number, SizeOf(message)))
        return;
    Take(origin, SizeOf(message));
    m_rivals.emplace(number, Held{origin, CopyOf(message)});
}

// Sorts a message by its number. With lastSequence 7, number 8 is offered, 9 is held and 7 is
// ignored, though perhaps kept as a rival. The result is false for a held or refused message and
// true for a stored or an old one.
bool GameMessageStream::Arrive(const uint8_t* message, const Observer& observer, uint64_t origin)
{
    // Comes first because it frees room that the MayWait checks below depend on, and drops stored
    // entries that no longer need rivals.
    ForgetApplied();
    const uint32_t number = GameNumber(message);
    // At the highest number lastSequence + 1 wraps to 0 and every later comparison would see a
    // gap; the second test sends such messages to the old-number branch instead.
    if (number > lastSequence + 1 && lastSequence != 0xFFFFFFFFu)
    {
        // A gap: after every held entry with the same number.
        if (!MayWait(origin, number, SizeOf(message)))
        {
            if (observer)
                observer(Event::Refuse, number);
            return false;
        }
        Hold(number, Held{origin, CopyOf(message)});
        if (observer)
            observer(Event::Hold, number);
        return false;
    }
    bool taken = true;
    if (number <= lastSequence)
    {
        KeepRival(message, origin);
        if (observer)
            observer(Event::Ignore, number);
    }
    else
        taken = Offer(message, origin, observer);
    Drain(observer);
    return taken;
}

void GameMessageStream::Drain(const Observer& observer)
{
    // The run that becomes storable now takes its room in one step.
    uint32_t runBytes = 0;
    uint32_t next = lastSequence + 1;
    // Counts each number once: with lastSequence 7 and 8, 8, 9 held, the first 8 and the 9 are
    // added up and the second 8 is passed over.
    for (auto it = outOfOrder.begin(); it != outOfOrder.end() && it->first <= next; ++it)
        if (it->first == next)
        {
            runBytes += 4 + uint32_t(it->second.bytes.size());
            ++next;
        }
    if (runBytes)
    {
        processing.Reserve(runBytes);
        history.Reserve(runBytes);
    }
    while (!outOfOrder.empty())
    {
        auto head = outOfOrder.begin();
        const uint32_t n = head->first;
        // Stops at the first gap. Numbers at or below lastSequence go on, since they are further
        // copies of a number stored meanwhile and may become rivals.
        if (n > lastSequence && (lastSequence == 0xFFFFFFFFu || n != lastSequence + 1))
            break;
        Held held = std::move(head->second);
        outOfOrder.erase(head);
        // The room is given back before the message is offered or kept as a rival, because both
        // count it again if it goes on waiting. If Offer refuses it, the next pass tries the next
        // held copy of the same number.
        Give(held.origin, uint32_t(held.bytes.size()));
        if (n <= lastSequence)
        {
            KeepRival(held.bytes.data(), held.origin);
            if (observer)
                observer(Event::Ignore, n);
        }
        else
            Offer(held.bytes.data(), held.origin, observer);
    }
}

// Returns false and leaves both outputs untouched when the number has no stored entry.
bool GameMessageStream::StoredOrigin(uint32_t number, uint64_t& origin, bool& checked) const
{
    auto it = m_stored.find(number);
    if (it == m_stored.end())
        return false;
    origin = it->second.origin;
    checked = it->second.checked;
    return true;
}

// Marks the stored copy as the one the game takes: its room is given back, onStored gets its
// delayed call and the rivals of that number are dropped. A second call for the same number does
// nothing.
void GameMessageStream::Accept(const uint8_t* message)
{
    const uint32_t number = GameNumber(message);
    auto it = m_stored.find(number);
    if (it == m_stored.end() || it->second.checked)
        return;
    it->second.checked = true;
    Give(it->second.origin, it->second.size);
    if (onStored)
        onStored(message);
    while (true)
    {
        auto rival = m_rivals.find(number);
        if (rival == m_rivals.end())
            break;
        Give(rival->second.origin, uint32_t(rival->second.bytes.size()));
        m_rivals.erase(rival);
    }
}

// The offset of the first history record whose number is not below the given one, or the used size
// if there is none. It relies on the history being in ascending order.
uint32_t GameMessageStream::HistoryOffsetOf(uint32_t number) const
{
    uint32_t at = 0;
    while (at < history.GetUsedBytes() && GameNumber(history.MessageAt(at)) < number)
        at = history.NextRecord(at);
    return at;
}

// Takes back the message at the head of processing, from the queue and the history alike. A rival
// from another origin moves into its place; without one the stream is rewound to just before that
// number.
void GameMessageStream::RefuseHead()
{
    if (processing.IsEmpty())
        return;
    const uint32_t number = GameNumber(processing.MessageAt(0));
    uint64_t refused = 0;
    if (auto it = m_stored.find(number); it != m_stored.end())
    {
        refused = it->second.origin;
        if (!it->second.checked)
            Give(refused, it->second.size);
        m_stored.erase(it);
    }
    processing.RemoveHead();
    const uint32_t at = HistoryOffsetOf(number);
    if (at < history.GetUsedBytes() && GameNumber(history.MessageAt(at)) == number)
        history.RemoveAt(at);
    // A copy of the same number from another machine takes its place.
    for (auto it = m_rivals.lower_bound(number); it != m_rivals.end() && it->first == number;)
    {
        if (it->second.origin == refused)
        {
            Give(refused, uint32_t(it->second.bytes.size()));
            it = m_rivals.erase(it);
            continue;
        }
        Held rival = std::move(it->second);
        m_rivals.erase(it);
        // Still waiting for the game: counted as before, now stored.
        processing.InsertBefore(0, rival.bytes.data());
        history.InsertBefore(at, rival.bytes.data());
        m_stored[number] = Stored{rival.origin, false, uint32_t(rival.bytes.size())};
        return;
    }
    // None: the number is open again, and what was stored behind it (which
    // the game has not taken either) waits for it.
    history.RemoveFrom(at);
    for (uint32_t offset = 0; offset < processing.GetUsedBytes(); offset = processing.NextRecord(offset))
    {
        const uint8_t* message = processing.MessageAt(offset);
        const uint32_t n = GameNumber(message);
        Held held{0, CopyOf(message)};
        if (auto it = m_stored.find(n); it != m_stored.end())
        {
            held.origin = it->second.origin;
            // Hold counts the message anew, so an unchecked one first gives back its old room. A
            // checked one had none counted, and loses its mark: Drain puts it to the verifier
            // again.
            if (!it->second.checked)
                Give(held.origin, it->second.size);
            m_stored.erase(it);
        }
        Hold(n, std::move(held));
    }
    processing.Clear();
    // Rivals are moved directly rather than through Hold because they are still counted from
    // KeepRival. They land behind the formerly stored copy of their number, which is therefore
    // offered first.
    for (auto& [n, held] : m_rivals)
        outOfOrder.emplace_hint(outOfOrder.upper_bound(n), n, std::move(held));
    m_rivals.clear();
    // With 5, 6 and 7 queued and 5 refused without a rival, lastSequence becomes 4 while 6 and 7
    // are held; a new 5 then lets Drain store all three in order.
    lastSequence = number - 1;
}

// Removes the history records up to and including m: of 3, 4, 5, 6 with m = 4, the first two go.
// The processing queue is not touched.
void GameMessageStream::TrimHistory(uint32_t m)
{
    uint32_t count = 0;
    for (uint32_t at = 0; at < history.GetUsedBytes() && GameNumber(history.MessageAt(at)) <= m;
         at = history.NextRecord(at))
        ++count;
    history.RemoveFront(count);
}

// Both outputs are 0 when the history is empty.
void GameMessageStream::HistoryRange(uint32_t& first, uint32_t& last) const
{
    first = last = 0;
    for (uint32_t at = 0; at < history.GetUsedBytes(); at = history.NextRecord(at))
    {
        const uint32_t n = GameNumber(history.MessageAt(at));
        if (at == 0)
            first = n;
        last = n;
    }
}

// Moves the stream to a given position: held messages up to it are dropped with their room given
// back, and those that directly follow it are fed in.
void GameMessageStream::ContinueAfter(uint32_t sequence)
{
    lastSequence = sequence;
    while (!outOfOrder.empty() && outOfOrder.begin()->first <= lastSequence)
    {
        Give(outOfOrder.begin()->second.origin, uint32_t(outOfOrder.begin()->second.bytes.size()));
        outOfOrder.erase(outOfOrder.begin());
    }
    while (!outOfOrder.empty() && outOfOrder.begin()->first == lastSequence + 1)
    {
        Held held = std::move(outOfOrder.begin()->second);
        outOfOrder.erase(outOfOrder.begin());
        Give(held.origin, uint32_t(held.bytes.size()));
        // Arrive drains the rest of the run itself. It gets no observer, so nothing is reported
        // for these messages.
        Arrive(held.bytes.data(), nullptr, held.origin);
    }
}

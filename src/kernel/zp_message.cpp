/*
 * Reads a message's packed arguments back in signature order and logs reads that do not match. One
 * position walks the signature's letters and another walks the value slots. The typed readers go
 * through Take, which checks the next letter, steps over it and its slot, and returns the slot or
 * null; each reader turns null into its own default. The signature, the slots and the texts they
 * point to are borrowed, so they must outlive the reads.
 */
#include "kernel/zp_message.h"

#include "kernel/math/zp_vector.h"
#include "kernel/zp_log.h"
#include "kernel/zp_mel.h"

#include <cstdio>

namespace {
// A letter as log text: itself when printable, else its code.
struct LetterText
{
    char text[8];
    explicit LetterText(char letter)
    {
        // Without the cast, a byte above 0x7F would be negative where char is signed, and 0xFF
        // would print as 0xFFFFFFFF.
        auto code = static_cast<unsigned char>(letter);
        if (code >= 0x20 && code < 0x7F)
            std::snprintf(text, sizeof(text), "'%c'", letter);
        else
            std::snprintf(text, sizeof(text), "0x%02X", code);
    }
};
} // namespace

namespace zpmessage_detail {

// Letters stored the same way share a kind. Take compares kinds, so after a Reset a slot packed
// for 'l' can be read as 'u', but one packed for 'p' cannot.
char KindOf(char letter)
{
    switch (letter)
    {
    case 'b':
    case 'l':
    case 'u':
        return 'l';
    case 'f':
    case 'd':
        return 'd';
    case 'p':
    case 's':
        return 'p';
    case 'n':
    case 'r':
        return 'r';
    case 'i':
    case 'v':
    case 't':
        return letter;
    default:
        return 0;
    }
}

// Pack calls this both for an unknown letter and for a misfit; a kind of 0 tells them apart. The
// index counts from 0, the log from 1.
void ReportUnfit(const char* signature, uint32_t index, char letter)
{
    if (!KindOf(letter))
        LogError("MESSAGE: unknown type letter %s in \"%s\"", LetterText(letter).text, signature);
    else
        LogError("MESSAGE: argument %u does not fit type letter %s of \"%s\"", index + 1, LetterText(letter).text,
                 signature);
}

void ReportCount(const char* signature, uint32_t given)
{
    // A null signature arrives here when MessagePack has arguments but no letters, and %s needs a
    // real string.
    LogError("MESSAGE: \"%s\" given %u arguments", signature ? signature : "(null)", given);
}

} // namespace zpmessage_detail

const MessageValue* MESSAGE::Take(char letter, const char* reader)
{
    if (!CheckType(letter))
    {
        // A failed CheckType moves nothing, so this is still the letter that stopped the read.
        char next = PeekType();
        if (!m_signature)
            LogWarning("MESSAGE::%s: the message has no signature", reader);
        else if (!next)
            LogWarning("MESSAGE::%s: no argument left in \"%s\"", reader, m_signature);
        else
            LogWarning("MESSAGE::%s: next argument is %s, not %s, in \"%s\"", reader, LetterText(next).text,
                       LetterText(letter).text, m_signature);
        return nullptr;
    }
    // With "lll" packed from two arguments, the third read passes the letter check and ends here,
    // before it could index past the slots.
    if (m_cursor >= m_count)
    {
        LogWarning("MESSAGE::%s: \"%s\" names more arguments than were given", reader, m_signature);
        return nullptr;
    }
    // The letter is consumed with its slot, so the arguments after it stay in step.
    const MessageValue& value = m_values[m_cursor++];
    if (value.kind != zpmessage_detail::KindOf(letter))
    {
        // Packing logged this argument already.
        return nullptr;
    }
    return &value;
}

void MESSAGE::Rewind()
{
    // Returns to the slot where the current signature starts, which is not slot 0 when Reset was
    // called after some reads.
    m_cursor = m_start;
    m_position = 0;
}

bool MESSAGE::GetBool()
{
    // An argument of 256 packed for 'b' reads as false, since its low byte is 0.
    const MessageValue* value = Take('b', "GetBool");
    // Booleans travel widened; only the low byte counts.
    return value && (value->u32 & 0xFFu) != 0;
}

int32_t MESSAGE::GetLong()
{
    const MessageValue* value = Take('l', "GetLong");
    return value ? int32_t(value->u32) : 0;
}

uint32_t MESSAGE::GetUnsigned()
{
    const MessageValue* value = Take('u', "GetUnsigned");
    return value ? value->u32 : 0;
}

double MESSAGE::GetFloat()
{
    const MessageValue* value = Take('f', "GetFloat");
    return value ? value->f64 : 0.0;
}

double MESSAGE::GetDouble()
{
    const MessageValue* value = Take('d', "GetDouble");
    return value ? value->f64 : 0.0;
}

void* MESSAGE::GetPointer()
{
    const MessageValue* value = Take('p', "GetPointer");
    return value ? value->pointer : nullptr;
}

void MESSAGE::GetHandle(MelHandle& out)
{
    // On failure the default is written, so out does not keep its earlier content.
    const MessageValue* value = Take('i', "GetHandle");
    if (value && value->size == sizeof(MelHandle))
        std::memcpy(static_cast<void*>(&out), value->bytes, sizeof(MelHandle));
    else
        out = MelHandle();
}

void MESSAGE::GetVector(Vector3& out)
{
    const MessageValue* value = Take('v', "GetVector");
    if (value && value->size == sizeof(Vector3))
        std::memcpy(&out, value->bytes, sizeof(Vector3));
    else
        out = Vector3();
}

const char* MESSAGE::GetString()
{
    const MessageValue* value = Take('s', "GetString");
    return value ? static_cast<const char*>(value->pointer) : nullptr;
}

bool MESSAGE::CopyString(uint32_t bufferSize, char* buffer)
{
    // This returns before Take, so a null buffer leaves the argument unread.
    if (!buffer)
        return false;
    const MessageValue* value = Take('s', "CopyString");
    if (!value || !value->pointer)
        return false;
    auto* text = static_cast<const char*>(value->pointer);
    // A text that would fill the buffer exactly is refused, as is a longer one.
    size_t length = strnlen(text, bufferSize);
    // With an 8-byte buffer, 6 characters pass and 7 are refused. A size of 0 is refused too,
    // since 1 >= 0.
    if (length + 1 >= bufferSize)
        return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

bool MESSAGE::CheckType(char letter)
{
    // A zero letter would match the terminator, and the position would then step past the end of
    // the signature.
    if (!m_signature || !letter || m_signature[m_position] != letter)
        return false;
    ++m_position;
    return true;
}

void MESSAGE::Reset(const char* signature)
{
    m_signature = signature;
    m_position = 0;
    // After one read from "ls", Reset("s") applies its letter to slot 1, and Rewind returns there.
    m_start = m_cursor;
}

char MESSAGE::PeekType() const
{
    return m_signature ? m_signature[m_position] : 0;
}

void MESSAGE::GetUid(ZPUID& out)
{
    // No size check is needed: a slot gets this kind only after a 16-byte record was stored in it.
    const MessageValue* value = Take('n', "GetUid");
    if (value)
        std::memcpy(&out, value->bytes, sizeof(ZPUID));
    else
        out = ZPUID();
}

void MESSAGE::GetInt64(int64_t& out)
{
    const MessageValue* value = Take('t', "GetInt64");
    out = value ? value->i64 : 0;
}

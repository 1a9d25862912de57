#pragma once
// MESSAGE: a call with a typed argument list. The sender gives a signature of
// type letters and one argument per letter; the receiver reads them back in
// order through typed readers that check each letter.
//
// Arguments are packed by typed templates into MessageValue slots, one per
// letter, never walked as a va_list. Senders build them on their own stack:
//   auto pack = PackMessage("ls", 5, "name");
//   MESSAGE message(pack.Args());
// ZP_CPU::SendMessage packs its arguments this way and hands MESSAGE(args) to
// the receiver's ZP_MEL_OBJECT::OnMessage; ZP_CPU::DeclareEvent packs them and
// forwards to EventHooks::Declare (zp_events.h).
//
// Letters: b bool, l int32, u uint32, f and d double (a float argument is
// widened), p pointer, i MelHandle, n ZPUID, v Vector3, s text pointer,
// t int64, r a record of four 32-bit words. A letter outside this set, or an
// argument that does not fit its letter, is logged when the message is packed;
// its slot then reads as the reader's default.

#include "kernel/zp_uid.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

class CString;
struct MelHandle;
struct Vector3;

// The payload space of one slot: the largest by-value argument (a MelHandle
// on 64-bit builds) must fit.
inline constexpr uint32_t kMessageValueBytes = 32;

// One packed argument. The kind is the storage class of the letter it was
// packed for ('l' for b/l/u, 'd' for f/d, 'p' for p/s, 'r' for n/r, else the
// letter itself), 0 when the argument could not be packed.
struct MessageValue
{
    char kind = 0;
    uint8_t size = 0; // bytes used in `bytes`
    union
    {
        uint32_t u32;
        double f64;
        void* pointer;
        int64_t i64;
        alignas(8) unsigned char bytes[kMessageValueBytes];
    };

    MessageValue() : bytes{} {}
};

// What a sender hands on: the signature and the packed arguments.
struct MessageArgs
{
    const char* signature = nullptr;
    const MessageValue* values = nullptr;
    uint32_t count = 0;
};

namespace zpmessage_detail {
// The storage class of a letter, 0 for a letter outside the set.
char KindOf(char letter);
void ReportUnfit(const char* signature, uint32_t index, char letter);
void ReportCount(const char* signature, uint32_t given);

template <class T>
inline constexpr bool kIsRecord16 =
    std::is_trivially_copyable_v<T> && sizeof(T) == 16 && !std::is_arithmetic_v<T> && !std::is_pointer_v<T>;

template <class T>
void StoreBytes(const T& value, MessageValue& out)
{
    static_assert(sizeof(T) <= kMessageValueBytes, "argument too large for a message slot");
    std::memcpy(out.bytes, &value, sizeof(T));
    out.size = uint8_t(sizeof(T));
}

// Stores the argument for the letter; false when it does not fit the letter.
template <class T>
bool Store(char letter, const T& value, MessageValue& out)
{
    if constexpr (std::is_array_v<T>)
        return Store(letter, static_cast<const std::remove_extent_t<T>*>(value), out);
    else if constexpr (std::is_function_v<T>)
        return Store(letter, &value, out);
    else
    {
        switch (letter)
        {
        case 'b':
        case 'l':
        case 'u':
            if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            {
                out.u32 = uint32_t(value); // bool widens to 0/1, like a promoted argument
                return true;
            }
            break;
        case 'f':
        case 'd':
            if constexpr (std::is_arithmetic_v<T>)
            {
                out.f64 = double(value);
                return true;
            }
            break;
        case 't':
            if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            {
                out.i64 = int64_t(value);
                return true;
            }
            break;
        case 'p':
        case 's':
            if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
            {
                if (letter != 'p')
                    return false;
                out.pointer = reinterpret_cast<void*>(value);
                return true;
            }
            else if constexpr (std::is_pointer_v<T>)
            {
                // A text is a pointer to characters; 'p' takes any pointer.
                if (letter == 's' && !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>)
                    return false;
                out.pointer = const_cast<void*>(static_cast<const void*>(value));
                return true;
            }
            else if constexpr (std::is_null_pointer_v<T>)
            {
                out.pointer = nullptr;
                return true;
            }
            else if constexpr (std::is_same_v<T, CString>)
            {
                if (letter != 's')
                    return false;
                out.pointer = const_cast<char*>(value.GetPointer());
                return true;
            }
            break;
        case 'i':
            if constexpr (std::is_same_v<T, MelHandle>)
            {
                StoreBytes(value, out);
                return true;
            }
            break;
        case 'v':
            if constexpr (std::is_same_v<T, Vector3>)
            {
                StoreBytes(value, out);
                return true;
            }
            break;
        case 'n':
        case 'r':
            if constexpr (kIsRecord16<T>)
            {
                if (letter == 'n' && !std::is_same_v<T, ZPUID>)
                    return false;
                StoreBytes(value, out);
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
}

// Packs the argument for the letter at the index into values[index].
template <class T>
void Pack(const char* signature, uint32_t letters, uint32_t index, const T& value, MessageValue* values)
{
    // Arguments beyond the signature stay unusable: no letter reaches them.
    if (index >= letters)
        return;
    char letter = signature[index];
    if (KindOf(letter) && Store(letter, value, values[index]))
        values[index].kind = KindOf(letter);
    else
        ReportUnfit(signature, index, letter);
}
} // namespace zpmessage_detail

// The packed arguments of one message; lives on the sender's stack for the
// duration of the call.
template <uint32_t N>
class MessagePack
{
public:
    template <class... A>
    explicit MessagePack(const char* signature, const A&... args) : m_signature(signature)
    {
        static_assert(sizeof...(A) == N, "one slot per argument");
        uint32_t letters = signature ? uint32_t(std::strlen(signature)) : 0;
        if (letters != N)
            zpmessage_detail::ReportCount(signature, N);
        uint32_t index = 0;
        (zpmessage_detail::Pack(signature, letters, index++, args, m_values), ...);
        (void)index;
    }

    MessageArgs Args() const { return {m_signature, m_values, N}; }

private:
    const char* m_signature;
    MessageValue m_values[N ? N : 1];
};

template <class... A>
MessagePack<sizeof...(A)> PackMessage(const char* signature, const A&... args)
{
    return MessagePack<sizeof...(A)>(signature, args...);
}

class MESSAGE
{
public:
    // No signature and no arguments: every reader gives its default.
    MESSAGE() = default;
    // The sender is null when the kernel builds the message.
    explicit MESSAGE(const MessageArgs& args, const MelHandle* sender = nullptr)
        : m_signature(args.signature), m_sender(sender), m_values(args.values), m_count(args.count)
    {
    }

    void Rewind();
    bool GetBool();
    int32_t GetLong();
    uint32_t GetUnsigned();
    double GetFloat();
    double GetDouble();
    void* GetPointer();
    void GetHandle(MelHandle& out);
    void GetVector(Vector3& out);
    const char* GetString();
    // Copies the next text when it and its terminator fit strictly inside the
    // buffer; the argument is consumed even when the copy is refused.
    bool CopyString(uint32_t bufferSize, char* buffer);
    // Advances over the letter when it is the next one.
    bool CheckType(char letter);
    // A new signature over the arguments from the cursor on.
    void Reset(const char* signature);
    // The next letter, 0 at the end or without a signature.
    char PeekType() const;
    void Noop() {}
    void GetUid(ZPUID& out);
    void GetInt64(int64_t& out);
    // Any 16-byte record of four 32-bit words.
    template <class R>
    void GetRecord16(R& out)
    {
        static_assert(zpmessage_detail::kIsRecord16<R>, "a record of four 32-bit words");
        const MessageValue* value = Take('r', "GetRecord16");
        if (value)
            std::memcpy(&out, value->bytes, 16);
        else
            std::memset(&out, 0, 16);
    }

    const MelHandle* GetSender() const { return m_sender; }
    const char* GetSignature() const { return m_signature; }

private:
    // The value for a reader of the letter, null (after a log line) when the
    // next letter differs or the argument could not be packed for it.
    const MessageValue* Take(char letter, const char* reader);

    const char* m_signature = nullptr;
    uint32_t m_position = 0;
    uint32_t m_start = 0;
    const MelHandle* m_sender = nullptr;
    uint32_t m_cursor = 0;
    const MessageValue* m_values = nullptr;
    uint32_t m_count = 0;
};

#pragma once
// A screen notice: one message of the game to one of its screens, written as
// a small struct. The struct names its screen (kScreen) and lists its values
// in the order they travel (Fields(), a std::tie of its members and of the
// constants it always carries). The type letters of the message follow from
// the C++ types of the fields at compile time:
//   bool "b", uint32_t "u", int32_t "l", float "f", const char* "s" (null
//   goes as ""), ZPUID "n", a pointer to an object (not to a ZPUID: an id
//   goes by value) or to a function "p".
// A field of any other type does not compile. A constant (a static constexpr
// member in Fields()) always goes as it stands, and a screen that reads the
// notice back (ReadNotice) takes only a message that carries the same
// constants.
// The game's notices are in zp_screen_notices.h. Senders hand them to the
// game with UnitRequests::Tell; the game packs them into the screen's
// MESSAGE.

#include "kernel/zp_message.h"
#include "kernel/zp_uid.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace screen_notice_detail {

// The letter of a field's type, 0 for a type no letter carries.
template <class T>
constexpr char LetterOf()
{
    using V = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<V, bool>)
        return 'b';
    else if constexpr (std::is_same_v<V, uint32_t>)
        return 'u';
    else if constexpr (std::is_same_v<V, int32_t>)
        return 'l';
    else if constexpr (std::is_same_v<V, float>)
        return 'f';
    else if constexpr (std::is_same_v<V, const char*>)
        return 's';
    else if constexpr (std::is_same_v<V, ZPUID>)
        return 'n';
    else if constexpr (std::is_pointer_v<V> && !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<V>>, char> &&
                       !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<V>>, ZPUID>)
        return 'p';
    else
        return 0;
}

// The letters of a notice's fields: a tuple of references, each of a type
// with a letter.
template <class Fields>
struct Letters
{
    static constexpr bool kFit = false;
};

template <class... E>
struct Letters<std::tuple<E...>>
{
    static constexpr bool kFit = ((std::is_lvalue_reference_v<E> && LetterOf<std::remove_reference_t<E>>() != 0) && ...);
    static constexpr uint32_t kCount = sizeof...(E);
    static constexpr char kText[] = {LetterOf<std::remove_reference_t<E>>()..., '\0'};
};

template <class N>
using LettersOf = Letters<decltype(std::declval<N&>().Fields())>;

} // namespace screen_notice_detail

template <class N>
concept ScreenNotice = std::copyable<N> && requires(N& notice) {
    { N::kScreen } -> std::convertible_to<const char*>;
    notice.Fields();
} && screen_notice_detail::LettersOf<N>::kFit;

// The type letters of the notice's message ("ssbl" for a text, a text, a
// bool and a long).
template <ScreenNotice N>
inline constexpr const char* kNoticeFormat = screen_notice_detail::LettersOf<N>::kText;

// One value of a notice on its way to the screen: its letter and the value.
struct ScreenNoticeValue
{
    char type = 0;
    // "b" (0 or 1), "u", "l" (sign-extended), "p".
    uintptr_t number = 0;
    // "f".
    double real = 0.0;
    // "s", never null.
    const char* text = "";
    // "n".
    ZPUID id;
};

// A notice as the game takes it: its screen, its letters and one value per
// letter. Only a notice makes one (PackedNotice), so the letters always
// match the values.
class ScreenNoticeCall
{
public:
    const char* Screen() const { return m_screen; }
    const char* Format() const { return m_format; }
    uint32_t Count() const { return m_count; }
    const ScreenNoticeValue* begin() const { return m_values; }
    const ScreenNoticeValue* end() const { return m_values + m_count; }

private:
    template <class N>
    friend class PackedNotice;

    ScreenNoticeCall(const char* screen, const char* format, const ScreenNoticeValue* values, uint32_t count)
        : m_screen(screen), m_format(format), m_values(values), m_count(count)
    {
    }

    const char* m_screen;
    const char* m_format;
    const ScreenNoticeValue* m_values;
    uint32_t m_count;
};

namespace screen_notice_detail {

template <class T>
ScreenNoticeValue ValueOf(const T& field)
{
    constexpr char letter = LetterOf<T>();
    ScreenNoticeValue value;
    value.type = letter;
    if constexpr (letter == 'b')
        value.number = field ? 1 : 0;
    else if constexpr (letter == 'u')
        value.number = field;
    else if constexpr (letter == 'l')
        value.number = uintptr_t(intptr_t(field));
    else if constexpr (letter == 'f')
        value.real = double(field);
    else if constexpr (letter == 's')
        value.text = field ? field : "";
    else if constexpr (letter == 'n')
        value.id = field;
    else
        value.number = reinterpret_cast<uintptr_t>(field);
    return value;
}

// Reads the next value of the field's letter: into a member, or, for a
// constant, compared with it (same turns false on a difference).
template <class T>
void ReadField(MESSAGE& message, T& field, bool& same)
{
    using V = std::remove_cv_t<T>;
    constexpr char letter = LetterOf<V>();
    V value{};
    if constexpr (letter == 'b')
        value = message.GetBool();
    else if constexpr (letter == 'u')
        value = message.GetUnsigned();
    else if constexpr (letter == 'l')
        value = message.GetLong();
    else if constexpr (letter == 'f')
        value = float(message.GetFloat());
    else if constexpr (letter == 's')
        value = message.GetString();
    else if constexpr (letter == 'n')
        message.GetUid(value);
    else if constexpr (std::is_function_v<std::remove_pointer_t<V>>)
        value = reinterpret_cast<V>(message.GetPointer());
    else
        value = static_cast<V>(message.GetPointer());
    if constexpr (!std::is_const_v<T>)
        field = value;
    else if constexpr (letter == 's')
        same = same && value && field && std::strcmp(value, field) == 0;
    else
        same = same && value == field;
}

} // namespace screen_notice_detail

// The notice's values packed for the game; Call() is valid while this lives.
template <class N>
class PackedNotice
{
    static_assert(ScreenNotice<N>, "a notice names its screen and ties fields of types with a letter");

public:
    explicit PackedNotice(const N& notice)
    {
        // Fields() ties the members of a notice that can be written to, as
        // ReadNotice needs; a copy gives them.
        N copy = notice;
        uint32_t index = 0;
        std::apply([&](const auto&... field) { ((m_values[index++] = screen_notice_detail::ValueOf(field)), ...); },
                   copy.Fields());
        (void)index;
    }

    ScreenNoticeCall Call() const
    {
        return ScreenNoticeCall(N::kScreen, kNoticeFormat<N>, m_values.data(), uint32_t(m_values.size()));
    }

private:
    std::array<ScreenNoticeValue, screen_notice_detail::LettersOf<N>::kCount> m_values{};
};

// The message read from its start as the notice. When its letters begin
// with the notice's letters and it carries the notice's constants, the
// fields are read into out, the message stands after them and the answer is
// true. Otherwise out keeps its values, the message stands at its start
// again and the answer is false.
template <ScreenNotice N>
bool ReadNotice(MESSAGE& message, N& out)
{
    using Letters = screen_notice_detail::LettersOf<N>;
    const char* signature = message.GetSignature();
    message.Rewind();
    if (!signature || std::strncmp(signature, Letters::kText, Letters::kCount) != 0)
        return false;
    N read = out;
    bool same = true;
    std::apply([&](auto&... field) { (screen_notice_detail::ReadField(message, field, same), ...); }, read.Fields());
    if (!same)
    {
        message.Rewind();
        return false;
    }
    out = read;
    return true;
}

#pragma once
// Lines of the model objects' blocks that no single field kind writes (a
// channel number before its values, six reals of a box, a file with its part):
// their value part is formatted here and written as a word.

#include "geometry/zp_go_fields.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// A value written as it stands (GoFieldKind::Word), made by a printf format.
inline GoValue ModelLineValue(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline GoValue ModelLineValue(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(needed > 0 ? size_t(needed) + 1 : 1, '\0');
    if (needed > 0)
        std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(needed > 0 ? size_t(needed) : 0);
    GoValue value;
    value.text = text.c_str();
    return value;
}

// A row for an id member written as its two words ("serial object") and
// read back into them; the rest of the id is left as it stands.
template <auto Member>
GoField ModelUidField(int32_t token, const char* word)
{
    using Class = typename go_fields_detail::MemberOf<decltype(Member)>::Class;
    GoField row = GoValueField(token, word, GoFieldKind::IntPair);
    row.get = [](const ZPIGObject& object, GoValue& value) {
        const ZPUID& id = static_cast<const Class&>(object).*Member;
        value.i[0] = int32_t(id.serial);
        value.i[1] = int32_t(id.object);
    };
    row.set = [](ZPIGObject& object, const GoValue& value) {
        ZPUID& id = static_cast<Class&>(object).*Member;
        id.serial = uint32_t(value.i[0]);
        id.object = uint32_t(value.i[1]);
    };
    return row;
}

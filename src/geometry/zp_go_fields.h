// The fields of a scene-object class's block, each described once.
//
// A class lists its fields in one table, in the order its block writes them:
// the keyword (token and word), how the value is written and read, whether
// CopyTo copies it, and the editor page's control that shows it. The table
// drives the class's keyword registration, its block reading, writing and
// copying, and its editor page's fill and events. What a class writes in an
// irregular form is a custom row (its own write and read functions) or stays
// in the class's hand-written code.
//
// Rows for a member come from GoMemberField<&Class::member>(token, word);
// rows through a getter and a setter from GoAccessField<&Class::Get,
// &Class::Set>(token, word); the shared lines (uid, coords, dwflags, ...) from
// the GoShared* functions below. The modifiers (When, Reads, Ends, Edit, ...)
// return the changed row, so a table reads as one line per field.
#pragma once

#include "Headers/zp_igobject.h"
#include "kernel/zp_string.h"

#include <cstdarg>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

class ZP_PARSER;
class ZPSceneReader;

// How a field's value is written after its word, and read back.
enum class GoFieldKind : uint8_t
{
    Int,       // "%d"
    UInt,      // "%u"
    Bool,      // "%d" as 0 or 1; read as a number, true when not 0
    Float,     // "%f"
    Text,      // "\"%s\"" as it stands
    Quoted,    // the parser's quoted form, with its escapes
    Word,      // "%s" unquoted
    Vec2,      // "%f,%f", one separator read between the values
    Vec3,      // "%f,%f,%f", one separator read between the values
    Vec3Space, // "%f %f %f"
    IntPair,   // "%d %d"
    Flag,      // the word alone when set; read as set
    Custom,    // the row's own write and read
    CopyOnly,  // no keyword: only copied
};

// A field's value on its way between the object and the text or the page.
struct GoValue
{
    int32_t i[2] = {0, 0}; // Int, UInt (its bits), Bool, Flag, IntPair
    float f[3] = {0.0f, 0.0f, 0.0f}; // Float, Vec2, Vec3, Vec3Space
    CString text;                    // Text, Quoted, Word
};

// The editor page's control of a field.
enum class GoControl : uint8_t
{
    None,
    Edit,  // a text box showing the value in the row's format
    Check, // a check box
};

struct GoField
{
    using Getter = void (*)(const ZPIGObject& object, GoValue& value);
    using Setter = void (*)(ZPIGObject& object, const GoValue& value);
    using Test = bool (*)(const ZPIGObject& object);
    using Writer = void (*)(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer);
    using Reader = bool (*)(ZPIGObject& object, ZP_PARSER& parser);
    using Copier = void (*)(const ZPIGObject& from, ZPIGObject& to);

    int32_t token = 0;            // the keyword's id; 0: never read
    const char* word = nullptr;   // as written
    GoFieldKind kind = GoFieldKind::Int;
    Getter get = nullptr;         // for writing and the page
    Setter set = nullptr;         // for reading and the page; null: read by the shared reader
    Test written = nullptr;       // null: always written
    Writer write = nullptr;       // a custom row's lines
    Reader read = nullptr;        // a custom row's reading after its token
    Copier copy = nullptr;        // null: not copied
    const char* tokenName = nullptr; // the parser's name of the token; null: the word upper-cased
    char end = 0;                 // a character that ends the line (';'), 0 none
    bool indent = true;           // a tab before the word
    GoControl control = GoControl::None;
    int32_t controlId = 0;
    const char* controlFormat = nullptr; // an edit box's printf format; null: the write form
    bool registered = true;       // the class's keyword registration adds it

    // --- Modifiers: each returns the changed row. ---
    GoField When(Test test) const;           // written only when test says so
    GoField Reads(Setter setter) const;      // read (and set from the page) through setter
    GoField Gets(Getter getter) const;       // written (and shown) from getter
    GoField Ends(char character) const;      // the line ends with character
    GoField NoIndent() const;                // no tab before the word
    GoField NotWritten() const;              // read only (an older keyword)
    GoField NoCopy() const;                  // CopyTo leaves it
    GoField CopiedBy(Copier copier) const;
    GoField Named(const char* name) const;   // the parser's token name
    GoField Unregistered() const;            // the class's registration leaves it (the scene table has it)
    GoField Edit(int32_t id, const char* format = nullptr) const;
    GoField Check(int32_t id) const;
    GoField Parses(Reader reader) const;     // read after its token by reader (any kind)
};

using GoFieldTable = std::span<const GoField>;

// --- Reading, writing, copying and registration by a table. ---

// Reads the row of token (the token was just read); false when no row of the
// table reads it (the caller's shared reader or its default takes it).
bool ReadGoField(GoFieldTable table, ZPIGObject& object, int32_t token, ZP_PARSER& parser);
// Every row's line in table order, each when its test allows.
void WriteGoFields(GoFieldTable table, ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer);
// One row's line (a class that writes some lines by hand between rows).
void WriteGoField(const GoField& row, ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer);
// The copied rows from one object to another of the same class.
void CopyGoFields(GoFieldTable table, const ZPIGObject& from, ZPIGObject& to);
// The registered rows' keywords, in table order.
void RegisterGoFields(GoFieldTable table, ZP_PARSER& parser);
// The row of a token, or null.
const GoField* FindGoField(GoFieldTable table, int32_t token);

// --- The editor page. ---

// The page's controls show their rows' values.
void FillGoFieldControls(GoFieldTable table, const ZPIGObject& object, int32_t panel);
// An edit or a click on a row's control sets its value; true when a row took
// the event.
bool OnGoFieldEvent(GoFieldTable table, ZPIGObject& object, int32_t message, int32_t window, int32_t control,
                    int32_t value);

// The page messages the rows use.
constexpr uint32_t kGoPanelFindControl = 9402;
constexpr uint32_t kGoPanelSetCheck = 4002;
constexpr int32_t kGoPanelClicked = 2;
constexpr int32_t kGoPanelTextEdited = 15;

// --- The shared lines, as rows. They are written from the base's fields and
// read by the base's shared reader (ReadBlock's ReadSharedKey). ---
GoField GoSharedUid();          // "uid %d %d"
GoField GoSharedBonesUid();     // "bonesuid %d %d" when the object has bones
GoField GoSharedCoords();       // "coords %f,%f,%f,%f,%f,%f" from position and rotation
GoField GoSharedDwFlags(bool asUnsigned = false); // "dwflags %d" (or %u)
GoField GoSharedPlvl();         // "plvl %d" when not -1
GoField GoSharedBonesLink(bool quoted = false);   // "boneslink \"%s\"" when set (or the parser's quoted form)
GoField GoSharedAttributes();   // the attribute lines
GoField GoSharedQuotedAttributes(); // "attr %s %s", each text in the parser's quoted form
GoField GoSharedTransparentFinal(); // "transparent_final %d"

// The editor's scroll pages of a class: the three every object has
// (common, attributes, link), then the class's own; null past them.
const char* GoEditorScrollName(int32_t index, std::span<const char* const> ownPages);

// --- Row makers. ---

namespace go_fields_detail {

template <class T>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*>
{
    using Class = C;
    using Value = V;
};

template <class V>
constexpr GoFieldKind KindOf()
{
    if constexpr (std::is_same_v<V, bool>)
        return GoFieldKind::Bool;
    else if constexpr (std::is_same_v<V, float>)
        return GoFieldKind::Float;
    else if constexpr (std::is_same_v<V, CString> || std::is_same_v<V, const char*>)
        return GoFieldKind::Text;
    else if constexpr (std::is_same_v<V, Vector3>)
        return GoFieldKind::Vec3;
    else if constexpr (std::is_unsigned_v<V>)
        return GoFieldKind::UInt;
    else
        return GoFieldKind::Int;
}

template <class V>
void Put(const V& from, GoValue& value)
{
    if constexpr (std::is_same_v<V, bool>)
        value.i[0] = from ? 1 : 0;
    else if constexpr (std::is_same_v<V, float>)
        value.f[0] = from;
    else if constexpr (std::is_same_v<V, CString>)
        value.text = from;
    else if constexpr (std::is_same_v<V, const char*>)
        value.text = from ? from : "";
    else if constexpr (std::is_same_v<V, Vector3>)
    {
        value.f[0] = from.x;
        value.f[1] = from.y;
        value.f[2] = from.z;
    }
    else if constexpr (std::is_enum_v<V>)
        value.i[0] = int32_t(from);
    else
        value.i[0] = int32_t(from);
}

template <class V>
V Take(const GoValue& value)
{
    if constexpr (std::is_same_v<V, bool>)
        return value.i[0] != 0;
    else if constexpr (std::is_same_v<V, float>)
        return value.f[0];
    else if constexpr (std::is_same_v<V, CString>)
        return value.text;
    else if constexpr (std::is_same_v<V, const char*>)
        return value.text.GetText();
    else if constexpr (std::is_same_v<V, Vector3>)
        return V(value.f[0], value.f[1], value.f[2]);
    else if constexpr (std::is_unsigned_v<V>)
        return V(uint32_t(value.i[0]));
    else
        return V(value.i[0]);
}

template <class F>
struct GetterOf;
template <class C, class V>
struct GetterOf<V (C::*)() const>
{
    using Class = C;
    using Value = std::remove_cvref_t<V>;
};
template <class C, class V>
struct GetterOf<V (C::*)()>
{
    using Class = C;
    using Value = std::remove_cvref_t<V>;
};

template <class F>
struct SetterOf;
template <class C, class R, class V>
struct SetterOf<R (C::*)(V)>
{
    using Value = std::remove_cvref_t<V>;
};

} // namespace go_fields_detail

// A row for a data member: written, read and copied as the member stands.
template <auto Member>
GoField GoMemberField(int32_t token, const char* word,
                      GoFieldKind kind = go_fields_detail::KindOf<
                          typename go_fields_detail::MemberOf<decltype(Member)>::Value>())
{
    using Class = typename go_fields_detail::MemberOf<decltype(Member)>::Class;
    using Value = typename go_fields_detail::MemberOf<decltype(Member)>::Value;
    GoField row;
    row.token = token;
    row.word = word;
    row.kind = kind;
    row.get = [](const ZPIGObject& object, GoValue& value) {
        go_fields_detail::Put(static_cast<const Class&>(object).*Member, value);
    };
    row.set = [](ZPIGObject& object, const GoValue& value) {
        static_cast<Class&>(object).*Member = go_fields_detail::Take<Value>(value);
    };
    row.copy = [](const ZPIGObject& from, ZPIGObject& to) {
        static_cast<Class&>(to).*Member = static_cast<const Class&>(from).*Member;
    };
    return row;
}

// A row for a data member read (and set from the page) through a setter; it
// is written and copied as the member stands.
template <auto Member, auto Setter>
GoField GoSetterField(int32_t token, const char* word,
                      GoFieldKind kind = go_fields_detail::KindOf<
                          typename go_fields_detail::MemberOf<decltype(Member)>::Value>())
{
    using Class = typename go_fields_detail::MemberOf<decltype(Member)>::Class;
    using Value = typename go_fields_detail::SetterOf<decltype(Setter)>::Value;
    GoField row = GoMemberField<Member>(token, word, kind);
    row.set = [](ZPIGObject& object, const GoValue& value) {
        (static_cast<Class&>(object).*Setter)(go_fields_detail::Take<Value>(value));
    };
    return row;
}

// A row through a getter and a setter; not copied unless CopiedBy says how.
template <auto Getter, auto Setter>
GoField GoAccessField(int32_t token, const char* word,
                      GoFieldKind kind = go_fields_detail::KindOf<
                          typename go_fields_detail::GetterOf<decltype(Getter)>::Value>())
{
    using Class = typename go_fields_detail::GetterOf<decltype(Getter)>::Class;
    using Value = typename go_fields_detail::GetterOf<decltype(Getter)>::Value;
    using SetValue = typename go_fields_detail::SetterOf<decltype(Setter)>::Value;
    GoField row;
    row.token = token;
    row.word = word;
    row.kind = kind;
    row.get = [](const ZPIGObject& object, GoValue& value) {
        go_fields_detail::Put<Value>((const_cast<Class&>(static_cast<const Class&>(object)).*Getter)(), value);
    };
    row.set = [](ZPIGObject& object, const GoValue& value) {
        (static_cast<Class&>(object).*Setter)(go_fields_detail::Take<SetValue>(value));
    };
    return row;
}

// A row whose value comes and goes through the Gets and Reads functions.
GoField GoValueField(int32_t token, const char* word, GoFieldKind kind);

// One line of a kind (a custom row writing several).
void WriteGoLine(ZPIGObject& object, const char* word, GoFieldKind kind, const GoValue& value, char*& buffer,
                 uint32_t& length, char end = 0);

// One line in a row's form (its word, kind, indent and end) with a value
// the caller gives: a custom row writing the records of a list.
void WriteGoRowLine(const GoField& row, ZPIGObject& object, const GoValue& value, char*& buffer, uint32_t& length);

// A block's first line: the opening words (as "\tgoclass \"ZPGoRain\""), the
// object's name in quotes (or the parser's quoted form), " \n{".
void WriteGoBlockHeader(ZPIGObject& object, const char* opening, char*& buffer, uint32_t& length,
                        bool quoted = false);

// Text made by a printf format, whole however long.
std::string GoFormatList(const char* format, va_list args);
std::string GoFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A value written as it stands (GoFieldKind::Word), made by a printf format:
// the lines no single kind writes (a channel number before its values, a
// file with its part).
GoValue GoWordValue(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A custom row: its own lines and its own reading.
GoField GoCustomField(int32_t token, const char* word, GoField::Writer write, GoField::Reader read);

// A row only copied (a member no line holds).
template <auto Member>
GoField GoCopiedMember()
{
    GoField row = GoMemberField<Member>(0, nullptr);
    row.kind = GoFieldKind::CopyOnly;
    row.get = nullptr;
    row.set = nullptr;
    row.registered = false;
    return row;
}

// A spline track list member (SplineTrackList): its "ps_spline_track" lines
// written and read at token, copied whole. The older two-value form of
// "ps_track" is read by GoTrackListOldField.
template <auto Member>
GoField GoTrackListField(int32_t token, const char* word = "ps_spline_track")
{
    using Class = typename go_fields_detail::MemberOf<decltype(Member)>::Class;
    GoField row;
    row.token = token;
    row.word = word;
    row.kind = GoFieldKind::Custom;
    row.write = [](ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*) {
        (static_cast<Class&>(object).*Member).Write(object, buffer, length);
    };
    row.read = [](ZPIGObject& object, ZP_PARSER& parser) {
        (static_cast<Class&>(object).*Member).ReadLine(parser);
        return true;
    };
    row.copy = [](const ZPIGObject& from, ZPIGObject& to) {
        (static_cast<Class&>(to).*Member).CopyAll(static_cast<const Class&>(from).*Member);
    };
    return row;
}

template <auto Member>
GoField GoTrackListOldField(int32_t token, const char* word = "ps_track")
{
    using Class = typename go_fields_detail::MemberOf<decltype(Member)>::Class;
    GoField row;
    row.token = token;
    row.word = word;
    row.kind = GoFieldKind::Custom;
    row.read = [](ZPIGObject& object, ZP_PARSER& parser) {
        (static_cast<Class&>(object).*Member).ReadTwoValueLine(parser);
        return true;
    };
    return row;
}

// A row for an id member written as its two words ("serial object") and read
// back into them; the rest of the id is left as it stands.
template <auto Member>
GoField GoUidField(int32_t token, const char* word)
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

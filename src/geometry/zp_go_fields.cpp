// Reading, writing, copying, registering and showing a scene-object class's
// fields by its table.
#include "geometry/zp_go_fields.h"

#include "Headers/igui.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

// Turns table rows into scene text and back, so that a class describes its fields once and shares
// the code that handles them. Builders make a row and modifiers return changed copies, which
// chain. Reading finds a row by token, parses a GoValue by kind and hands it to the setter;
// writing runs the getter and formats the value by the same kind, so the two switches must agree.
// Custom rows bypass both with their own functions. This formatter underlies the text: it tries a
// 256-byte buffer first, and needs the copied argument list because the first pass uses up the
// original.
std::string GoFormatList(const char* format, va_list args)
{
    char line[256];
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(line, sizeof(line), format, args);
    std::string out;
    if (needed >= int(sizeof(line)))
    {
        out.assign(size_t(needed) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(size_t(needed));
    }
    else if (needed > 0)
        out.assign(line, size_t(needed));
    va_end(again);
    return out;
}

namespace {

// The attribute lets the compiler check the arguments against the format; positions count from 1,
// as this is a free function.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = GoFormatList(format, args);
    va_end(args);
    return out;
}

// The value part of a line, as the kind writes it.
std::string FormatValue(GoFieldKind kind, const GoValue& v)
{
    // Text is wrapped in plain quotes as it stands, Quoted goes through the parser's own quoting,
    // and Word is written bare. Kinds without a value part, such as Flag, give an empty string.
    switch (kind)
    {
    case GoFieldKind::Int:
    case GoFieldKind::Bool: return Format("%d", v.i[0]);
    case GoFieldKind::UInt: return Format("%u", uint32_t(v.i[0]));
    case GoFieldKind::Float: return Format("%f", double(v.f[0]));
    case GoFieldKind::Text: return Format("\"%s\"", v.text.GetText());
    case GoFieldKind::Quoted: return ZP_PARSER::Quoted(v.text.GetText());
    case GoFieldKind::Word: return v.text.GetText();
    case GoFieldKind::Vec2: return Format("%f,%f", double(v.f[0]), double(v.f[1]));
    case GoFieldKind::Vec3: return Format("%f,%f,%f", double(v.f[0]), double(v.f[1]), double(v.f[2]));
    case GoFieldKind::Vec3Space: return Format("%f %f %f", double(v.f[0]), double(v.f[1]), double(v.f[2]));
    case GoFieldKind::IntPair: return Format("%d %d", v.i[0], v.i[1]);
    default: return std::string();
    }
}

// Reals with one separator token between them.
void ReadReals(ZP_PARSER& parser, float* out, int count, bool separated)
{
    for (int i = 0; i < count; ++i)
    {
        // The separator is read and dropped without looking at it. For "1,2,3" the calls are real,
        // token, real, token, real; the spaced form has no token between, so asking for one would
        // swallow a number.
        if (i > 0 && separated)
            parser.GetToken();
        out[i] = parser.GetFloat();
    }
}

bool ReadValue(GoFieldKind kind, ZP_PARSER& parser, GoValue& v)
{
    switch (kind)
    {
    // Signed and unsigned share the same slot; the unsigned kind is cast back only when it is
    // formatted.
    case GoFieldKind::Int:
    case GoFieldKind::UInt: v.i[0] = parser.GetInt(); return true;
    // Any non-zero number is stored as 1, so a file holding 5 is written back as 1.
    case GoFieldKind::Bool: v.i[0] = parser.GetInt() != 0 ? 1 : 0; return true;
    case GoFieldKind::Float: v.f[0] = parser.GetFloat(); return true;
    case GoFieldKind::Text:
    case GoFieldKind::Quoted:
    case GoFieldKind::Word: v.text = parser.GetString(); return true;
    case GoFieldKind::Vec2: ReadReals(parser, v.f, 2, true); return true;
    case GoFieldKind::Vec3: ReadReals(parser, v.f, 3, true); return true;
    case GoFieldKind::Vec3Space: ReadReals(parser, v.f, 3, false); return true;
    case GoFieldKind::IntPair:
        v.i[0] = parser.GetInt();
        v.i[1] = parser.GetInt();
        return true;
    // A flag takes nothing from the parser: finding its word is the value.
    case GoFieldKind::Flag: v.i[0] = 1; return true;
    default: return false;
    }
}

void WriteWhole(ZPIGObject& object, const std::string& line, char*& buffer, uint32_t& length)
{
    // The line end is a separate write. Buffer and length are passed by reference all the way down
    // from the callers, so successive lines share the same pair.
    object.WriteText(line.c_str(), buffer, length, 0);
    object.WriteText("\r\n", buffer, length, 0);
}

std::string FormatLine(bool indent, const char* word, GoFieldKind kind, const GoValue& value, char end)
{
    // A Float row "size" with value 1.5 and end ';' gives a tab, then "size 1.500000;". A Flag row
    // gives the word alone, and an end of 0 adds nothing.
    std::string line = indent ? "\t" : "";
    line += word;
    if (kind != GoFieldKind::Flag)
    {
        line += ' ';
        line += FormatValue(kind, value);
    }
    if (end)
        line += end;
    return line;
}

// The token names made from words, kept for the parsers that point at them.
const char* UpperName(const char* word)
{
    // A deque keeps its elements in place when it grows at the end, so pointers returned earlier
    // stay valid. A vector would move the strings and break the names parsers already hold.
    // Nothing may be erased from it.
    static std::deque<std::string> names;
    std::string name(word);
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Known names are reused, so registering the same table for many parsers does not make the
    // list grow.
    for (const std::string& known : names)
        if (known == name)
            return known.c_str();
    names.push_back(std::move(name));
    return names.back().c_str();
}

} // namespace

// ---------------------------------------------------------------------------
// Modifiers

GoField GoField::When(Test test) const
{
    // Like the other modifiers, this changes a copy and returns it, so the result must be used.
    // The test is asked before each write; a row without one is written.
    GoField row = *this;
    row.written = test;
    return row;
}

GoField GoField::Reads(Setter setter) const
{
    // Replaces the setter that receives an already parsed value. To take over the parsing itself,
    // use Parses.
    GoField row = *this;
    row.set = setter;
    return row;
}

GoField GoField::Gets(Getter getter) const
{
    GoField row = *this;
    row.get = getter;
    return row;
}

GoField GoField::Ends(char character) const
{
    GoField row = *this;
    row.end = character;
    return row;
}

GoField GoField::NoIndent() const
{
    GoField row = *this;
    row.indent = false;
    return row;
}

GoField GoField::NotWritten() const
{
    // Only writing is switched off; the row can still be read, copied and registered, which suits
    // words accepted from files but no longer produced.
    GoField row = *this;
    row.written = [](const ZPIGObject&) { return false; };
    return row;
}

GoField GoField::NoCopy() const
{
    GoField row = *this;
    // CopyGoFields passes over a row with no copier, so the target object keeps its own value.
    row.copy = nullptr;
    return row;
}

GoField GoField::CopiedBy(Copier copier) const
{
    GoField row = *this;
    row.copy = copier;
    return row;
}

GoField GoField::Named(const char* name) const
{
    GoField row = *this;
    // The pointer is stored, not the characters, so the name must live as long as the row; a
    // literal does. Without a name, registration uses the word in upper case.
    row.tokenName = name;
    return row;
}

GoField GoField::Unregistered() const
{
    GoField row = *this;
    row.registered = false;
    return row;
}

GoField GoField::Edit(int32_t id, const char* format) const
{
    GoField row = *this;
    // A format must fit the row's kind: Float rows pass it a double, all other kinds an int. With
    // no format the text is the same as in the scene file.
    row.control = GoControl::Edit;
    row.controlId = id;
    row.controlFormat = format;
    return row;
}

GoField GoField::Check(int32_t id) const
{
    GoField row = *this;
    row.control = GoControl::Check;
    row.controlId = id;
    return row;
}

std::string GoFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = GoFormatList(format, args);
    va_end(args);
    return out;
}

GoValue GoWordValue(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    GoValue value;
    // Only the text member is filled, so the value is of use with the Text, Quoted and Word kinds.
    value.text = GoFormatList(format, args).c_str();
    va_end(args);
    return value;
}

GoField GoField::Parses(Reader reader) const
{
    GoField row = *this;
    // A reader takes precedence over the kind: ReadGoField then calls it alone and uses neither
    // ReadValue nor the setter.
    row.read = reader;
    return row;
}

GoField GoValueField(int32_t token, const char* word, GoFieldKind kind)
{
    GoField row;
    row.token = token;
    row.word = word;
    row.kind = kind;
    return row;
}

GoField GoCustomField(int32_t token, const char* word, GoField::Writer write, GoField::Reader read)
{
    // The row starts without a getter, setter or copier from here; these are chained on by the
    // modifiers as the field needs them.
    GoField row;
    row.token = token;
    row.word = word;
    row.kind = GoFieldKind::Custom;
    row.write = write;
    row.read = read;
    return row;
}

// ---------------------------------------------------------------------------
// Reading, writing, copying, registration

const GoField* FindGoField(GoFieldTable table, int32_t token)
{
    // Token 0 marks a row that has none, so a search for it must not hit the first such row. Among
    // rows sharing a token, the first one wins.
    if (token == 0)
        return nullptr;
    for (const GoField& row : table)
        if (row.token == token)
            return &row;
    return nullptr;
}

bool ReadGoField(GoFieldTable table, ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    const GoField* row = FindGoField(table, token);
    if (!row)
        return false;
    // A custom row without a reader gives false, which tells the caller that the token is still
    // its own to handle.
    if (row->kind == GoFieldKind::Custom || row->read)
        return row->read && row->read(object, parser);
    // Checked before any parsing, so a row that cannot store its value leaves the parser where it
    // was and the caller can still read the line.
    if (!row->set)
        return false;
    GoValue value;
    if (!ReadValue(row->kind, parser, value))
        return false;
    row->set(object, value);
    return true;
}

void WriteGoField(const GoField& row, ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // The written test comes before the custom writer too, so When and NotWritten work on every
    // kind of row.
    if (row.kind == GoFieldKind::CopyOnly || (row.written && !row.written(object)))
        return;
    if (row.kind == GoFieldKind::Custom)
    {
        if (row.write)
            row.write(object, buffer, length, writer);
        return;
    }
    if (!row.get || !row.word)
        return;
    GoValue value;
    row.get(object, value);
    // A cleared flag is shown by leaving its word out, as reading the word sets it to 1. Bool and
    // Int rows write their 0.
    if (row.kind == GoFieldKind::Flag && value.i[0] == 0)
        return;
    WriteWhole(object, FormatLine(row.indent, row.word, row.kind, value, row.end), buffer, length);
}

void WriteGoLine(ZPIGObject& object, const char* word, GoFieldKind kind, const GoValue& value, char*& buffer,
                 uint32_t& length, char end)
{
    WriteWhole(object, FormatLine(true, word, kind, value, end), buffer, length);
}

void WriteGoRowLine(const GoField& row, ZPIGObject& object, const GoValue& value, char*& buffer, uint32_t& length)
{
    // Formats a value supplied by the caller with the row's own indent, word and end. The written
    // test and the getter are not consulted, so the caller decides whether the line is due.
    WriteWhole(object, FormatLine(row.indent, row.word, row.kind, value, row.end), buffer, length);
}

void WriteGoBlockHeader(ZPIGObject& object, const char* opening, char*& buffer, uint32_t& length, bool quoted)
{
    const std::string name = quoted ? ZP_PARSER::Quoted(object.name.GetText())
                                    : "\"" + std::string(object.name.GetText()) + "\"";
    // For opening "object" and name "door" this gives: object "door", a space, a line feed and the
    // brace; WriteWhole then ends the line. The closing brace is left to the caller.
    WriteWhole(object, std::string(opening) + " " + name + " \n{", buffer, length);
}

void WriteGoFields(GoFieldTable table, ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    for (const GoField& row : table)
        WriteGoField(row, object, buffer, length, writer);
}

void CopyGoFields(GoFieldTable table, const ZPIGObject& from, ZPIGObject& to)
{
    for (const GoField& row : table)
        if (row.copy)
            row.copy(from, to);
}

void RegisterGoFields(GoFieldTable table, ZP_PARSER& parser)
{
    // Rows marked unregistered are skipped, which covers the shared rows below. The parser is
    // given a name from the row or from UpperName, both of which outlive this call.
    for (const GoField& row : table)
        if (row.registered && row.token != 0 && row.word)
            parser.AddKeyword(row.token, row.word, row.tokenName ? row.tokenName : UpperName(row.word));
}

// ---------------------------------------------------------------------------
// The editor page

void FillGoFieldControls(GoFieldTable table, const ZPIGObject& object, int32_t panel)
{
    if (!g_gui)
        return;
    for (const GoField& row : table)
    {
        // A row needs both a control and a getter to be shown.
        if (row.control == GoControl::None || !row.get)
            continue;
        // The panel is asked for the control by the row's id, and the answer is the index that the
        // later calls address.
        const int32_t control = int32_t(g_gui->SendMessageByIndex(panel, kGoPanelFindControl, row.controlId, 0));
        GoValue value;
        row.get(object, value);
        if (row.control == GoControl::Check)
        {
            g_gui->SendMessageByIndex(control, kGoPanelSetCheck, value.i[0] != 0 ? 1 : 0, 0);
            continue;
        }
        std::string text;
        if (!row.controlFormat)
            text = FormatValue(row.kind, value);
        else if (row.kind == GoFieldKind::Float)
            text = Format(row.controlFormat, double(value.f[0]));
        else
            text = Format(row.controlFormat, value.i[0]);
        g_gui->SetTextByIndex(control, text.c_str());
    }
}

bool OnGoFieldEvent(GoFieldTable table, ZPIGObject& object, int32_t message, int32_t window, int32_t control,
                    int32_t value)
{
    for (const GoField& row : table)
    {
        // Rows without a setter are passed over, so a control may show a value that cannot be
        // edited.
        if (row.control == GoControl::None || row.controlId != control || !row.set)
            continue;
        GoValue v;
        // The message must fit the kind of control. When it does not, the search goes on, so a
        // later row with the same id may still take the event.
        if (row.control == GoControl::Check && message == kGoPanelClicked)
            v.i[0] = value != 0 ? 1 : 0;
        else if (row.control == GoControl::Edit && message == kGoPanelTextEdited && g_gui)
        {
            // One byte more than the 512 asked for, and all zero, so the text stays terminated
            // even when the buffer is filled.
            char text[513] = {};
            g_gui->GetTextBufferByIndex(window, text, 512);
            // Text, real and integer are all filled from the same input, and the setter picks the
            // one it needs. Text that does not begin with a number gives 0. "3000000000" is held
            // at 2147483647, "-3.7" is cut to -3, and a NaN, the one value unequal to itself,
            // becomes 0.
            const double number = std::atof(text);
            v.f[0] = float(number);
            // A number past the integer range is held at its end, not cast.
            v.i[0] = !(number == number) ? 0
                     : number >= 2147483647.0 ? INT32_MAX
                     : number <= -2147483648.0 ? INT32_MIN
                                               : int32_t(number);
            v.text = text;
        }
        else
            continue;
        row.set(object, v);
        return true;
    }
    return false;
}

const char* GoEditorScrollName(int32_t index, std::span<const char* const> ownPages)
{
    static const char* const kShared[3] = {"system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",
                                           "system\\tools\\scrolllink.rs"};
    // Indices 0 to 2 are the shared pages and 3 is the first of the class's own. With two own
    // pages, 4 is the last valid index and 5 gives null, so a caller can count up until null.
    if (index < 0)
        return nullptr;
    if (index < 3)
        return kShared[index];
    return size_t(index - 3) < ownPages.size() ? ownPages[size_t(index - 3)] : nullptr;
}

// ---------------------------------------------------------------------------
// The shared lines

namespace {

GoField SharedRow(const char* word, GoFieldKind kind, GoField::Getter get)
{
    // Shared rows start out unregistered, so RegisterGoFields adds no keyword for them. They are
    // given no setter or reader here; a class that wants to read one through its table has to
    // chain it on.
    GoField row;
    row.word = word;
    row.kind = kind;
    row.get = get;
    row.registered = false;
    return row;
}

} // namespace

GoField GoSharedUid()
{
    GoField row = SharedRow("uid", GoFieldKind::IntPair, [](const ZPIGObject& o, GoValue& v) {
        // The serial is written first and the object number second; a reader of this line has to
        // keep that order.
        v.i[0] = int32_t(o.uid.serial);
        v.i[1] = int32_t(o.uid.object);
    });
    row.token = GOKEY_UID;
    return row;
}

GoField GoSharedBonesUid()
{
    GoField row = SharedRow("bonesuid", GoFieldKind::IntPair, [](const ZPIGObject& o, GoValue& v) {
        ZPUID bones;
        // GetBonesUid is not a const method, hence the cast, though the getter only wants the id.
        const_cast<ZPIGObject&>(o).GetBonesUid(bones);
        v.i[0] = int32_t(bones.serial);
        v.i[1] = int32_t(bones.object);
    });
    row.token = GOKEY_BONESUID;
    // The same call serves as the test: the line is written only when GetBonesUid reports success,
    // so the getter's result is meaningful when it is used.
    row.written = [](const ZPIGObject& o) {
        ZPUID bones;
        return const_cast<ZPIGObject&>(o).GetBonesUid(bones);
    };
    return row;
}

GoField GoSharedCoords()
{
    GoField row = SharedRow("coords", GoFieldKind::Custom, nullptr);
    row.token = GOKEY_COORDINATES;
    // Six reals on one line, position then rotation, fit none of the value kinds, so the row
    // writes itself. The tab is part of the format, and NoIndent has no effect on it.
    row.write = [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
        WriteWhole(o,
                   Format("\tcoords %f,%f,%f,%f,%f,%f", double(o.position.x), double(o.position.y),
                          double(o.position.z), double(o.rotation.x), double(o.rotation.y), double(o.rotation.z)),
                   buffer, length);
    };
    return row;
}

GoField GoSharedDwFlags(bool asUnsigned)
{
    // The stored bits are the same either way; only the text differs. With just the top bit set,
    // the unsigned form writes 2147483648 and the signed one -2147483648.
    GoField row = SharedRow("dwflags", asUnsigned ? GoFieldKind::UInt : GoFieldKind::Int,
                            [](const ZPIGObject& o, GoValue& v) { v.i[0] = int32_t(o.dwflags); });
    row.token = GOKEY_DWORDFLAGS;
    return row;
}

GoField GoSharedPlvl()
{
    GoField row = SharedRow("plvl", GoFieldKind::Int, [](const ZPIGObject& o, GoValue& v) { v.i[0] = o.plvl; });
    row.token = GOKEY_PROCESS_LEVEL;
    // A level of -1 is left out of the file; any other value, 0 included, is written.
    row.written = [](const ZPIGObject& o) { return o.plvl != -1; };
    return row;
}

GoField GoSharedBonesLink(bool quoted)
{
    GoField row = SharedRow("boneslink", quoted ? GoFieldKind::Quoted : GoFieldKind::Text,
                            [](const ZPIGObject& o, GoValue& v) { v.text = o.bonesLink; });
    row.token = GOKEY_BONESLINK;
    // An empty link produces no line at all, not a pair of empty quotes.
    row.written = [](const ZPIGObject& o) { return !o.bonesLink.IsEmpty(); };
    return row;
}

GoField GoSharedAttributes()
{
    GoField row = SharedRow("attr", GoFieldKind::Custom, nullptr);
    row.token = GOKEY_GOATTRIBUTE;
    // The object writes its own attribute lines; the row only fixes where in the table's order
    // they appear.
    row.write = [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
        o.WriteAttributeLines(buffer, length);
    };
    return row;
}

GoField GoSharedQuotedAttributes()
{
    GoField row = SharedRow("attr", GoFieldKind::Custom, nullptr);
    row.token = GOKEY_GOATTRIBUTE;
    row.write = [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
        // One line for each attribute, in list order, with name and text both passed through the
        // parser's quoting. Null entries are skipped, and an object without attributes writes
        // nothing.
        for (int32_t i = 0; i < o.attributes.GetCount(); ++i)
            if (const ZP_ATTRIBUTE* item = o.attributes.GetAt(i))
                WriteWhole(o,
                           "\tattr " + ZP_PARSER::Quoted(item->name.GetText()) + " " +
                               ZP_PARSER::Quoted(item->text.GetText()),
                           buffer, length);
    };
    return row;
}

GoField GoSharedTransparentFinal()
{
    GoField row = SharedRow("transparent_final", GoFieldKind::Int, [](const ZPIGObject& o, GoValue& v) {
        // The masked bit is reduced to 0 or 1, so the file does not depend on the bit's position.
        // As an Int row it writes the 0 as well, unlike a Flag.
        v.i[0] = (o.transparencyBits & TRANSPARENCY_FINAL) ? 1 : 0;
    });
    row.token = GOKEY_TRANSPARENT_FINAL;
    return row;
}

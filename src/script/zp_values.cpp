/*
 * Carries out the work of script values: in-place operators, comparison, reading and writing text,
 * and creation from type codes. Creation is a recursion in which CreateCounted makes arrays,
 * CreateSingle picks the class for a code and CreateRecord goes back to CreateCounted for its
 * members. Integers and floats work through m_slot, which points at their own field or at the
 * caller's storage, so the same operators serve plain and bound values. Operators do not convert
 * their operands; a ZP_SCRIPT_REGISTER does that, loaded first and converted next, with m_valid
 * telling which of its slots counts.
 */
#include "script/zp_values.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "script/zp_script_types.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Members nested deeper than this come only from a class that contains
// itself; such a record cannot be built.
constexpr int kMaxRecordDepth = 32;

// Does not depend on the locale, as tolower would; bytes outside 'A' to 'Z' come back unchanged.
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// 32-bit wrap-around without signed overflow.
int32_t Wrap(uint32_t bits)
{
    return static_cast<int32_t>(bits);
}

// The C library's decimal reading of an integer (blanks, a sign, the digits
// up to the first other character) as this system does it: the low 32 bits
// of the number. So "-2147483648" read as a minus and "2147483648" gives
// INT32_MIN back, and every saved integer reads back unchanged.
int32_t DecimalToInt(const char* text)
{
    if (!text)
        return 0;
    // strtoll stops at the 64-bit limits, so a longer positive number ends as LLONG_MAX, whose low
    // 32 bits read as -1. 4294967297 still fits and gives 1.
    long long value = std::strtoll(text, nullptr, 10);
    return Wrap(uint32_t(static_cast<unsigned long long>(value)));
}

// The decimal form only: no hexadecimal, "inf" or "nan" texts, which this
// library would read but the settings and scripts never meant.
float DecimalToFloat(const char* text)
{
    if (!text)
        return 0.0f;
    const char* p = text;
    // The character functions are undefined for negative values, so a char above 127 has to be
    // cast first.
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    // Digits on one side of the point are enough: "5." and ".5" are numbers, while "." or "-"
    // alone gives 0.
    bool any = p != digits;
    if (*p == '.')
    {
        digits = ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        any = any || p != digits;
    }
    if (!any)
        return 0.0f;
    // The exponent counts only when a digit follows: "2e+" leaves p at the 'e' and reads as 2,
    // "2e+3" reads as 2000.
    if (*p == 'e' || *p == 'E')
    {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (std::isdigit(static_cast<unsigned char>(*exponent)))
            for (p = exponent; std::isdigit(static_cast<unsigned char>(*p));)
                ++p;
    }
    // strtof gets a copy that ends at p, so it cannot read further than the scan above allowed: of
    // "0x10" only "0" is copied.
    std::string number(start, size_t(p - start));
    return std::strtof(number.c_str(), nullptr);
}

// Truncation toward zero, held at the limits (NaN gives 0).
int32_t TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // Converting a float that does not fit is undefined in C++, so the limits are settled before
    // the cast. INT32_MAX has no exact float; the test uses 2147483648, the first float above the
    // range.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// Goes by Kind(), so both string classes pass. A pointer to a string does not, because it reports
// SVT_PTR.
const ZP_SCRIPT_VALUE* StringOperand(const ZP_SCRIPT_VALUE& other)
{
    return other.Kind() == SVT_STRING ? &other : nullptr;
}

// Declared ahead because the creation functions call each other in a circle: CreateRecord needs it
// for members, and it reaches CreateRecord through CreateSingle.
ZP_SCRIPT_VALUE* CreateCounted(const ZP_SCRIPT_CLASS_REGISTRY& classes, int32_t type, void* storage, int32_t count,
                               int depth);

// Gives a whole record or null. Members are added in the order of the class description, and
// ZP_SCRIPT_RECORD::Assign relies on that order when it pairs them by index.
ZP_SCRIPT_VALUE* CreateRecord(const ZP_SCRIPT_CLASS_REGISTRY& classes, int32_t type, int depth)
{
    const ZP_SCRIPT_CLASS* record = classes.GetClass(type);
    if (!record)
    {
        LogTrace("ERROR: cant mount unknown type class: %d", type);
        return nullptr;
    }
    // The outermost record has depth 0, so 32 nested records (0 to 31) can be built and the next
    // one ends the recursion.
    if (depth >= kMaxRecordDepth)
    {
        LogTrace("ERROR: cant mount class '%s': it contains itself", record->name.GetText());
        return nullptr;
    }
    auto* value = new ZP_SCRIPT_RECORD(type);
    for (const ZP_SCRIPT_MEMBER& member : record->members)
    {
        ZP_SCRIPT_VALUE* memberValue = CreateCounted(classes, member.type, nullptr, member.count, depth + 1);
        if (!memberValue)
        {
            // The record owns the members added so far and frees them with itself. The null then
            // travels up, and the enclosing records and arrays are dropped the same way.
            delete value;
            return nullptr;
        }
        value->AddMember(memberValue);
    }
    return value;
}

// Only the three bound codes look at storage. It must really point to the type that the code
// names, since a cast from void* checks nothing.
ZP_SCRIPT_VALUE* CreateSingle(const ZP_SCRIPT_CLASS_REGISTRY& classes, int32_t type, void* storage, int depth)
{
    switch (type)
    {
    case 0:
        LogTrace("ERROR: cant mount 'void' type class");
        return nullptr;
    case 1:
        return new ZP_SCRIPT_INT;
    case 2:
        return new ZP_SCRIPT_FLOAT;
    case 3:
        return new ZP_SCRIPT_STRING;
    case 4:
        return new ZP_SCRIPT_STRING_REF(static_cast<CString*>(storage));
    case 6:
        return new ZP_SCRIPT_POINTER;
    case SCRIPT_CODE_HANDLE:
        return new ZP_SCRIPT_HANDLE;
    case SCRIPT_CODE_FLOAT_REF:
        return new ZP_SCRIPT_FLOAT_REF(static_cast<float*>(storage));
    case SCRIPT_CODE_INT_REF:
        return new ZP_SCRIPT_INT_REF(static_cast<int32_t*>(storage));
    default:
        return CreateRecord(classes, type, depth);
    }
}

// The type a value of the code reports: bound values report what they hold.
int32_t ReportedType(int32_t code)
{
    // An array is told its type from outside, whereas single bound values set theirs in the
    // constructor; this keeps the two in agreement. Class indexes pass through unchanged.
    switch (code)
    {
    case 4:
        return SCRIPT_CLASS_STRING;
    case SCRIPT_CODE_FLOAT_REF:
        return SCRIPT_CLASS_FLOAT;
    case SCRIPT_CODE_INT_REF:
        return SCRIPT_CLASS_INT;
    default:
        return code;
    }
}

// Element i of a bound array binds to element i of the caller's storage.
void* ElementStorage(int32_t type, void* storage, int32_t i)
{
    // Null has to stay null for each element. An offset added to it would give the later elements
    // a bad address instead of their own storage.
    if (!storage)
        return nullptr;
    switch (type)
    {
    case 4:
        return static_cast<CString*>(storage) + i;
    case SCRIPT_CODE_FLOAT_REF:
        return static_cast<float*>(storage) + i;
    case SCRIPT_CODE_INT_REF:
        return static_cast<int32_t*>(storage) + i;
    default:
        return nullptr;
    }
}

// A count of 0 or below gives a single value just as 1 does, so an array made here has at least
// two elements. An array passes depth on unchanged, as it adds no record level.
ZP_SCRIPT_VALUE* CreateCounted(const ZP_SCRIPT_CLASS_REGISTRY& classes, int32_t type, void* storage, int32_t count,
                               int depth)
{
    if (count <= 1)
        return CreateSingle(classes, type, storage, depth);
    auto* array = new ZP_SCRIPT_ARRAY(ReportedType(type));
    for (int32_t i = 0; i < count; ++i)
    {
        ZP_SCRIPT_VALUE* element = CreateSingle(classes, type, ElementStorage(type, storage, i), depth);
        if (!element)
        {
            delete array;
            return nullptr;
        }
        array->AddElement(element);
    }
    return array;
}

} // namespace

bool ScriptTextEqualNoCase(const char* a, const char* b)
{
    return TextEqualNoCase(a, b);
}

// ---- ZP_SCRIPT_VALUE defaults ----

bool ZP_SCRIPT_VALUE::Assign(ZP_SCRIPT_VALUE&) { return false; }
// A class that does not override an operator refuses it through these defaults. Of the classes
// declared in the header only ZP_SCRIPT_POINTER overrides Power, and it merely asks its target, so
// numbers refuse it too.
bool ZP_SCRIPT_VALUE::Power(const ZP_SCRIPT_VALUE&) { return false; }
bool ZP_SCRIPT_VALUE::Multiply(const ZP_SCRIPT_VALUE&) { return false; }
bool ZP_SCRIPT_VALUE::Divide(const ZP_SCRIPT_VALUE&) { return false; }
bool ZP_SCRIPT_VALUE::Modulo(const ZP_SCRIPT_VALUE&) { return false; }
bool ZP_SCRIPT_VALUE::Add(const ZP_SCRIPT_VALUE&) { return false; }
bool ZP_SCRIPT_VALUE::Subtract(const ZP_SCRIPT_VALUE&) { return false; }
bool ZP_SCRIPT_VALUE::Compare(const ZP_SCRIPT_VALUE&, int32_t) const { return false; }
// The setters have no result, so a refusal goes unnoticed: text given to a record or array is
// dropped, and so is SetFloat on an integer.
void ZP_SCRIPT_VALUE::SetFromText(const char*) {}
void ZP_SCRIPT_VALUE::SetFloat(float) {}
void ZP_SCRIPT_VALUE::SetInt(int32_t) {}

// ---- integers ----

bool ZP_SCRIPT_INT::Assign(ZP_SCRIPT_VALUE& other)
{
    *m_slot = other.GetInt();
    // Succeeds for any kind, but only integers deliver their number: GetInt of a float or string
    // is the default 0. Operands of mixed types must therefore be converted before they get here,
    // for the operators below as well.
    return true;
}

// Counts in uint32_t, where overflow is defined: INT32_MAX becomes INT32_MIN.
bool ZP_SCRIPT_INT::Increment()
{
    *m_slot = Wrap(uint32_t(*m_slot) + 1u);
    return true;
}

bool ZP_SCRIPT_INT::Decrement()
{
    *m_slot = Wrap(uint32_t(*m_slot) - 1u);
    return true;
}

// INT32_MIN has no positive counterpart and comes back unchanged, as 0 - 0x80000000 is 0x80000000
// again in 32 bits.
bool ZP_SCRIPT_INT::Negate()
{
    *m_slot = Wrap(0u - uint32_t(*m_slot));
    return true;
}

// The low 32 bits of a product are the same for signed and unsigned factors, so -2 * 3 still gives
// -6, and 65536 * 65536 gives 0.
bool ZP_SCRIPT_INT::Multiply(const ZP_SCRIPT_VALUE& other)
{
    *m_slot = Wrap(uint32_t(*m_slot) * uint32_t(other.GetInt()));
    return true;
}

bool ZP_SCRIPT_INT::Divide(const ZP_SCRIPT_VALUE& other)
{
    // An operand that is not an integer reads as 0 and is refused as a zero divisor. Otherwise the
    // quotient is cut toward zero: -7 / 2 is -3.
    int32_t divisor = other.GetInt();
    if (divisor == 0)
        return false;
    // The one quotient that does not fit wraps instead of trapping.
    *m_slot = (divisor == -1) ? Wrap(0u - uint32_t(*m_slot)) : *m_slot / divisor;
    return true;
}

bool ZP_SCRIPT_INT::Modulo(const ZP_SCRIPT_VALUE& other)
{
    // INT32_MIN % -1 is undefined in C++, so a divisor of -1 gets its result, 0, without dividing.
    // In the other cases the sign follows the dividend: -7 % 3 is -1.
    int32_t divisor = other.GetInt();
    if (divisor == 0)
        return false;
    *m_slot = (divisor == -1) ? 0 : *m_slot % divisor;
    return true;
}

bool ZP_SCRIPT_INT::Add(const ZP_SCRIPT_VALUE& other)
{
    *m_slot = Wrap(uint32_t(*m_slot) + uint32_t(other.GetInt()));
    return true;
}

bool ZP_SCRIPT_INT::Subtract(const ZP_SCRIPT_VALUE& other)
{
    *m_slot = Wrap(uint32_t(*m_slot) - uint32_t(other.GetInt()));
    return true;
}

bool ZP_SCRIPT_INT::Not()
{
    *m_slot = (*m_slot == 0) ? 1 : 0;
    return true;
}

bool ZP_SCRIPT_INT::Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const
{
    return ScriptRelation(*m_slot, other.GetInt(), op);
}

// A null text or one that does not start with a number stores 0, which the caller cannot tell from
// a real "0".
void ZP_SCRIPT_INT::SetFromText(const char* text)
{
    *m_slot = DecimalToInt(text);
}

CString ZP_SCRIPT_INT::ToString() const
{
    CString text;
    text.Format("%d", *m_slot);
    return text;
}

void ZP_SCRIPT_INT_REF::SetFromText(const char* text)
{
    // text[1] is read only once text[0] is known not to be the end. The prefix must stand at the
    // very start: " 0x10" and "-0x10" go the decimal way and read as 0.
    if (text && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        // Held at 0xFFFFFFFF when too long, as the library's reading is.
        uint64_t value = 0;
        for (const char* p = text + 2; std::isxdigit(static_cast<unsigned char>(*p)); ++p)
        {
            // In ASCII the digits come before the letters, so one comparison tells them apart: 'B'
            // folds to 'b' and gives 1 + 10 = 11.
            int digit = (*p <= '9') ? *p - '0' : FoldAscii(*p) - 'a' + 10;
            value = value * 16 + uint64_t(digit);
            // Tested after each digit, so value never needs more than 36 bits. "0x1FFFFFFFF" is
            // held at 0xFFFFFFFF, which the slot stores as -1.
            if (value > 0xFFFFFFFFull)
            {
                value = 0xFFFFFFFFull;
                break;
            }
        }
        *m_slot = Wrap(uint32_t(value));
        return;
    }
    *m_slot = DecimalToInt(text);
}

// ---- floats ----

bool ZP_SCRIPT_FLOAT::Assign(ZP_SCRIPT_VALUE& other)
{
    *m_slot = other.GetFloat();
    // An integer operand delivers 0.0 and not its number, because ZP_SCRIPT_INT does not override
    // GetFloat. The float operators below share this rule.
    return true;
}

// The subtraction keeps zero as +0.0, where a unary minus would turn it into -0.0.
bool ZP_SCRIPT_FLOAT::Negate()
{
    *m_slot = 0.0f - *m_slot;
    return true;
}

bool ZP_SCRIPT_FLOAT::Multiply(const ZP_SCRIPT_VALUE& other)
{
    *m_slot *= other.GetFloat();
    return true;
}

bool ZP_SCRIPT_FLOAT::Divide(const ZP_SCRIPT_VALUE& other)
{
    float divisor = other.GetFloat();
    // Catches -0.0 too, which equals 0.0. A NaN divisor passes and makes the value NaN.
    if (divisor == 0.0f)
        return false;
    *m_slot /= divisor;
    return true;
}

bool ZP_SCRIPT_FLOAT::Modulo(const ZP_SCRIPT_VALUE& other)
{
    float divisor = other.GetFloat();
    if (divisor == 0.0f)
        return false;
    // floor goes down for negative quotients, so the result is not negative: -7 modulo 2 is -3.5 -
    // (-4) = 0.5.
    float quotient = *m_slot / divisor;
    *m_slot = quotient - std::floor(quotient);
    return true;
}

bool ZP_SCRIPT_FLOAT::Add(const ZP_SCRIPT_VALUE& other)
{
    *m_slot += other.GetFloat();
    return true;
}

bool ZP_SCRIPT_FLOAT::Subtract(const ZP_SCRIPT_VALUE& other)
{
    *m_slot -= other.GetFloat();
    return true;
}

bool ZP_SCRIPT_FLOAT::Not()
{
    *m_slot = (*m_slot == 0.0f) ? 1.0f : 0.0f;
    return true;
}

// With a NaN on either side, only SCRIPT_OP_NOT_EQUAL holds.
bool ZP_SCRIPT_FLOAT::Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const
{
    return ScriptRelation(*m_slot, other.GetFloat(), op);
}

void ZP_SCRIPT_FLOAT::SetFromText(const char* text)
{
    *m_slot = DecimalToFloat(text);
}

CString ZP_SCRIPT_FLOAT::ToString() const
{
    CString text;
    text.Format("%f", double(*m_slot));
    return text;
}

// ---- strings ----

ZP_SCRIPT_STRING::~ZP_SCRIPT_STRING()
{
    MemFree(m_text);
}

// Stores empty text as a null m_text, the form that GetText, Add and Compare allow for. length
// does not count the terminating zero, and text need not have one at that place.
void ZP_SCRIPT_STRING::SetText(const char* text, uint32_t length)
{
    char* fresh = nullptr;
    if (text && length)
    {
        fresh = static_cast<char*>(MemAlloc(length + 1));
        std::memcpy(fresh, text, length);
        fresh[length] = '\0';
    }
    // The source may be this value's own text.
    MemFree(m_text);
    m_text = fresh;
}

bool ZP_SCRIPT_STRING::Assign(ZP_SCRIPT_VALUE& other)
{
    // Numbers are not turned into text here; they have to become strings first, as
    // ZP_SCRIPT_REGISTER::ConvertTo does it.
    if (!StringOperand(other))
        return false;
    if (&other == this)
        return true;
    CString text = other.ToString();
    SetText(text.GetPointer(), text.GetLength());
    return true;
}

bool ZP_SCRIPT_STRING::Add(const ZP_SCRIPT_VALUE& other)
{
    if (!StringOperand(other))
        return false;
    CString tail = other.ToString();
    uint32_t headLength = m_text ? uint32_t(std::strlen(m_text)) : 0;
    uint32_t tailLength = tail.GetLength();
    // Leaving before the allocation keeps m_text null when both texts are empty.
    if (tailLength == 0)
        return true;
    auto* joined = static_cast<char*>(MemAlloc(headLength + tailLength + 1));
    if (headLength)
        std::memcpy(joined, m_text, headLength);
    std::memcpy(joined + headLength, tail.GetText(), tailLength);
    joined[headLength + tailLength] = '\0';
    // The old text goes only after its bytes are in the new block, so a value can be added to
    // itself: "ab" becomes "abab".
    MemFree(m_text);
    m_text = joined;
    return true;
}

bool ZP_SCRIPT_STRING::Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const
{
    if (!StringOperand(other))
        return false;
    CString text = other.ToString();
    if (op == SCRIPT_OP_EQUAL)
        return ScriptTextEqualNoCase(GetText(), text.GetText());
    if (op == SCRIPT_OP_NOT_EQUAL)
        return !ScriptTextEqualNoCase(GetText(), text.GetText());
    // From here only byte lengths count: "b" > "aaa" compares 1 with 3 and is false.
    uint32_t length = m_text ? uint32_t(std::strlen(m_text)) : 0;
    return ScriptRelation(length, text.GetLength(), op);
}

void ZP_SCRIPT_STRING::SetFromText(const char* text)
{
    SetText(text, text ? uint32_t(std::strlen(text)) : 0);
}

// Takes any kind, unlike ZP_SCRIPT_STRING: an integer 5 is stored as its text, while records,
// arrays, pointers and handles deliver the empty default of ToString.
bool ZP_SCRIPT_STRING_REF::Assign(ZP_SCRIPT_VALUE& other)
{
    *m_target = other.ToString();
    return true;
}

bool ZP_SCRIPT_STRING_REF::Add(const ZP_SCRIPT_VALUE& other)
{
    *m_target += other.ToString();
    return true;
}

// The class of the left operand decides how texts are ordered: "b" > "aaa" is true here by the
// alphabet, but false for a ZP_SCRIPT_STRING. Operands that are not strings take part through
// their ToString.
bool ZP_SCRIPT_STRING_REF::Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const
{
    CString text = other.ToString();
    return ScriptRelation(TextCompareNoCase(m_target->GetText(), text.GetText()), 0, op);
}

// ---- pointers ----

bool ZP_SCRIPT_POINTER::Assign(ZP_SCRIPT_VALUE& other)
{
    // A cycle of pointers would pass every operation on for ever.
    for (ZP_SCRIPT_VALUE* p = &other; p; p = p->Kind() == SVT_PTR ? static_cast<ZP_SCRIPT_POINTER*>(p)->m_target : nullptr)
        if (p == this)
            return false;
    // Only the address is kept, so the target must outlive its use through this pointer. If a
    // refers to b, then b.Assign(a) walks from a to b, meets itself and is refused.
    m_target = &other;
    return true;
}

// Follows a chain of pointers to its end. Null does not prove that the pointer is unset: a target
// that is an integer, float, string, array or handle resolves to null as well.
ZP_SCRIPT_VALUE* ZP_SCRIPT_POINTER::Resolve()
{
    return m_target ? m_target->Resolve() : nullptr;
}

// These operators change the target, whereas Assign changes what the pointer refers to. An unset
// pointer refuses them all. The operand is handed on as it is, so a pointer on the right side is
// not followed.
bool ZP_SCRIPT_POINTER::Increment() { return m_target && m_target->Increment(); }
bool ZP_SCRIPT_POINTER::Decrement() { return m_target && m_target->Decrement(); }
bool ZP_SCRIPT_POINTER::Negate() { return m_target && m_target->Negate(); }
bool ZP_SCRIPT_POINTER::Power(const ZP_SCRIPT_VALUE& other) { return m_target && m_target->Power(other); }
bool ZP_SCRIPT_POINTER::Multiply(const ZP_SCRIPT_VALUE& other) { return m_target && m_target->Multiply(other); }
bool ZP_SCRIPT_POINTER::Divide(const ZP_SCRIPT_VALUE& other) { return m_target && m_target->Divide(other); }
bool ZP_SCRIPT_POINTER::Modulo(const ZP_SCRIPT_VALUE& other) { return m_target && m_target->Modulo(other); }
bool ZP_SCRIPT_POINTER::Add(const ZP_SCRIPT_VALUE& other) { return m_target && m_target->Add(other); }
bool ZP_SCRIPT_POINTER::Subtract(const ZP_SCRIPT_VALUE& other) { return m_target && m_target->Subtract(other); }
bool ZP_SCRIPT_POINTER::Not() { return m_target && m_target->Not(); }

// An unset pointer gives false for any operator, "!=" included.
bool ZP_SCRIPT_POINTER::Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const
{
    return m_target && m_target->Compare(other, op);
}

// ---- handles ----

bool ZP_SCRIPT_HANDLE::Assign(ZP_SCRIPT_VALUE& other)
{
    if (other.Kind() != SVT_HANDLE)
        return false;
    m_handle = static_cast<const ZP_SCRIPT_HANDLE&>(other).m_handle;
    return true;
}

bool ZP_SCRIPT_HANDLE::Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const
{
    // False for "!=" can therefore mean an operand of another kind and not only equal handles.
    if (other.Kind() != SVT_HANDLE || (op != SCRIPT_OP_EQUAL && op != SCRIPT_OP_NOT_EQUAL))
        return false;
    bool equal = m_handle == static_cast<const ZP_SCRIPT_HANDLE&>(other).m_handle;
    return op == SCRIPT_OP_EQUAL ? equal : !equal;
}

// ---- records and arrays ----

bool ZP_SCRIPT_RECORD::Assign(ZP_SCRIPT_VALUE& other)
{
    if (other.Kind() != SVT_COMPLEX)
        return false;
    if (&other == this)
        return true;
    auto& source = static_cast<ZP_SCRIPT_RECORD&>(other);
    // Stops at the shorter record: three members assigned from two change only the first two.
    // Results are not looked at, so a member that refuses its partner keeps its value while the
    // call still returns true. The class indexes are not compared.
    for (uint32_t i = 0; i < m_members.GetCount() && i < source.m_members.GetCount(); ++i)
        m_members[i]->Assign(*source.m_members[i]);
    return true;
}

bool ZP_SCRIPT_ARRAY::Assign(ZP_SCRIPT_VALUE& other)
{
    if (other.Kind() != SVT_ARRAY)
        return false;
    if (&other == this)
        return true;
    auto& source = static_cast<ZP_SCRIPT_ARRAY&>(other);
    // Copies into the existing elements instead of replacing them, so elements bound to the
    // caller's storage write through to it.
    for (uint32_t i = 0; i < m_elements.GetCount() && i < source.m_elements.GetCount(); ++i)
        m_elements[i]->Assign(*source.m_elements[i]);
    return true;
}

// ---- creation ----

ZP_SCRIPT_VALUE* CreateScriptValue(const ZP_SCRIPT_CLASS_REGISTRY& classes, int32_t type, void* storage, int32_t count)
{
    // The caller owns the result. For a bound code, storage that is not null must hold count
    // elements and outlive the value.
    return CreateCounted(classes, type, storage, count, 0);
}

// ---- conversion registers ----

bool ZP_SCRIPT_REGISTER::Load(const ZP_SCRIPT_VALUE& value)
{
    switch (value.Kind())
    {
    case SVT_INT:
        intValue.SetInt(value.GetInt());
        break;
    case SVT_FLOAT:
        floatValue.SetFloat(value.GetFloat());
        break;
    case SVT_STRING:
        stringValue.SetFromText(value.ToString().GetText());
        break;
    // Pointers are not followed here. The slots keep their old contents, and only m_valid marks
    // them as unused.
    default:
        m_valid = 0;
        return false;
    }
    m_valid = value.Kind();
    return true;
}

bool ZP_SCRIPT_REGISTER::ConvertTo(int32_t toType)
{
    if (m_valid == 0 || toType < SVT_INT || toType > SVT_STRING)
        return false;
    if (toType == m_valid)
        return true;
    // The path of a conversion matters: the string "1e3" becomes 1 as an integer, since the digits
    // end at the 'e', but 1000 when converted to float first.
    switch (toType)
    {
    case SVT_INT:
        if (m_valid == SVT_FLOAT)
            intValue.SetInt(TruncateToInt(floatValue.GetFloat()));
        else
            intValue.SetFromText(stringValue.GetText());
        break;
    case SVT_FLOAT:
        if (m_valid == SVT_INT)
            floatValue.SetFloat(float(intValue.GetInt()));
        else
            floatValue.SetFromText(stringValue.GetText());
        break;
    default:
        // Current() still gives the source slot because m_valid changes only after the switch. It
        // cannot be stringValue itself, as equal types returned above.
        stringValue.SetFromText(Current()->ToString().GetText());
        break;
    }
    m_valid = toType;
    return true;
}

// The slot still belongs to the register. After another Load or ConvertTo a different slot may be
// the valid one, so the pointer should be fetched again.
ZP_SCRIPT_VALUE* ZP_SCRIPT_REGISTER::Current()
{
    switch (m_valid)
    {
    case SVT_INT:
        return &intValue;
    case SVT_FLOAT:
        return &floatValue;
    case SVT_STRING:
        return &stringValue;
    default:
        return nullptr;
    }
}

// Kind() cannot choose the cast: both string classes report SVT_STRING, yet neither derives from
// the other.
const char* GetScriptText(const ZP_SCRIPT_VALUE& value)
{
    if (auto* text = dynamic_cast<const ZP_SCRIPT_STRING*>(&value))
        return text->GetText();
    if (auto* bound = dynamic_cast<const ZP_SCRIPT_STRING_REF*>(&value))
        return bound->GetText();
    return nullptr;
}

int32_t WiderScriptType(int32_t a, int32_t b)
{
    if (a < SVT_INT || a > SVT_STRING || b < SVT_INT || b > SVT_STRING)
        return 0;
    // Relies on the codes rising with width: integer 1 and string 3 give 3. The result suits
    // ConvertTo for both operands, and the 0 from above is refused there.
    return a > b ? a : b;
}

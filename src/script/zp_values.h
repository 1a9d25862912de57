#pragma once
// Script values: the small polymorphic objects that hold every settings
// variable and script variable. Binary operations work in place
// (this = this op other) and return false when the operation is not supported
// or cannot be carried out; the value is then unchanged.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZP_SCRIPT_CLASS_REGISTRY;

// What Kind() reports.
constexpr int32_t SVT_INT = 1;
constexpr int32_t SVT_FLOAT = 2;
constexpr int32_t SVT_STRING = 3;
constexpr int32_t SVT_PTR = 6;
constexpr int32_t SVT_HANDLE = 7;
constexpr int32_t SVT_COMPLEX = 8;
constexpr int32_t SVT_ARRAY = 9;

// What ZP_SCRIPT_VALUE::directForm tells the script machine: how it may read
// and write a value without a virtual call.
constexpr uint8_t SCRIPT_DIRECT_NONE = 0;
constexpr uint8_t SCRIPT_DIRECT_INT = 1;   // a ZP_SCRIPT_INT (own or bound integer)
constexpr uint8_t SCRIPT_DIRECT_FLOAT = 2; // a ZP_SCRIPT_FLOAT (own or bound float)
constexpr uint8_t SCRIPT_DIRECT_TEXT = 3;  // a ScriptTextValue (kept, growing text)
constexpr uint8_t SCRIPT_DIRECT_ARRAY = 4; // a ZP_SCRIPT_ARRAY

// Operator ids of Compare: the tokenizer's ids of the comparison operators.
constexpr int32_t SCRIPT_OP_EQUAL = 17;
constexpr int32_t SCRIPT_OP_GREATER = 18;
constexpr int32_t SCRIPT_OP_GREATER_OR_EQUAL = 19;
constexpr int32_t SCRIPT_OP_LESSER = 20;
constexpr int32_t SCRIPT_OP_LESSER_OR_EQUAL = 21;
constexpr int32_t SCRIPT_OP_NOT_EQUAL = 22;

// A comparison by one of the SCRIPT_OP_* operators; false for any other code.
template <class T>
bool ScriptRelation(T a, T b, int32_t op)
{
    switch (op)
    {
    case SCRIPT_OP_EQUAL:
        return a == b;
    case SCRIPT_OP_GREATER:
        return a > b;
    case SCRIPT_OP_GREATER_OR_EQUAL:
        return a >= b;
    case SCRIPT_OP_LESSER:
        return a < b;
    case SCRIPT_OP_LESSER_OR_EQUAL:
        return a <= b;
    case SCRIPT_OP_NOT_EQUAL:
        return a != b;
    default:
        return false;
    }
}

// Equality of two texts with ASCII letters compared without regard to case.
bool ScriptTextEqualNoCase(const char* a, const char* b);

// The words of the kernel's object handle (creation id, slot, class
// descriptor, flags). Equality ignores the flags word.
struct ScriptObjectHandle
{
    uint32_t id[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t slot = 0xFFFFFFFFu;
    const void* classDescriptor = nullptr;
    uint32_t flags = 0;

    bool operator==(const ScriptObjectHandle& other) const
    {
        return slot == other.slot && classDescriptor == other.classDescriptor && id[0] == other.id[0] &&
               id[1] == other.id[1] && id[2] == other.id[2];
    }
    bool operator!=(const ScriptObjectHandle& other) const { return !(*this == other); }
};

class ZP_SCRIPT_VALUE
{
public:
    explicit ZP_SCRIPT_VALUE(int32_t typeCode) : type(typeCode) {}
    virtual ~ZP_SCRIPT_VALUE() = default;
    ZP_SCRIPT_VALUE(const ZP_SCRIPT_VALUE&) = delete;
    ZP_SCRIPT_VALUE& operator=(const ZP_SCRIPT_VALUE&) = delete;

    virtual int32_t Kind() const = 0;
    virtual bool IsArray() const { return false; }
    virtual bool Assign(ZP_SCRIPT_VALUE& other);
    // The value that stands for this one (a record itself, what a pointer
    // refers to); null for the others.
    virtual ZP_SCRIPT_VALUE* Resolve() { return nullptr; }
    virtual bool Increment() { return false; }
    virtual bool Decrement() { return false; }
    virtual bool Negate() { return false; }
    virtual bool Power(const ZP_SCRIPT_VALUE& other);
    virtual bool Multiply(const ZP_SCRIPT_VALUE& other);
    virtual bool Divide(const ZP_SCRIPT_VALUE& other);
    virtual bool Modulo(const ZP_SCRIPT_VALUE& other);
    virtual bool Add(const ZP_SCRIPT_VALUE& other);
    virtual bool Subtract(const ZP_SCRIPT_VALUE& other);
    virtual bool Not() { return false; }
    // Whether `this op other` holds; false as well for an unsupported operator.
    virtual bool Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const;
    virtual void SetFromText(const char* text);
    virtual void SetFloat(float value);
    virtual void SetInt(int32_t value);
    virtual CString ToString() const { return CString(); }
    virtual float GetFloat() const { return 0.0f; }
    virtual int32_t GetInt() const { return 0; }

    // The type code the value reports: 1 int, 2 float, 3 string, 6 pointer,
    // 7 handle, a class index for records; arrays report their elements' type.
    int32_t type;
    // Settings flags: may be changed by the user's file; written by the save.
    uint8_t userSettable = 0;
    uint8_t save = 0;
    // One of the SCRIPT_DIRECT_* forms, set by the class that has it.
    uint8_t directForm = SCRIPT_DIRECT_NONE;
};

class ZP_SCRIPT_INT : public ZP_SCRIPT_VALUE
{
public:
    ZP_SCRIPT_INT() : ZP_SCRIPT_VALUE(1), m_slot(&m_value) { directForm = SCRIPT_DIRECT_INT; }

    int32_t Kind() const override { return SVT_INT; }
    bool Assign(ZP_SCRIPT_VALUE& other) override;
    bool Increment() override;
    bool Decrement() override;
    bool Negate() override;
    bool Multiply(const ZP_SCRIPT_VALUE& other) override;
    bool Divide(const ZP_SCRIPT_VALUE& other) override;
    bool Modulo(const ZP_SCRIPT_VALUE& other) override;
    bool Add(const ZP_SCRIPT_VALUE& other) override;
    bool Subtract(const ZP_SCRIPT_VALUE& other) override;
    bool Not() override;
    bool Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const override;
    // Decimal only: a "0x" text reads as 0.
    void SetFromText(const char* text) override;
    void SetInt(int32_t value) override { *m_slot = value; }
    CString ToString() const override;
    int32_t GetInt() const override { return *m_slot; }
    // Where the integer lives, for the machine's direct reads and writes.
    int32_t* Storage() const { return m_slot; }

protected:
    // Where the integer lives: the own field, or a caller's integer.
    explicit ZP_SCRIPT_INT(int32_t* storage) : ZP_SCRIPT_VALUE(1), m_slot(storage ? storage : &m_value)
    {
        directForm = SCRIPT_DIRECT_INT;
    }

    int32_t m_value = 0;
    int32_t* m_slot;
};

// The value's GetInt, an integer read in place.
inline int32_t ScriptIntOf(const ZP_SCRIPT_VALUE& value)
{
    return value.directForm == SCRIPT_DIRECT_INT ? *static_cast<const ZP_SCRIPT_INT&>(value).Storage()
                                                 : value.GetInt();
}

// Reads and writes the caller's integer. Without storage it keeps its own.
class ZP_SCRIPT_INT_REF : public ZP_SCRIPT_INT
{
public:
    explicit ZP_SCRIPT_INT_REF(int32_t* storage) : ZP_SCRIPT_INT(storage) {}
    // "0x" or "0X" and hexadecimal digits as an unsigned number, else decimal.
    void SetFromText(const char* text) override;
};

class ZP_SCRIPT_FLOAT : public ZP_SCRIPT_VALUE
{
public:
    ZP_SCRIPT_FLOAT() : ZP_SCRIPT_VALUE(2), m_slot(&m_value) { directForm = SCRIPT_DIRECT_FLOAT; }

    int32_t Kind() const override { return SVT_FLOAT; }
    bool Assign(ZP_SCRIPT_VALUE& other) override;
    bool Negate() override;
    bool Multiply(const ZP_SCRIPT_VALUE& other) override;
    bool Divide(const ZP_SCRIPT_VALUE& other) override;
    // The fractional part of this / other: 7 modulo 2 is 0.5.
    bool Modulo(const ZP_SCRIPT_VALUE& other) override;
    bool Add(const ZP_SCRIPT_VALUE& other) override;
    bool Subtract(const ZP_SCRIPT_VALUE& other) override;
    bool Not() override;
    bool Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const override;
    void SetFromText(const char* text) override;
    void SetFloat(float value) override { *m_slot = value; }
    CString ToString() const override;
    float GetFloat() const override { return *m_slot; }
    float* Storage() const { return m_slot; }

protected:
    explicit ZP_SCRIPT_FLOAT(float* storage) : ZP_SCRIPT_VALUE(2), m_slot(storage ? storage : &m_value)
    {
        directForm = SCRIPT_DIRECT_FLOAT;
    }

    float m_value = 0.0f;
    float* m_slot;
};

// Reads and writes the caller's float. Without storage it keeps its own.
class ZP_SCRIPT_FLOAT_REF : public ZP_SCRIPT_FLOAT
{
public:
    explicit ZP_SCRIPT_FLOAT_REF(float* storage) : ZP_SCRIPT_FLOAT(storage) {}
};

class ZP_SCRIPT_STRING : public ZP_SCRIPT_VALUE
{
public:
    ZP_SCRIPT_STRING() : ZP_SCRIPT_VALUE(3) {}
    ~ZP_SCRIPT_STRING() override;

    int32_t Kind() const override { return SVT_STRING; }
    // Both take the text of any string value (the other string class too);
    // other kinds are refused.
    bool Assign(ZP_SCRIPT_VALUE& other) override;
    bool Add(const ZP_SCRIPT_VALUE& other) override;
    // "==" and "!=" by text ignoring case; the ordering operators by length.
    bool Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const override;
    void SetFromText(const char* text) override;
    CString ToString() const override { return CString(m_text); }
    // Never null.
    const char* GetText() const { return m_text ? m_text : ""; }

private:
    void SetText(const char* text, uint32_t length);

    char* m_text = nullptr; // heap copy, null when empty
};

// Reads and writes the caller's CString. Without storage it keeps its own.
class ZP_SCRIPT_STRING_REF : public ZP_SCRIPT_VALUE
{
public:
    explicit ZP_SCRIPT_STRING_REF(CString* storage) : ZP_SCRIPT_VALUE(3), m_target(storage ? storage : &m_own) {}

    int32_t Kind() const override { return SVT_STRING; }
    bool Assign(ZP_SCRIPT_VALUE& other) override;
    bool Add(const ZP_SCRIPT_VALUE& other) override;
    // By the other's text ignoring case: equality, or lexical order.
    bool Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const override;
    void SetFromText(const char* text) override { *m_target = text; }
    CString ToString() const override { return *m_target; }
    const char* GetText() const { return m_target->GetText(); }

private:
    CString m_own;
    CString* m_target;
};

class ZP_SCRIPT_POINTER : public ZP_SCRIPT_VALUE
{
public:
    ZP_SCRIPT_POINTER() : ZP_SCRIPT_VALUE(6) {}

    int32_t Kind() const override { return SVT_PTR; }
    // Refers to the other value itself. A reference that would lead back to
    // this pointer is refused.
    bool Assign(ZP_SCRIPT_VALUE& other) override;
    ZP_SCRIPT_VALUE* Resolve() override;
    bool Increment() override;
    bool Decrement() override;
    bool Negate() override;
    bool Power(const ZP_SCRIPT_VALUE& other) override;
    bool Multiply(const ZP_SCRIPT_VALUE& other) override;
    bool Divide(const ZP_SCRIPT_VALUE& other) override;
    bool Modulo(const ZP_SCRIPT_VALUE& other) override;
    bool Add(const ZP_SCRIPT_VALUE& other) override;
    bool Subtract(const ZP_SCRIPT_VALUE& other) override;
    bool Not() override;
    bool Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const override;

    ZP_SCRIPT_VALUE* GetTarget() const { return m_target; }

private:
    ZP_SCRIPT_VALUE* m_target = nullptr;
};

class ZP_SCRIPT_HANDLE : public ZP_SCRIPT_VALUE
{
public:
    ZP_SCRIPT_HANDLE() : ZP_SCRIPT_VALUE(7) {}

    int32_t Kind() const override { return SVT_HANDLE; }
    bool Assign(ZP_SCRIPT_VALUE& other) override;
    // "==" and "!=" only.
    bool Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const override;

    const ScriptObjectHandle& GetHandle() const { return m_handle; }
    void SetHandle(const ScriptObjectHandle& handle) { m_handle = handle; }

private:
    ScriptObjectHandle m_handle;
};

class ZP_SCRIPT_RECORD : public ZP_SCRIPT_VALUE
{
public:
    explicit ZP_SCRIPT_RECORD(int32_t classIndex) : ZP_SCRIPT_VALUE(classIndex) {}

    int32_t Kind() const override { return SVT_COMPLEX; }
    // Member i from the other record's member i.
    bool Assign(ZP_SCRIPT_VALUE& other) override;
    ZP_SCRIPT_VALUE* Resolve() override { return this; }

    uint32_t GetMemberCount() const { return m_members.GetCount(); }
    ZP_SCRIPT_VALUE* GetMember(uint32_t i) const { return m_members[i]; }
    // Takes ownership.
    void AddMember(ZP_SCRIPT_VALUE* member) { m_members.AppendPtr(member); }

private:
    OwningPtrArray<ZP_SCRIPT_VALUE> m_members;
};

class ZP_SCRIPT_ARRAY : public ZP_SCRIPT_VALUE
{
public:
    explicit ZP_SCRIPT_ARRAY(int32_t elementType) : ZP_SCRIPT_VALUE(elementType) { directForm = SCRIPT_DIRECT_ARRAY; }

    int32_t Kind() const override { return SVT_ARRAY; }
    bool IsArray() const override { return true; }
    // Element by element, as far as both arrays reach.
    bool Assign(ZP_SCRIPT_VALUE& other) override;

    uint32_t GetCount() const { return m_elements.GetCount(); }
    __attribute__((always_inline)) ZP_SCRIPT_VALUE* GetElement(uint32_t i) const { return m_elements[i]; }
    // Takes ownership.
    void AddElement(ZP_SCRIPT_VALUE* element) { m_elements.AppendPtr(element); }

private:
    OwningPtrArray<ZP_SCRIPT_VALUE> m_elements;
};

// A new value for a type code (see the code table of the settings variables):
// 1, 2, 3 own int, float, string; 4, 10, 11 bound to a CString, float or
// int32_t at `storage` (own storage when null); 6 pointer; 7 handle; any other
// code a record of that class, its members created without storage. A count
// above 1 gives an array that reports its elements' type; the elements of a
// bound array bind to consecutive elements of the storage. Null (with a log line) for code 0 and for a code
// that names no class.
ZP_SCRIPT_VALUE* CreateScriptValue(const ZP_SCRIPT_CLASS_REGISTRY& classes, int32_t type, void* storage, int32_t count);

// A conversion register: an integer, a float and a string value and which of
// them holds the register's value (0 none, 1, 2, 3).
class ZP_SCRIPT_REGISTER
{
public:
    // Copies an integer, float or string value into the slot of its kind;
    // false (and the register emptied) for any other kind.
    bool Load(const ZP_SCRIPT_VALUE& value);
    // Converts in place: integer to float by value, integer or float to string
    // by ToString, float to integer truncated, string to a number by its
    // text. False when the register is empty or the type is not 1 to 3.
    bool ConvertTo(int32_t toType);
    // The valid slot, or null when the register is empty.
    ZP_SCRIPT_VALUE* Current();
    int32_t GetValidType() const { return m_valid; }
    // Load of a plain number, without looking at a value.
    void LoadInt(int32_t value)
    {
        *intValue.Storage() = value;
        m_valid = SVT_INT;
    }
    void LoadFloat(float value)
    {
        *floatValue.Storage() = value;
        m_valid = SVT_FLOAT;
    }
    void Clear() { m_valid = 0; }

    ZP_SCRIPT_INT intValue;
    ZP_SCRIPT_FLOAT floatValue;
    ZP_SCRIPT_STRING stringValue;

private:
    int32_t m_valid = 0;
};

// The text of a string value of either class, held by the value (valid until
// it changes); null for the other kinds.
const char* GetScriptText(const ZP_SCRIPT_VALUE& value);

// The wider of two operand types (integer < float < string); 0 when either is
// not one of the three.
int32_t WiderScriptType(int32_t a, int32_t b);

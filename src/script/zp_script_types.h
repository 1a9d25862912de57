#pragma once
// The script class registry: the built-in classes at fixed indexes, then the
// classes that scripts declare. A class's index is its type code.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

// Built-in classes, in registration order.
constexpr int32_t SCRIPT_CLASS_VOID = 0;
constexpr int32_t SCRIPT_CLASS_INT = 1;
constexpr int32_t SCRIPT_CLASS_FLOAT = 2;
constexpr int32_t SCRIPT_CLASS_STRING = 3;
constexpr int32_t SCRIPT_CLASS_REF = 4;
constexpr int32_t SCRIPT_CLASS_PTR = 5;
constexpr int32_t SCRIPT_CLASS_ENTITYID = 6;
constexpr int32_t SCRIPT_BUILTIN_CLASS_COUNT = 7;

// Value codes with a meaning of their own in CreateValue (object handle,
// bound float, bound integer). Indexes 7 to 11 are held by unnamed records, so
// a declared class never gets one of these codes as its index and always
// becomes a record.
constexpr int32_t SCRIPT_CODE_HANDLE = 7;
constexpr int32_t SCRIPT_CODE_FLOAT_REF = 10;
constexpr int32_t SCRIPT_CODE_INT_REF = 11;
constexpr int32_t SCRIPT_FIRST_DECLARED_CLASS = 12;

struct ZP_SCRIPT_MEMBER
{
    uint32_t hash = 0; // ElfHashNoCase of the name
    int32_t type = 0;
    int32_t index = 0;
    int32_t count = 1;
    CString name;
};

struct ZP_SCRIPT_CLASS
{
    uint32_t hash = 0; // ElfHash of the name (case-sensitive)
    int32_t index = 0;
    CDynamicArray<ZP_SCRIPT_MEMBER> members;
    CString name;
    // Where the class was declared, for the duplicate message.
    CString sourceFile;
    int32_t sourceLine = 0;
};

class ZP_SCRIPT_CLASS_REGISTRY
{
public:
    ZP_SCRIPT_CLASS_REGISTRY() = default;
    ZP_SCRIPT_CLASS_REGISTRY(const ZP_SCRIPT_CLASS_REGISTRY&) = delete;
    ZP_SCRIPT_CLASS_REGISTRY& operator=(const ZP_SCRIPT_CLASS_REGISTRY&) = delete;

    // The seven built-in classes and the reserved indexes up to
    // SCRIPT_FIRST_DECLARED_CLASS. Only an empty registry is filled, so a
    // second call changes nothing; true when the built-ins are in place.
    bool RegisterBuiltinTypes();

    // -1 for a null or empty name, or (with the log line) a name already taken.
    int32_t DefineClass(const char* name);
    bool SetClassSource(int32_t classIndex, const char* sourceFile, int32_t line);
    // -1 when the class does not exist, the name is empty or already a member
    // (ignoring case).
    int32_t AddClassMember(int32_t classIndex, const char* memberName);
    bool SetClassMember(int32_t classIndex, int32_t memberIndex, int32_t type, int32_t count);

    // Equal case-sensitive hash, then equality ignoring case: a name matches
    // only in its own spelling of case.
    int32_t FindClass(const char* name) const;
    // Member index (and its type through typeOut), or -1.
    int32_t FindClassMember(int32_t classIndex, const char* memberName, int32_t* typeOut) const;

    const ZP_SCRIPT_CLASS* GetClass(int32_t classIndex) const;
    // "" for an index that names no class or an unnamed reserved one.
    const char* GetClassName(int32_t classIndex) const;
    int32_t GetClassCount() const { return int32_t(m_classes.GetCount()); }

private:
    int32_t AppendClass(const char* name);

    OwningPtrArray<ZP_SCRIPT_CLASS> m_classes;
};

#pragma once
// The table of typed global variables that holds every setting and every
// script global, in registration order (the order the save writes them).
//
// Settings are bound to the variables of the code that uses them by a static
// registration, which may run before main from any library in any order:
//
//     static int32_t MinFrameTime = 0;
//     ZP_SETTING(MinFrameTime);
//
// The storage's initial value is the default; the settings files overwrite it.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZP_SCRIPT_VALUE;
class ZP_SCRIPT_CLASS_REGISTRY;

// Type codes of RegisterGlobalVariable besides the class indexes.
constexpr int32_t GLOBAL_CODE_STRING_REF = 4; // a CString of the caller
constexpr int32_t GLOBAL_CODE_FLOAT_REF = 10; // a float of the caller
constexpr int32_t GLOBAL_CODE_INT_REF = 11;   // an int32_t of the caller

struct ZP_GLOBAL_VARIABLE
{
    ZP_GLOBAL_VARIABLE() = default;
    ZP_GLOBAL_VARIABLE(const ZP_GLOBAL_VARIABLE&) = delete;
    ZP_GLOBAL_VARIABLE& operator=(const ZP_GLOBAL_VARIABLE&) = delete;
    ~ZP_GLOBAL_VARIABLE();

    int32_t type = 0;  // the code given at registration
    uint32_t hash = 0; // ElfHashNoCase of the name
    CString name;
    ZP_SCRIPT_VALUE* value = nullptr; // owned; never null in a table
};

class ZP_GLOBAL_VARIABLES
{
public:
    // Records are made of the classes of this registry, which must outlive
    // the table.
    explicit ZP_GLOBAL_VARIABLES(const ZP_SCRIPT_CLASS_REGISTRY& classes) : m_classes(classes) {}
    ~ZP_GLOBAL_VARIABLES();
    ZP_GLOBAL_VARIABLES(const ZP_GLOBAL_VARIABLES&) = delete;
    ZP_GLOBAL_VARIABLES& operator=(const ZP_GLOBAL_VARIABLES&) = delete;

    int32_t GetCount() const { return int32_t(m_entries.GetCount()); }
    // Null for an index out of range.
    ZP_GLOBAL_VARIABLE* GetEntry(int32_t index) const
    {
        return index < 0 || uint32_t(index) >= m_entries.GetCount() ? nullptr : m_entries[uint32_t(index)];
    }
    const ZP_SCRIPT_CLASS_REGISTRY& GetClasses() const { return m_classes; }

    // Index of the first entry of that name (ignoring case), or -1 (null or
    // empty name too).
    int32_t Find(const char* name) const;
    // Appends an entry that takes over the value. A name already there keeps
    // being found at its first entry.
    int32_t Append(const char* name, int32_t type, ZP_SCRIPT_VALUE* value);

private:
    void IndexEntry(uint32_t entry);
    void GrowIndex();

    const ZP_SCRIPT_CLASS_REGISTRY& m_classes;
    // Both grow geometrically: loading is linear in the number of variables.
    CDynamicArray<ZP_GLOBAL_VARIABLE*> m_entries;
    // Open addressing by name hash: entry index + 1 per slot, 0 for empty;
    // at most half full.
    CDynamicArray<uint32_t> m_index;
};

// Index of the variable. A name already registered keeps its entry (first
// type and storage); with another type code it warns "double global variable
// name: %s". -1 with a log line for a null name, a count below 1, or a code
// for which no value can be made (void, a code that names no class).
int32_t RegisterGlobalVariable(ZP_GLOBAL_VARIABLES* table, const char* name, int32_t type, void* storage,
                               int32_t count, uint8_t userSettable, uint8_t save);
// Index or -1 (also for a null table or name).
int32_t FindGlobalVariable(const ZP_GLOBAL_VARIABLES* table, const char* name);
// The value, or null. A name with points is a path: the variable, then member
// by member through record values. Each part of a path is at most 255
// characters.
ZP_SCRIPT_VALUE* GetGlobalVariable(const ZP_GLOBAL_VARIABLES* table, const char* name);
// The member of a record value by name (ignoring case); null when the value
// is no record or has no such member.
ZP_SCRIPT_VALUE* GetGlobalVariableMember(const ZP_SCRIPT_CLASS_REGISTRY& classes, ZP_SCRIPT_VALUE* value,
                                         const char* memberName);

// The process-wide table of the script compiler singleton, built on first use
// (static registrations may be the first users).
ZP_GLOBAL_VARIABLES* GetScriptGlobals();

// One static registration: binds the caller's variable to a setting of that
// name (code 11, 10 or 4 by the variable's type; one element; both flags 0).
class SettingRegistrar
{
public:
    SettingRegistrar(const char* name, int32_t& storage);
    SettingRegistrar(const char* name, float& storage);
    SettingRegistrar(const char* name, CString& storage);

    int32_t GetIndex() const { return m_index; }

private:
    int32_t m_index;
};

#define ZP_SETTING_JOIN2(a, b) a##b
#define ZP_SETTING_JOIN(a, b) ZP_SETTING_JOIN2(a, b)
// Registers a variable as the setting of its own name.
#define ZP_SETTING(variable) \
    static SettingRegistrar ZP_SETTING_JOIN(s_settingRegistrar_, __COUNTER__)(#variable, variable)
// Registers a member of a settings record as the setting of the member's name.
#define ZP_SETTING_MEMBER(record, member) \
    static SettingRegistrar ZP_SETTING_JOIN(s_settingRegistrar_, __COUNTER__)(#member, record.member)

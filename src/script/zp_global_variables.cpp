/*
 * Keeps the global script variables in a list of entries, with a hash index beside it for lookups
 * that ignore case. Registering a name first searches the index, then creates the value and
 * appends an entry; the entry's position in the list is the number handed back to callers. An
 * index slot holds that position plus one, so that zero can mean a free slot. Dotted names are
 * resolved on top of this: the first part is looked up in the table and each further part as a
 * member of the record found so far. SettingRegistrar objects use the same registration to bind
 * C++ variables while they are being constructed.
 */
#include "script/zp_global_variables.h"

#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "script/zp_script_types.h"
#include "script/zp_values.h"

#include <cstring>

namespace {
// Longest part of a dotted name, without its terminator. A longer part makes the lookup fail
// instead of being cut, since a cut name could match another variable.
constexpr size_t kMaxPathPart = 255;
}

ZP_GLOBAL_VARIABLE::~ZP_GLOBAL_VARIABLE()
{
    // The entry owns its value, which RegisterGlobalVariable creates and hands over through
    // Append.
    delete value;
}

namespace {
// First slot of a name hash in an index of the given power-of-two size. The
// hash is mixed and its high bits are used: ElfHash spreads names that differ
// only at their end over few low bits.
inline uint32_t IndexSlot(uint32_t hash, uint32_t size)
{
    // Multiplying by the size and shifting by 32 keeps the top bits of the mixed hash, so the slot
    // is always below size. With size 64 a mixed hash of 0x80000000 gives slot 32.
    return uint32_t((uint64_t(hash * 0x9E3779B1u) * size) >> 32);
}
} // namespace

ZP_GLOBAL_VARIABLES::~ZP_GLOBAL_VARIABLES()
{
    // Detached first: a value's destructor may look at the table.
    CDynamicArray<ZP_GLOBAL_VARIABLE*> entries(static_cast<CDynamicArray<ZP_GLOBAL_VARIABLE*>&&>(m_entries));
    // With the index empty, a Find made by a value's destructor returns -1 at once and does not
    // reach an entry that is being deleted.
    m_index.RemoveAll();
    for (ZP_GLOBAL_VARIABLE* entry : entries)
        delete entry;
}

int32_t ZP_GLOBAL_VARIABLES::Find(const char* name) const
{
    if (!name || !name[0] || m_index.IsEmpty())
        return -1;
    uint32_t hash = ElfHashNoCase(name);
    uint32_t size = m_index.GetCount();
    // Linear probing; the mask wraps the last slot to the first, as in (63 + 1) & 63 = 0, and
    // needs a power-of-two size. The loop has no other bound: it ends because Append keeps at
    // least half of the slots free.
    for (uint32_t slot = IndexSlot(hash, size);; slot = (slot + 1) & (size - 1))
    {
        uint32_t held = m_index[slot];
        if (!held)
            return -1;
        const ZP_GLOBAL_VARIABLE* entry = m_entries[held - 1];
        // Comparing the stored hashes first spares most text comparisons; the names still decide,
        // as different names can share a hash.
        if (entry->hash == hash && entry->name.EqualNoCase(name))
            return int32_t(held - 1);
    }
}

void ZP_GLOBAL_VARIABLES::IndexEntry(uint32_t entry)
{
    const ZP_GLOBAL_VARIABLE* added = m_entries[entry];
    uint32_t size = m_index.GetCount();
    for (uint32_t slot = IndexSlot(added->hash, size);; slot = (slot + 1) & (size - 1))
    {
        uint32_t held = m_index[slot];
        if (!held)
        {
            m_index[slot] = entry + 1;
            return;
        }
        // The first entry of a name stays the one found.
        const ZP_GLOBAL_VARIABLE* other = m_entries[held - 1];
        if (other->hash == added->hash && other->name.EqualNoCase(added->name.GetText()))
            return;
    }
}

void ZP_GLOBAL_VARIABLES::GrowIndex()
{
    // Starts at 64 and doubles, which keeps the size a power of two as the probing requires. Slots
    // depend on the size, so the index is emptied and rebuilt, not extended.
    uint32_t size = m_index.GetCount() ? m_index.GetCount() * 2 : 64;
    m_index.RemoveAll();
    m_index.SetSize(size);
    // In entry order, so each name's first entry is indexed first.
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i)
        IndexEntry(i);
}

int32_t ZP_GLOBAL_VARIABLES::Append(const char* name, int32_t type, ZP_SCRIPT_VALUE* value)
{
    auto* entry = new ZP_GLOBAL_VARIABLE;
    entry->type = type;
    entry->name = name;
    entry->hash = ElfHashNoCase(name);
    entry->value = value;
    if (!m_entries.IsGrowable())
        m_entries.Reserve(64);
    m_entries.Add(entry);
    uint32_t index = m_entries.GetCount() - 1;
    // Keeps the index at most half full: 32 entries fit in 64 slots, the 33rd makes it 128. The
    // entry is already in the list here, so GrowIndex indexes it too and IndexEntry is needed only
    // in the other branch.
    if (uint64_t(m_entries.GetCount()) * 2 > m_index.GetCount())
        GrowIndex();
    else
        IndexEntry(index);
    return int32_t(index);
}

// Returns the position of the entry, or -1 for a missing table, a null name, a count below one or
// a value that cannot be created. For a known name the existing position is returned and storage,
// count and flags are ignored; a different type only adds a warning.
int32_t RegisterGlobalVariable(ZP_GLOBAL_VARIABLES* table, const char* name, int32_t type, void* storage,
                               int32_t count, uint8_t userSettable, uint8_t save)
{
    if (!table)
        return -1;
    if (!name)
    {
        LogTrace("ERROR: invalid global variable name: null");
        return -1;
    }
    if (count == 0)
    {
        LogTrace("ERROR: invalid global variable '%s' number of elements: zero", name);
        return -1;
    }
    if (count < 0)
    {
        LogTrace("ERROR: invalid global variable '%s' number of elements: %d", name, count);
        return -1;
    }
    int32_t existing = table->Find(name);
    if (existing >= 0)
    {
        if (table->GetEntry(existing)->type != type)
            LogWarning("double global variable name: %s", name);
        return existing;
    }
    // No entry without a value: every reader of the table may rely on one.
    ZP_SCRIPT_VALUE* value = CreateScriptValue(table->GetClasses(), type, storage, count);
    if (!value)
        return -1;
    value->userSettable = userSettable;
    value->save = save;
    return table->Append(name, type, value);
}

int32_t FindGlobalVariable(const ZP_GLOBAL_VARIABLES* table, const char* name)
{
    return table ? table->Find(name) : -1;
}

ZP_SCRIPT_VALUE* GetGlobalVariableMember(const ZP_SCRIPT_CLASS_REGISTRY& classes, ZP_SCRIPT_VALUE* value,
                                         const char* memberName)
{
    // The kind is checked before the cast below, because only a complex value is a
    // ZP_SCRIPT_RECORD.
    if (!value || value->Kind() != SVT_COMPLEX)
        return nullptr;
    int32_t member = classes.FindClassMember(value->type, memberName, nullptr);
    if (member < 0)
        return nullptr;
    return static_cast<ZP_SCRIPT_RECORD*>(value)->GetMember(uint32_t(member));
}

// Resolves a path such as "a.b.c": "a" is found in the table, then "b" in its value, then "c" in
// that member. Null comes back as soon as a part is missing, is too long or follows a value that
// has no members.
ZP_SCRIPT_VALUE* GetGlobalVariable(const ZP_GLOBAL_VARIABLES* table, const char* name)
{
    if (!table || !name)
        return nullptr;
    char part[kMaxPathPart + 1];
    const char* point = std::strchr(name, '.');
    size_t length = point ? size_t(point - name) : std::strlen(name);
    if (length > kMaxPathPart)
        return nullptr;
    std::memcpy(part, name, length);
    part[length] = '\0';
    // Find may give -1 here; this relies on GetEntry answering that with null.
    ZP_GLOBAL_VARIABLE* entry = table->GetEntry(table->Find(part));
    ZP_SCRIPT_VALUE* value = entry ? entry->value : nullptr;
    // Ends when no dot is left, with value at the last part, or when a member lookup gave null.
    while (value && point)
    {
        const char* start = point + 1;
        point = std::strchr(start, '.');
        length = point ? size_t(point - start) : std::strlen(start);
        if (length > kMaxPathPart)
            return nullptr;
        std::memcpy(part, start, length);
        part[length] = '\0';
        value = GetGlobalVariableMember(table->GetClasses(), value, part);
    }
    return value;
}

// Binds the caller's variable by address, so it has to live as long as the setting is used. The
// index is -1 if registration failed, and that of the earlier entry if the name was taken.
SettingRegistrar::SettingRegistrar(const char* name, int32_t& storage)
    : m_index(RegisterGlobalVariable(GetScriptGlobals(), name, GLOBAL_CODE_INT_REF, &storage, 1, 0, 0))
{
}

SettingRegistrar::SettingRegistrar(const char* name, float& storage)
    : m_index(RegisterGlobalVariable(GetScriptGlobals(), name, GLOBAL_CODE_FLOAT_REF, &storage, 1, 0, 0))
{
}

SettingRegistrar::SettingRegistrar(const char* name, CString& storage)
    : m_index(RegisterGlobalVariable(GetScriptGlobals(), name, GLOBAL_CODE_STRING_REF, &storage, 1, 0, 0))
{
}

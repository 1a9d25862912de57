#include "script/zp_global_variables.h"

#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "script/zp_script_types.h"
#include "script/zp_values.h"

#include <cstring>

namespace {
constexpr size_t kMaxPathPart = 255;
}

ZP_GLOBAL_VARIABLE::~ZP_GLOBAL_VARIABLE()
{
    delete value;
}

int32_t ZP_GLOBAL_VARIABLES::Find(const char* name) const
{
    if (!name || !name[0])
        return -1;
    uint32_t hash = ElfHashNoCase(name);
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i)
    {
        const ZP_GLOBAL_VARIABLE* entry = m_entries[i];
        if (entry->hash == hash && entry->name.EqualNoCase(name))
            return int32_t(i);
    }
    return -1;
}

int32_t ZP_GLOBAL_VARIABLES::Append(const char* name, int32_t type, ZP_SCRIPT_VALUE* value)
{
    auto* entry = new ZP_GLOBAL_VARIABLE;
    entry->type = type;
    entry->name = name;
    entry->hash = ElfHashNoCase(name);
    entry->value = value;
    m_entries.AppendPtr(entry);
    return int32_t(m_entries.GetCount() - 1);
}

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
    if (!value || value->Kind() != SVT_COMPLEX)
        return nullptr;
    int32_t member = classes.FindClassMember(value->type, memberName, nullptr);
    if (member < 0)
        return nullptr;
    return static_cast<ZP_SCRIPT_RECORD*>(value)->GetMember(uint32_t(member));
}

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
    ZP_GLOBAL_VARIABLE* entry = table->GetEntry(table->Find(part));
    ZP_SCRIPT_VALUE* value = entry ? entry->value : nullptr;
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

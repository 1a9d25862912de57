/*
 * Stores script classes in one array where a record's position is its type code.
 * RegisterBuiltinTypes fills the fixed low indexes first, and DefineClass makes sure of that
 * before it appends a declared class. The index it returns is then the key for SetClassSource,
 * AddClassMember and SetClassMember. Records are only ever appended here, so an index once given
 * out keeps its meaning.
 */
#include "script/zp_script_types.h"

#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"

namespace {
// A name's position becomes its class index, so the order must match the SCRIPT_CLASS_ constants:
// "string" is fourth and gets index 3.
const char* const kBuiltinNames[SCRIPT_BUILTIN_CLASS_COUNT] = {
    "void", "int", "float", "string", "ref", "ptr", "entityid",
};
} // namespace

int32_t ZP_SCRIPT_CLASS_REGISTRY::AppendClass(const char* name)
{
    auto* record = new ZP_SCRIPT_CLASS;
    // Read before the append, so the count is the position the record is about to take. Without a
    // name, the record keeps hash 0 and an empty name.
    record->index = int32_t(m_classes.GetCount());
    if (name)
    {
        record->name = name;
        record->hash = ElfHash(name);
    }
    m_classes.AppendPtr(record);
    return record->index;
}

bool ZP_SCRIPT_CLASS_REGISTRY::RegisterBuiltinTypes()
{
    if (m_classes.GetCount() != 0)
        return m_classes.GetCount() >= uint32_t(SCRIPT_FIRST_DECLARED_CLASS);
    for (const char* name : kBuiltinNames)
        AppendClass(name);
    // The seven names fill indexes 0 to 6 and unnamed records fill 7 to 11, so the first declared
    // class gets 12.
    while (m_classes.GetCount() < uint32_t(SCRIPT_FIRST_DECLARED_CLASS))
        AppendClass(nullptr);
    return true;
}

int32_t ZP_SCRIPT_CLASS_REGISTRY::DefineClass(const char* name)
{
    if (!name || !name[0])
        return -1;
    // Declared classes never take the built-in or reserved indexes.
    RegisterBuiltinTypes();
    // Built-in names are found here too, so "int" is refused, while "Int" has another hash and can
    // be declared.
    int32_t existing = FindClass(name);
    if (existing >= 0)
    {
        const ZP_SCRIPT_CLASS* record = m_classes[uint32_t(existing)];
        LogTrace("ERROR: class already defined: %s (%s,%d)", name, record->sourceFile.GetText(),
                 record->sourceLine);
        return -1;
    }
    return AppendClass(name);
}

bool ZP_SCRIPT_CLASS_REGISTRY::SetClassSource(int32_t classIndex, const char* sourceFile, int32_t line)
{
    if (classIndex < 0 || uint32_t(classIndex) >= m_classes.GetCount())
        return false;
    ZP_SCRIPT_CLASS* record = m_classes[uint32_t(classIndex)];
    record->sourceFile = sourceFile;
    record->sourceLine = line;
    return true;
}

int32_t ZP_SCRIPT_CLASS_REGISTRY::AddClassMember(int32_t classIndex, const char* memberName)
{
    if (classIndex < 0 || uint32_t(classIndex) >= m_classes.GetCount() || !memberName || !memberName[0])
        return -1;
    ZP_SCRIPT_CLASS* record = m_classes[uint32_t(classIndex)];
    // Member names ignore case, unlike class names: once "Hp" exists, "hp" is refused.
    if (FindClassMember(classIndex, memberName, nullptr) >= 0)
        return -1;
    ZP_SCRIPT_MEMBER& member = record->members.AddNew();
    member.name = memberName;
    member.hash = ElfHashNoCase(memberName);
    member.index = int32_t(record->members.GetCount() - 1);
    // A new member is a single void until SetClassMember gives it a type and count.
    member.type = SCRIPT_CLASS_VOID;
    member.count = 1;
    return member.index;
}

bool ZP_SCRIPT_CLASS_REGISTRY::SetClassMember(int32_t classIndex, int32_t memberIndex, int32_t type, int32_t count)
{
    if (classIndex < 0 || uint32_t(classIndex) >= m_classes.GetCount())
        return false;
    ZP_SCRIPT_CLASS* record = m_classes[uint32_t(classIndex)];
    if (memberIndex < 0 || uint32_t(memberIndex) >= record->members.GetCount())
        return false;
    ZP_SCRIPT_MEMBER& member = record->members[uint32_t(memberIndex)];
    member.type = type;
    member.count = count;
    return true;
}

int32_t ZP_SCRIPT_CLASS_REGISTRY::FindClass(const char* name) const
{
    if (!name || !name[0])
        return -1;
    uint32_t hash = ElfHash(name);
    for (uint32_t i = 0; i < m_classes.GetCount(); ++i)
    {
        const ZP_SCRIPT_CLASS* record = m_classes[i];
        // Unnamed records keep hash 0, which a real name could also hash to, so the empty-name
        // test keeps them from being compared.
        if (record->hash == hash && !record->name.IsEmpty() && record->name.EqualNoCase(name))
            return int32_t(i);
    }
    return -1;
}

int32_t ZP_SCRIPT_CLASS_REGISTRY::FindClassMember(int32_t classIndex, const char* memberName, int32_t* typeOut) const
{
    const ZP_SCRIPT_CLASS* record = GetClass(classIndex);
    if (!record || !memberName)
        return -1;
    for (uint32_t i = 0; i < record->members.GetCount(); ++i)
    {
        const ZP_SCRIPT_MEMBER& member = record->members[i];
        if (member.name.EqualNoCase(memberName))
        {
            // Written only on a match; after a result of -1 the caller's variable still holds its
            // earlier value.
            if (typeOut)
                *typeOut = member.type;
            return int32_t(i);
        }
    }
    return -1;
}

const ZP_SCRIPT_CLASS* ZP_SCRIPT_CLASS_REGISTRY::GetClass(int32_t classIndex) const
{
    // Lets the -1 of a failed FindClass be passed straight in: GetClass gives null,
    // FindClassMember -1 and GetClassName "".
    if (classIndex < 0)
        return nullptr;
    return m_classes[uint32_t(classIndex)];
}

const char* ZP_SCRIPT_CLASS_REGISTRY::GetClassName(int32_t classIndex) const
{
    const ZP_SCRIPT_CLASS* record = GetClass(classIndex);
    return record ? record->name.GetText() : "";
}

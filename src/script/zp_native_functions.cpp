// Native functions: the value stack they share with the byte code, their
// binding by name and their call.
#include "kernel/zp_hash.h"
#include "kernel/zp_heap.h"
#include "script/zp_compiler.h"
#include "script/zp_interpreter.h"
#include "script/zp_script_text.h"
#include "script/zp_script_types.h"

namespace {
// The slot array grows by this fixed number of slots, so in a run of pushes at most one in 32
// reallocates it.
constexpr uint32_t kStackStep = 32;
} // namespace

// ---- value stack ----

ZP_SCRIPT_STACK::~ZP_SCRIPT_STACK()
{
    // The loop runs to m_used, not m_count: a slot popped earlier still holds the plain values it
    // keeps for reuse.
    for (uint32_t i = 0; i < m_used; ++i)
    {
        Slot& slot = m_slots[i];
        // Without the owned flag, value points at one of the plain entries, which the inner loop
        // deletes; deleting it here too would free it twice.
        if (slot.owned)
            delete slot.value;
        for (ZP_SCRIPT_VALUE* kept : slot.plain)
            delete kept;
    }
    MemFree(m_slots);
}

// Hands out the slot at m_count without raising the count, so a Push that fails afterwards leaves
// the stack as it was. The reference points into m_slots and goes stale once a later call grows
// the array.
ZP_SCRIPT_STACK::Slot& ZP_SCRIPT_STACK::Reserve()
{
    if (m_count == m_capacity)
    {
        m_capacity += kStackStep;
        m_slots = static_cast<Slot*>(MemRealloc(uint32_t(m_capacity * sizeof(Slot)), m_slots));
    }
    // A slot at m_used is still raw memory from MemRealloc, so it gets its null pointers on first
    // use; later uses must keep its plain values.
    if (m_count == m_used)
    {
        m_slots[m_used] = {nullptr, false, {nullptr, nullptr, nullptr}};
        ++m_used;
    }
    return m_slots[m_count];
}

// Only an owned value is deleted; a plain one stays in the slot for the next push. Strings are
// emptied here because Push, which zeroes a reused int or float, does not reset a reused string.
void ZP_SCRIPT_STACK::ReleaseSlow(Slot& slot)
{
    if (slot.owned)
        delete slot.value;
    else if (slot.value && slot.value->Kind() == SVT_STRING)
        slot.value->SetFromText(nullptr); // empty, the buffer kept
    slot.value = nullptr;
    slot.owned = false;
}

ZP_SCRIPT_VALUE* ZP_SCRIPT_STACK::Push(int32_t classIndex, ZP_SCRIPT_VALUE* initial, int32_t count)
{
    Slot& slot = Reserve();
    // A single int, float or string reuses the slot's kept value. The three class indices must
    // stay consecutive, as their distance from SCRIPT_CLASS_INT is the index into plain.
    if (count <= 1 && classIndex >= SCRIPT_CLASS_INT && classIndex <= SCRIPT_CLASS_STRING)
    {
        ZP_SCRIPT_VALUE*& kept = slot.plain[classIndex - SCRIPT_CLASS_INT];
        if (!kept)
            kept = classIndex == SCRIPT_CLASS_STRING ? new ScriptTextValue : CreateScriptValue(m_classes, classIndex, nullptr, 1);
        else if (classIndex == SCRIPT_CLASS_INT)
            kept->SetInt(0);
        else if (classIndex == SCRIPT_CLASS_FLOAT)
            kept->SetFloat(0.0f);
        slot.value = kept;
        slot.owned = false;
    }
    else
    {
        slot.value = CreateScriptValue(m_classes, classIndex, nullptr, count);
        if (!slot.value)
            return nullptr;
        slot.owned = true;
    }
    if (initial)
        slot.value->Assign(*initial);
    ++m_count;
    return slot.value;
}

ZP_SCRIPT_VALUE* ZP_SCRIPT_STACK::PushCopy(ZP_SCRIPT_VALUE& value)
{
    // The element count goes along so that the new value has its size before Push assigns the
    // contents.
    int32_t count = value.IsArray() ? int32_t(static_cast<ZP_SCRIPT_ARRAY&>(value).GetCount()) : 1;
    return Push(value.type, &value, count);
}

ZP_SCRIPT_VALUE* ZP_SCRIPT_STACK::PushIntSlow(int32_t value)
{
    ZP_SCRIPT_VALUE* pushed = Push(SCRIPT_CLASS_INT);
    pushed->SetInt(value);
    return pushed;
}

// On an empty stack this is a plain push.
void ZP_SCRIPT_STACK::ReplaceTopIntSlow(int32_t value)
{
    if (m_count)
    {
        Release(m_slots[m_count - 1]);
        --m_count;
    }
    PushInt(value);
}

ZP_SCRIPT_VALUE* ZP_SCRIPT_STACK::PushFloat(float value)
{
    ZP_SCRIPT_VALUE* pushed = Push(SCRIPT_CLASS_FLOAT);
    pushed->SetFloat(value);
    return pushed;
}

ZP_SCRIPT_VALUE* ZP_SCRIPT_STACK::PushString(const char* text)
{
    ZP_SCRIPT_VALUE* pushed = Push(SCRIPT_CLASS_STRING);
    pushed->SetFromText(text);
    return pushed;
}

ZP_SCRIPT_VALUE* ZP_SCRIPT_STACK::Peek(uint32_t frameBase, uint32_t index) const
{
    // The sum is taken in 64 bits: 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and return slot 0
    // instead of null.
    uint64_t at = uint64_t(frameBase) + index;
    return at < m_count ? m_slots[at].value : nullptr;
}

ZP_SCRIPT_VALUE* ZP_SCRIPT_STACK::Argument(uint32_t argumentCount, uint32_t i) const
{
    if (argumentCount > m_count || i >= argumentCount)
        return nullptr;
    // Argument 0 is the deepest one. With five values on the stack and two arguments, i = 0 reads
    // slot 3 and i = 1 reads slot 4.
    return m_slots[m_count - argumentCount + i].value;
}

// ---- binding and calling ----

bool ZP_SCRIPT_MACHINE::SetScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function)
{
    if (!function.name || !function.name[0])
        return ReportError("SetScriptFunction: invalid function name");
    if (FindFunction(function.name) >= 0)
        return ReportError("function '%s' already declared", function.name);
    if (!function.callback)
        return ReportError("SetScriptFunction: no callback for '%s'", function.name);
    if (function.argumentCount < 0)
        return ReportError("SetScriptFunction: invalid argument count for '%s'", function.name);
    // A null or empty return class name means the function returns nothing; a name that is given
    // must be known.
    int32_t returnClass = SCRIPT_CLASS_VOID;
    if (function.returnClass && function.returnClass[0])
    {
        returnClass = m_classes.FindClass(function.returnClass);
        if (returnClass < 0)
            return ReportError("SetScriptFunction: invalid return class '%s' of '%s'", function.returnClass,
                               function.name);
    }
    auto* entry = new ZP_SCRIPT_FUNCTION;
    entry->name = function.name;
    entry->hash = ElfHashNoCase(function.name);
    entry->returnClass = returnClass;
    entry->argumentCount = function.argumentCount;
    entry->native = true;
    entry->callback = function.callback;
    AddFunction(entry);
    return true;
}

/*
 * Keeps script strings in a buffer that is reused and grown, so that repeated appends need few
 * allocations. Assign, Add and SetFromText end in SetText or Append, which write in place when
 * WritableBuffer allows it and otherwise fill a fresh block sized by GrownCapacity. Text and
 * length must change together, because ScriptTextLength and Compare use the kept length without
 * measuring the text.
 */
#include "script/zp_script_text.h"

#include "kernel/zp_heap.h"

#include <cstring>

namespace {

constexpr uint32_t kMinimumCapacity = 32;
// Below CString's own limit, with room for the growth step.
constexpr uint64_t kMaximumCapacity = 0xFFFFFF00u;

// Characters a CString buffer holds besides its NUL: the block also carries
// the share count in front.
uint32_t Capacity(const char* text)
{
    // One byte before the text holds the share count and one after it the NUL, so a 34-byte block
    // holds 32 characters.
    return MemBlockCapacity(text - 1) - 2;
}

uint32_t GrownCapacity(uint32_t needed)
{
    // Doubled in 64 bits, since 0x80000000 * 2 would wrap to 0 in 32. A need of 10 gives 32, 100
    // gives 200, and 0x90000000 is held to 0xFFFFFF00.
    uint64_t capacity = uint64_t(needed) * 2;
    if (capacity < kMinimumCapacity)
        capacity = kMinimumCapacity;
    if (capacity > kMaximumCapacity)
        capacity = needed > kMaximumCapacity ? needed : kMaximumCapacity;
    return uint32_t(capacity);
}

} // namespace

uint32_t ScriptTextLength(const ZP_SCRIPT_VALUE& value)
{
    if (auto* kept = dynamic_cast<const ScriptTextValue*>(&value))
        return kept->GetLength();
    const char* text = GetScriptText(value);
    return text ? uint32_t(std::strlen(text)) : 0;
}

char* ScriptTextValue::WritableBuffer(uint32_t needed)
{
    char* buffer = const_cast<char*>(text.GetPointer());
    // Another holder would see a write made here, so a shared buffer is refused even when it is
    // large enough.
    if (buffer && text.GetShareCount() == 1 && Capacity(buffer) >= needed)
        return buffer;
    return nullptr;
}

void ScriptTextValue::SetText(const char* source, uint32_t count)
{
    if (char* buffer = WritableBuffer(count))
    {
        // The source may lie in this buffer.
        std::memmove(buffer, source, count);
        buffer[count] = '\0';
        length = count;
        return;
    }
    char* fresh = CString::AllocText(GrownCapacity(count));
    std::memcpy(fresh, source, count);
    fresh[count] = '\0';
    // Attached only after the copy, as the source may lie in the old buffer.
    text.Attach(fresh);
    length = count;
}

void ScriptTextValue::Append(const char* source, uint32_t count)
{
    if (count == 0)
        return;
    uint32_t total = length + count;
    if (char* buffer = WritableBuffer(total))
    {
        // Starts on the old NUL. With the count fixed beforehand, appending "abc" to itself copies
        // three characters and ends at length 6.
        std::memmove(buffer + length, source, count);
        buffer[total] = '\0';
        length = total;
        return;
    }
    // The old buffer stays alive until both parts are copied: the source may
    // lie in it.
    char* fresh = CString::AllocText(GrownCapacity(total));
    if (length)
        std::memcpy(fresh, text.GetPointer(), length);
    std::memcpy(fresh + length, source, count);
    fresh[total] = '\0';
    text.Attach(fresh);
    length = total;
}

bool ScriptTextValue::Assign(ZP_SCRIPT_VALUE& other)
{
    if (other.Kind() != SVT_STRING)
        return false;
    if (&other == this)
        return true;
    const char* source = GetScriptText(other);
    if (source)
        SetText(source, ScriptTextLength(other));
    else
    {
        CString copy = other.ToString();
        SetText(copy.GetText(), copy.GetLength());
    }
    return true;
}

bool ScriptTextValue::Add(const ZP_SCRIPT_VALUE& other)
{
    if (other.Kind() != SVT_STRING)
        return false;
    const char* source = GetScriptText(other);
    if (source)
        Append(source, ScriptTextLength(other));
    else
    {
        CString copy = other.ToString();
        Append(copy.GetText(), copy.GetLength());
    }
    return true;
}

bool ScriptTextValue::Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const
{
    // Another kind yields false for every operator, SCRIPT_OP_NOT_EQUAL included.
    if (other.Kind() != SVT_STRING)
        return false;
    CString otherText = other.ToString();
    if (op == SCRIPT_OP_EQUAL)
        return ScriptTextEqualNoCase(GetText(), otherText.GetText());
    if (op == SCRIPT_OP_NOT_EQUAL)
        return !ScriptTextEqualNoCase(GetText(), otherText.GetText());
    // Ordering looks at lengths alone: "abc" and "abd" are not equal, yet neither is greater, and
    // both >= and <= hold.
    uint32_t otherLength = otherText.GetLength();
    switch (op)
    {
    case SCRIPT_OP_GREATER:
        return length > otherLength;
    case SCRIPT_OP_GREATER_OR_EQUAL:
        return length >= otherLength;
    case SCRIPT_OP_LESSER:
        return length < otherLength;
    case SCRIPT_OP_LESSER_OR_EQUAL:
        return length <= otherLength;
    default:
        return false;
    }
}

void ScriptTextValue::SetFromText(const char* source)
{
    SetText(source ? source : "", source ? uint32_t(std::strlen(source)) : 0);
}

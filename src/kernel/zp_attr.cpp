/*
 * Keeps an ordered list of named values and converts a value to the type its reader asks for. The
 * setters overwrite the first item of a name or append one, while Add and Load append without
 * looking, so a name can occur twice and lookups reach the first. Getters by name hand the index
 * from Find, -1 included, to the getters by index, which answer a missing item with a neutral
 * value. The list owns its items: NewItem and Copy allocate them, Clear and RemoveAt delete them.
 */
#include "kernel/zp_attr.h"

#include "base/binary_io.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kSourceName = "zp_attr";
// A bad index of GetNameAt is logged as this line of kSourceName: log readers
// match the pair, so it stays fixed whatever the layout of this file.
constexpr int kNameAtCheckLine = 122;

const char* NameOrEmpty(const char* name)
{
    return name ? name : "";
}

// The C library's atoi, with out-of-range values clamped instead of undefined.
int32_t TextToInt(const char* text)
{
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    // Where long has 32 bits strtol has already clamped the value and these tests change nothing;
    // where it has 64 they do the clamping. "3000000000" gives 2147483647 either way, and text
    // with no leading number gives 0.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

// Float to int truncating toward zero; values outside int32 saturate.
int32_t FloatToInt(float value)
{
    // Only NaN differs from itself; it is caught here because converting it to an integer is
    // undefined.
    if (value != value)
        return 0;
    // INT32_MAX has no exact float, so the bound is 2^31 itself. The next float below it is
    // 2147483520, which still converts.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

void LogUndefined(const char* name)
{
    LogError("Attribute value not defined: '%s'", NameOrEmpty(name));
}

ZP_ATTRIBUTE* NewItem(const char* name)
{
    auto* item = new ZP_ATTRIBUTE;
    item->name = CString(NameOrEmpty(name));
    // Must come from the same function as the hash in Find, which compares hashes before it looks
    // at the text.
    item->hash = ElfHashNoCase(name);
    return item;
}

} // namespace

bool AttributeMemoryStream::Read(void* buffer, uint32_t count)
{
    // Subtracting keeps the test free of overflow, as m_position never passes m_size. With size 10
    // and position 8, a read of 3 fails against the 2 bytes left and moves nothing.
    if (count > m_size - m_position)
        return false;
    // memcpy must not get null pointers even for zero bytes, so an empty read leaves it out.
    if (count)
        std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    return true;
}

ZP_ATTRIBUTES::~ZP_ATTRIBUTES()
{
    Clear();
}

void ZP_ATTRIBUTES::Clear()
{
    for (ZP_ATTRIBUTE* item : m_items)
        delete item;
    m_items.RemoveAll();
}

ZP_ATTRIBUTE* ZP_ATTRIBUTES::Item(int32_t index) const
{
    // The -1 that Find gives for a missing name ends here as null, which is what lets the getters
    // pass it on unchecked.
    if (index < 0 || uint32_t(index) >= m_items.GetCount())
        return nullptr;
    return m_items[uint32_t(index)];
}

const ZP_ATTRIBUTE* ZP_ATTRIBUTES::GetAt(int32_t index) const
{
    return Item(index);
}

int32_t ZP_ATTRIBUTES::Find(const char* name) const
{
    uint32_t hash = ElfHashNoCase(name);
    for (uint32_t i = 0; i < m_items.GetCount(); ++i)
    {
        const ZP_ATTRIBUTE* item = m_items[i];
        // Two names can share a hash, so the text decides; the hash spares most of the text
        // comparisons.
        if (item->hash == hash && item->name.EqualNoCase(name))
            return int32_t(i);
    }
    return -1;
}

int32_t ZP_ATTRIBUTES::Add(const char* name)
{
    m_items.Add(NewItem(name));
    return int32_t(m_items.GetCount() - 1);
}

int32_t ZP_ATTRIBUTES::AddString(const char* name, const char* text)
{
    // No lookup is made: if the name is there already, Find goes on giving the earlier item.
    int32_t index = Add(name);
    ZP_ATTRIBUTE* item = Item(index);
    item->type = ATTRIBUTE_STRING;
    item->text = CString(NameOrEmpty(text));
    return index;
}

ZP_ATTRIBUTE& ZP_ATTRIBUTES::FindOrAdd(const char* name)
{
    int32_t index = Find(name);
    if (index < 0)
        index = Add(name);
    // The reference is to the heap item, not to the array's slot, so it outlives growth of the
    // array but not RemoveAt or Clear.
    return *Item(index);
}

void ZP_ATTRIBUTES::SetString(const char* name, const char* text)
{
    ZP_ATTRIBUTE& item = FindOrAdd(name);
    item.type = ATTRIBUTE_STRING;
    item.text = CString(NameOrEmpty(text));
}

void ZP_ATTRIBUTES::SetFloat(const char* name, float value)
{
    ZP_ATTRIBUTE& item = FindOrAdd(name);
    // The type alone decides which field the getters read; an older intValue or text stays behind
    // unread.
    item.type = ATTRIBUTE_FLOAT;
    item.floatValue = value;
}

void ZP_ATTRIBUTES::SetInt(const char* name, int32_t value)
{
    ZP_ATTRIBUTE& item = FindOrAdd(name);
    item.type = ATTRIBUTE_INT;
    item.intValue = value;
}

int32_t ZP_ATTRIBUTES::GetInt(const char* name)
{
    return GetIntAt(Find(name), name);
}

float ZP_ATTRIBUTES::GetFloat(const char* name)
{
    return GetFloatAt(Find(name), name);
}

const char* ZP_ATTRIBUTES::GetString(const char* name)
{
    return GetStringAt(Find(name), name);
}

int32_t ZP_ATTRIBUTES::GetIntAt(int32_t index, const char* name)
{
    ZP_ATTRIBUTE* item = Item(index);
    if (!item)
        return 0;
    switch (item->type)
    {
    case ATTRIBUTE_INT:
        return item->intValue;
    case ATTRIBUTE_FLOAT:
        return FloatToInt(item->floatValue);
    case ATTRIBUTE_STRING:
        // Follows strtol: "12abc" gives 12 and "abc" gives 0.
        return TextToInt(item->text.GetText());
    default:
        // Reached by an item that Add appended and no setter has typed yet.
        LogUndefined(name);
        return 0;
    }
}

float ZP_ATTRIBUTES::GetFloatAt(int32_t index, const char* name)
{
    ZP_ATTRIBUTE* item = Item(index);
    if (!item)
        return 0.0f;
    switch (item->type)
    {
    case ATTRIBUTE_INT:
        return float(item->intValue);
    case ATTRIBUTE_FLOAT:
        return item->floatValue;
    case ATTRIBUTE_STRING:
        return std::strtof(item->text.GetText(), nullptr);
    default:
        LogUndefined(name);
        return 0.0f;
    }
}

const char* ZP_ATTRIBUTES::GetStringAt(int32_t index, const char* name)
{
    ZP_ATTRIBUTE* item = Item(index);
    if (!item)
        return nullptr;
    switch (item->type)
    {
    case ATTRIBUTE_INT:
        // The number is written into the item's own text so that the returned pointer outlives
        // this call. The type stays integer, so the next call formats intValue afresh.
        item->text.Format("%d", item->intValue);
        return item->text.GetPointer();
    case ATTRIBUTE_FLOAT:
        // "%f" writes six decimals: 0.5 becomes "0.500000".
        item->text.Format("%f", double(item->floatValue));
        return item->text.GetPointer();
    case ATTRIBUTE_STRING:
        return item->text.MakeUnique();
    default:
        LogUndefined(name);
        return nullptr;
    }
}

const char* ZP_ATTRIBUTES::GetNameAt(int32_t index) const
{
    const ZP_ATTRIBUTE* item = Item(index);
    if (!item)
    {
        LogError("ERROR: %s, %d", kSourceName, kNameAtCheckLine);
        LogError("Invalid Attribute index");
        return nullptr;
    }
    return item->name.GetText();
}

void ZP_ATTRIBUTES::RemoveAt(int32_t index)
{
    ZP_ATTRIBUTE* item = Item(index);
    if (!item)
        return;
    // The entry leaves the array before the delete, so the list at no time holds a pointer to a
    // freed item.
    m_items.RemoveAt(uint32_t(index));
    delete item;
}

void ZP_ATTRIBUTES::Copy(const ZP_ATTRIBUTES* other)
{
    // Copying a list onto itself would lose everything, since Clear runs before the items are
    // read.
    if (!other || other == this)
        return;
    Clear();
    m_items.Reserve(other->m_items.GetCount());
    // Each list deletes its own items, so every item is duplicated, hash and type included.
    for (const ZP_ATTRIBUTE* source : other->m_items)
        m_items.Add(new ZP_ATTRIBUTE(*source));
}

namespace {

// One length-prefixed text of a pair: the length must leave room in the
// stream and the bytes must hold their NUL.
bool ReadCountedText(IAttributeStream& stream, CDynamicArray<char>& scratch, uint32_t pair, const char* what,
                     CString& out)
{
    uint8_t lengthBytes[4];
    if (!stream.Read(lengthBytes, sizeof lengthBytes))
    {
        LogError("Attribute list: pair %u: the %s length is cut off", pair, what);
        return false;
    }
    // The length is stored low byte first and counts the NUL: "abc" has length 4, an empty text
    // has length 1, and 0 is refused.
    uint32_t length = LoadU32LE(lengthBytes);
    if (length == 0 || length > stream.GetRemaining())
    {
        LogError("Attribute list: pair %u: %s length %u does not fit the %llu bytes left", pair, what, length,
                 static_cast<unsigned long long>(stream.GetRemaining()));
        return false;
    }
    // Sized only after the length was checked against the stream; a damaged length could otherwise
    // ask for almost 4 GB.
    scratch.SetSize(length);
    if (!stream.Read(scratch.GetData(), length))
    {
        LogError("Attribute list: pair %u: the %s cannot be read", pair, what);
        return false;
    }
    const char* text = scratch.GetData();
    // The search stays within the bytes read. Building the CString relies on a NUL being there,
    // and bytes after the first NUL are consumed but ignored.
    const void* end = std::memchr(text, '\0', length);
    if (!end)
    {
        LogError("Attribute list: pair %u: the %s lacks its terminating zero", pair, what);
        return false;
    }
    out = CString(text);
    return true;
}

} // namespace

bool ZP_ATTRIBUTES::Load(uint32_t count, IAttributeStream& stream)
{
    // Marks where the new items begin, for taking them back on failure.
    uint32_t before = m_items.GetCount();
    CDynamicArray<char> nameBuffer;
    CDynamicArray<char> valueBuffer;
    for (uint32_t pair = 0; pair < count; ++pair)
    {
        CString name;
        CString value;
        if (!ReadCountedText(stream, nameBuffer, pair, "name", name) ||
            !ReadCountedText(stream, valueBuffer, pair, "value", value))
        {
            // Works from the end down to the mark. With 3 items before and a failure in the third
            // pair, 5 items shrink to 3; the failing pair itself was not yet added.
            while (m_items.GetCount() > before)
                RemoveAt(int32_t(m_items.GetCount() - 1));
            return false;
        }
        ZP_ATTRIBUTE* item = Item(Add(name.GetText()));
        item->type = ATTRIBUTE_STRING;
        item->text = value;
    }
    return true;
}

#pragma once
// Attribute lists: small ordered lists of named values (integer, float or
// text), read back converted to whatever the reader asks for. Names match
// without regard to ASCII case, by ElfHashNoCase first. Scene objects,
// materials and the kernel's system values carry such lists.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class IATTRIBUTES
{
public:
    virtual ~IATTRIBUTES() = default;
    virtual void Clear() = 0;
    virtual void SetString(const char* name, const char* text) = 0;
    virtual void SetFloat(const char* name, float value) = 0;
    virtual void SetInt(const char* name, int32_t value) = 0;
    virtual int32_t GetInt(const char* name) = 0;
    virtual float GetFloat(const char* name) = 0;
    virtual const char* GetString(const char* name) = 0;
};

enum ZP_ATTRIBUTE_TYPE : int32_t
{
    ATTRIBUTE_NONE = 0,
    ATTRIBUTE_INT = 1,
    ATTRIBUTE_FLOAT = 2,
    ATTRIBUTE_STRING = 3,
};

struct ZP_ATTRIBUTE
{
    CString name;
    int32_t type = ATTRIBUTE_NONE;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    // The value of a text item; for numbers the last text conversion.
    CString text;
    uint32_t hash = 0;
};

// Where ZP_ATTRIBUTES::Load reads its pairs from: an open resource of the
// file service, or bytes in memory.
class IAttributeStream
{
public:
    virtual ~IAttributeStream() = default;
    // True only when all count bytes were read.
    virtual bool Read(void* buffer, uint32_t count) = 0;
    // Bytes left to read.
    virtual uint64_t GetRemaining() const = 0;
};

class AttributeMemoryStream : public IAttributeStream
{
public:
    AttributeMemoryStream(const void* data, uint32_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    bool Read(void* buffer, uint32_t count) override;
    uint64_t GetRemaining() const override { return m_size - m_position; }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

class ZP_ATTRIBUTES : public IATTRIBUTES
{
public:
    ZP_ATTRIBUTES() = default;
    ~ZP_ATTRIBUTES() override;
    ZP_ATTRIBUTES(const ZP_ATTRIBUTES&) = delete;
    ZP_ATTRIBUTES& operator=(const ZP_ATTRIBUTES&) = delete;

    void Clear() override;
    // A missing name is appended; an existing item changes type and value in
    // place. Numbers leave the item's text as it was.
    void SetString(const char* name, const char* text) override;
    void SetFloat(const char* name, float value) override;
    void SetInt(const char* name, int32_t value) override;
    // Missing names give 0, 0.0 or null without a message.
    int32_t GetInt(const char* name) override;
    float GetFloat(const char* name) override;
    const char* GetString(const char* name) override;

    // The first item of that name, or -1.
    int32_t Find(const char* name) const;
    // Appends an untyped item, even when the name is there already.
    int32_t Add(const char* name);
    int32_t AddString(const char* name, const char* text);

    int32_t GetCount() const { return int32_t(m_items.GetCount()); }
    // Null for an index out of range.
    const ZP_ATTRIBUTE* GetAt(int32_t index) const;
    // Out of range gives the neutral value; an untyped item logs
    // "Attribute value not defined: '%s'" with the name given for messages.
    int32_t GetIntAt(int32_t index, const char* name);
    float GetFloatAt(int32_t index, const char* name);
    // Owned by the item, valid until the item changes.
    const char* GetStringAt(int32_t index, const char* name);
    // Null with two error lines for an index out of range.
    const char* GetNameAt(int32_t index) const;
    void RemoveAt(int32_t index);
    // Replaces this list by a copy of other's items; a null list does nothing.
    void Copy(const ZP_ATTRIBUTES* other);

    // Appends count text items read as length-prefixed name and value pairs.
    // A pair that does not fit what remains of the stream, lacks its NUL or
    // cannot be read logs an error and fails; the list is then as it was.
    bool Load(uint32_t count, IAttributeStream& stream);

private:
    ZP_ATTRIBUTE* Item(int32_t index) const;
    ZP_ATTRIBUTE& FindOrAdd(const char* name);

    CDynamicArray<ZP_ATTRIBUTE*> m_items;
};

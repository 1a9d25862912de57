#pragma once
// The material list: named fixed-function materials read from and written to
// "system\materials.s", applied to the device by index.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <string>

struct D3DMATERIAL9;

struct MaterialRecord
{
    CString name;
    uint32_t diffuse = 0x00ffffffu;
    uint32_t specular = 0;
    uint32_t ambient = 0;
    uint32_t emissive = 0;
    float power = 0.0f;
    // Low byte: specular enable.
    uint32_t flags = 0;
};

class MaterialList
{
public:
    // Reads a material text (a zero byte may end it early); the list is
    // emptied first. fileName names the text in parser messages.
    void Parse(const char* text, uint32_t length, const char* fileName);
    // The text the writer produces (CR LF lines).
    std::string Write() const;

    // -1 for a null name or none; empty names are reported and passed over.
    int32_t Find(const char* name) const;
    // The new index, or -1 when the name is there.
    int32_t Add(const char* name);
    void Remove(const char* name);
    void RemoveAt(uint32_t index) { m_records.RemoveAt(index); }
    uint8_t GetFlags(int32_t index) const;
    bool Set(int32_t index, const uint32_t values[6]);
    // The Direct3D material of an index; false for an empty list. An index
    // past the end gives material 0 (index is changed to 0).
    bool Fill(int32_t& index, D3DMATERIAL9& out) const;

    uint32_t GetCount() const { return m_records.GetCount(); }
    const MaterialRecord& Get(uint32_t index) const { return m_records[index]; }
    void Clear() { m_records.RemoveAll(); }

private:
    CDynamicArray<MaterialRecord> m_records;
};

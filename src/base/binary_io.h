#pragma once
// The one reader and the one writer of binary records: fixed-width fields,
// little endian, every access checked against the bytes really there. A read
// or write that does not fit fails, leaves its output untouched and marks the
// object failed; every later access fails too, so a record can be read field by
// field and checked once at the end.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint16_t LoadU16LE(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t LoadU32LE(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t LoadU64LE(const unsigned char* p)
{
    return uint64_t(LoadU32LE(p)) | uint64_t(LoadU32LE(p + 4)) << 32;
}

inline void StoreU16LE(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void StoreU32LE(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void StoreU64LE(unsigned char* p, uint64_t v)
{
    StoreU32LE(p, static_cast<uint32_t>(v));
    StoreU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}

class BinaryReader
{
public:
    BinaryReader(const void* data, size_t size) : m_data(static_cast<const unsigned char*>(data)), m_size(data ? size : 0)
    {
    }

    bool ReadU8(uint8_t& out)
    {
        const unsigned char* p = Take(1);
        if (p)
            out = p[0];
        return p != nullptr;
    }
    bool ReadU16(uint16_t& out)
    {
        const unsigned char* p = Take(2);
        if (p)
            out = LoadU16LE(p);
        return p != nullptr;
    }
    bool ReadU32(uint32_t& out)
    {
        const unsigned char* p = Take(4);
        if (p)
            out = LoadU32LE(p);
        return p != nullptr;
    }
    bool ReadI32(int32_t& out)
    {
        uint32_t v = 0;
        if (!ReadU32(v))
            return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    bool ReadU64(uint64_t& out)
    {
        const unsigned char* p = Take(8);
        if (p)
            out = LoadU64LE(p);
        return p != nullptr;
    }
    bool ReadBytes(void* out, size_t count)
    {
        const unsigned char* p = Take(count);
        if (p && count)
            std::memcpy(out, p, count);
        return p != nullptr;
    }
    // The next count bytes in place, or null (and failed) when fewer remain.
    const unsigned char* ReadSpan(size_t count) { return Take(count); }
    bool Skip(size_t count) { return Take(count) != nullptr; }
    // Any position up to the end (the end included) is valid.
    bool Seek(size_t position)
    {
        if (m_failed || position > m_size)
            return Fail();
        m_position = position;
        return true;
    }

    size_t GetPosition() const { return m_position; }
    size_t GetSize() const { return m_size; }
    size_t GetRemaining() const { return m_size - m_position; }
    bool Failed() const { return m_failed; }

private:
    const unsigned char* Take(size_t count)
    {
        if (m_failed || count > m_size - m_position)
        {
            Fail();
            return nullptr;
        }
        const unsigned char* p = m_data + m_position;
        m_position += count;
        return p;
    }
    bool Fail()
    {
        m_failed = true;
        return false;
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_failed = false;
};

// Writes into a buffer of fixed capacity; nothing is written past it.
class BinaryWriter
{
public:
    BinaryWriter(void* data, size_t capacity)
        : m_data(static_cast<unsigned char*>(data)), m_capacity(data ? capacity : 0)
    {
    }

    bool WriteU8(uint8_t v)
    {
        unsigned char* p = Take(1);
        if (p)
            p[0] = v;
        return p != nullptr;
    }
    bool WriteU16(uint16_t v)
    {
        unsigned char* p = Take(2);
        if (p)
            StoreU16LE(p, v);
        return p != nullptr;
    }
    bool WriteU32(uint32_t v)
    {
        unsigned char* p = Take(4);
        if (p)
            StoreU32LE(p, v);
        return p != nullptr;
    }
    bool WriteI32(int32_t v) { return WriteU32(static_cast<uint32_t>(v)); }
    bool WriteU64(uint64_t v)
    {
        unsigned char* p = Take(8);
        if (p)
            StoreU64LE(p, v);
        return p != nullptr;
    }
    bool WriteBytes(const void* bytes, size_t count)
    {
        unsigned char* p = Take(count);
        if (p && count)
            std::memcpy(p, bytes, count);
        return p != nullptr;
    }
    bool WriteZeros(size_t count)
    {
        unsigned char* p = Take(count);
        if (p && count)
            std::memset(p, 0, count);
        return p != nullptr;
    }

    size_t GetPosition() const { return m_position; }
    size_t GetCapacity() const { return m_capacity; }
    bool Failed() const { return m_failed; }

private:
    unsigned char* Take(size_t count)
    {
        if (m_failed || count > m_capacity - m_position)
        {
            m_failed = true;
            return nullptr;
        }
        unsigned char* p = m_data + m_position;
        m_position += count;
        return p;
    }

    unsigned char* m_data;
    size_t m_capacity;
    size_t m_position = 0;
    bool m_failed = false;
};

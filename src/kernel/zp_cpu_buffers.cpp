// The kernel's growable buffers: a caller-owned pointer and length, one zero
// byte always after the data.

#include "kernel/zp_cpu.h"

#include "base/binary_io.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <cstring>

namespace {

// Room for `added` more bytes and the terminator; false (with the check's
// line) when the length would leave the heap's 32-bit sizes.
bool Grow(char*& buffer, uint32_t length, uint64_t added, int line)
{
    uint64_t size = uint64_t(length) + added + 1;
    if (size > 0xFFFFFFF0u)
    {
        LogError("ERROR: %s, %d", "zp_cpu", line);
        return false;
    }
    void* grown = MemRealloc(uint32_t(size), buffer);
    if (!grown)
    {
        LogError("ERROR: %s, %d", "zp_cpu", line);
        return false;
    }
    buffer = static_cast<char*>(grown);
    return true;
}

} // namespace

char* ZP_CPU::AppendText(const char* text, char*& buffer, uint32_t& length, uint32_t count)
{
    if (!text || !text[0])
        return nullptr;
    // Never past the text's end, whatever count says.
    uint32_t n = uint32_t(strnlen(text, count ? count : 0xFFFFFFFEu));
    if (!Grow(buffer, length, n, 1222))
        return nullptr;
    std::memcpy(buffer + length, text, n);
    length += n;
    buffer[length] = 0;
    return buffer;
}

bool ZP_CPU::AppendBytes(const void* data, char*& buffer, uint32_t& length, uint32_t count)
{
    if (!data || count == 0)
        return false;
    if (!Grow(buffer, length, count, 1236))
        return false;
    std::memcpy(buffer + length, data, count);
    length += count;
    buffer[length] = 0;
    return true;
}

bool ZP_CPU::AppendBlock(const void* data, char*& buffer, uint32_t& length, uint32_t count)
{
    if (!data || count == 0)
        return false;
    if (!Grow(buffer, length, uint64_t(count) + 6, 1254))
        return false;
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer + length);
    out[0] = 0x40;
    out[1] = 0x20;
    StoreU32LE(out + 2, count);
    std::memcpy(out + 6, data, count);
    length += count + 6;
    buffer[length] = 0;
    return true;
}

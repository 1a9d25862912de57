/*
 * Builds archives in memory by running the real writer on name and content pairs, and lets a test
 * overwrite little-endian fields at chosen offsets of the result.
 */
#pragma once
// Archives made in memory by the writer, and a catcher of log lines.

#include "files/zp_pack.h"
#include "files/zp_pack_index.h"
#include "files/zp_pack_writer.h"
#include "base/binary_io.h"
#include "kernel/zp_log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using PackFiles = std::vector<std::pair<std::string, std::string>>; // name, content
using Bytes = std::vector<unsigned char>;

// The bytes are passed as pointers into files, which outlives the call. A failed write is a
// non-fatal failure, so the test goes on with whatever was written.
inline Bytes MakeArchive(PackFormat format, const PackFiles& files)
{
    CDynamicArray<PackInput> inputs;
    inputs.SetSize(static_cast<uint32_t>(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
    {
        PackInput& input = inputs[static_cast<uint32_t>(i)];
        input.name = files[i].first.c_str();
        input.bytes = files[i].second.data();
        input.size = static_cast<uint32_t>(files[i].second.size());
    }
    PackMemoryOutput out;
    CString reason;
    EXPECT_TRUE(WritePackArchive(format, inputs, out, &reason)) << reason.GetText();
    return Bytes(out.bytes.begin(), out.bytes.end());
}

// The fatal assert leaves just this helper; the calling test goes on with the bytes unpatched.
inline void PutU32(Bytes& bytes, size_t at, uint32_t v)
{
    ASSERT_LE(at + 4, bytes.size());
    StoreU32LE(bytes.data() + at, v);
}

inline void PutU64(Bytes& bytes, size_t at, uint64_t v)
{
    ASSERT_LE(at + 8, bytes.size());
    StoreU64LE(bytes.data() + at, v);
}

// A pattern of bytes that differs at every position, so a misplaced read shows.
inline std::string Pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    // Modulo 256, i * 131 repeats after 256 positions; i >> 7 adds 2 per 256 bytes, so
    // neighbouring blocks differ.
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return s;
}

#pragma once
// The record of program texts the GL driver compiled before: a program whose
// composed GLSL is in it is made without compiling it, and compiles when it
// is first drawn, since the same driver took the same text before. The
// record lives in a file named by the host (the user folder); without one
// every program compiles when it is made. The record holds digests of the
// texts under the driver's identity (vendor, renderer and version): another
// driver starts an empty record. A damaged or foreign file is ignored with a
// notice line and replaced at the next save.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Names the record's file and reads it; an empty path or nullptr forgets the
// record (nothing known, nothing saved).
void GlSetKnownProgramsFile(const char* path);
// Writes the record when programs were added since it was read or saved;
// false when the write failed (told by a notice line).
bool GlSaveKnownPrograms();

// Whether the driver named by identity compiled this text before.
bool GlProgramTextKnown(const std::string& identity, const std::string& text);
// Notes that the driver named by identity compiled this text.
void GlRememberProgramText(const std::string& identity, const std::string& text);
// How many texts the record holds for identity, and the identities it holds
// texts for (for tests and counters).
size_t GlKnownProgramCount(const std::string& identity);
std::vector<std::string> GlKnownProgramDrivers();

// The record's digest of bytes: two independent 64-bit hashes of the bytes
// and their count.
std::array<uint64_t, 2> GlDigest(const void* data, size_t size);

// The same digest of bytes given in parts, their whole count told first:
// every part but the last holds a multiple of 8 bytes.
class GlDigester
{
public:
    explicit GlDigester(uint64_t size);
    // False (and nothing taken) when an earlier part was not a multiple of 8
    // bytes or the parts pass the count.
    bool Add(const void* data, size_t size);
    // The digest; all zero when the parts did not add up to the count.
    std::array<uint64_t, 2> Finish() const;

private:
    uint64_t m_a;
    uint64_t m_b;
    uint64_t m_size;
    uint64_t m_taken = 0;
    uint64_t m_tail = 0;
    bool m_tailTaken = false;
};

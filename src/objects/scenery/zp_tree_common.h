#pragma once
// What both procedural tree classes share: the seeded random stream (the C
// runtime's linear congruential generator, so a seed gives the same tree on
// every platform), the limits that keep a tree read from any file finite,
// and the checksum the tools print of a tree's vertex bytes.

#include <cstddef>
#include <cstdint>

// The C runtime's generator: state = state x 214013 + 2531011, each draw
// bits 16 to 30 of the new state (0 to 32767).
class TreeRandom
{
public:
    void Seed(uint32_t seed) { m_state = seed; }
    int32_t Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return int32_t((m_state >> 16) & 0x7FFFu);
    }
    // Draws taken so far since the last seeding are not counted; the state
    // is all there is.
    uint32_t State() const { return m_state; }

private:
    uint32_t m_state = 1;
};

// Most branches, leaves, spine points of one branch and tube sides a tree
// grows; a block asking for more is refused at the limit and logged.
constexpr uint32_t TREE_MAX_ITEMS = 65536;
// Most vertices of a tree's merged tube mesh.
constexpr uint32_t TREE_MAX_TRUNK_VERTICES = 1u << 20;
// Most spine points or segments of all branches of one tree together: the
// growth's step budget.
constexpr uint32_t TREE_MAX_GROWTH_STEPS = 1u << 20;

// The CRC-32 of the bytes: bits taken lowest first with the polynomial
// 0xEDB88320, started from and finished by 0xFFFFFFFF ("123456789" gives
// 0xCBF43926).
uint32_t TreeCrc32(const void* data, size_t length);

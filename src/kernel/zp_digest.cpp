/*
 * Computes MD5 and SHA-256 over data given in pieces of any size, and turns digests into hex text.
 * Update passes bytes to Absorb, which cuts them into 64-byte blocks for the algorithm's compress
 * function; Final pads the rest, adds the length in bits, compresses the last block and writes the
 * digest. Both algorithms share Absorb and Pad, with the compress function as template argument,
 * and differ in byte order: MD5 reads and writes words little-endian, SHA-256 big-endian. Final
 * also resets the stream, so the digest can be taken once per message and the stream then used for
 * the next.
 */
#include "kernel/zp_digest.h"

#include "base/binary_io.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_string.h"

#include <cstring>

namespace {
constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu,
    0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
    0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu,
    0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
    0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau,
    0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
    0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
    0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu,
    0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
    0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u,
    0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
    0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u,
    0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u,
    0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u,
};

// Four shifts per round, repeated through its 16 steps. Step 21 is in the second round at place 1,
// so it uses index 1 * 4 + 1 = 5, a shift of 9.
constexpr int kMd5Shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

constexpr uint32_t kSha256Roots[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u,
    0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u,
    0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu,
    0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u,
    0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u,
    0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u,
    0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u,
    0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

constexpr uint32_t kSha256Start[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};

// Two characters per byte: an MD5 digest gives 32 characters, a SHA-256 digest 64. The text is
// written straight into the string's own buffer, which spares a copy.
CString DigestToText(const unsigned char* digest, uint32_t size)
{
    char* text = CString::AllocText(2 * size);
    BytesToHex(digest, size, text, false);
    CString result;
    result.Attach(text);
    return result;
}

// n must be 1 to 31, because a shift by 32 is undefined for a 32-bit value; the shift table stays
// within 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t RotateRight(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Each byte is widened to unsigned before its shift, as a promoted int could overflow at 24 bits.
// Reading by bytes works at any alignment and on any host byte order.
inline uint32_t LoadBE(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Takes the value first and the target second, the opposite of StoreU32LE; 0x01020304 is stored as
// 01 02 03 04.
inline void StoreBE(uint32_t v, unsigned char* p)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// One MD5 step; the round function is applied by the caller.
inline void Md5Step(uint32_t& a, uint32_t b, uint32_t f, uint32_t word, int i)
{
    a = b + RotateLeft(a + f + kMd5Sines[i] + word, kMd5Shifts[(i >> 4) * 4 + (i & 3)]);
}

// Mixes one 64-byte block into the state through four rounds of 16 steps. The block is only read,
// so it may lie directly in the caller's input.
void Md5Compress(uint32_t state[4], const unsigned char* block)
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = LoadU32LE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // The registers rotate one place each step; rotating the names instead
    // keeps every round a plain loop the compiler can unroll.
    for (int i = 0; i < 16; i += 4)
    {
        Md5Step(a, b, (b & c) | (~b & d), m[i], i);
        Md5Step(d, a, (a & b) | (~a & c), m[i + 1], i + 1);
        Md5Step(c, d, (d & a) | (~d & b), m[i + 2], i + 2);
        Md5Step(b, c, (c & d) | (~c & a), m[i + 3], i + 3);
    }
    for (int i = 16; i < 32; i += 4)
    {
        // Each round from here on takes the 16 words in another order, and "& 15" keeps the index
        // in range. At i = 16 the four steps use words 1, 6, 11 and 0. The offsets already include
        // the step within the group, so they can't be changed apart from the loop's stride of 4.
        Md5Step(a, b, (d & b) | (~d & c), m[(5 * i + 1) & 15], i);
        Md5Step(d, a, (c & a) | (~c & b), m[(5 * i + 6) & 15], i + 1);
        Md5Step(c, d, (b & d) | (~b & a), m[(5 * i + 11) & 15], i + 2);
        Md5Step(b, c, (a & c) | (~a & d), m[(5 * i + 16) & 15], i + 3);
    }
    for (int i = 32; i < 48; i += 4)
    {
        // At i = 32 the words are 5, 8, 11 and 14.
        Md5Step(a, b, b ^ c ^ d, m[(3 * i + 5) & 15], i);
        Md5Step(d, a, a ^ b ^ c, m[(3 * i + 8) & 15], i + 1);
        Md5Step(c, d, d ^ a ^ b, m[(3 * i + 11) & 15], i + 2);
        Md5Step(b, c, c ^ d ^ a, m[(3 * i + 14) & 15], i + 3);
    }
    for (int i = 48; i < 64; i += 4)
    {
        // At i = 48 the words are 0, 7, 14 and 5.
        Md5Step(a, b, c ^ (b | ~d), m[(7 * i) & 15], i);
        Md5Step(d, a, b ^ (a | ~c), m[(7 * i + 7) & 15], i + 1);
        Md5Step(c, d, a ^ (d | ~b), m[(7 * i + 14) & 15], i + 2);
        Md5Step(b, c, d ^ (c | ~a), m[(7 * i + 21) & 15], i + 3);
    }
    // Adding to the old state, not replacing it, chains this block to those before it; the sums
    // are meant to wrap at 32 bits.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Expands the 16 words of a block to 64, then runs one step per word over eight registers.
void Sha256Compress(uint32_t state[8], const unsigned char* block)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBE(block + 4 * i);
    // Each word depends on those 2, 7, 15 and 16 places back, so the expansion starts at 16 and
    // must run upwards.
    for (int i = 16; i < 64; ++i)
    {
        uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i)
    {
        uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        uint32_t choose = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choose + kSha256Roots[i] + w[i];
        uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        // The registers move from last to first so that each takes its neighbour's old value. t1
        // and t2 are computed beforehand because e and a are overwritten here.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// Fills the partial block, compresses every whole block straight from the
// input and keeps the rest for the next piece.
template <void (*Compress)(uint32_t*, const unsigned char*)>
void Absorb(uint32_t* state, unsigned char* block, uint64_t& count, const void* data, size_t size)
{
    // A null pointer or zero size adds nothing to the count, so an empty piece has no effect on
    // the digest.
    if (!data || size == 0)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The low six bits of the byte count tell how much of block is filled, so no separate fill
    // level is kept. After 10 bytes, a piece of 100 gives 54 to complete the block and leaves 46;
    // the count of 110 has 46 in its low bits.
    size_t used = static_cast<size_t>(count & 63);
    count += size;
    if (used)
    {
        size_t take = 64 - used < size ? 64 - used : size;
        std::memcpy(block + used, p, take);
        p += take;
        size -= take;
        // The piece ended before the block was full; compressing now would mix in stale bytes.
        if (used + take < 64)
            return;
        Compress(state, block);
    }
    for (; size >= 64; p += 64, size -= 64)
        Compress(state, p);
    if (size)
        std::memcpy(block, p, size);
}

// Appends 0x80, zeros and room for the 8-byte bit length; compresses every
// block but the last, which is left in block for the caller to finish.
template <void (*Compress)(uint32_t*, const unsigned char*)>
void Pad(uint32_t* state, unsigned char* block, uint64_t count)
{
    size_t used = static_cast<size_t>(count & 63);
    // There is room for this byte in every case, since Absorb compresses a block as soon as it is
    // full and leaves at most 63 bytes.
    block[used++] = 0x80;
    // The length needs bytes 56 to 63. With 55 bytes left over the marker ends at 56 and all fits
    // in one block; with 56 the length has to go into a second block.
    if (used > 56)
    {
        std::memset(block + used, 0, 64 - used);
        Compress(state, block);
        used = 0;
    }
    std::memset(block + used, 0, 56 - used);
}
} // namespace

// The block needs no clearing: a count of zero marks it as empty, and old bytes are overwritten
// before use.
void Md5Stream::Reset()
{
    m_state[0] = 0x67452301u;
    m_state[1] = 0xefcdab89u;
    m_state[2] = 0x98badcfeu;
    m_state[3] = 0x10325476u;
    m_count = 0;
}

void Md5Stream::Update(const void* data, size_t size)
{
    Absorb<Md5Compress>(m_state, m_block, m_count, data, size);
}

void Md5Stream::Final(unsigned char out[MD5_DIGEST_SIZE])
{
    // The length covers the message alone; Pad takes the count by value and doesn't add the
    // padding to it.
    uint64_t bits = m_count * 8;
    Pad<Md5Compress>(m_state, m_block, m_count);
    // MD5 stores the length with the low half first.
    StoreU32LE(m_block + 56, static_cast<uint32_t>(bits));
    StoreU32LE(m_block + 60, static_cast<uint32_t>(bits >> 32));
    Md5Compress(m_state, m_block);
    for (int i = 0; i < 4; ++i)
        StoreU32LE(out + 4 * i, m_state[i]);
    Reset();
}

void Sha256Stream::Reset()
{
    std::memcpy(m_state, kSha256Start, sizeof m_state);
    m_count = 0;
}

void Sha256Stream::Update(const void* data, size_t size)
{
    Absorb<Sha256Compress>(m_state, m_block, m_count, data, size);
}

void Sha256Stream::Final(unsigned char out[SHA256_DIGEST_SIZE])
{
    uint64_t bits = m_count * 8;
    Pad<Sha256Compress>(m_state, m_block, m_count);
    // SHA-256 stores the length with the high half first, the reverse of MD5; swapping the halves
    // would change every digest.
    StoreBE(static_cast<uint32_t>(bits >> 32), m_block + 56);
    StoreBE(static_cast<uint32_t>(bits), m_block + 60);
    Sha256Compress(m_state, m_block);
    for (int i = 0; i < 8; ++i)
        StoreBE(m_state[i], out + 4 * i);
    Reset();
}

// Runs a whole message through a local stream. Null data gives the same digest as an empty
// message, because Update ignores it.
void Md5Digest(const void* data, size_t size, unsigned char out[MD5_DIGEST_SIZE])
{
    Md5Stream stream;
    stream.Update(data, size);
    stream.Final(out);
}

void Sha256Digest(const void* data, size_t size, unsigned char out[SHA256_DIGEST_SIZE])
{
    Sha256Stream stream;
    stream.Update(data, size);
    stream.Final(out);
}

CString Md5ToText(const unsigned char digest[MD5_DIGEST_SIZE])
{
    return DigestToText(digest, MD5_DIGEST_SIZE);
}

CString Sha256ToText(const unsigned char digest[SHA256_DIGEST_SIZE])
{
    return DigestToText(digest, SHA256_DIGEST_SIZE);
}

#pragma once
// MD5 (16-byte) and SHA-256 (32-byte) digests of byte ranges, one-shot or
// fed in pieces. The byte count is kept in 64 bits, so ranges of 512 MiB and
// more still get the standard bit length in their padding.

#include <cstddef>
#include <cstdint>

class CString;

constexpr uint32_t MD5_DIGEST_SIZE = 16;
constexpr uint32_t SHA256_DIGEST_SIZE = 32;

class Md5Stream
{
public:
    Md5Stream() { Reset(); }
    void Reset();
    // Null data counts as an empty piece.
    void Update(const void* data, size_t size);
    // Writes the digest and starts over for the next range.
    void Final(unsigned char out[MD5_DIGEST_SIZE]);

private:
    uint32_t m_state[4];
    uint64_t m_count;
    unsigned char m_block[64];
};

class Sha256Stream
{
public:
    Sha256Stream() { Reset(); }
    void Reset();
    // Null data counts as an empty piece.
    void Update(const void* data, size_t size);
    // Writes the digest and starts over for the next range.
    void Final(unsigned char out[SHA256_DIGEST_SIZE]);

private:
    uint32_t m_state[8];
    uint64_t m_count;
    unsigned char m_block[64];
};

void Md5Digest(const void* data, size_t size, unsigned char out[MD5_DIGEST_SIZE]);
void Sha256Digest(const void* data, size_t size, unsigned char out[SHA256_DIGEST_SIZE]);

// 32 (64) lower-case digits, bytes in order, high nibble first.
CString Md5ToText(const unsigned char digest[MD5_DIGEST_SIZE]);
CString Sha256ToText(const unsigned char digest[SHA256_DIGEST_SIZE]);

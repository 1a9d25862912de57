#pragma once
// Name hashes, the network message checksum and hexadecimal text helpers.
// Names are hashed byte by byte with the bytes taken as signed, so names with
// bytes above 0x7F hash alike on every build.

#include <cstdint>

// Mixed into the checksum register after every byte. Peers that must talk to
// each other share it.
constexpr uint32_t CRC32_MIXED_KEY = 0x9E3779B9u;

// ELF hash with A-Z folded to lower case; 0 for a null or empty name.
uint32_t ElfHashNoCase(const char* name);
// ELF hash of the name as it stands; 0 for a null or empty name.
uint32_t ElfHash(const char* name);

// Reflected CRC-32 table, no inversions, CRC32_MIXED_KEY mixed in after every
// byte. 0 for a length of 0 or below (or null data).
uint32_t Crc32Mixed(const void* data, int32_t length);

// Writes 2 x count lower-case digits, high nibble first, taking the bytes in
// order or from the last to the first. No terminator; returns the end.
char* BytesToHex(const unsigned char* bytes, uint32_t count, char* out, bool lastByteFirst);
// Reads exactly 2 x count digits (0-9, a-f, A-F) that must end the text. On
// false (null text, another character, a longer text) out is left unchanged.
// Value of one hexadecimal digit (0-9, a-f, A-F), or -1.
int HexDigitValue(char c);
bool HexToBytes(const char* text, uint32_t count, unsigned char* out, bool lastByteFirst);

// 8 (4) lower-case digits, most significant first; no terminator; returns the end.
char* DwordToHex(uint32_t value, char* out);
char* WordToHex(uint16_t value, char* out);
// Exactly 4 digits, most significant first.
bool HexToWord(const char* text, uint16_t& out);

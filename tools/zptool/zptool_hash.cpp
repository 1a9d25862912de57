// hash, scramble, descramble: the engine's hashes, digests and scrambled blocks
// on the command line.
#include "kernel/zp_digest.h"
#include "base/binary_io.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_scramble.h"
#include "platform/win32/win_file.h"
#include "zptool.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Hashes texts and files, and turns files into scrambled blocks and back. HashCommand sends md5
// and sha256 to DigestCommand, which feeds a stream object from the text or, through ReadPieces,
// from a file; the other kinds hash a text in one call. ScrambleCommand and DescrambleCommand hold
// the whole file in memory and write the output only after the work on it is done. The tables at
// the end tie these functions to the command words.
void PrintHex(const unsigned char* bytes, uint32_t count)
{
    // Room for the longest digest used here, two digits per byte and a terminator: 32 bytes need
    // 65 characters. A larger count would overrun it.
    char text[2 * SHA256_DIGEST_SIZE + 1];
    *BytesToHex(bytes, count, text, false) = '\0';
    std::printf("%s\n", text);
}

void PrintDword(uint32_t value)
{
    char text[9];
    *DwordToHex(value, text) = '\0';
    std::printf("%s\n", text);
}

// Hands a file to sink piece by piece, so digests work for any size. Reports
// failures itself; a folder fails on its first read.
template <class Sink>
bool ReadPieces(const std::string& path, Sink sink)
{
    OsFile file;
    if (!ToolOpenFile(path, file))
        return false;
    // Each read overwrites the buffer, so the sink must use the bytes before it returns.
    static unsigned char buffer[1 << 16];
    for (;;)
    {
        size_t n = 0;
        if (!file.Read(buffer, sizeof buffer, &n))
        {
            ToolFail("cannot read '%s'", path.c_str());
            return false;
        }
        if (n)
            sink(buffer, n);
        // A short read marks the end of the file. A file of exactly 65536 bytes fills the first
        // read, and a second one returns 0 bytes, which skips the sink and ends the loop.
        if (n < sizeof buffer)
            return true;
    }
}

// Size must be the digest length that Stream::Final writes. The word "--file" is reserved: on its
// own it gives the usage line and is not hashed as a text.
template <class Stream, uint32_t Size>
int DigestCommand(const ZpToolArgs& args)
{
    Stream stream;
    if (args.size() == 3 && args[1] == "--file")
    {
        if (!ReadPieces(args[2], [&stream](const unsigned char* p, size_t n) { stream.Update(p, n); }))
            return 1;
    }
    else if (args.size() == 2 && args[1] != "--file")
        stream.Update(args[1].data(), args[1].size());
    else
        return ToolUsage("hash");
    unsigned char digest[Size];
    stream.Final(digest);
    PrintHex(digest, Size);
    return 0;
}

int HashCommand(const ZpToolArgs& args)
{
    if (args.empty())
        return ToolUsage("hash");
    const std::string& kind = args[0];
    if (kind == "md5")
        return DigestCommand<Md5Stream, MD5_DIGEST_SIZE>(args);
    if (kind == "sha256")
        return DigestCommand<Sha256Stream, SHA256_DIGEST_SIZE>(args);
    if (args.size() != 2)
        return ToolUsage("hash");
    const std::string& text = args[1];
    if (kind == "elf")
        PrintDword(ElfHash(text.c_str()));
    else if (kind == "elfnocase")
        PrintDword(ElfHashNoCase(text.c_str()));
    else if (kind == "crc32")
        PrintDword(Crc32Mixed(text.data(), static_cast<int32_t>(text.size())));
    else
        return ToolFail("unknown hash '%s'", kind.c_str());
    return 0;
}

// Decimal, or hexadecimal after 0x; the whole text, at most 32 bits.
bool ParseSeed(const std::string& text, uint32_t& seed)
{
    const char* first = text.c_str();
    const char* last = first + text.size();
    int base = 10;
    // A bare "0x" is too short for this branch, so it is read as decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        first += 2;
        base = 16;
    }
    auto [end, error] = std::from_chars(first, last, seed, base);
    // from_chars reports overflow and stops at the first foreign character, so "4294967296" and
    // "12z" both fail, while "0xffffffff" is accepted.
    return error == std::errc() && end == last && first != last;
}

int ScrambleCommand(const ZpToolArgs& args)
{
    std::string paths[2];
    int pathCount = 0;
    bool haveSeed = false;
    uint32_t seed = 0;
    // The paths and --seed may come in any order; the first path is the input and the second the
    // output. A repeated --seed, or one without a value, gives the usage line.
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--seed")
        {
            if (haveSeed || i + 1 == args.size())
                return ToolUsage("scramble");
            if (!ParseSeed(args[++i], seed))
                return ToolFail("bad seed '%s'", args[i].c_str());
            haveSeed = true;
        }
        else if (pathCount < 2)
            paths[pathCount++] = args[i];
        else
            return ToolUsage("scramble");
    }
    if (pathCount != 2)
        return ToolUsage("scramble");
    std::vector<unsigned char> plain;
    if (!ToolReadFile(paths[0], plain))
        return 1;
    // Keeps size plus header within 32 bits; otherwise the sum that sizes the block below could
    // wrap and the block would be too small.
    if (plain.size() > UINT32_MAX - SCRAMBLE_HEADER_SIZE)
        return ToolFail("'%s' is too large for a scrambled block", paths[0].c_str());
    if (!haveSeed)
    {
        // Same input, same block: rebuilt data files do not change needlessly.
        unsigned char digest[MD5_DIGEST_SIZE];
        Md5Digest(plain.data(), plain.size(), digest);
        // The first four digest bytes, lowest first: 01 02 03 04 become 0x04030201.
        seed = LoadU32LE(digest);
    }
    uint32_t size = static_cast<uint32_t>(plain.size());
    std::vector<unsigned char> block(size + SCRAMBLE_HEADER_SIZE);
    ScrambleBlock(plain.data(), size, seed, block.data());
    if (!ToolWriteFile(paths[1], block))
        return 1;
    // The seed is printed in hexadecimal without a prefix; to pass it back through --seed, put 0x
    // before it.
    std::printf("scrambled %u bytes with seed %08x\n", size, seed);
    return 0;
}

int DescrambleCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("descramble");
    std::vector<unsigned char> data;
    if (!ToolReadFile(args[0], data))
        return 1;
    // A file too long for 32 bits is passed on as size 0, not as the low bits of its length.
    uint32_t size = data.size() > UINT32_MAX ? 0 : static_cast<uint32_t>(data.size());
    if (!DescrambleBlock(data.data(), size))
        return ToolFail("'%s': not a scrambled block", args[0].c_str());
    // The block was decoded in place and size now holds the plain length, so the rest is cut off
    // before writing.
    data.resize(size);
    if (!ToolWriteFile(args[1], data))
        return 1;
    std::printf("descrambled %u bytes\n", size);
    return 0;
}
} // namespace

namespace {
const ZpToolVerb kHashVerbs[] = {
    {"", "elf|elfnocase|crc32|md5|sha256 TEXT | md5|sha256 --file PATH", "a digest or hash of a text or a file",
     HashCommand},
};
const ZpToolVerb kScrambleVerbs[] = {
    {"", "IN OUT [--seed N]", "a file scrambled", ScrambleCommand},
};
const ZpToolVerb kDescrambleVerbs[] = {
    {"", "IN OUT", "a scrambled file back to plain", DescrambleCommand},
};
} // namespace

ZPTOOL_GROUP("hash", "digests and hashes", kHashVerbs, nullptr);
ZPTOOL_GROUP("scramble", "scrambled files", kScrambleVerbs, nullptr);
ZPTOOL_GROUP("descramble", "scrambled files read back", kDescrambleVerbs, nullptr);

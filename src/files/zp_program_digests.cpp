/*
 * Supplies the MD5 and SHA-256 of a program file, from a stored record when that still matches and
 * otherwise by hashing the file. GetProgramFileDigests first describes the open file, then lets
 * ReadRecord judge the record against that description, and calls ComputeDigests on any verdict
 * but Valid. RecordText and ReadRecord must agree on the lines, their order and the span the check
 * covers. In ModDigests the MD5 fills the first 16 bytes and the SHA-256 follows.
 */
#include "files/zp_program_digests.h"

#include "kernel/zp_digest.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_string.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kRecordHeader = "program digests 1";
constexpr uint64_t kSampleSize = 64 * 1024;

// What a record must say of the file as it is now.
struct ProgramFileState
{
    FileIdentity identity;
    std::string fileLine;
    std::string sampleLine;
};

// A short read counts as failure, so a file that shrinks meanwhile never gets stale buffer bytes
// hashed.
bool ReadFully(OsFile& file, uint64_t offset, void* buffer, size_t count)
{
    size_t done = 0;
    return file.ReadAt(offset, buffer, count, &done) && done == count;
}

bool DescribeFile(OsFile& file, ProgramFileState& state)
{
    if (!file.GetIdentity(state.identity))
        return false;
    const FileIdentity& id = state.identity;
    char line[160];
    // Five numbers of at most 20 characters, the key and the spaces come to 109 characters, so the
    // line is never cut.
    std::snprintf(line, sizeof line, "file %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64, id.device,
                  id.inode, id.size, id.modifiedSeconds, id.modifiedNanoseconds);
    state.fileLine = line;
    // The first and last 64 KiB (overlapping in a small file): a file
    // rewritten in place with its old time and size still differs here.
    uint64_t head = std::min(id.size, kSampleSize);
    // In a file of 100000 bytes both parts are 65536 long and the tail starts at 34464. Neither
    // part exceeds the size, so the tail's offset cannot go below zero; an empty file gives two
    // empty parts.
    uint64_t tail = std::min(id.size, kSampleSize);
    std::vector<unsigned char> bytes(size_t(head + tail));
    if (!ReadFully(file, 0, bytes.data(), size_t(head)) ||
        !ReadFully(file, id.size - tail, bytes.data() + head, size_t(tail)))
        return false;
    unsigned char sample[SHA256_DIGEST_SIZE];
    Sha256Digest(bytes.data(), bytes.size(), sample);
    state.sampleLine = std::string("sample ") + Sha256ToText(sample).GetText();
    return true;
}

bool ComputeDigests(OsFile& file, uint64_t size, ModDigests& digests)
{
    Md5Stream md5;
    Sha256Stream sha;
    std::vector<unsigned char> block(1 << 16);
    for (uint64_t offset = 0; offset < size;)
    {
        // The last block is shorter: 150000 bytes are read as 65536, 65536 and 18928. The size is
        // the one from the file's description, so bytes appended later are not hashed.
        size_t want = size_t(std::min<uint64_t>(block.size(), size - offset));
        if (!ReadFully(file, offset, block.data(), want))
            return false;
        md5.Update(block.data(), want);
        sha.Update(block.data(), want);
        offset += want;
    }
    md5.Final(digests.bytes);
    sha.Final(digests.bytes + 16);
    return true;
}

std::string RecordText(const ProgramFileState& state, const ModDigests& digests)
{
    std::string text = std::string(kRecordHeader) + "\n" + state.fileLine + "\n" + state.sampleLine + "\n";
    text += std::string("md5 ") + Md5ToText(digests.Md5()).GetText() + "\n";
    text += std::string("sha256 ") + Sha256ToText(digests.Sha256()).GetText() + "\n";
    unsigned char check[MD5_DIGEST_SIZE];
    // The check covers everything up to and including the line end after the SHA-256; ReadRecord
    // hashes the same span.
    Md5Digest(text.data(), text.size(), check);
    return text + "check " + Md5ToText(check).GetText() + "\n";
}

// Every verdict but Valid leads to a new computation; they differ in what is logged.
enum class RecordVerdict
{
    Missing,
    Damaged,
    Foreign,
    Valid,
};

// The text after "key " of the next line, or false.
bool TakeLine(const std::string& text, size_t& at, const char* key, std::string& value)
{
    // A line without its line end is refused, so a record cut off in its last line does not pass.
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
        return false;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::string prefix = std::string(key) + " ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    value = line.substr(prefix.size());
    return true;
}

RecordVerdict ReadRecord(const char* recordPath, const ProgramFileState& state, ModDigests& digests)
{
    std::string text;
    // The error code must be read straight after the failed call, before anything else can change
    // it. Only an absent file or folder counts as Missing; any other failure is Damaged.
    if (!ReadWholeFile(recordPath, text, PROGRAM_DIGEST_RECORD_MAX_SIZE))
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND
                   ? RecordVerdict::Missing
                   : RecordVerdict::Damaged;
    size_t at = 0;
    std::string file, sample, md5, sha, check;
    bool formed = text.compare(0, std::string(kRecordHeader).size() + 1, std::string(kRecordHeader) + "\n") == 0;
    at = std::string(kRecordHeader).size() + 1;
    // The chain stops at the first line that does not fit, so the position is only used while the
    // text has matched so far.
    formed = formed && TakeLine(text, at, "file", file) && TakeLine(text, at, "sample", sample) &&
             TakeLine(text, at, "md5", md5) && TakeLine(text, at, "sha256", sha);
    // The end of the SHA-256 line, where the span covered by the check stops.
    size_t checked = at;
    // Anything after the check line also makes the record Damaged.
    formed = formed && TakeLine(text, at, "check", check) && at == text.size();
    // Parsed into a local, so the caller's digests stay untouched unless the verdict is Valid.
    ModDigests read;
    unsigned char stored[MD5_DIGEST_SIZE];
    formed = formed && HexToBytes(md5.c_str(), MD5_DIGEST_SIZE, read.bytes, false) &&
             HexToBytes(sha.c_str(), SHA256_DIGEST_SIZE, read.bytes + 16, false) &&
             HexToBytes(check.c_str(), MD5_DIGEST_SIZE, stored, false);
    if (!formed)
        return RecordVerdict::Damaged;
    unsigned char actual[MD5_DIGEST_SIZE];
    Md5Digest(text.data(), checked, actual);
    if (!std::equal(actual, actual + MD5_DIGEST_SIZE, stored))
        return RecordVerdict::Damaged;
    // Compared only after the check has passed, so Foreign means an intact record made for another
    // state of the file. TakeLine stripped the keys, which are put back to compare whole lines.
    if ("file " + file != state.fileLine || "sample " + sample != state.sampleLine)
        return RecordVerdict::Foreign;
    digests = read;
    return RecordVerdict::Valid;
}

} // namespace

bool GetProgramFileDigests(const char* programPath, const char* recordPath, ModDigests& digests)
{
    OsFile file;
    ProgramFileState state;
    if (!programPath || !file.Open(programPath, GENERIC_READ, OPEN_EXISTING) || !DescribeFile(file, state))
        return false;
    bool keep = recordPath && *recordPath;
    if (keep)
    {
        switch (ReadRecord(recordPath, state, digests))
        {
        case RecordVerdict::Valid:
            return true;
        case RecordVerdict::Damaged:
            LogWarning("Program digests: the record \"%s\" is damaged; computed anew",
                       EscapeForLog(recordPath).GetText());
            break;
        case RecordVerdict::Foreign:
            LogTrace("Program digests: the record \"%s\" is of another program file; computed anew",
                     EscapeForLog(recordPath).GetText());
            break;
        case RecordVerdict::Missing:
            break;
        }
    }
    ModDigests computed;
    if (!ComputeDigests(file, state.identity.size, computed))
        return false;
    digests = computed;
    // A file that changed while it was read is not recorded.
    FileIdentity after;
    // The identity is taken again from the same open file. On a mismatch the caller still gets the
    // digests of the bytes that were read.
    if (!keep || !file.GetIdentity(after) || !(after == state.identity))
        return true;
    std::string reason;
    // A failed write does not change the result; the digests are already with the caller.
    if (!ReplaceFileContents(recordPath, RecordText(state, computed), &reason))
        LogWarning("Program digests: the record \"%s\" cannot be written: %s", EscapeForLog(recordPath).GetText(),
                   EscapeForLog(reason.c_str()).GetText());
    return true;
}

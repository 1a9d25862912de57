/*
 * Opens a RIFF WAVE file through the file service, walks its chunks and hands out the bytes of the
 * current one. OpenWave runs the whole sequence: Open checks the header, FindChunk moves on to
 * "fmt " and then to "data", and Read afterwards delivers sample bytes. The reads go through
 * ReadAt, which seeks to an absolute offset first, so probing ahead disturbs neither the walk nor
 * the read offset. The walk only moves forward: a chunk already passed can be found again only
 * after a new Open.
 */
#include "sound/zp_wave_file_reader.h"

#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"

#include <cstring>

namespace {

// Assembled byte by byte, so neither alignment nor the host's byte order matters; the bytes 1, 2,
// 0, 0 give 513.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

WaveFileReader::WaveFileReader(ZP_IO_INTERFACE* files) : m_files(files) {}

WaveFileReader::~WaveFileReader()
{
    Close();
}

// Keeps the pointer, not a copy, so the text must outlive the reader, as a string literal does.
// Close leaves m_reason alone, which lets the reason survive the closing.
bool WaveFileReader::Fail(const char* reason)
{
    m_reason = reason;
    Close();
    return false;
}

void WaveFileReader::Close()
{
    if (m_file && m_files)
        m_files->CloseHandle(m_file);
    m_file = nullptr;
    m_fileSize = 0;
    m_walk = 0;
    m_chunkStart = 0;
    m_chunkSize = 0;
    m_chunkOffset = 0;
}

// A true result can still mean a short read, so callers that need an exact length compare *got as
// well.
bool WaveFileReader::ReadAt(uint64_t offset, void* destination, uint32_t count, uint32_t* got)
{
    *got = 0;
    if (!m_file || offset > m_fileSize)
        return false;
    LONG high = LONG(offset >> 32);
    DWORD low = m_files->SetFilePointer(m_file, LONG(uint32_t(offset)), &high, FILE_BEGIN);
    // The position comes back in two halves, and both must match before the read may go ahead.
    if (low != uint32_t(offset) || uint64_t(uint32_t(high)) != offset >> 32)
        return false;
    DWORD done = 0;
    if (count == 0)
        return true;
    if (!m_files->ReadFile(m_file, destination, count, &done, nullptr))
        return false;
    *got = done;
    return true;
}

bool WaveFileReader::Open(const char* path)
{
    Close();
    m_reason = "";
    if (!m_files)
        m_files = g_ioService;
    if (!m_files || !path)
        return Fail("cannot open the file");
    HANDLE file = m_files->CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file)
        return Fail("cannot open the file");
    m_file = file;
    DWORD high = 0;
    DWORD low = m_files->GetFileSize(m_file, &high);
    m_fileSize = uint64_t(high) << 32 | low;
    uint8_t header[12];
    uint32_t got = 0;
    if (m_fileSize < 12 || !ReadAt(0, header, 12, &got) || got != 12)
        return Fail("file too short for a RIFF header");
    if (std::memcmp(header, "RIFF", 4) != 0)
        return Fail("no RIFF header");
    // The stated size leaves out the first 8 bytes: a file of 1044 bytes must state 1036.
    if (uint64_t(Le32(header + 4)) + 8 != m_fileSize)
        return Fail("RIFF size does not match the file size");
    if (std::memcmp(header + 8, "WAVE", 4) != 0)
        return Fail("form type is not WAVE");
    m_walk = 12;
    return true;
}

bool WaveFileReader::LooksLikeChunkId(uint64_t offset)
{
    uint8_t id[4];
    uint32_t got = 0;
    if (offset + 8 > m_fileSize || !ReadAt(offset, id, 4, &got) || got != 4)
        return false;
    for (uint8_t c : id)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

bool WaveFileReader::FindChunk(const char* id)
{
    if (!m_file || !id)
        return false;
    while (m_walk + 8 <= m_fileSize)
    {
        uint8_t header[8];
        uint32_t got = 0;
        if (!ReadAt(m_walk, header, 8, &got) || got != 8)
            return false;
        uint32_t size = Le32(header + 4);
        uint64_t start = m_walk + 8;
        // Added in 64 bits, so a size close to 4 GB cannot wrap round and pass the check against
        // the file size.
        uint64_t end = start + size;
        if (end > m_fileSize)
        {
            // A chunk that claims more than the file holds ends the walk.
            m_walk = m_fileSize;
            if (std::memcmp(header, id, 4) == 0)
                m_reason = "chunk larger than the file";
            return false;
        }
        // Writers differ on the pad byte after an odd-sized chunk: take it
        // when the next chunk id only makes sense after it.
        uint64_t next = end;
        if ((size & 1) && end < m_fileSize)
        {
            // With size 5 and start 20, end is 25. A zero pad byte there is not printable, so the
            // id is looked for at 26; when both offsets look like ids, 25 is kept.
            if (end + 1 == m_fileSize || (!LooksLikeChunkId(end) && LooksLikeChunkId(end + 1)))
                next = end + 1;
        }
        // Moved before the id is compared, so the next search starts behind this chunk even when
        // it is the one wanted.
        m_walk = next;
        if (std::memcmp(header, id, 4) == 0)
        {
            m_chunkStart = start;
            m_chunkSize = size;
            m_chunkOffset = 0;
            return true;
        }
    }
    return false;
}

bool WaveFileReader::Read(uint32_t count, void* destination, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!m_file || !destination)
        return false;
    // Cannot go below zero, since the offset grows only by bytes read within the chunk. With 10
    // bytes left a request for 20 gives 10, and at the end of the chunk Read succeeds with 0
    // bytes.
    uint32_t left = m_chunkSize - m_chunkOffset;
    uint32_t n = count < left ? count : left;
    uint32_t got = 0;
    if (!ReadAt(m_chunkStart + m_chunkOffset, destination, n, &got))
        return false;
    m_chunkOffset += got;
    if (bytesRead)
        *bytesRead = got;
    return true;
}

bool WaveFileReader::OpenWave(const char* path)
{
    m_format = WAVEFORMATEX();
    if (!Open(path))
        return false;
    // Has to come before "data" in the file: this search would walk past an earlier "data" chunk,
    // and the next one would not find it.
    if (!FindChunk("fmt "))
        return Fail("no \"fmt \" chunk");
    uint8_t bytes[18] = {};
    uint32_t got = 0;
    if (!Read(18, bytes, &got))
        return Fail("cannot read the \"fmt \" chunk");
    // A shorter chunk gives fewer bytes; the rest stays 0.
    m_format.wFormatTag = Le16(bytes);
    m_format.nChannels = Le16(bytes + 2);
    m_format.nSamplesPerSec = Le32(bytes + 4);
    m_format.nAvgBytesPerSec = Le32(bytes + 8);
    m_format.nBlockAlign = Le16(bytes + 12);
    m_format.wBitsPerSample = Le16(bytes + 14);
    m_format.cbSize = Le16(bytes + 16);
    m_reason = "";
    // FindChunk sets a reason only when the wanted chunk is too large for the file; an empty one
    // means the chunk was not met.
    if (!FindChunk("data"))
        return Fail(m_reason[0] ? m_reason : "no \"data\" chunk");
    return true;
}

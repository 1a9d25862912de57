#pragma once
// WaveFileReader: reads RIFF WAVE files through the file service's Win32-style
// file operations. The header's RIFF size must equal the file size minus 8;
// chunks are walked by their stated sizes, and a pad byte after an odd-sized
// chunk is recognised when it is there. A "data" chunk that claims more bytes
// than the file holds is refused.

#include "platform/dsound/dsound.h"
#include "platform/win32/win_types.h"

#include <cstdint>

class ZP_IO_INTERFACE;

class WaveFileReader
{
public:
    // Files come through that service (g_ioService when null).
    explicit WaveFileReader(ZP_IO_INTERFACE* files = nullptr);
    ~WaveFileReader();
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;

    // Opens the file and checks the 12-byte header; the chunk walk starts at
    // offset 12. A failure closes the file.
    bool Open(const char* path);
    // Walks on to the next chunk with that id; false at the end of the file
    // or at a chunk that does not fit in it.
    bool FindChunk(const char* id);
    // Up to count bytes of the current chunk from its read offset, never past
    // its end; advances the offset.
    bool Read(uint32_t count, void* destination, uint32_t* bytesRead);
    // The read offset of the current chunk goes back to its start.
    void Rewind() { m_chunkOffset = 0; }
    // Open, form type "WAVE", "fmt " (up to 18 bytes), "data". A failure
    // closes the file and says why in Reason().
    bool OpenWave(const char* path);
    void Close();

    bool IsOpen() const { return m_file != nullptr; }
    const WAVEFORMATEX& Format() const { return m_format; }
    uint32_t ChunkSize() const { return m_chunkSize; }
    uint64_t FileSize() const { return m_fileSize; }
    // Why the last open failed ("" when it did not).
    const char* Reason() const { return m_reason; }

private:
    bool ReadAt(uint64_t offset, void* destination, uint32_t count, uint32_t* got);
    // Whether four bytes at that offset look like a chunk id.
    bool LooksLikeChunkId(uint64_t offset);
    bool Fail(const char* reason);

    ZP_IO_INTERFACE* m_files;
    HANDLE m_file = nullptr;
    uint64_t m_fileSize = 0;
    // Where the next chunk header is looked for.
    uint64_t m_walk = 0;
    uint64_t m_chunkStart = 0;
    uint32_t m_chunkSize = 0;
    uint32_t m_chunkOffset = 0;
    WAVEFORMATEX m_format;
    const char* m_reason = "";
};

#pragma once
// Where an archive's bytes come from: a file on disk or a block in memory.
// Readers ask for bytes at an offset, so the main thread and the I/O thread
// can read one archive at the same time.

#include "platform/win32/win_file.h"

#include <cstdint>

class PackSource
{
public:
    virtual ~PackSource() = default;
    // The archive's real size (a file on disk tells its size now).
    virtual uint64_t GetSize() const = 0;
    // Reads up to count bytes at offset; the bytes read (fewer at the end or
    // on an error). Safe to call from the I/O thread while the main thread
    // reads too: no shared file position.
    virtual uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) = 0;
    // Writes in place; sources that cannot be written give 0.
    virtual uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count);
};

// A file on disk, opened by engine name (through the path resolver): the
// source of an archive and the loose file of the pack file system alike.
// Only regular files open; a FIFO, device or folder is refused at once.
class PackFileSource final : public PackSource
{
public:
    PackFileSource() = default;
    ~PackFileSource() override;
    PackFileSource(const PackFileSource&) = delete;
    PackFileSource& operator=(const PackFileSource&) = delete;

    // An existing regular file, read-only or read-write; false when it cannot
    // be opened.
    bool Open(const char* name, bool writable = false);
    // A file opened for writing alone is created or emptied (CREATE_ALWAYS);
    // every other open needs an existing file. Null on failure.
    static PackFileSource* OpenFile(const char* name, bool read, bool write);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    // The current size (0 when it cannot be told).
    uint64_t GetSize() const override;
    bool QuerySize(uint64_t& size) const;
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;
    uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count) override;

    // At the file's own position, which they move on.
    bool Read(void* buffer, uint32_t count, uint32_t* bytesRead);
    bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten);
    // method: FILE_BEGIN, FILE_CURRENT, FILE_END.
    bool Seek(int64_t distance, uint32_t method, uint64_t* position);
    bool Flush();
    // A second handle of the same open file for a background transfer
    // (closed when it cannot be made).
    OsFile Duplicate() const { return m_file.Duplicate(); }

private:
    OsFile m_file;
};

// An archive already in memory; the bytes stay the caller's.
class PackMemorySource final : public PackSource
{
public:
    PackMemorySource(const void* data, uint64_t size);

    uint64_t GetSize() const override { return m_size; }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;

private:
    const unsigned char* m_data;
    uint64_t m_size;
};

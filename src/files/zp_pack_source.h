#pragma once
// Where an archive's bytes come from: a file on disk or a block in memory.
// Readers ask for bytes at an offset, so the main thread and the I/O thread
// can read one archive at the same time.

#include <cstdint>

class PackSource
{
public:
    virtual ~PackSource() = default;
    // The archive's real size, taken when the source was opened.
    virtual uint64_t GetSize() const = 0;
    // Reads up to count bytes at offset; the bytes read (fewer at the end or
    // on an error). Safe to call from the I/O thread while the main thread
    // reads too: no shared file position.
    virtual uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) = 0;
    // Writes in place; sources that cannot be written give 0.
    virtual uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count);
};

// An archive file on disk, opened by engine name (through the path resolver).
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
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    uint64_t GetSize() const override { return m_size; }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;
    uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count) override;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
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

#pragma once
// Operating-system files of the pack file system: loose files and archives on
// disk, and the memory copy of a precached archive. Names are engine names
// (through the path resolver).

#include "files/zp_pack.h"

#include <cstdint>

class ZPOsFile final : public PackSource
{
public:
    // Creation of a file that is opened for writing alone: it is created or
    // emptied (CREATE_ALWAYS); every other open needs an existing file.
    // Folders are not files. Null on failure.
    static ZPOsFile* Open(const char* name, bool read, bool write);
    ~ZPOsFile() override;
    ZPOsFile(const ZPOsFile&) = delete;
    ZPOsFile& operator=(const ZPOsFile&) = delete;

    // The current size (0 when it cannot be told).
    uint64_t GetSize() const override;
    bool QuerySize(uint64_t& size) const;
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;
    uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count) override;

    // At the file's own position, which they move on.
    bool Read(void* buffer, uint32_t count, uint32_t* bytesRead);
    bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten);
    // whence: SEEK_SET, SEEK_CUR, SEEK_END.
    bool Seek(int64_t distance, int whence, uint64_t* position);
    bool Flush();
    // A new handle of the same open file for a background transfer, or -1.
    int Duplicate() const;

private:
    explicit ZPOsFile(int fd) : m_fd(fd) {}

    int m_fd;
};

// A whole archive held in memory; written in place, never grown.
class ZPMemoryArchive final : public PackSource
{
public:
    // Null when the source cannot be read whole.
    static ZPMemoryArchive* ReadWhole(PackSource& source);
    ~ZPMemoryArchive() override;
    ZPMemoryArchive(const ZPMemoryArchive&) = delete;
    ZPMemoryArchive& operator=(const ZPMemoryArchive&) = delete;

    uint64_t GetSize() const override { return m_size; }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;
    uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count) override;

private:
    ZPMemoryArchive(unsigned char* data, uint32_t size) : m_data(data), m_size(size) {}

    unsigned char* m_data;
    uint32_t m_size;
};

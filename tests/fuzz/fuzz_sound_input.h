#pragma once
// The set-up the sound fuzz targets share: a temporary program folder with
// the file service over it, and the input written there as one file.

#include "files/zp_io_service.h"
#include "fuzz/fuzz_temp_dir.h"
#include "fuzz/fuzz_threads.h"
#include "kernel/zp_globals.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fuzz_sound {

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Folder
{
    explicit Folder(const char* fileName) : name(fileName), folder("fuzz_sound"), path(folder.Path())
    {
        files = std::make_unique<ZP_IO_SERVICE>(path.c_str());
        WaitForIdleThreads();
        g_ioService = files.get();
    }
    ~Folder()
    {
        g_ioService = nullptr;
        files.reset();
    }
    std::string File() const { return folder.File(name.c_str()); }
    // The input as the file; its full path.
    std::string Write(const uint8_t* data, size_t size) const
    {
        FILE* out = std::fopen(File().c_str(), "wb");
        Check(out != nullptr);
        Check(size == 0 || std::fwrite(data, 1, size, out) == size);
        std::fclose(out);
        return File();
    }
    std::string name;
    FuzzTempDir folder;
    std::string path;
    std::unique_ptr<ZP_IO_SERVICE> files;
};

} // namespace fuzz_sound

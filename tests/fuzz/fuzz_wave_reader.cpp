// Reads any input as a wave file through the file service. An accepted file
// has a "data" chunk inside the file that reads in full and no further.
#include "files/zp_io_service.h"
#include "fuzz/fuzz_temp_dir.h"
#include "fuzz/fuzz_threads.h"
#include "fuzz_registry.h"
#include "sound/zp_wave_file_reader.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_wave_reader {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Folder
{
    Folder() : folder("fuzz_wave"), path(folder.Path())
    {
        files = std::make_unique<ZP_IO_SERVICE>(path.c_str());
        WaitForIdleThreads();
    }
    ~Folder() { files.reset(); }
    FuzzTempDir folder;
    std::string path;
    std::unique_ptr<ZP_IO_SERVICE> files;
};

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder;
    FILE* out = std::fopen((folder.path + "/in.wav").c_str(), "wb");
    Check(out != nullptr);
    Check(size == 0 || std::fwrite(data, 1, size, out) == size);
    std::fclose(out);

    WaveFileReader reader(folder.files.get());
    if (!reader.OpenWave("in.wav"))
    {
        Check(!reader.IsOpen());
        return 0;
    }
    Check(reader.FileSize() == size);
    Check(reader.ChunkSize() <= size);
    std::vector<unsigned char> block(4096);
    uint64_t total = 0;
    for (;;)
    {
        uint32_t got = 0;
        Check(reader.Read(uint32_t(block.size()), block.data(), &got));
        if (got == 0)
            break;
        total += got;
    }
    Check(total == reader.ChunkSize());
    reader.Rewind();
    uint32_t got = 0;
    Check(reader.Read(1, block.data(), &got));
    Check(got == (reader.ChunkSize() ? 1u : 0u));
    // Walking on ends at the end of the file.
    for (int i = 0; i < 64 && reader.FindChunk("data"); ++i)
        Check(reader.ChunkSize() <= size);
    return 0;
}

} // namespace fuzz_wave_reader

ZP_FUZZ_TARGET(fuzz_wave_reader)

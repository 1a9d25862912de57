// Reads any text as the kernel's registry-value store, then writes a value
// into it: the value must read back as written, and every value that could be
// read before must read back the same after the rewrite.
#include "kernel/zp_registry_values.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
const std::string& StorePath()
{
    static const std::string path = "/tmp/fuzz_registry_values_" + std::to_string(getpid()) + ".txt";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietLog quiet;
    FILE* file = std::fopen(StorePath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ZP_REGISTRY_VALUES store(StorePath().c_str());
    const char* names[] = {"a", "B", "LobbyToReturn", ""};
    char before[4][64];
    bool had[4];
    for (int i = 0; i < 4; ++i)
        had[i] = store.ReadBinary(names[i], before[i], sizeof before[i]);

    std::string text(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    text = text.substr(0, std::strlen(text.c_str()));
    if (store.WriteString("Written", text.c_str()))
    {
        char back[64];
        if (!store.ReadString("Written", back, sizeof back) || text != back)
            std::abort();
        for (int i = 0; i < 4; ++i)
        {
            char after[64];
            if (had[i] && (!store.ReadBinary(names[i], after, sizeof after) ||
                           std::memcmp(before[i], after, sizeof after) != 0))
                std::abort();
        }
    }
    unlink(StorePath().c_str());
    return 0;
}

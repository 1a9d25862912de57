// Reads any text as the kernel's registry-value store, then writes a value
// into it: the value must read back as written, and every value that could be
// read before must read back the same bytes after the rewrite. The store lives
// in a folder of its own that is removed on every way out, a failed check
// included.
#include "fuzz/fuzz_temp_dir.h"
#include "fuzz_registry.h"
#include "kernel/zp_registry_values.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace fuzz_registry_values {

namespace {

constexpr uint32_t kMaxValue = 64;

const FuzzTempDir& Folder()
{
    static FuzzTempDir s_folder("fuzz_registry_values");
    return s_folder;
}

std::string StorePath()
{
    return Folder().File("registry.txt");
}

// The folder goes with the process, however it ends (fuzz_temp_dir.h).
[[noreturn]] void Fail()
{
    std::abort();
}

// The value's bytes, found by the smallest buffer it fits (a read fails when
// the buffer is too small); false when there is no such value or it is longer
// than kMaxValue.
bool ReadValue(const ZP_REGISTRY_VALUES& store, const char* name, std::string& out)
{
    char buffer[kMaxValue];
    if (!store.ReadBinary(name, buffer, kMaxValue))
        return false;
    uint32_t low = 0, high = kMaxValue;
    while (low < high)
    {
        uint32_t mid = (low + high) / 2;
        if (store.ReadBinary(name, buffer, mid))
            high = mid;
        else
            low = mid + 1;
    }
    if (!store.ReadBinary(name, buffer, low))
        Fail();
    out.assign(buffer, low);
    return true;
}

// Removes the store when the input is done with, whichever way it ends.
struct StoreGuard
{
    ~StoreGuard()
    {
        unlink(StorePath().c_str());
        unlink((StorePath() + ".tmp").c_str());
    }
};

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    QuietLog quiet;
    StoreGuard guard;
    FILE* file = std::fopen(StorePath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ZP_REGISTRY_VALUES store(StorePath().c_str());
    const char* names[] = {"a", "B", "LobbyToReturn", ""};
    std::string before[4];
    bool had[4];
    for (int i = 0; i < 4; ++i)
        had[i] = ReadValue(store, names[i], before[i]);

    std::string text(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    text = text.substr(0, std::strlen(text.c_str()));
    if (store.WriteString("Written", text.c_str()))
    {
        char back[kMaxValue];
        if (!store.ReadString("Written", back, sizeof back) || text != back)
            Fail();
        std::string stored;
        if (!ReadValue(store, "Written", stored) || stored != text)
            Fail();
        for (int i = 0; i < 4; ++i)
        {
            std::string after;
            if (had[i] && (!ReadValue(store, names[i], after) || after != before[i]))
                Fail();
        }
    }
    return 0;
}

} // namespace fuzz_registry_values

ZP_FUZZ_TARGET(fuzz_registry_values)

// Reads any input as a pack and as an indexed archive. An accepted archive
// must keep every entry inside the input with a safe name, every entry must
// read in full, and every name must be found again.
#include "files/zp_pack.h"
#include "files/zp_pack_index.h"
#include "fuzz_registry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_pack {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void ReadWhole(PackSource& source, uint64_t offset, uint32_t size, std::vector<unsigned char>& block)
{
    PackEntryStream stream(&source, offset, size);
    uint32_t total = 0;
    for (;;)
    {
        uint32_t got = 0;
        Check(stream.Read(block.data(), static_cast<uint32_t>(block.size()), &got));
        if (got == 0)
            break;
        total += got;
    }
    Check(total == size && stream.Tell() == size);
}

void FuzzPack(const uint8_t* data, size_t size, std::vector<unsigned char>& block)
{
    ZP_PACK pack;
    if (!pack.Attach(new PackMemorySource(data, size), "fuzz.zppack"))
        return;
    for (uint32_t i = 0; i < pack.GetEntryCount(); ++i)
    {
        const ZP_PACK_ENTRY& e = pack.GetEntry(i);
        Check(e.offset <= size && e.size <= size - e.offset);
        Check(IsSafePackName(e.name.GetText(), e.name.GetLength()));
        ReadWhole(*pack.GetSource(), e.offset, e.size, block);
        Check(pack.ReadEntry(i, e.size, block.data(), 1) == 0);
        int32_t found = pack.FindEntry(e.name.GetText());
        Check(found >= 0 && static_cast<uint32_t>(found) <= i);
    }
}

void FuzzIndex(const uint8_t* data, size_t size, std::vector<unsigned char>& block)
{
    PackMemorySource source(data, size);
    PackFileIndex index;
    if (!index.Read(source, "fuzz.zppack"))
        return;
    for (uint32_t i = 0; i < index.GetCount(); ++i)
    {
        const PackFileEntry& e = index.GetEntry(i);
        const char* name = index.GetName(i);
        Check(e.dataOffset <= size && e.dataSize <= size - e.dataOffset);
        Check(IsSafePackName(name, static_cast<uint32_t>(std::strlen(name))));
        ReadWhole(source, e.dataOffset, e.dataSize, block);
        int32_t found = index.Find(name);
        Check(found >= 0 && static_cast<uint32_t>(found) <= i);
    }
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> block(4096);
    FuzzPack(data, size, block);
    FuzzIndex(data, size, block);
    return 0;
}

} // namespace fuzz_pack

ZP_FUZZ_TARGET(fuzz_pack)

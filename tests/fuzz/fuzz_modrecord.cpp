// Reads any input as a peer's identity text and as an identity record line.
// Whatever parses must format back into a text that parses to the same
// digests and records.
#include "files/zp_modifications.h"
#include "fuzz_registry.h"
#include "kernel/zp_log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_modrecord {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    ModDigests main, program;
    CDynamicArray<ModRecord> records;
    if (ParseModRecord(text.c_str(), main, program, records))
    {
        CString again = FormatIdentityText(main, program, records);
        ModDigests main2, program2;
        CDynamicArray<ModRecord> records2;
        Check(ParseModRecord(again.GetText(), main2, program2, records2));
        Check(main2 == main && program2 == program && records2.GetCount() == records.GetCount());
        for (uint32_t i = 0; i < records.GetCount(); ++i)
            Check(records2[i].name == records[i].name && records2[i].digests == records[i].digests);
    }
    CString first;
    ModDigests digests;
    ModRecord record;
    if (ParseModList(text.c_str(), first, digests, record))
    {
        CString line = FormatModList(first.GetText(), digests, &record);
        CString first2;
        ModDigests digests2;
        ModRecord record2;
        Check(ParseModList(line.GetText(), first2, digests2, record2));
        Check(first2 == first && digests2 == digests && record2.name == record.name);
    }
    return 0;
}

} // namespace fuzz_modrecord

ZP_FUZZ_TARGET(fuzz_modrecord)

// The resource-string reader over any text, read as the file
// "system\resources.ini": every id in the table is a word, appears once,
// and is found again by a lookup in any letter case.
#include "fuzz_registry.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_resource_strings {

namespace {

// Gives the input back whatever file name is asked for. It keeps only the pointer, so the bytes
// must outlive the reader.
class InputReader final : public IResourceReader
{
public:
    InputReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    ResourceReadResult ReadWholeResource(const char*, CDynamicArray<unsigned char>& bytes, CString& reported) override
    {
        // An empty input skips the copy, because memcpy needs valid pointers even for zero bytes.
        bytes.SetSize(uint32_t(m_size));
        if (m_size)
            std::memcpy(bytes.GetData(), m_data, m_size);
        reported = "system\\resources.ini";
        return ResourceReadResult::Ok;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void Quiet(const char*, size_t, void*) {}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    LogSetSink(Quiet, nullptr);
    CDynamicArray<ResourceStringRecord> table;
    ParseResourceStrings(reinterpret_cast<const char*>(data), size, table);
    for (uint32_t i = 0; i < table.GetCount(); ++i)
    {
        const char* id = table[i].id.GetText();
        // An empty id fails before its first character is classified. The cast keeps bytes above
        // 127 from reaching isalpha as negative values, which would be undefined.
        if (!*id || !(std::isalpha(static_cast<unsigned char>(*id)) || *id == '_'))
            std::abort();
        for (uint32_t j = 0; j < i; ++j)
            if (table[j].id == table[i].id)
                std::abort();
    }
    InputReader reader(data, size);
    ScopedResourceReader use(&reader);
    // The lookups use state that outlives one input, so it is cleared before the load and again at
    // the end; otherwise an id from an earlier input could answer.
    ClearResourceStrings();
    if (!LoadResourceStrings("system\\resources.ini"))
        std::abort();
    for (const ResourceStringRecord& r : table)
    {
        // Ids from the direct parse are looked up among the loaded strings, so both paths must
        // agree: "abc_1" is asked for as "ABC_1".
        std::string upper = r.id.GetText();
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        if (!GetResourceString(upper.c_str()))
            std::abort();
    }
    ClearResourceStrings();
    LogSetSink(nullptr, nullptr);
    return 0;
}

} // namespace fuzz_resource_strings

ZP_FUZZ_TARGET(fuzz_resource_strings)

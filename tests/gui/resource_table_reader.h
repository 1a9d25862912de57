#pragma once
// A resource reader that serves one text as the resource table
// "system\resources.ini", for tests of windows that load images by resource id.

#include "kernel/zp_resource_reader.h"

#include <algorithm>
#include <string>
#include <utility>

namespace gui_test {

class ResourceTableReader final : public IResourceReader
{
public:
    explicit ResourceTableReader(std::string table) : text(std::move(table)) {}
    std::string text;
    ResourceReadResult ReadWholeResource(const char* asked, CDynamicArray<unsigned char>& bytes,
                                         CString& reported) override
    {
        if (std::string(asked) != "system\\resources.ini")
            return ResourceReadResult::NotFound;
        bytes.SetSize(uint32_t(text.size()));
        std::copy(text.begin(), text.end(), bytes.GetData());
        reported = asked;
        return ResourceReadResult::Ok;
    }
};

} // namespace gui_test

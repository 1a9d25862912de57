#pragma once
// Serves a fuzz input as files through the resource reader while it lives:
// the main file's name gives the whole input, any other name the part after
// the input's first NUL byte (so includes find a second file).

#include "kernel/zp_resource_reader.h"

#include <cstdint>
#include <cstring>
#include <string>

class FuzzInputFiles : public IResourceReader
{
public:
    FuzzInputFiles(const char* mainName, const uint8_t* data, size_t size)
        : m_mainName(mainName), m_data(data), m_size(size), m_scope(this)
    {
    }

    ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                         CString& reportedName) override
    {
        const uint8_t* from = m_data;
        size_t length = m_size;
        if (m_mainName != name)
        {
            const void* nul = std::memchr(m_data, 0, m_size);
            if (!nul)
                return ResourceReadResult::NotFound;
            from = static_cast<const uint8_t*>(nul) + 1;
            length = m_size - size_t(from - m_data);
        }
        bytes.SetSize(uint32_t(length));
        if (length)
            std::memcpy(bytes.GetData(), from, length);
        reportedName = name;
        return ResourceReadResult::Ok;
    }

private:
    std::string m_mainName;
    const uint8_t* m_data;
    size_t m_size;
    ScopedResourceReader m_scope;
};

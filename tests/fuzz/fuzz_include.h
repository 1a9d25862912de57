#pragma once
// An include handler over a fuzz input: every "#include" gets the part of
// the input after its first NUL byte (nothing when there is none).

#include "platform/d3dx9/d3dx9_shader.h"

#include <cstring>
#include <string_view>

class FuzzInclude : public ID3DXInclude
{
public:
    explicit FuzzInclude(std::string_view input)
    {
        size_t nul = input.find('\0');
        m_program = input.substr(0, nul);
        if (nul != std::string_view::npos)
            m_included = input.substr(nul + 1);
        m_hasIncluded = nul != std::string_view::npos;
    }
    std::string_view Program() const { return m_program; }

    HRESULT Open(D3DXINCLUDE_TYPE, const char*, const void*, const void** data, UINT* bytes) override
    {
        if (!m_hasIncluded)
            return E_FAIL;
        *data = m_included.data();
        *bytes = UINT(m_included.size());
        return S_OK;
    }
    HRESULT Close(const void*) override { return S_OK; }

private:
    std::string_view m_program;
    std::string_view m_included;
    bool m_hasIncluded = false;
};

#pragma once
// An include handler that serves files from a table of names, for shader
// tests that need #include without a folder on disk.

#include "platform/d3dx9/d3dx9_shader.h"

#include <map>
#include <string>

class TableInclude : public ID3DXInclude
{
public:
    std::map<std::string, std::string> files;
    HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override
    {
        auto found = files.find(name);
        if (found == files.end())
            return E_FAIL;
        *data = found->second.data();
        *bytes = UINT(found->second.size());
        return S_OK;
    }
    HRESULT Close(const void*) override { return S_OK; }
};

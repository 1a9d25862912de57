// Gathers the fragments of any input (the text up to the first NUL byte; the
// rest is what every "#include" reads), adds them to a fragment linker and
// links them, in order and at most four, as a vertex and as a pixel program.
// Inputs are bounded to 4 KB; a failure always carries a message.
#include "fuzz_include.h"
#include "fuzz_registry.h"
#include "platform/d3dx9/d3dx9_shader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_hlsl_fragments {

namespace {

void Release(IUnknown* object)
{
    if (object)
        object->Release();
}

bool HasText(ID3DXBuffer* buffer)
{
    return buffer && buffer->GetBufferSize() > 0 && static_cast<const char*>(buffer->GetBufferPointer())[0] != '\0';
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzInclude include(input);
    std::string program(include.Program());
    ID3DXBuffer* fragments = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXGatherFragments(program.c_str(), UINT(program.size()), nullptr, &include, 0, &fragments, &errors);
    if (FAILED(hr))
    {
        if (fragments || !HasText(errors))
            std::abort();
        Release(errors);
        return 0;
    }
    Release(errors);
    ID3DXFragmentLinker* linker = nullptr;
    if (FAILED(D3DXCreateFragmentLinker(nullptr, 0, &linker)))
        std::abort();
    if (SUCCEEDED(linker->AddFragments(static_cast<const DWORD*>(fragments->GetBufferPointer()))))
    {
        std::vector<D3DXHANDLE> handles;
        for (UINT i = 0; i < linker->GetNumberOfFragments() && i < 4; ++i)
            handles.push_back(linker->GetFragmentHandleByIndex(i));
        for (const char* profile : {"vs_2_0", "ps_2_0"})
        {
            ID3DXBuffer* code = nullptr;
            ID3DXBuffer* linkErrors = nullptr;
            hr = linker->LinkShader(profile, 0, handles.data(), UINT(handles.size()), &code, &linkErrors);
            if (SUCCEEDED(hr) ? code == nullptr : !HasText(linkErrors) && !handles.empty())
                std::abort();
            Release(code);
            Release(linkErrors);
        }
    }
    Release(linker);
    Release(fragments);
    return 0;
}

} // namespace fuzz_hlsl_fragments

ZP_FUZZ_TARGET(fuzz_hlsl_fragments)

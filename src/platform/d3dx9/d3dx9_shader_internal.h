#pragma once
// Helpers the D3DX shader calls share: buffers of text or bytes, and handing
// out a compile result.

#include "platform/d3dx9/d3dx9_shader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ProgramRecord;

// The source text a D3DX call is given: a counted closing zero byte is not
// part of it.
std::string_view SourceText(const char* srcData, UINT srcDataLen);

// Text with its closing zero byte.
ID3DXBuffer* MakeTextBuffer(const std::string& text);
ID3DXBuffer* MakeBytesBuffer(const std::vector<uint8_t>& bytes);

// Fills the out-parameters of a compile as D3DX does: the messages (when
// there are any) always, the program and its table on success. E_FAIL when
// not ok.
HRESULT FinishCompile(bool ok, const ProgramRecord& record, const std::string& messages, ID3DXBuffer** shader,
                      ID3DXBuffer** errorMessages, ID3DXConstantTable** constantTable);

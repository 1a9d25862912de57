#pragma once
// ID3DXConstantTable over the constants of a program record.

#include "platform/d3dx9/d3dx9_shader.h"

#include <cstdint>
#include <vector>

struct ProgramRecord;

// A table of the record's constants; its buffer holds the given bytes (the
// compiled form the record was read from).
HRESULT CreateConstantTable(const ProgramRecord& record, std::vector<uint8_t> bytes, ID3DXConstantTable** table);

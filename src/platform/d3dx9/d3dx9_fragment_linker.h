#pragma once
// The fragment gathering behind D3DXGatherFragments with a source name, so
// that errors name the file.

#include "platform/d3dx9/d3dx9_shader.h"

struct HlslCompileRequest;

// Gathers the fragments of request.source (request.entry and profile are not
// used). The buffer holds, in our own form, every top-level item of the
// source with its file and line: the fragments by name and the rest
// (uniforms, structures, helpers) as shared items.
HRESULT GatherHlslFragments(const HlslCompileRequest& request, ID3DXBuffer** fragments, ID3DXBuffer** errorMessages);

// Fragments one LinkShader call takes at most.
constexpr unsigned kMaxLinkedFragments = 16;

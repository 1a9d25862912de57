#pragma once
// Bounds a shader source must keep before glslang sees it. glslang's HLSL
// front end descends recursively through brackets, prefix operators and
// chained assignments, and its preprocessor expands macros without limit:
// a small hostile source would otherwise overflow the stack or take memory
// and time without end. Each refusal names the file and line.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct D3DXMACRO;
class ID3DXInclude;
struct HlslTokens;

// The deepest bracket nesting ("(", "[", "{" together) a program may use.
constexpr unsigned kHlslMaxNesting = 128;
// The longest run of prefix operators or chained assignments and
// conditionals in one expression.
constexpr unsigned kHlslMaxOperatorChain = 256;
// The most tokens the macros of one compile may expand to, and the deepest
// a macro may stand in others or in its own arguments.
constexpr uint64_t kHlslMaxExpandedTokens = 1u << 16;
constexpr unsigned kHlslMaxMacroDepth = 256;
// The most files a compile may include (the same file counts each time, so
// a file that includes itself without a guard ends here) and the most bytes
// they may hold together.
constexpr unsigned kHlslMaxIncludes = 256;
constexpr uint64_t kHlslMaxIncludedBytes = 4u << 20;

// Checks the text before preprocessing: bracket nesting in every file, and
// what the macros (the given ones and those defined in the text and in its
// includes, read through the handler) can expand to. False with
// "file(line): error: ..." in error. Each include file is opened once; its
// text goes into included (by name) for the preprocessor to use again.
bool CheckHlslSourceLimits(std::string_view source, const std::string& name, const D3DXMACRO* macros,
                           ID3DXInclude* include, std::map<std::string, std::string>& included, std::string& error);

// Checks preprocessed tokens: bracket nesting and operator chains.
bool CheckHlslTokenLimits(const HlslTokens& tokens, std::string& error);

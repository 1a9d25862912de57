#pragma once
// Bounds a shader source must keep before glslang sees it. glslang's HLSL
// front end descends recursively through brackets, prefix operators and
// chained assignments, and macros could expand without limit: a small
// hostile source would otherwise overflow the stack or take memory and time
// without end. Our own preprocessor (d3dx9_hlsl_preprocessor.h) keeps the
// bounds of the source, so glslang never sees a macro; the check below keeps
// those of its output. Each refusal names the file and line.

#include <cstdint>
#include <string>

struct HlslTokens;

// The deepest bracket nesting ("(", "[", "{" together) a program may use.
constexpr unsigned kHlslMaxNesting = 128;
// The longest run of prefix operators or chained assignments and
// conditionals in one expression.
constexpr unsigned kHlslMaxOperatorChain = 256;
// The most tokens the preprocessor may give for one compile; the most tokens
// and bytes macros may make on the way (each argument expanded, each copy of
// a replacement counted); the deepest a macro may stand in others or in its
// own arguments.
constexpr uint64_t kHlslMaxExpandedTokens = 1u << 16;
constexpr uint64_t kHlslMaxMacroWork = 1u << 18;
constexpr uint64_t kHlslMaxMacroBytes = 16u << 20;
constexpr unsigned kHlslMaxMacroDepth = 256;
// The most files a compile may include (the same file counts each time, so
// a file that includes itself without a guard ends here) and the most bytes
// they may hold together.
constexpr unsigned kHlslMaxIncludes = 256;
constexpr uint64_t kHlslMaxIncludedBytes = 4u << 20;

// Checks preprocessed tokens: bracket nesting and operator chains.
bool CheckHlslTokenLimits(const HlslTokens& tokens, std::string& error);

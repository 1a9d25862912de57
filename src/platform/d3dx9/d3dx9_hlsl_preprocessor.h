#pragma once
// The preprocessor of the HLSL compiler: #define (object- and function-like,
// "#" and "##"), #undef, #include through the caller's handler, #if/#ifdef/
// #ifndef/#elif/#else/#endif with integer expressions and "defined", #line,
// #pragma (handed on) and #error. Its output holds no macro and no directive
// but #line and #pragma, so what reads it next has nothing left to expand.
// Lines keep their numbers: a line of the source is a line of the output,
// and an included file stands between "#line 1 "name"" and "#line N "file""
// back to the line after the #include.
//
// Every bound of d3dx9_hlsl_limits.h holds while it runs: bracket nesting of
// each file, the tokens macros expand to (counted as they are made, so a
// macro that doubles forty times stops after 2^16 tokens, not 2^40), the
// depth of macros standing in others, the files included and their bytes.
// A refusal is "file(line): error: ...".

#include <string>
#include <string_view>

struct D3DXMACRO;
class ID3DXInclude;

bool PreprocessHlslText(std::string_view source, const std::string& name, const D3DXMACRO* macros,
                        ID3DXInclude* include, std::string& output, std::string& error);

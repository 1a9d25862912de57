#pragma once
// A reader of HLSL source at the level the D3DX calls need without a
// compiler: tokens with their place, and the top-level declarations (global
// variables, structures, functions with their parameters and semantics) with
// the byte ranges they cover, so that the source can be rewritten in place.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The character steps every reader of HLSL text shares: the preprocessed
// text's tokenizer below and the limits check that reads the source before
// the preprocessor does.
bool IsHlslIdentStart(char c);
bool IsHlslIdentChar(char c);
// At "//": the offset of the newline that ends the comment (or the text's end).
size_t SkipHlslLineComment(std::string_view text, size_t at);
// At "/*": the offset just past the closing "*/", with the newlines inside
// added to `line`; npos (and `line` unchanged) when the comment is not closed.
size_t SkipHlslBlockComment(std::string_view text, size_t at, int& line);
// The identifier that starts at `at`; `at` moves past it.
std::string_view ScanHlslIdentifier(std::string_view text, size_t& at);

struct HlslToken
{
    enum Kind : unsigned char
    {
        Identifier,
        Number,
        Punct,
        String,
    };
    Kind kind = Punct;
    std::string text;
    size_t offset = 0; // byte offset in the text
    int line = 1;      // line as "#line" directives give it
    int file = 0;      // index into HlslTokens::files
};

struct HlslTokens
{
    std::vector<HlslToken> tokens;
    // File names from "#line N "name"" directives; files[0] is the text's own name.
    std::vector<std::string> files;
};

// Splits preprocessed HLSL into tokens; comments and directive lines are
// skipped ("#line" moves the line count). False for an unterminated comment or
// string.
bool TokenizeHlsl(std::string_view text, const std::string& name, HlslTokens& out, std::string& error);

// What a type spelling means to the constant table.
struct HlslTypeInfo
{
    enum Base : unsigned char
    {
        Unknown,
        Float,
        Int,
        Bool,
        Sampler,
        Texture,
    };
    Base base = Unknown;
    unsigned rows = 1;
    unsigned columns = 1;
    bool matrix = false;
    // Samplers: 0 any, 1 1D, 2 2D, 3 3D, 4 cube.
    unsigned samplerDimension = 0;
};
HlslTypeInfo DescribeHlslType(const std::string& type);

// One declared name: a global variable, a parameter or a structure member.
struct HlslDeclarator
{
    std::vector<std::string> modifiers; // static, uniform, const, row_major, in, out, inout ...
    std::string type;                   // as written, "matrix<float,4,4>" joined without spaces
    size_t typeToken = 0;               // first token of the type
    size_t typeTokenEnd = 0;            // one past its last token
    std::string name;
    size_t nameToken = 0;
    unsigned elements = 0; // 0: not an array
    std::string semantic;  // empty when none
    size_t semanticToken = 0;
    char registerLetter = 0; // 'c', 'i', 'b', 's' from register(xN), 0 when none
    int registerIndex = -1;
    bool hasInitializer = false;
    std::vector<float> initializer; // the numbers of the initializer, in order
    int line = 0;
    int file = 0;

    bool Has(const char* modifier) const;
};

struct HlslStructDecl
{
    std::string name;
    std::vector<HlslDeclarator> members;
};

struct HlslFunctionDecl
{
    std::string returnType;
    size_t returnTypeToken = 0;
    std::string name;
    std::vector<HlslDeclarator> parameters;
    std::string semantic; // of the return value
    size_t semanticToken = 0;
    bool hasBody = false;
    size_t bodyBegin = 0; // byte offset of "{"
    int line = 0;
    int file = 0;
};

// One top-level item in source order with the bytes it covers (from its first
// token to its closing ";" or "}").
struct HlslItem
{
    enum Kind : unsigned char
    {
        Variables, // one statement, declarators in `variables`
        Struct,
        Function,
        Other, // typedef, cbuffer, technique ...
    };
    Kind kind = Other;
    size_t begin = 0;
    size_t end = 0;
    size_t firstToken = 0;
    size_t endToken = 0;
    std::vector<size_t> variables; // indexes into HlslProgramSource::globals
    size_t index = 0;              // into structs or functions
};

struct HlslProgramSource
{
    HlslTokens tokens;
    std::vector<HlslDeclarator> globals;
    std::vector<HlslStructDecl> structs;
    std::vector<HlslFunctionDecl> functions;
    std::vector<HlslItem> items;

    const HlslStructDecl* FindStruct(const std::string& name) const;
    // The last function of that name with a body, null when none.
    const HlslFunctionDecl* FindFunction(const std::string& name) const;
    // "file(line)" of a token.
    std::string Where(size_t token) const;
};

// Reads the top-level declarations of preprocessed HLSL. False with a
// "file(line): error: ..." text when the text cannot be read.
bool ParseHlslSource(std::string_view text, const std::string& name, HlslProgramSource& out, std::string& error);

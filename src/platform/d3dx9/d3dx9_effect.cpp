// D3DX effects: the .fx subset's parse, its programs and the pass states.

#include "platform/d3dx9/d3dx9_effect.h"

#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_unknown.h"
#include "platform/d3dx9/d3dx9_hlsl_preprocessor.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>
#include <utility>
#include <vector>

const GUID IID_ID3DXEffect = {0xf6ceb4b3, 0x4e4c, 0x40dd, {0xb8, 0x83, 0x8d, 0x8d, 0xe5, 0xea, 0x0c, 0xd5}};

namespace {

// Shared by all effects and not owned: D3DXSetEffectStateHooks stores the caller's pointer as it
// is, so the hooks must stay alive while effects may still set or restore states.
const D3DXEffectStateHooks* s_hooks = nullptr;

// Both the setting of a pass's states and their restoring in End go through here, so a hook sees
// the two alike. A hook replaces the device call rather than adding to it; a null member falls
// back to the device.
HRESULT SetRenderStateThrough(IDirect3DDevice9* device, DWORD state, DWORD value)
{
    if (s_hooks && s_hooks->setRenderState)
        return s_hooks->setRenderState(device, state, value);
    return device->SetRenderState(D3DRENDERSTATETYPE(state), value);
}

HRESULT SetSamplerStateThrough(IDirect3DDevice9* device, DWORD sampler, DWORD type, DWORD value)
{
    if (s_hooks && s_hooks->setSamplerState)
        return s_hooks->setSamplerState(device, sampler, type, value);
    return device->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(type), value);
}

// ---------------------------------------------------------------------------
// Tokens of the preprocessed text

struct EffectToken
{
    enum Kind
    {
        Ident,
        Number,
        String,
        Punct,
        End
    };
    Kind kind = End;
    // The token is the half-open range [begin, end) of the preprocessed text and holds no copy of
    // its word. The same offsets are used to blank the HLSL copy, which therefore must keep its
    // length.
    size_t begin = 0;
    size_t end = 0;
    int line = 1;
    // Index of the file name ("#line N "name"") the token stands in.
    uint32_t file = 0;
};

// Splits the text; "#line N "name"" keeps the lines and names of the
// effect's own files (names[0] is the effect's).
std::vector<EffectToken> Tokenize(const std::string& text, std::vector<std::string>& names)
{
    // Each turn of the loop skips something or takes at least one character as a token, so the
    // loop ends for any input. Characters of no other kind become single Punct tokens: '<=' gives
    // '<' and '='.
    std::vector<EffectToken> tokens;
    int line = 1;
    uint32_t file = 0;
    size_t i = 0;
    bool lineStart = true;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '\n')
        {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
        {
            ++i;
            continue;
        }
        if (lineStart && c == '#')
        {
            const size_t eol = std::min(text.find('\n', i), text.size());
            if (text.compare(i, 6, "#line ") == 0)
            {
                line = std::atoi(text.c_str() + i + 6) - 1;
                const size_t open = text.find('"', i);
                const size_t close = open < eol ? text.find('"', open + 1) : std::string::npos;
                if (close != std::string::npos && close < eol)
                {
                    const std::string name = text.substr(open + 1, close - open - 1);
                    // Each name gets one index, so coming back from an include finds the earlier
                    // entry instead of adding the name again.
                    file = 0;
                    while (file < names.size() && names[file] != name)
                        ++file;
                    if (file == names.size())
                        names.push_back(name);
                }
            }
            // Stops on the line end, not after it, so that the newline branch counts the line and
            // sets lineStart again.
            i = eol;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            i = std::min(text.find('\n', i), text.size());
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            const size_t close = text.find("*/", i + 2);
            const size_t stop = close == std::string::npos ? text.size() : close + 2;
            // Line ends inside the comment are counted here because the jump to stop passes over
            // the newline branch. An unclosed comment runs to the end of the text.
            for (size_t k = i; k < stop; ++k)
                line += text[k] == '\n' ? 1 : 0;
            i = stop;
            continue;
        }
        EffectToken t;
        t.begin = i;
        t.line = line;
        t.file = file;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            t.kind = EffectToken::Ident;
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
                ++i;
        }
        else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))))
        {
            t.kind = EffectToken::Number;
            // Takes letters as well as digits, so 0x1F and 1.5f are one token each; whether the
            // word is a valid value is decided later by ReadStateValue. A sign is not part of the
            // number.
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.'))
                ++i;
        }
        else if (c == '"')
        {
            t.kind = EffectToken::String;
            ++i;
            // A backslash takes the next character along, so an escaped quote does not end the
            // string. The token keeps its quotes, so Is cannot take a string for a bracket or a
            // keyword.
            while (i < text.size() && text[i] != '"' && text[i] != '\n')
                i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
            i = std::min(i + 1, text.size());
        }
        else
        {
            t.kind = EffectToken::Punct;
            ++i;
        }
        t.end = i;
        tokens.push_back(t);
    }
    // The End token is empty, so its word is the empty string, and it gives the parser a last
    // element to clamp its indexes to.
    EffectToken end;
    end.kind = EffectToken::End;
    end.begin = end.end = text.size();
    end.line = line;
    end.file = file;
    tokens.push_back(end);
    return tokens;
}

// ---------------------------------------------------------------------------
// The effect's records

struct ProgramRef
{
    std::string profile;
    std::string entry;
    bool pixel = false;
    // These three pointers are null until Compile runs and then hold references that
    // Effect::OnRelease gives back. Copying a record adds no references, so records are copied
    // only during the parse, while the pointers are null.
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ID3DXConstantTable* constants = nullptr;
};

struct PassRecord
{
    std::string name;
    // Pairs of render state and value in the order written, so for a state named twice the later
    // value stays in force.
    std::vector<std::pair<DWORD, DWORD>> states;
    // Indexes into ParsedEffect::programs, with -1 for a pass that names no such shader. Indexes
    // stay right when that vector grows, where pointers would not.
    int vertexProgram = -1;
    int pixelProgram = -1;
};

struct TechniqueRecord
{
    std::string name;
    std::vector<PassRecord> passes;
};

struct SamplerRecord
{
    std::string name;
    // Name of the texture parameter, looked up at each bind, so the sampler may be declared before
    // the texture.
    std::string texture;
    std::vector<std::pair<DWORD, DWORD>> states;
};

struct ParameterRecord
{
    std::string name;
    std::string semantic;
    bool texture = false;
    // 0 nothing set yet, 1 vector, 2 matrices.
    int kind = 0;
    // Four floats for a vector, 16 for each matrix, row by row. Upload gets the matrix count back
    // from the size, so 48 values are three matrices.
    std::vector<float> values;
    IDirect3DBaseTexture9* textureValue = nullptr;
};

struct ParsedEffect
{
    std::string hlsl;
    std::vector<TechniqueRecord> techniques;
    std::vector<SamplerRecord> samplers;
    std::vector<ParameterRecord> parameters;
    std::vector<ProgramRef> programs;
};

// ---------------------------------------------------------------------------
// State names and values as technique files and effects write them

std::string LowerEffectText(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool FindRenderState(const std::string& name, DWORD& state)
{
    // Lower case on both sides makes the match independent of case: ZEnable becomes d3drs_zenable
    // and meets an entry named D3DRS_ZENABLE. When nothing matches, state is left untouched.
    size_t count = 0;
    const D3DRenderStateInfo* states = D3DRenderStates(count);
    const std::string wanted = "d3drs_" + LowerEffectText(name);
    for (size_t i = 0; i < count; ++i)
        if (LowerEffectText(states[i].name) == wanted)
        {
            state = DWORD(states[i].state);
            return true;
        }
    return false;
}

bool FindSamplerState(const std::string& name, DWORD& type)
{
    // The numbers are the D3DSAMPLERSTATETYPE values; ValueNamesOf relies on them when it tells
    // address modes from filters.
    static const std::pair<const char*, DWORD> kNames[] = {
        {"addressu", 1},  {"addressv", 2},      {"addressw", 3},      {"bordercolor", 4},    {"magfilter", 5},
        {"minfilter", 6}, {"mipfilter", 7},     {"mipmaplodbias", 8}, {"maxmiplevel", 9},    {"maxanisotropy", 10},
    };
    const std::string lower = LowerEffectText(name);
    for (const auto& [word, value] : kNames)
        if (lower == word)
        {
            type = value;
            return true;
        }
    return false;
}

struct ValueName
{
    const char* name;
    DWORD value;
};

// The enumeration of a state's values, by the state (render states) or the
// sampler state type (negative).
const std::vector<ValueName>* ValueNamesOf(DWORD state, bool sampler)
{
    static const std::vector<ValueName> blend = {
        {"zero", 1},         {"one", 2},         {"srccolor", 3},   {"invsrccolor", 4},  {"srcalpha", 5},
        {"invsrcalpha", 6},  {"destalpha", 7},   {"invdestalpha", 8}, {"destcolor", 9}, {"invdestcolor", 10},
        {"srcalphasat", 11}, {"blendfactor", 14}, {"invblendfactor", 15}};
    static const std::vector<ValueName> compare = {{"never", 1},   {"less", 2},     {"equal", 3},
                                                    {"lessequal", 4}, {"greater", 5}, {"notequal", 6},
                                                    {"greaterequal", 7}, {"always", 8}};
    static const std::vector<ValueName> cull = {{"none", 1}, {"cw", 2}, {"ccw", 3}};
    static const std::vector<ValueName> stencil = {{"keep", 1}, {"zero", 2},    {"replace", 3}, {"incrsat", 4},
                                                    {"decrsat", 5}, {"invert", 6}, {"incr", 7},   {"decr", 8}};
    static const std::vector<ValueName> blendOp = {
        {"add", 1}, {"subtract", 2}, {"revsubtract", 3}, {"min", 4}, {"max", 5}};
    static const std::vector<ValueName> fill = {{"point", 1}, {"wireframe", 2}, {"solid", 3}};
    static const std::vector<ValueName> filter = {{"none", 0}, {"point", 1}, {"linear", 2}, {"anisotropic", 3}};
    static const std::vector<ValueName> address = {
        {"wrap", 1}, {"mirror", 2}, {"clamp", 3}, {"border", 4}, {"mirroronce", 5}};
    // The flag is needed because render states and sampler state types are separate numberings
    // that overlap. Types 5 to 7 take filter names and 1 to 3 address modes; the rest, such as
    // bordercolor (4) or maxanisotropy (10), take only numbers or true and false.
    if (sampler)
        return state >= 5 && state <= 7 ? &filter : state <= 3 ? &address : nullptr;
    switch (state)
    {
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
        return &blend;
    case D3DRS_ZFUNC:
    case D3DRS_ALPHAFUNC:
    case D3DRS_STENCILFUNC:
        return &compare;
    case D3DRS_CULLMODE:
        return &cull;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        return &stencil;
    case D3DRS_BLENDOP:
    case D3DRS_BLENDOPALPHA:
        return &blendOp;
    case D3DRS_FILLMODE:
        return &fill;
    default:
        return nullptr;
    }
}

// A value word: true/false, a number (a float gives its bits), or a name of
// the state's enumeration with or without the technique files' prefixes.
bool ReadStateValue(const std::string& word, DWORD state, bool sampler, DWORD& value)
{
    std::string lower = LowerEffectText(word);
    if (lower == "true" || lower == "false")
    {
        value = lower == "true" ? 1 : 0;
        return true;
    }
    if (!lower.empty() && (std::isdigit(static_cast<unsigned char>(lower[0])) || lower[0] == '.'))
    {
        char* end = nullptr;
        if (lower.find('.') != std::string::npos)
        {
            // A word with a dot is a float whose bits go into the DWORD, as Direct3D 9 expects for
            // float states: 0.5 gives 0x3F000000. Anything left over after the number refuses the
            // word.
            const float f = std::strtof(lower.c_str(), &end);
            if (end && *end == '\0')
            {
                std::memcpy(&value, &f, sizeof value);
                return true;
            }
            return false;
        }
        // Base 0 reads the C prefixes, so 0x10 is 16 and 010 is 8. The wider type lets values
        // above 0xFFFFFFFF be seen and refused rather than cut to 32 bits.
        const unsigned long long n = std::strtoull(lower.c_str(), &end, 0);
        if (!end || *end != '\0' || n > 0xFFFFFFFFull)
            return false;
        value = DWORD(n);
        return true;
    }
    // At most one prefix is removed: D3DCMP_LESSEQUAL becomes lessequal, which is 4 for a compare
    // state. The final underscore keeps d3dblend_ from matching D3DBLENDOP_ADD. The prefix is not
    // checked against the state; only the name left over must belong to it.
    for (const char* prefix : {"d3dblend_", "d3dcmp_", "d3dcull_", "d3dstencilop_", "d3dblendop_", "d3dfill_",
                               "d3dtexf_", "d3dtaddress_", "address_"})
        if (lower.compare(0, std::strlen(prefix), prefix) == 0)
        {
            lower = lower.substr(std::strlen(prefix));
            break;
        }
    if (const std::vector<ValueName>* names = ValueNamesOf(state, sampler))
        for (const ValueName& n : *names)
            if (lower == n.name)
            {
                value = n.value;
                return true;
            }
    return false;
}

bool IsTextureType(const std::string& type)
{
    const std::string lower = LowerEffectText(type);
    return lower == "texture" || lower == "texture1d" || lower == "texture2d" || lower == "texture3d" ||
           lower == "texturecube";
}

bool IsSamplerType(const std::string& type)
{
    const std::string lower = LowerEffectText(type);
    return lower == "sampler" || lower == "sampler1d" || lower == "sampler2d" || lower == "sampler3d" ||
           lower == "samplercube";
}

bool IsQualifier(const std::string& word)
{
    for (const char* q : {"static", "uniform", "const", "shared", "extern", "volatile", "row_major", "column_major"})
        if (word == q)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// The parse

class EffectParser
{
public:
    // Keeps references to text and out, so both must outlive the parser. Members are built in the
    // order of their declaration and Tokenize appends to m_names, so m_names must stay declared
    // before m_tokens. The HLSL starts as an exact copy, which makes token offsets valid in both
    // texts.
    EffectParser(const std::string& text, const std::string& name, ParsedEffect& out)
        : m_text(text), m_names{name}, m_out(out), m_tokens(Tokenize(text, m_names))
    {
        m_out.hlsl = text;
    }

    bool Run(std::string& error)
    {
        // Technique and TopLevel each read one item at m_at and leave m_at behind it. The first
        // failure ends the parse, with the result filled only up to there.
        while (Kind(m_at) != EffectToken::End)
        {
            const bool ok = Word(m_at) == "technique" || Word(m_at) == "technique9" ? Technique() : TopLevel();
            if (!ok)
            {
                error = m_error;
                return false;
            }
        }
        return true;
    }

private:
    // The index is clamped to the End token, so the parser may look several tokens ahead, as
    // PassStatement does with value + 4, without a bounds check of its own.
    EffectToken::Kind Kind(size_t i) const { return m_tokens[std::min(i, m_tokens.size() - 1)].kind; }
    std::string Word(size_t i) const
    {
        const EffectToken& t = m_tokens[std::min(i, m_tokens.size() - 1)];
        return m_text.substr(t.begin, t.end - t.begin);
    }
    bool Is(size_t i, const char* word) const { return Word(i) == word; }
    // Builds a message like 'effect(12): error: ...' from the token's own file and line, and
    // returns false so that callers can fail in one statement.
    bool Fail(size_t i, const std::string& what)
    {
        const EffectToken& t = m_tokens[std::min(i, m_tokens.size() - 1)];
        m_error = m_names[t.file] + "(" + std::to_string(t.line) + "): error: " + what;
        return false;
    }
    // Blanks tokens [first, last] in the HLSL text, keeping line ends.
    void Blank(size_t first, size_t last)
    {
        // Characters are overwritten rather than removed: the offsets of later tokens stay right,
        // and line numbers in compiler messages still agree with the source.
        const size_t from = m_tokens[first].begin;
        const size_t to = m_tokens[std::min(last, m_tokens.size() - 1)].end;
        for (size_t k = from; k < to; ++k)
            if (m_out.hlsl[k] != '\n')
                m_out.hlsl[k] = ' ';
    }
    // The index of the bracket that closes the one at i, or 0 when none does.
    size_t Closing(size_t i) const
    {
        // One depth counts all three kinds of bracket. For '{ ( ) }' it runs 1, 2, 1, 0 and the
        // index of the last token is returned. 0 can mean failure because a closing bracket stands
        // after its opening one and so is never token 0.
        int depth = 0;
        for (size_t k = i; Kind(k) != EffectToken::End; ++k)
        {
            const std::string w = Word(k);
            if (Kind(k) != EffectToken::Punct)
                continue;
            if (w == "{" || w == "(" || w == "[")
                ++depth;
            else if (w == "}" || w == ")" || w == "]")
            {
                if (--depth == 0)
                    return k;
            }
        }
        return 0;
    }

    // "Name = value ;" statements of a pass or a sampler_state block between
    // the brackets open and close.
    template <class Handle>
    bool Statements(size_t open, size_t close, Handle handle)
    {
        // handle receives the indexes of the name, of the first value token and of the semicolon,
        // so it can check the value's length: for 'ZEnable = true;' with the name at 10 these are
        // 10, 12 and 13. A handler that returns false has already set the error through Fail.
        size_t i = open + 1;
        while (i < close)
        {
            if (Kind(i) != EffectToken::Ident)
                return Fail(i, "state name expected");
            const size_t nameAt = i++;
            if (Is(i, "["))
            {
                const size_t end = Closing(i);
                if (!end || end > close)
                    return Fail(i, "unclosed index");
                i = end + 1;
            }
            if (!Is(i, "="))
                return Fail(i, "'=' expected after '" + Word(nameAt) + "'");
            size_t semicolon = i + 1;
            while (semicolon < close && !Is(semicolon, ";"))
                ++semicolon;
            // The search stops at the block's closing bracket, so a missing semicolon in the last
            // statement is reported and does not reach into the next pass.
            if (semicolon >= close)
                return Fail(i, "';' expected");
            if (!handle(nameAt, i + 1, semicolon))
                return false;
            i = semicolon + 1;
        }
        return true;
    }

    int Program(const std::string& profile, const std::string& entry, bool pixel)
    {
        // Passes that name the same entry and profile share one record and so one compiled shader.
        // pixel needs no comparing, since PassStatement has already tied the profile's ps_ or vs_
        // to it.
        for (size_t k = 0; k < m_out.programs.size(); ++k)
            if (m_out.programs[k].profile == profile && m_out.programs[k].entry == entry)
                return int(k);
        ProgramRef program;
        program.profile = profile;
        program.entry = entry;
        program.pixel = pixel;
        m_out.programs.push_back(program);
        return int(m_out.programs.size() - 1);
    }

    bool PassStatement(PassRecord& pass, size_t nameAt, size_t value, size_t semicolon)
    {
        const std::string name = LowerEffectText(Word(nameAt));
        if (name == "vertexshader" || name == "pixelshader")
        {
            // compile PROFILE ENTRY ( )
            if (!Is(value, "compile") || Kind(value + 1) != EffectToken::Ident || Kind(value + 2) != EffectToken::Ident ||
                !Is(value + 3, "(") || !Is(value + 4, ")") || value + 5 != semicolon)
                return Fail(value, "expected 'compile PROFILE ENTRY()'");
            const std::string profile = Word(value + 1);
            const bool pixel = name == "pixelshader";
            // Without this test a vertex profile in a PixelShader statement would be compiled and
            // then given to CreatePixelShader.
            if (profile.compare(0, 3, pixel ? "ps_" : "vs_") != 0)
                return Fail(value + 1, "profile '" + profile + "' does not fit " + Word(nameAt));
            (pixel ? pass.pixelProgram : pass.vertexProgram) = Program(profile, Word(value + 2), pixel);
            return true;
        }
        DWORD state = 0, number = 0;
        if (!FindRenderState(Word(nameAt), state))
            return Fail(nameAt, "unknown state '" + Word(nameAt) + "'");
        // A value is one token long, so an expression such as 'A | B' is refused.
        if (value + 1 != semicolon || !ReadStateValue(Word(value), state, false, number))
            return Fail(value, "bad value of '" + Word(nameAt) + "'");
        if (pass.states.size() >= kD3DXEffectMaxStates)
            return Fail(nameAt, "too many states in a pass");
        pass.states.emplace_back(state, number);
        return true;
    }

    bool Technique()
    {
        // m_at moves only on success; the local index does the reading. start is kept so that the
        // whole block can be blanked, keyword included.
        const size_t start = m_at;
        size_t i = m_at + 1;
        TechniqueRecord technique;
        if (Kind(i) == EffectToken::Ident)
            technique.name = Word(i++);
        if (!Is(i, "{"))
            return Fail(i, "'{' expected after the technique's name");
        const size_t close = Closing(i);
        if (!close)
            return Fail(i, "unclosed technique");
        if (m_out.techniques.size() >= kD3DXEffectMaxTechniques)
            return Fail(start, "too many techniques");
        ++i;
        while (i < close)
        {
            if (!Is(i, "pass"))
                return Fail(i, "'pass' expected");
            PassRecord pass;
            ++i;
            if (Kind(i) == EffectToken::Ident)
                pass.name = Word(i++);
            if (!Is(i, "{"))
                return Fail(i, "'{' expected after the pass's name");
            const size_t passClose = Closing(i);
            if (!passClose || passClose > close)
                return Fail(i, "unclosed pass");
            if (technique.passes.size() >= kD3DXEffectMaxPasses)
                return Fail(i, "too many passes");
            if (!Statements(i, passClose, [&](size_t n, size_t v, size_t s) { return PassStatement(pass, n, v, s); }))
                return false;
            technique.passes.push_back(std::move(pass));
            i = passClose + 1;
        }
        m_out.techniques.push_back(std::move(technique));
        // Words are read from m_text, not from the HLSL copy, so blanking does not disturb tokens
        // that are read later.
        Blank(start, close);
        m_at = close + 1;
        return true;
    }

    bool SamplerStates(SamplerRecord& sampler, size_t open, size_t close)
    {
        return Statements(open, close, [&](size_t nameAt, size_t value, size_t semicolon) {
            // Texture names a parameter instead of a number, so it is handled before the state
            // table, which has no entry for it.
            if (LowerEffectText(Word(nameAt)) == "texture")
            {
                // Texture = <name>; or Texture = (name);
                if (semicolon != value + 3 || !((Is(value, "<") && Is(value + 2, ">")) ||
                                                (Is(value, "(") && Is(value + 2, ")"))))
                    return Fail(value, "expected 'Texture = <name>'");
                sampler.texture = Word(value + 1);
                return true;
            }
            DWORD type = 0, number = 0;
            if (!FindSamplerState(Word(nameAt), type))
                return Fail(nameAt, "unknown sampler state '" + Word(nameAt) + "'");
            if (value + 1 != semicolon || !ReadStateValue(Word(value), type, true, number))
                return Fail(value, "bad value of '" + Word(nameAt) + "'");
            if (sampler.states.size() >= kD3DXEffectMaxStates)
                return Fail(nameAt, "too many sampler states");
            sampler.states.emplace_back(type, number);
            return true;
        });
    }

    // A declaration or a function at the top level.
    bool TopLevel()
    {
        // Finds where one declaration ends and records only what the effect needs; checking the
        // HLSL itself is left to the compiler. Each way out that returns true puts m_at past
        // start, since otherwise Run would not end.
        const size_t start = m_at;
        if (Is(start, "struct"))
        {
            size_t i = start;
            // The member list is skipped as one block, so its semicolons do not end the
            // declaration; the one after it does.
            while (Kind(i) != EffectToken::End && !Is(i, "{"))
                ++i;
            const size_t close = Closing(i);
            if (!close)
                return Fail(i, "unclosed struct");
            i = close + 1;
            while (Kind(i) != EffectToken::End && !Is(i, ";"))
                ++i;
            m_at = i + 1;
            return true;
        }
        size_t i = start;
        while (Kind(i) == EffectToken::Ident && IsQualifier(Word(i)))
            ++i;
        if (Kind(i) != EffectToken::Ident)
        {
            // Stray punctuation: the compiler says what it thinks of it.
            m_at = start + 1;
            return true;
        }
        const std::string type = Word(i++);
        if (Is(i, "<"))
        {
            // A template type such as vector<float, 4>.
            while (Kind(i) != EffectToken::End && !Is(i, ">"))
                ++i;
            ++i;
        }
        if (Kind(i) != EffectToken::Ident)
        {
            m_at = i;
            return true;
        }
        const std::string name = Word(i++);
        if (Is(i, "("))
        {
            // A function: its body (or its ';' when only declared).
            const size_t close = Closing(i);
            if (!close)
                return Fail(i, "unclosed parameter list");
            // A return semantic such as ': COLOR0' may stand before the body, so everything up to
            // '{' or ';' is passed over. Jumping to the body's closing bracket keeps local
            // variables from being taken for parameters.
            size_t k = close + 1;
            while (Kind(k) != EffectToken::End && !Is(k, "{") && !Is(k, ";"))
                ++k;
            if (Is(k, "{"))
            {
                const size_t body = Closing(k);
                if (!body)
                    return Fail(k, "unclosed function body");
                k = body;
            }
            m_at = k + 1;
            return true;
        }
        // A global: array size, semantic, register, annotation, initializer.
        std::string semantic;
        SamplerRecord sampler;
        sampler.name = name;
        // Walks the parts after the name up to the semicolon. Nested parts are passed as a whole,
        // so a semicolon inside an annotation or a sampler_state block does not end the
        // declaration early. Semantics, annotations and sampler_state blocks are blanked; the
        // other parts stay for the compiler.
        for (;;)
        {
            if (Kind(i) == EffectToken::End)
                return Fail(i, "';' expected after '" + name + "'");
            if (Is(i, ";"))
                break;
            if (Is(i, "["))
            {
                const size_t close = Closing(i);
                if (!close)
                    return Fail(i, "unclosed array size");
                i = close + 1;
            }
            else if (Is(i, ":") && Is(i + 1, "register"))
            {
                // register is tested before the general semantic because it is an identifier too.
                // The binding stays in the HLSL, since the compiler assigns registers by it.
                const size_t close = Closing(i + 2);
                if (!Is(i + 2, "(") || !close)
                    return Fail(i, "bad register");
                i = close + 1;
            }
            else if (Is(i, ":") && Kind(i + 1) == EffectToken::Ident)
            {
                // In 'float4x4 wvp : WORLD;' the colon and WORLD turn into spaces, and WORLD is
                // kept for GetParameterBySemantic.
                semantic = Word(i + 1);
                Blank(i, i + 1);
                i += 2;
            }
            else if (Is(i, "<"))
            {
                const size_t from = i;
                while (Kind(i) != EffectToken::End && !Is(i, ">"))
                    ++i;
                if (Kind(i) == EffectToken::End)
                    return Fail(from, "unclosed annotation");
                Blank(from, i);
                ++i;
            }
            else if (Is(i, "=") && Is(i + 1, "sampler_state"))
            {
                const size_t close = Closing(i + 2);
                if (!Is(i + 2, "{") || !close)
                    return Fail(i + 1, "'{' expected after sampler_state");
                if (!SamplerStates(sampler, i + 2, close))
                    return false;
                // From '=' to the closing bracket, so that 'sampler2D s = sampler_state { ... };'
                // reaches the compiler as a plain declaration of s.
                Blank(i, close);
                i = close + 1;
            }
            else if (Is(i, "{") || Is(i, "("))
            {
                // The numbers of an initializer such as { 1, 0, 0, 1 } stay in the HLSL and are
                // not copied into the parameter, whose kind remains 0.
                const size_t close = Closing(i);
                if (!close)
                    return Fail(i, "unclosed initializer");
                i = close + 1;
            }
            else
                ++i;
        }
        if (m_out.parameters.size() + m_out.samplers.size() >= kD3DXEffectMaxParameters)
            return Fail(start, "too many parameters");
        // Samplers go to a list of their own, so GetParameter does not count them; BindSamplers
        // finds them by name. A typedef has its keyword in the place of the type and is not
        // recorded.
        if (IsSamplerType(type))
            m_out.samplers.push_back(std::move(sampler));
        else if (type != "typedef")
        {
            ParameterRecord parameter;
            parameter.name = name;
            parameter.semantic = semantic;
            parameter.texture = IsTextureType(type);
            m_out.parameters.push_back(std::move(parameter));
            // Textures are the effect's own: the compiler never sees them.
            if (IsTextureType(type))
                Blank(start, i);
        }
        m_at = i + 1;
        return true;
    }

    const std::string& m_text;
    std::vector<std::string> m_names;
    ParsedEffect& m_out;
    std::vector<EffectToken> m_tokens;
    size_t m_at = 0;
    std::string m_error;
};

bool ParseEffect(const char* data, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                 const std::string& name, ParsedEffect& out, std::string& error)
{
    // Macros and includes are resolved before the parse, so the parser and later the shader
    // compiler see one flat text. If the preprocessor fails, out is left as it was.
    std::string text;
    if (!PreprocessHlslText(std::string_view(data, length), name, defines, include, text, error))
        return false;
    EffectParser parser(text, name, out);
    return parser.Run(error);
}

void SetOut(ID3DXBuffer** out, const std::string& text)
{
    if (!out)
        return;
    *out = nullptr;
    ID3DXBuffer* buffer = nullptr;
    // One byte more than the text is taken for the closing zero, so 'abc' needs 4 and the caller
    // may read the buffer as a C string. If no buffer can be made, the output stays null.
    if (SUCCEEDED(D3DXCreateBuffer(DWORD(text.size() + 1), &buffer)) && buffer)
    {
        std::memcpy(buffer->GetBufferPointer(), text.c_str(), text.size() + 1);
        *out = buffer;
    }
}

// ---------------------------------------------------------------------------
// The effect

class Effect final : public D3DUnknown<ID3DXEffect>
{
public:
    // The first technique is current until another is set, as effects that
    // never choose one are drawn by it.
    Effect(IDirect3DDevice9* device, ParsedEffect&& parsed) : m_device(device), m_parsed(std::move(parsed))
    {
        // The effect holds its own reference on the device until OnRelease. m_technique must point
        // into m_parsed, not into the argument, and from here on the record vectors may not grow
        // or shrink: handles, m_technique and m_pass are addresses of their elements.
        m_device->AddRef();
        if (!m_parsed.techniques.empty())
            m_technique = &m_parsed.techniques.front();
    }

    bool AnswersAlso(REFIID riid) const override { return riid == IID_ID3DXEffect; }

    void OnRelease() override
    {
        // End comes first because it still sets states and shaders on the device, whose reference
        // is therefore given back last.
        if (m_begun)
            End();
        for (ProgramRef& program : m_parsed.programs)
        {
            if (program.vertexShader)
                program.vertexShader->Release();
            if (program.pixelShader)
                program.pixelShader->Release();
            if (program.constants)
                program.constants->Release();
        }
        for (ParameterRecord& parameter : m_parsed.parameters)
            if (parameter.textureValue)
                parameter.textureValue->Release();
        m_device->Release();
    }

    // Compiles every program the passes name; the messages of all failures.
    bool Compile(std::string& errors)
    {
        // All programs are tried even after a failure, so that one call reports on every one of
        // them. The macro and include arguments are null because the text is already preprocessed.
        for (ProgramRef& program : m_parsed.programs)
        {
            ID3DXBuffer* code = nullptr;
            ID3DXBuffer* messages = nullptr;
            const HRESULT hr = D3DXCompileShader(m_parsed.hlsl.c_str(), UINT(m_parsed.hlsl.size()), nullptr, nullptr,
                                                 program.entry.c_str(), program.profile.c_str(), 0, &code, &messages,
                                                 &program.constants);
            if (messages)
            {
                // Messages that come with a success, such as warnings, are dropped, because
                // Compile takes an empty errors string as success.
                if (FAILED(hr) && messages->GetBufferPointer())
                    errors += static_cast<const char*>(messages->GetBufferPointer());
                messages->Release();
            }
            if (FAILED(hr) || !code)
            {
                // A failure without a message must still leave some text, or Compile would return
                // true.
                if (errors.empty())
                    errors = "cannot compile " + program.entry;
                if (code)
                    code->Release();
                continue;
            }
            const DWORD* bytes = static_cast<const DWORD*>(code->GetBufferPointer());
            const HRESULT made = program.pixel ? m_device->CreatePixelShader(bytes, &program.pixelShader)
                                               : m_device->CreateVertexShader(bytes, &program.vertexShader);
            // bytes points into this buffer, so it may be released only after the shader has been
            // created.
            code->Release();
            if (FAILED(made))
                errors += "cannot create the program of " + program.entry + "\n";
        }
        return errors.empty();
    }

    HRESULT GetDesc(D3DXEFFECT_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        desc->Parameters = UINT(m_parsed.parameters.size());
        desc->Techniques = UINT(m_parsed.techniques.size());
        return D3D_OK;
    }

    D3DXHANDLE GetTechnique(UINT index) override
    {
        return index < m_parsed.techniques.size() ? HandleOf(m_parsed.techniques[index]) : nullptr;
    }

    D3DXHANDLE GetTechniqueByName(const char* name) override
    {
        const TechniqueRecord* technique = FindTechnique(name);
        return technique ? HandleOf(*technique) : nullptr;
    }

    HRESULT GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override
    {
        const TechniqueRecord* technique = FindTechnique(handle);
        if (!technique || !desc)
            return D3DERR_INVALIDCALL;
        desc->Name = technique->name.c_str();
        desc->Passes = UINT(technique->passes.size());
        return D3D_OK;
    }

    D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override
    {
        // Parameters have no members or elements here, so a parent finds nothing.
        return !parent && index < m_parsed.parameters.size() ? HandleOf(m_parsed.parameters[index]) : nullptr;
    }

    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override
    {
        if (parent || !name)
            return nullptr;
        for (const ParameterRecord& parameter : m_parsed.parameters)
            if (parameter.name == name)
                return HandleOf(parameter);
        return nullptr;
    }

    D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) override
    {
        if (parent || !semantic)
            return nullptr;
        // Semantics are compared without regard to case, unlike names, and the first declared
        // match wins.
        for (const ParameterRecord& parameter : m_parsed.parameters)
            if (!parameter.semantic.empty() && strcasecmp(parameter.semantic.c_str(), semantic) == 0)
                return HandleOf(parameter);
        return nullptr;
    }

    HRESULT GetParameterDesc(D3DXHANDLE handle, D3DXPARAMETER_DESC* desc) override
    {
        ParameterRecord* parameter = FindParameter(handle);
        if (!parameter || !desc)
            return D3DERR_INVALIDCALL;
        desc->Name = parameter->name.c_str();
        desc->Semantic = parameter->semantic.empty() ? nullptr : parameter->semantic.c_str();
        return D3D_OK;
    }

    HRESULT SetTechnique(D3DXHANDLE handle) override
    {
        // An unknown handle leaves no technique current, and Begin then refuses until a valid one
        // is set.
        m_technique = FindTechnique(handle);
        return m_technique ? D3D_OK : D3DERR_INVALIDCALL;
    }

    D3DXHANDLE GetCurrentTechnique() override { return m_technique ? HandleOf(*m_technique) : nullptr; }

    HRESULT Begin(UINT* passes, DWORD /*flags*/) override
    {
        if (passes)
            *passes = 0;
        // Begin calls do not nest: a second one before End would overwrite the saved shaders.
        // passes is already 0 by then, so a caller that loops on it draws nothing.
        if (!m_technique || m_begun)
            return D3DERR_INVALIDCALL;
        m_begun = true;
        // Each Get adds a reference, which End releases. Render and sampler states are saved
        // later, one by one, when a pass first changes them.
        m_device->GetVertexShader(&m_savedVertexShader);
        m_device->GetPixelShader(&m_savedPixelShader);
        if (passes)
            *passes = UINT(m_technique->passes.size());
        return D3D_OK;
    }

    HRESULT BeginPass(UINT index) override
    {
        if (!m_begun || !m_technique || index >= m_technique->passes.size() || m_pass)
            return D3DERR_INVALIDCALL;
        m_pass = &m_technique->passes[index];
        for (const auto& [state, value] : m_pass->states)
        {
            // Only the value from before the first change is saved. If ZEnable is 1 and pass 0
            // sets it to 0, pass 1 finds the entry and does not save the 0, so End puts back 1.
            if (!m_savedRender.count(state))
            {
                DWORD old = 0;
                m_device->GetRenderState(D3DRENDERSTATETYPE(state), &old);
                m_savedRender[state] = old;
            }
            SetRenderStateThrough(m_device, state, value);
        }
        ProgramRef* vertex = ProgramAt(m_pass->vertexProgram);
        ProgramRef* pixel = ProgramAt(m_pass->pixelProgram);
        // A pass without a vertex or pixel program sets null, which selects the fixed-function
        // stage instead of keeping the previous pass's shader.
        m_device->SetVertexShader(vertex ? vertex->vertexShader : nullptr);
        m_device->SetPixelShader(pixel ? pixel->pixelShader : nullptr);
        BindSamplers(vertex);
        BindSamplers(pixel);
        // Uploads the parameters as they are now; constants changed during the pass need another
        // CommitChanges before the draw.
        return CommitChanges();
    }

    HRESULT CommitChanges() override
    {
        if (!m_pass)
            return D3DERR_INVALIDCALL;
        for (int index : {m_pass->vertexProgram, m_pass->pixelProgram})
            if (ProgramRef* program = ProgramAt(index))
                Upload(*program);
        return D3D_OK;
    }

    HRESULT EndPass() override
    {
        if (!m_pass)
            return D3DERR_INVALIDCALL;
        // Device states stay as the pass left them, so a following pass starts from them; only End
        // restores.
        m_pass = nullptr;
        return D3D_OK;
    }

    HRESULT End() override
    {
        if (!m_begun)
            return D3DERR_INVALIDCALL;
        m_pass = nullptr;
        m_begun = false;
        for (const auto& [state, value] : m_savedRender)
            SetRenderStateThrough(m_device, state, value);
        // Cleared so that the next Begin and its passes save the states current then and not these
        // old ones.
        m_savedRender.clear();
        for (const auto& [key, value] : m_savedSampler)
            SetSamplerStateThrough(m_device, key.first, key.second, value);
        m_savedSampler.clear();
        // The saved shaders are set before their references are dropped, as the one taken in Begin
        // may be the last that keeps them alive. Null is set as well: it means that no shader was
        // bound.
        m_device->SetVertexShader(m_savedVertexShader);
        m_device->SetPixelShader(m_savedPixelShader);
        if (m_savedVertexShader)
            m_savedVertexShader->Release();
        if (m_savedPixelShader)
            m_savedPixelShader->Release();
        m_savedVertexShader = nullptr;
        m_savedPixelShader = nullptr;
        return D3D_OK;
    }

    HRESULT SetMatrix(D3DXHANDLE handle, const D3DMATRIX* matrix) override { return SetMatrices(handle, matrix, 1, false); }

    HRESULT SetMatrixTranspose(D3DXHANDLE handle, const D3DMATRIX* matrix) override
    {
        return SetMatrices(handle, matrix, 1, true);
    }

    HRESULT SetMatrixTransposeArray(D3DXHANDLE handle, const D3DMATRIX* matrices, UINT count) override
    {
        return SetMatrices(handle, matrices, count, true);
    }

    HRESULT SetVector(D3DXHANDLE handle, const D3DXVECTOR4* vector) override
    {
        ParameterRecord* parameter = FindParameter(handle);
        // Texture parameters are refused here and in SetMatrices, so their kind stays 0 and Upload
        // passes them over.
        if (!parameter || parameter->texture || !vector)
            return D3DERR_INVALIDCALL;
        // kind and values change together, so a parameter that held matrices turns into a vector
        // of four floats. GetVector relies on kind 1 to mean that four values are there.
        parameter->kind = 1;
        parameter->values = {vector->x, vector->y, vector->z, vector->w};
        return D3D_OK;
    }

    HRESULT GetVector(D3DXHANDLE handle, D3DXVECTOR4* vector) override
    {
        ParameterRecord* parameter = FindParameter(handle);
        if (!parameter || !vector || parameter->kind != 1)
            return D3DERR_INVALIDCALL;
        *vector = {parameter->values[0], parameter->values[1], parameter->values[2], parameter->values[3]};
        return D3D_OK;
    }

    HRESULT SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) override
    {
        ParameterRecord* parameter = FindParameter(handle);
        if (!parameter || !parameter->texture)
            return D3DERR_INVALIDCALL;
        // The new texture gains its reference before the old one loses its own; setting the same
        // texture again could otherwise free it in between. Null clears the parameter.
        if (texture)
            texture->AddRef();
        if (parameter->textureValue)
            parameter->textureValue->Release();
        parameter->textureValue = texture;
        return D3D_OK;
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        m_device->AddRef();
        *device = m_device;
        return D3D_OK;
    }

private:
    template <class Record>
    static D3DXHANDLE HandleOf(const Record& record)
    {
        // A handle is the record's address, cast to the string type of D3DXHANDLE; it must not be
        // read as text.
        return reinterpret_cast<D3DXHANDLE>(&record);
    }

    // A handle that is one of the records, else a name.
    TechniqueRecord* FindTechnique(D3DXHANDLE handle)
    {
        if (!handle)
            return nullptr;
        // Addresses are compared first, which reads nothing through the handle. Only a handle that
        // matches none of them is taken as a zero-terminated name, compared with case.
        for (TechniqueRecord& technique : m_parsed.techniques)
            if (HandleOf(technique) == handle)
                return &technique;
        for (TechniqueRecord& technique : m_parsed.techniques)
            if (technique.name == handle)
                return &technique;
        return nullptr;
    }

    ParameterRecord* FindParameter(D3DXHANDLE handle)
    {
        if (!handle)
            return nullptr;
        for (ParameterRecord& parameter : m_parsed.parameters)
            if (HandleOf(parameter) == handle)
                return &parameter;
        for (ParameterRecord& parameter : m_parsed.parameters)
            if (parameter.name == handle)
                return &parameter;
        return nullptr;
    }

    ProgramRef* ProgramAt(int index)
    {
        return index >= 0 && size_t(index) < m_parsed.programs.size() ? &m_parsed.programs[size_t(index)] : nullptr;
    }

    HRESULT SetMatrices(D3DXHANDLE handle, const D3DMATRIX* matrices, UINT count, bool transpose)
    {
        ParameterRecord* parameter = FindParameter(handle);
        // The count is held to 1 to 1024 matrices, at most 16384 floats, before the store is
        // resized.
        if (!parameter || parameter->texture || !matrices || count == 0 || count > 1024)
            return D3DERR_INVALIDCALL;
        parameter->kind = 2;
        parameter->values.resize(size_t(count) * 16);
        // Values are laid out matrix by matrix and row by row: m = 1, r = 2, c = 3 goes to 16 + 11
        // = 27. With transpose that place is read from m[3][2] of the second matrix.
        for (UINT m = 0; m < count; ++m)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    parameter->values[m * 16 + size_t(r * 4 + c)] = transpose ? matrices[m].m[c][r] : matrices[m].m[r][c];
        return D3D_OK;
    }

    // The effect's parameters into the program's registers.
    void Upload(ProgramRef& program)
    {
        if (!program.constants)
            return;
        for (const ParameterRecord& parameter : m_parsed.parameters)
        {
            if (parameter.kind == 0)
                continue;
            // The search by name is made for each program, since the same parameter may sit in
            // different registers; one that the program does not use has no constant and is passed
            // over.
            D3DXHANDLE constant = program.constants->GetConstantByName(nullptr, parameter.name.c_str());
            if (!constant)
                continue;
            if (parameter.kind == 1)
            {
                const D3DXVECTOR4 v = {parameter.values[0], parameter.values[1], parameter.values[2],
                                       parameter.values[3]};
                program.constants->SetVector(m_device, constant, &v);
                continue;
            }
            // The floats are copied into D3DMATRIX objects because SetMatrixArray takes those; 32
            // values give 2 matrices.
            std::vector<D3DMATRIX> matrices(parameter.values.size() / 16);
            for (size_t m = 0; m < matrices.size(); ++m)
                std::memcpy(&matrices[m], &parameter.values[m * 16], sizeof(D3DMATRIX));
            program.constants->SetMatrixArray(m_device, constant, matrices.data(), UINT(matrices.size()));
        }
    }

    // Each sampler the program reads: its texture and its states.
    void BindSamplers(ProgramRef* program)
    {
        if (!program || !program->constants)
            return;
        for (const SamplerRecord& sampler : m_parsed.samplers)
        {
            D3DXHANDLE constant = program->constants->GetConstantByName(nullptr, sampler.name.c_str());
            if (!constant)
                continue;
            const UINT stage = program->constants->GetSamplerIndex(constant);
            // Only stages 0 to 15 are bound; this also passes over the huge number that an
            // unsigned -1 would be.
            if (stage >= 16)
                continue;
            // Stays null when the sampler names no texture, the name is unknown or nothing has
            // been set; the stage is then cleared instead of keeping an older texture.
            IDirect3DBaseTexture9* texture = nullptr;
            for (const ParameterRecord& parameter : m_parsed.parameters)
                if (parameter.texture && parameter.name == sampler.texture)
                    texture = parameter.textureValue;
            m_device->SetTexture(stage, texture);
            for (const auto& [type, value] : sampler.states)
            {
                // Saved by stage and type together, since one type can be set on several stages.
                // As with render states, the first value found is the one End restores.
                const std::pair<DWORD, DWORD> key(stage, type);
                if (!m_savedSampler.count(key))
                {
                    DWORD old = 0;
                    m_device->GetSamplerState(stage, D3DSAMPLERSTATETYPE(type), &old);
                    m_savedSampler[key] = old;
                }
                SetSamplerStateThrough(m_device, stage, type, value);
            }
        }
    }

    IDirect3DDevice9* m_device;
    ParsedEffect m_parsed;
    TechniqueRecord* m_technique = nullptr;
    PassRecord* m_pass = nullptr;
    bool m_begun = false;
    std::map<DWORD, DWORD> m_savedRender;
    std::map<std::pair<DWORD, DWORD>, DWORD> m_savedSampler;
    IDirect3DVertexShader9* m_savedVertexShader = nullptr;
    IDirect3DPixelShader9* m_savedPixelShader = nullptr;
};

} // namespace

void D3DXSetEffectStateHooks(const D3DXEffectStateHooks* hooks)
{
    // Also reaches effects that already exist, because the pointer is read at each state change.
    s_hooks = hooks;
}

bool D3DXParseEffectText(const char* text, UINT length, const char* name, std::string* hlsl, std::string* error)
{
    // Needs no device and compiles nothing. Both outputs are written whether or not the parse
    // succeeds: after a parse error hlsl holds the text blanked up to that point, after a
    // preprocessor error it is empty.
    ParsedEffect parsed;
    std::string message;
    const bool ok = text && ParseEffect(text, length, nullptr, nullptr, name ? name : "effect", parsed, message);
    if (hlsl)
        *hlsl = parsed.hlsl;
    if (error)
        *error = message;
    return ok;
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD /*flags*/, void* /*pool*/, ID3DXEffect** effect,
                         ID3DXBuffer** compilationErrors)
{
    if (compilationErrors)
        *compilationErrors = nullptr;
    if (!effect)
        return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device || !srcData)
        return D3DERR_INVALIDCALL;
    // The length may count a closing zero.
    UINT length = srcDataLen;
    const char* text = static_cast<const char*>(srcData);
    // Every zero at the end goes: 'ab' followed by two zeros, with length 4, becomes length 2.
    while (length > 0 && text[length - 1] == '\0')
        --length;
    ParsedEffect parsed;
    std::string error;
    if (!ParseEffect(text, length, defines, include, "effect", parsed, error))
    {
        SetOut(compilationErrors, error);
        return D3DERR_INVALIDCALL;
    }
    // parsed is moved from and must not be used after this line. The caller gets the effect only
    // when all its programs have compiled.
    Effect* made = new Effect(device, std::move(parsed));
    if (!made->Compile(error))
    {
        SetOut(compilationErrors, error);
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    *effect = made;
    return D3D_OK;
}

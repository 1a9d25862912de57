/*
 * Turns one HLSL entry point into GLSL 3.30 text and a ProgramRecord of its inputs, samplers,
 * constants and register ranges. CompileHlsl drives the work: preprocessed text is parsed into a
 * SourcePlan, then rewritten and compiled by glslang twice, first to learn which uniforms are
 * live, then with their registers fixed, and the second SPIR-V goes through SPIRV-Cross. The
 * plan's uniform list is the shared state: PlanSource fills it, the first pass sets live,
 * AssignHlslRegisters sets set, index and count, and the later steps read those, so the order
 * cannot change.
 */
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"

#include "platform/d3dx9/d3dx9_hlsl_limits.h"
#include "platform/d3dx9/d3dx9_hlsl_preprocessor.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// glslang keeps process-wide tables; one initialisation serves every compile.
void InitGlslang()
{
    // CompileHlsl comes here before it takes the compile mutex, so this flag alone makes
    // concurrent first callers wait until InitializeProcess has returned.
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Compiles are run one at a time: glslang's pools are per thread, but its
// symbol-table set-up is shared.
std::mutex& CompileMutex()
{
    // A local static is built on first use and C++ makes that thread-safe, so the mutex is ready
    // however early a compile is asked for.
    static std::mutex mutex;
    return mutex;
}

// Used for parsing and linking in both passes, so the two judge the source by the same rules.
// EShMsgHlslOffsets makes block members follow HLSL packing, on which the register layout of the
// rewritten blocks depends.
constexpr EShMessages kMessages =
    EShMessages(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules | EShMsgHlslDX9Compatible | EShMsgHlslOffsets);

// "ERROR: file:12: text" -> "file(12): error: text"; summary lines go.
std::string ConvertLog(const std::string& log)
{
    std::string out;
    size_t p = 0;
    while (p < log.size())
    {
        size_t end = log.find('\n', p);
        // A last line without a newline ends at log.size(); p then becomes size + 1 and the loop
        // stops.
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(p, end - p);
        p = end + 1;
        const char* kind = nullptr;
        if (line.rfind("ERROR: ", 0) == 0)
            kind = "error";
        else if (line.rfind("WARNING: ", 0) == 0)
            kind = "warning";
        if (kind == nullptr)
        {
            // "name(3): error at column 5, HLSL parsing failed." repeats an error.
            continue;
        }
        // The lower-case kind is as long as the upper-case word it stands for, so its length plus
        // 2 skips the word, the colon and the space: 5 + 2 for "ERROR: ", 7 + 2 for "WARNING: ".
        std::string rest = line.substr(std::strlen(kind) + 2);
        size_t colon = rest.find(':');
        size_t colon2 = colon == std::string::npos ? std::string::npos : rest.find(':', colon + 1);
        // Takes the message as placed only if pure digits stand between the first two colons. The
        // test colon2 > colon + 1 is needed because all_of is true for an empty range, so "a::b"
        // would pass as having a line number.
        bool placed = colon2 != std::string::npos && colon2 > colon + 1 &&
                      std::all_of(rest.begin() + colon + 1, rest.begin() + colon2,
                                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        if (placed)
        {
            std::string file = rest.substr(0, colon);
            std::string number = rest.substr(colon + 1, colon2 - colon - 1);
            size_t text = rest.find_first_not_of(' ', colon2 + 1);
            out += file + "(" + number + "): " + kind + ": " + (text == std::string::npos ? "" : rest.substr(text)) +
                   "\n";
        }
        else if (rest.find("compilation errors") == std::string::npos &&
                 rest.find("compilation error.") == std::string::npos)
            out += std::string(kind) + ": " + rest + "\n";
    }
    // If no line had a known form but the log still speaks of an error, the raw log is handed on,
    // so that a failure does not end without any text.
    if (out.empty() && !log.empty() && log.find("ERROR") != std::string::npos)
        out = log;
    return out;
}

EShLanguage Language(ProgramStage stage)
{
    return stage == ProgramStage::Vertex ? EShLangVertex : EShLangFragment;
}

// Has to run before parse, which reads these settings.
void SetEnvironment(glslang::TShader& shader, EShLanguage language)
{
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write each HLSL semantic into the SPIR-V as a decoration. SpirvToGlsl reads it
    // back to name varyings and vertex attributes; without it only the variable names would be
    // left to go by.
    shader.setEnvTargetHlslFunctionality1();
    // Locations and bindings the source does not give are filled in by glslang. SpirvToGlsl later
    // reads the locations of vertex inputs and pixel outputs.
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
}

// A parsed and linked program; the program goes before its shader.
struct GlslangRun
{
    // Members are destroyed in reverse order. The program holds the raw pointer given to
    // addShader, so the shader must be declared first to outlive it.
    std::unique_ptr<glslang::TShader> shader;
    std::unique_ptr<glslang::TProgram> program;
};

// On success run holds the shader and the linked program, from which the caller takes the
// reflection or the intermediate code. After a failed parse run.program is still null, so run must
// not be used when this returns false.
bool ParseAndLink(const std::string& text, const std::string& name, ProgramStage stage, const std::string& entry,
                  GlslangRun& run, std::string& messages)
{
    EShLanguage language = Language(stage);
    run.shader = std::make_unique<glslang::TShader>(language);
    // setStringsWithLengthsAndNames keeps these pointers and copies nothing, so the arrays, text
    // and name must stay alive until parse has read them.
    const char* strings[] = {text.c_str()};
    const int lengths[] = {int(text.size())};
    const char* names[] = {name.c_str()};
    run.shader->setStringsWithLengthsAndNames(strings, lengths, names, 1);
    run.shader->setEntryPoint(entry.c_str());
    SetEnvironment(*run.shader, language);
    bool ok = run.shader->parse(GetDefaultResources(), 100, false, kMessages);
    // The log is converted before the result is looked at, so warnings of a successful parse reach
    // messages too.
    messages += ConvertLog(run.shader->getInfoLog());
    if (!ok)
        return false;
    run.program = std::make_unique<glslang::TProgram>();
    run.program->addShader(run.shader.get());
    // mapIO needs a linked program, and it is the step that carries out the automatic mapping
    // asked for in SetEnvironment.
    if (!run.program->link(kMessages) || !run.program->mapIO())
    {
        std::string log = ConvertLog(run.program->getInfoLog());
        messages += log.empty() ? name + "(1): error: the program does not link\n" : log;
        return false;
    }
    return true;
}

// Reflection may name an array with a subscript. "bones[0]" becomes "bones", the name PlanSource
// recorded, so that CompileHlsl can match the two.
std::string StripArrayIndex(std::string name)
{
    size_t bracket = name.find('[');
    if (bracket != std::string::npos)
        name.resize(bracket);
    return name;
}

// ---------------------------------------------------------------------------
// Rewriting the source

struct Edit
{
    // begin and end are byte offsets into the preprocessed text, with end one past the last byte
    // replaced.
    size_t begin;
    size_t end;
    std::string text;
};

// Applies non-overlapping edits; the lines a replaced range held stay as
// empty lines so that every later line keeps its number.
std::string ApplyEdits(std::string_view text, std::vector<Edit> edits)
{
    // Edits arrive unsorted, those of the entry's interface first and those of the global
    // declarations after them, while the copy below runs once from front to back.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(text.size() + 256);
    size_t at = 0;
    for (const Edit& e : edits)
    {
        // An edit that starts inside a range already replaced is dropped: after an edit of 10 to
        // 20, one that begins at 15 is skipped.
        if (e.begin < at)
            continue;
        out.append(text.substr(at, e.begin - at));
        out += e.text;
        // This keeps line numbers only if the replacement text has no newline of its own, so code
        // that builds edits must separate its parts with spaces.
        out.append(size_t(std::count(text.begin() + e.begin, text.begin() + e.end, '\n')), '\n');
        at = e.end;
    }
    out.append(text.substr(at));
    return out;
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "TEXCOORD" + index: the base name without digits and its number.
void SplitSemantic(const std::string& semantic, std::string& base, unsigned& index)
{
    std::string upper = UpperCase(semantic);
    // Only trailing digits count as the index: "texcoord12" gives "TEXCOORD" and 12. Without
    // digits the index is 0, so COLOR and COLOR0 come out the same.
    size_t p = upper.size();
    while (p > 0 && std::isdigit(static_cast<unsigned char>(upper[p - 1])))
        --p;
    base = upper.substr(0, p);
    index = p < upper.size() ? unsigned(std::strtoul(upper.c_str() + p, nullptr, 10)) : 0;
}

// Brings a semantic to one spelling: "color" and "COLOR0" both give "COLOR0". The vertex and pixel
// programs are compiled apart and their varyings meet by name, so both stages must build the name
// here.
std::string VaryingName(const std::string& semantic)
{
    std::string base;
    unsigned index = 0;
    SplitSemantic(semantic, base, index);
    return base + std::to_string(index);
}

// The register set, not the declared type, picks the base type: an int3 bound to a c register is
// declared float3. Each block so holds a single base type, which SPIRV-Cross requires of a block
// it is to flatten.
std::string TypeForSet(const HlslUniform& u, char set)
{
    std::string base = set == 'i' ? "int" : set == 'b' ? "bool" : "float";
    if (u.type.matrix)
        return base + std::to_string(u.type.rows) + "x" + std::to_string(u.type.columns);
    if (u.type.columns > 1)
        return base + std::to_string(u.type.columns);
    return base;
}

std::string ArraySuffix(const HlslUniform& u)
{
    return u.elements ? "[" + std::to_string(u.elements) + "]" : std::string();
}

// Dimension 0, which MakeProgramConstant reports as the plain D3DXPT_SAMPLER, is declared as a
// sampler2D, just like 2.
std::string SamplerTypeName(const HlslTypeInfo& type)
{
    switch (type.samplerDimension)
    {
    case 1:
        return "sampler1D";
    case 3:
        return "sampler3D";
    case 4:
        return "samplerCUBE";
    default:
        return "sampler2D";
    }
}

// RewriteSource writes these names into the source and SpirvToGlsl recognises the blocks by them,
// so both must take them from here.
const char* BlockName(char set)
{
    return set == 'c' ? "zp_const_c" : set == 'i' ? "zp_const_i" : "zp_const_b";
}

// uniforms and uniformGlobal grow together: uniforms[k] was made from
// source.globals[uniformGlobal[k]]. Token and edit offsets count bytes of the text PlanSource
// parsed, so RewriteSource must be given that same text.
struct SourcePlan
{
    HlslProgramSource source;
    std::vector<HlslUniform> uniforms;
    std::vector<size_t> uniformGlobal; // the global each uniform came from
    std::vector<Edit> fixedEdits;      // semantics and input types
    const HlslFunctionDecl* entry = nullptr;
};

size_t TokenEnd(const HlslProgramSource& s, size_t token)
{
    const HlslToken& t = s.tokens.tokens[token];
    return t.offset + t.text.size();
}

// typeTokenEnd is one past the last token of the type, hence the - 1. A type of several tokens is
// replaced as a whole.
void EditType(const HlslProgramSource& s, const HlslDeclarator& d, const std::string& type, std::vector<Edit>& edits)
{
    edits.push_back({s.tokens.tokens[d.typeToken].offset, TokenEnd(s, d.typeTokenEnd - 1), type});
}

// semanticToken is used unchecked, so a caller must first make sure that the declarator has a
// semantic.
void EditSemantic(const HlslProgramSource& s, const HlslDeclarator& d, const std::string& semantic,
                  std::vector<Edit>& edits)
{
    edits.push_back({s.tokens.tokens[d.semanticToken].offset, TokenEnd(s, d.semanticToken), semantic});
}

// What the entry's interface semantics become for glslang: the position
// output (and a pixel program's position input) is the built-in position,
// pixel colours go to their targets, depth to the depth output; vertex
// inputs are floats whatever their declared type, as the vertex streams give.
std::string MappedSemantic(const std::string& semantic, ProgramStage stage, bool output)
{
    std::string base;
    unsigned index = 0;
    SplitSemantic(semantic, base, index);
    // Only index 0 is the built-in position. POSITION1 falls through and stays an ordinary
    // varying.
    if (stage == ProgramStage::Vertex && output && (base == "POSITION" || base == "SV_POSITION") && index == 0)
        return "SV_Position";
    if (stage == ProgramStage::Pixel && !output && (base == "POSITION" || base == "SV_POSITION") && index == 0)
        return "SV_Position";
    // The index is kept: a pixel output COLOR2 becomes SV_Target2. COLOR as a vertex output or a
    // pixel input is not touched, since there it is an interpolator.
    if (stage == ProgramStage::Pixel && output && (base == "COLOR" || base == "SV_TARGET"))
        return "SV_Target" + std::to_string(index);
    if (stage == ProgramStage::Pixel && output && (base == "DEPTH" || base == "SV_DEPTH") && index == 0)
        return "SV_Depth";
    // An empty result tells MapDeclarator to leave the semantic as written.
    return std::string();
}

// Works down through nested structures to the members that carry semantics, and adds edits for
// them. A structure's members are edited where the structure is declared, not at the parameter
// that uses it.
void MapDeclarator(const HlslProgramSource& s, const HlslDeclarator& d, ProgramStage stage, bool output,
                   std::vector<Edit>& edits, std::set<std::string>& doneStructs)
{
    if (const HlslStructDecl* st = s.FindStruct(d.type))
    {
        // Two parameters of one structure type would otherwise add the same edits twice. The key
        // holds the direction, "VSOut/out" or "VSOut/in", because the mapping differs between the
        // two.
        if (!doneStructs.insert(st->name + (output ? "/out" : "/in")).second)
            return;
        for (const HlslDeclarator& m : st->members)
            MapDeclarator(s, m, stage, output, edits, doneStructs);
        return;
    }
    if (!d.semantic.empty())
    {
        std::string mapped = MappedSemantic(d.semantic, stage, output);
        if (!mapped.empty())
            EditSemantic(s, d, mapped, edits);
    }
    // Vertex inputs keep their semantics, as MappedSemantic has no case for them; only their
    // integer types change. "int4" becomes "float4", "int1" becomes "float1" and "int" becomes
    // "float", while matrices stay as they are.
    HlslTypeInfo info = DescribeHlslType(d.type);
    // A one-component vector ("int1") stays a vector, which may be indexed.
    if (stage == ProgramStage::Vertex && !output && info.base == HlslTypeInfo::Int && !info.matrix)
        EditType(s, d,
                 info.columns > 1 || (!d.type.empty() && d.type.back() == '1') ? "float" + std::to_string(info.columns)
                                                                               : "float",
                 edits);
}

// Collects what both rewrites need: the uniforms and the edits to the entry's interface. Liveness
// and registers are not known yet and are set on plan.uniforms later. If it returns false the plan
// may be half filled and must not be used.
bool PlanSource(const std::string& text, const HlslCompileRequest& request, ProgramStage stage, SourcePlan& plan,
                std::string& messages)
{
    std::string error;
    if (!ParseHlslSource(text, request.sourceName, plan.source, error) ||
        !CheckHlslTokenLimits(plan.source.tokens, error))
    {
        messages += error + "\n";
        return false;
    }
    const HlslProgramSource& s = plan.source;
    plan.entry = s.FindFunction(request.entry);
    if (plan.entry == nullptr)
    {
        messages += request.sourceName + "(1): error: entry point '" + request.entry + "' not found\n";
        return false;
    }
    bool rowMajorDefault = (request.flags & D3DXSHADER_PACKMATRIX_ROWMAJOR) != 0;
    for (size_t g = 0; g < s.globals.size(); ++g)
    {
        const HlslDeclarator& d = s.globals[g];
        // Globals with these modifiers get no register. They are not entered in the uniform list,
        // so RewriteSource leaves their declarations alone.
        if (d.Has("static") || d.Has("const") || d.Has("groupshared"))
            continue;
        HlslTypeInfo info = DescribeHlslType(d.type);
        // Textures are no constants either, but unlike the globals above their declarations are
        // taken out by RewriteSource.
        if (info.base == HlslTypeInfo::Texture)
            continue;
        if (info.base == HlslTypeInfo::Unknown)
        {
            messages += s.Where(d.nameToken) + ": error: uniform '" + d.name + "' of type '" + d.type +
                        "' is not supported (structures and other types cannot be constants)\n";
            return false;
        }
        if (info.base == HlslTypeInfo::Sampler && d.elements)
        {
            messages += s.Where(d.nameToken) + ": error: sampler arrays are not supported ('" + d.name + "')\n";
            return false;
        }
        HlslUniform u;
        u.name = d.name;
        u.type = info;
        u.elements = d.elements;
        // A modifier on the declaration wins over the request's flag, which only sets the default.
        // With the flag set, a plain float4x3 takes 4 registers, one per row; marked column_major
        // it takes 3.
        u.rowMajor = d.Has("row_major") || (rowMajorDefault && !d.Has("column_major"));
        // A zero register letter means that the source gives no register; HlslRegisterSet and
        // AssignHlslRegisters both test for that.
        u.explicitSet = d.registerLetter;
        u.explicitIndex = d.registerIndex;
        u.defaults = d.initializer;
        u.where = s.Where(d.nameToken);
        plan.uniforms.push_back(std::move(u));
        plan.uniformGlobal.push_back(g);
    }
    std::set<std::string> doneStructs;
    const HlslFunctionDecl& e = *plan.entry;
    // The return value is dressed up as a declarator so that MapDeclarator can treat it like an
    // out parameter. Only the type, the semantic and their tokens are set, which is all that
    // MapDeclarator reads.
    HlslDeclarator ret;
    ret.type = e.returnType;
    ret.semantic = e.semantic;
    ret.semanticToken = e.semanticToken;
    ret.typeToken = e.returnTypeToken;
    ret.typeTokenEnd = e.returnTypeToken + 1;
    if (ret.type != "void")
        MapDeclarator(s, ret, stage, true, plan.fixedEdits, doneStructs);
    for (const HlslDeclarator& p : e.parameters)
    {
        if (p.Has("uniform"))
            continue;
        // An inout parameter is mapped in both directions, an out parameter only as output, and
        // one with neither word only as input.
        bool out = p.Has("out") || p.Has("inout");
        bool in = !p.Has("out");
        if (out)
            MapDeclarator(s, p, stage, true, plan.fixedEdits, doneStructs);
        if (in)
            MapDeclarator(s, p, stage, false, plan.fixedEdits, doneStructs);
    }
    return true;
}

// The source with the uniforms moved into one block per register set; with
// final set, each live uniform sits at its register and the unused ones
// become plain statics.
std::string RewriteSource(const std::string& text, const SourcePlan& plan, bool final)
{
    const HlslProgramSource& s = plan.source;
    // Both passes start from the same interface edits, so they differ only in how the uniforms are
    // declared.
    std::vector<Edit> edits = plan.fixedEdits;
    std::map<size_t, const HlslUniform*> byGlobal;
    for (size_t u = 0; u < plan.uniforms.size(); ++u)
        byGlobal[plan.uniformGlobal[u]] = &plan.uniforms[u];
    std::string blocks;
    for (char set : {'c', 'i', 'b'})
    {
        std::string members;
        for (const HlslUniform& u : plan.uniforms)
        {
            // HlslRegisterSet is asked rather than u.set, because in the first pass
            // AssignHlslRegisters has not run yet. Samplers cannot be block members and are
            // declared one by one further down.
            if (u.type.base == HlslTypeInfo::Sampler || HlslRegisterSet(u) != set)
                continue;
            // After the assignment a negative index marks a uniform the program does not read. The
            // first pass must not test it, as no uniform has a register then.
            if (final && u.index < 0)
                continue;
            members += u.rowMajor && u.type.matrix ? "row_major " : "";
            members += TypeForSet(u, set) + " " + u.name + ArraySuffix(u);
            // The c is block syntax here, whatever the register set. Each packoffset step is 16
            // bytes, so the member at register 12 starts at byte 192 and ends up as element 12 of
            // the flattened array. A boolean at b3 likewise gets a 16-byte slot of its own.
            if (final)
                members += " : packoffset(c" + std::to_string(u.index) + ")";
            members += "; ";
        }
        if (!members.empty())
            blocks += std::string("cbuffer ") + BlockName(set) + " { " + members + "}; ";
    }
    bool blocksPlaced = false;
    for (const HlslItem& item : s.items)
    {
        if (item.kind == HlslItem::Struct)
        {
            // Declarator types are rewritten inside structures by the fixed edits.
            continue;
        }
        if (item.kind != HlslItem::Variables)
            continue;
        // The whole declaration is replaced, so each uniform in it must reappear, in a block or
        // here. If only a of "float a, b;" is live, a moves into the block and "static float b;"
        // stays. Initial values are not written back; they travel in u.defaults to
        // MakeProgramConstant.
        std::string replacement;
        bool touched = false;
        for (size_t g : item.variables)
        {
            const HlslDeclarator& d = s.globals[g];
            auto found = byGlobal.find(g);
            if (found == byGlobal.end())
            {
                if (DescribeHlslType(d.type).base == HlslTypeInfo::Texture && !d.Has("static"))
                    touched = true; // textures are effect objects: dropped
                continue;
            }
            touched = true;
            const HlslUniform& u = *found->second;
            if (u.type.base == HlslTypeInfo::Sampler)
                replacement += SamplerTypeName(u.type) + " " + u.name + "; ";
            else if (final && u.index < 0)
                replacement += "static " + TypeForSet(u, HlslRegisterSet(u)) + " " + u.name + ArraySuffix(u) + "; ";
        }
        // Declarations without a uniform or a texture, such as static tables, are kept as written.
        if (!touched)
            continue;
        // All blocks go in at the first declaration that is replaced, so that functions after it
        // see every uniform. Later declarations are then replaced by their samplers and statics
        // alone, or by nothing.
        if (!blocksPlaced && !blocks.empty())
        {
            replacement = blocks + replacement;
            blocksPlaced = true;
        }
        edits.push_back({item.begin, item.end, replacement});
    }
    return ApplyEdits(text, std::move(edits));
}

// ---------------------------------------------------------------------------
// SPIR-V to GLSL

struct VaryingFix
{
    std::string inner;   // the name SPIRV-Cross declares
    std::string outer;   // the vec4 interface name
    unsigned components; // 1 to 3
};

const char* Swizzle(unsigned components)
{
    return components == 1 ? ".x" : components == 2 ? ".xy" : ".xyz";
}

// The position in the table is the D3DDECLUSAGE value, so the order must not change: POSITION is
// 0, TEXCOORD is 5. The base must be in upper case and without digits, as SplitSemantic returns
// it; 0xFF means no such usage.
uint8_t DeclUsage(const std::string& base)
{
    static const char* const names[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",    "PSIZE",
                                        "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                        "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
    for (uint8_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
        if (base == names[i])
            return i;
    return 0xFF;
}

// Changes the first match only and leaves the text alone if there is none. SpirvToGlsl turns false
// into a compile error, since it means that the generated text does not have the expected form.
bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// The flattened constant arrays are indexed "<index> * <stride> + <offset>";
// with a uint index (an array indexed by a float, as HLSL converts it) GLSL
// 3.30 has no implicit int-to-uint conversion for the literals, so the index
// is made an int first.
std::string IntIndexedRegisters(const std::string& glsl, const std::string& array)
{
    const std::string open = array + "[";
    std::string out;
    size_t p = 0;
    for (size_t at = glsl.find(open); at != std::string::npos; at = glsl.find(open, p))
    {
        // Makes sure that the match is the whole identifier and not the tail of a longer one, such
        // as "my_vs_c[" in a search for "vs_c[".
        const bool whole = at == 0 || !(std::isalnum(static_cast<unsigned char>(glsl[at - 1])) || glsl[at - 1] == '_');
        size_t begin = at + open.size();
        size_t end = begin;
        // Finds the bracket that closes this index by counting depth, as the index may itself hold
        // an array access.
        for (int depth = 1; end < glsl.size(); ++end)
            if (glsl[end] == '[')
                ++depth;
            else if (glsl[end] == ']' && --depth == 0)
                break;
        // The text up to and including the bracket is copied now. If the index is not rewritten,
        // the search goes on just behind the bracket, so an access nested in it is still found.
        out.append(glsl, p, begin - p);
        p = begin;
        if (!whole || end >= glsl.size())
            continue;
        std::string_view inside(glsl.data() + begin, end - begin);
        auto number = [](std::string_view text) {
            return !text.empty() && std::all_of(text.begin(), text.end(),
                                                [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        };
        // The last operators are the ones that matter, since the index expression may have its
        // own. "vs_c[(a * 2 + b) * 4 + 1]" splits at "* 4 + 1" and becomes "vs_c[int((a * 2 + b))
        // * 4 + 1]"; a plain "vs_c[5]" has neither and stays.
        const size_t times = inside.rfind(" * ");
        const size_t plus = inside.rfind(" + ");
        if (times == std::string_view::npos || plus == std::string_view::npos || times > plus ||
            !number(inside.substr(times + 3, plus - times - 3)) || !number(inside.substr(plus + 3)))
            continue;
        out += "int(";
        out.append(inside.substr(0, times));
        out += ")";
        out.append(inside.substr(times));
        p = end;
    }
    out.append(glsl, p, std::string::npos);
    return out;
}

// Colour interpolators follow the device's shade mode: the back end defines
// ZP_SHADE as flat or as nothing.
std::string MarkColourVaryings(const std::string& glsl)
{
    std::string out;
    size_t p = 0;
    while (p < glsl.size())
    {
        size_t end = glsl.find('\n', p);
        end = end == std::string::npos ? glsl.size() : end + 1;
        std::string_view line(glsl.data() + p, end - p);
        // Matches only at the start of a line and only vec4, so it has to run after SpirvToGlsl
        // has widened narrower colours and put each declaration on its own line.
        if (line.rfind("out vec4 v_COLOR", 0) == 0 || line.rfind("in vec4 v_COLOR", 0) == 0)
            out += "ZP_SHADE ";
        out.append(line);
        p = end;
    }
    return out;
}

// Destroying the context also frees the compiler, the resource lists and the strings made from it,
// so results must be copied out before this goes out of scope.
struct CrossContext
{
    spvc_context context = nullptr;
    ~CrossContext()
    {
        if (context != nullptr)
            spvc_context_destroy(context);
    }
};

// Renames the interface objects after their registers and semantics, has SPIRV-Cross write the
// GLSL, then patches that text. Renaming must come before the compile call, because the names go
// into the text. Live uniforms must already have their registers. On failure the record may be
// partly filled.
bool SpirvToGlsl(const std::vector<uint32_t>& spirv, ProgramStage stage, const std::vector<HlslUniform>& uniforms,
                 ProgramRecord& record, std::string& messages, const std::string& name)
{
    CrossContext cross;
    std::string crossError;
    // Adds the library's last error text, if there was one, and returns false so that callers can
    // write "return fail(...)".
    auto fail = [&](const char* what) {
        messages += name + "(1): error: " + what + (crossError.empty() ? "" : ": " + crossError) + "\n";
        return false;
    };
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS)
        return fail("cannot start the GLSL writer");
    spvc_context_set_error_callback(
        cross.context, [](void* user, const char* error) { *static_cast<std::string*>(user) = error; }, &crossError);
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS)
        return fail("the GLSL writer refused the program");
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // With the extension off no binding qualifiers are written, which plain GLSL 3.30 does not
    // have.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS,
                                   SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);

    spvc_set active = nullptr;
    // Only variables that the program uses stay enabled. The rest are left out of the GLSL and of
    // the lists below, so an unread vertex input is not recorded as needed.
    spvc_compiler_get_active_interface_variables(compiler, &active);
    spvc_compiler_set_enabled_interface_variables(compiler, active);
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources_for_active_variables(compiler, &resources, active) != SPVC_SUCCESS)
        return fail("cannot list the program's resources");

    const char* prefix = stage == ProgramStage::Vertex ? "vs_" : "ps_";
    std::map<std::string, const HlslUniform*> byName;
    for (const HlslUniform& u : uniforms)
        byName[u.name] = &u;
    unsigned blockRegisters[3] = {0, 0, 0}; // c, i, b
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i)
    {
        const char* typeName = spvc_compiler_get_name(compiler, list[i].base_type_id);
        std::string block = typeName != nullptr && typeName[0] != '\0' ? typeName : list[i].name;
        int set = block == BlockName('c') ? 0 : block == BlockName('i') ? 1 : block == BlockName('b') ? 2 : -1;
        // A block under another name comes from a cbuffer in the source itself. It has no D3D9
        // registers, so it is refused.
        if (set < 0)
            return fail("constant buffers are not supported");
        size_t size = 0;
        spvc_compiler_get_declared_struct_size(compiler, spvc_compiler_get_type_handle(compiler, list[i].base_type_id),
                                               &size);
        // Rounds up to whole 16-byte registers. If the last member is a float at c5 the block is
        // 84 bytes long, and (84 + 15) / 16 gives 6 registers, c0 to c5.
        blockRegisters[set] = unsigned((size + 15) / 16);
        // The boolean block gets an internal name, because vs_b or ps_b is declared further down
        // as the array of real bools.
        std::string varName = set == 0   ? std::string(prefix) + "c"
                              : set == 1 ? std::string(prefix) + "i"
                                         : std::string("zp_") + prefix + "b_bits";
        spvc_compiler_set_name(compiler, list[i].id, varName.c_str());
        spvc_compiler_set_name(compiler, list[i].base_type_id, varName.c_str());
        // Flattening turns the block into one array of four-component vectors whose element number
        // is the register number, which is why the members were placed with packoffset.
        if (spvc_compiler_flatten_buffer_block(compiler, list[i].id) != SPVC_SUCCESS)
            return fail("cannot flatten the constants");
    }

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i)
    {
        // The sampler still has its name from the source here, which leads to the uniform and so
        // to the register; the next lines rename it, for instance to "ps_s0".
        auto found = byName.find(list[i].name);
        if (found == byName.end() || found->second->index < 0)
            return fail("a sampler without a register");
        int reg = found->second->index;
        std::string samplerName = prefix + std::string("s") + std::to_string(reg);
        spvc_compiler_set_name(compiler, list[i].id, samplerName.c_str());
        SpvDim dim = spvc_type_get_image_dimension(spvc_compiler_get_type_handle(compiler, list[i].type_id));
        ProgramSampler sampler;
        sampler.registerIndex = uint8_t(reg);
        // Anything but a cube or volume sampler is recorded as Texture2D, 1D samplers included.
        sampler.kind = dim == SpvDimCube ? SamplerKind::Cube : dim == SpvDim3D ? SamplerKind::Volume
                                                                                : SamplerKind::Texture2D;
        record.samplers.push_back(sampler);
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &list, &count);
    // The next call overwrites count, so the number of separate images is saved first.
    size_t separate = count;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, &list, &count);
    if (separate + count != 0)
        return fail("separate textures and samplers are not supported");

    std::vector<VaryingFix> fixes;
    // A float varying of fewer than four components gets an inner name and a VaryingFix, to be
    // widened once the text exists: a float2 TEXCOORD1 output is called zp_o_TEXCOORD1 for now.
    // The others take their final name, such as v_TEXCOORD1, at once.
    auto nameVarying = [&](const spvc_reflected_resource& r, bool output) {
        const char* semantic = spvc_compiler_get_decoration_string(compiler, r.id, SpvDecorationHlslSemanticGOOGLE);
        std::string varying = "v_" + VaryingName(semantic ? semantic : r.name);
        spvc_type type = spvc_compiler_get_type_handle(compiler, r.type_id);
        unsigned components = spvc_type_get_vector_size(type);
        if (spvc_type_get_basetype(type) == SPVC_BASETYPE_FP32 && components < 4 &&
            spvc_type_get_num_array_dimensions(type) == 0)
        {
            std::string inner = (output ? "zp_o_" : "zp_i_") + VaryingName(semantic ? semantic : r.name);
            fixes.push_back({inner, varying, components});
            spvc_compiler_set_name(compiler, r.id, inner.c_str());
        }
        else
            spvc_compiler_set_name(compiler, r.id, varying.c_str());
    };

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i)
    {
        if (stage == ProgramStage::Pixel)
        {
            nameVarying(list[i], false);
            continue;
        }
        const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationHlslSemanticGOOGLE);
        std::string base;
        unsigned index = 0;
        SplitSemantic(semantic ? semantic : "", base, index);
        ProgramInput input;
        input.usage = DeclUsage(base);
        input.usageIndex = uint8_t(index);
        input.location = uint8_t(spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation));
        // An input must match a D3D9 declaration usage with an index of 0 to 15, or no vertex
        // stream could feed it. BLENDINDICES gives usage 2, index 0 and the attribute
        // a_BLENDINDICES0.
        if (input.usage == 0xFF || index > 15)
            return fail((std::string("vertex input semantic '") + (semantic ? semantic : "") + "' is not a vertex stream")
                            .c_str());
        record.inputs.push_back(input);
        std::string attribute = "a_" + base + std::to_string(index);
        spvc_compiler_set_name(compiler, list[i].id, attribute.c_str());
    }
    // Built-in outputs, the position and the depth, are not in this list, so they need no name
    // here.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t i = 0; i < count; ++i)
    {
        if (stage == ProgramStage::Vertex)
        {
            nameVarying(list[i], true);
            continue;
        }
        // The back end's alpha test reads the first target as ps_color.
        unsigned location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
        std::string target = location == 0 ? std::string("ps_color") : "ps_color" + std::to_string(location);
        spvc_compiler_set_name(compiler, list[i].id, target.c_str());
    }

    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || source == nullptr)
        return fail("the GLSL writer failed");
    // The source string belongs to the context, so it is copied before it is edited.
    std::string glsl = source;
    // Without its version line the text does not compile on its own; whoever uses record.glsl must
    // put one in front, together with the ZP_SHADE definition.
    if (glsl.rfind("#version", 0) == 0)
        glsl.erase(0, glsl.find('\n') + 1);
    glsl = IntIndexedRegisters(IntIndexedRegisters(glsl, std::string(prefix) + "c"), std::string(prefix) + "i");

    // Interface varyings are whole vec4s, as D3D9's registers are, so that a
    // float2 written by one stage and a float4 read by the other still meet.
    std::string atStart;
    std::string atEnd;
    // For a float2 output, "out vec2 zp_o_TEXCOORD0;" becomes a plain global plus "out vec4
    // v_TEXCOORD0;", and main ends with "v_TEXCOORD0 = vec4(zp_o_TEXCOORD0, 0.0, 1.0);". An input
    // goes the other way: main starts by copying v_TEXCOORD0.xy into the inner variable. The
    // shader's own code keeps using the inner name with its old type.
    for (const VaryingFix& f : fixes)
    {
        std::string type = f.components == 1 ? "float" : "vec" + std::to_string(f.components);
        bool output = f.inner.rfind("zp_o_", 0) == 0;
        std::string declared = std::string(output ? "out " : "in ") + type + " " + f.inner + ";";
        std::string replaced =
            type + " " + f.inner + ";\n" + (output ? "out vec4 " : "in vec4 ") + f.outer + ";";
        if (!ReplaceOnce(glsl, declared, replaced))
            return fail("unexpected varying declaration");
        if (output)
        {
            // Missing y and z become 0 and a missing w becomes 1, so each form fills up to four
            // components.
            std::string pad = f.components == 1 ? ", 0.0, 0.0, 1.0" : f.components == 2 ? ", 0.0, 1.0" : ", 1.0";
            atEnd += "    " + f.outer + " = vec4(" + f.inner + pad + ");\n";
        }
        else
            atStart += "    " + f.inner + " = " + f.outer + Swizzle(f.components) + ";\n";
    }
    // The flattened code expects a uvec4 for each boolean register, while the uniform is to be an
    // array of bools. So the uvec4 array becomes an ordinary global, and main first fills the x of
    // each element with 1 or 0 from the bool array.
    if (blockRegisters[2] != 0)
    {
        std::string bits = std::string("zp_") + prefix + "b_bits";
        std::string n = std::to_string(blockRegisters[2]);
        std::string declared = "uniform uvec4 " + bits + "[" + n + "];";
        if (!ReplaceOnce(glsl, declared, "uniform bool " + std::string(prefix) + "b[" + n + "];\nuvec4 " + bits + "[" +
                                             n + "];"))
            return fail("unexpected boolean constants");
        atStart += "    for (int zp_k = 0; zp_k < " + n + "; ++zp_k)\n        " + bits + "[zp_k] = uvec4(" + prefix +
                   "b[zp_k] ? 1u : 0u, 0u, 0u, 0u);\n";
    }
    // The copies must stand before the first statement of main, as the code after them, helpers
    // included, reads the filled globals.
    if (!atStart.empty() && !ReplaceOnce(glsl, "void main()\n{\n", "void main()\n{\n" + atStart))
        return fail("no main function");
    if (!atEnd.empty())
    {
        // main is the last function in the text, so the last brace closes it. An early return in
        // the HLSL entry does not skip these lines, because glslang calls the entry from a main of
        // its own.
        size_t close = glsl.rfind('}');
        if (close == std::string::npos)
            return fail("no main function");
        glsl.insert(close, atEnd);
    }
    record.glsl = MarkColourVaryings(glsl);
    return true;
}

// Gives each set one range from its lowest to its highest used register, with the gaps counted in:
// uniforms at c2 to c5 and at c10 give first 2 and count 9. A set without live uniforms gives 0
// and 0. Samplers are not covered, being listed in record.samplers.
void FillRanges(const std::vector<HlslUniform>& uniforms, ProgramRecord& record)
{
    auto range = [&](char set, ProgramRegisterRange& out) {
        int first = -1;
        int end = 0;
        for (const HlslUniform& u : uniforms)
        {
            if (u.index < 0 || u.set != set)
                continue;
            first = first < 0 ? u.index : std::min(first, u.index);
            end = std::max(end, u.index + int(u.count));
        }
        out.first = uint16_t(first < 0 ? 0 : first);
        out.count = uint16_t(first < 0 ? 0 : end - first);
    };
    range('c', record.floats);
    range('i', record.ints);
    range('b', record.bools);
}

} // namespace

// The match is exact and case-sensitive. On false stage is left unset, so the caller must test the
// result before reading it.
bool ParseShaderProfile(const std::string& profile, ProgramStage& stage)
{
    static const char* const vertex[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_2_sw", "vs_3_0"};
    static const char* const pixel[] = {"ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0",
                                        "ps_2_a", "ps_2_b", "ps_2_sw", "ps_3_0"};
    for (const char* p : vertex)
        if (profile == p)
        {
            stage = ProgramStage::Vertex;
            return true;
        }
    for (const char* p : pixel)
        if (profile == p)
        {
            stage = ProgramStage::Pixel;
            return true;
        }
    return false;
}

// A register letter in the source wins over the type, so an int bound to c3 belongs to the float
// registers. Depends only on what PlanSource filled in, so it can be used before registers are
// assigned.
char HlslRegisterSet(const HlslUniform& u)
{
    if (u.explicitSet != 0)
        return u.explicitSet;
    switch (u.type.base)
    {
    case HlslTypeInfo::Sampler:
        return 's';
    case HlslTypeInfo::Int:
        return 'i';
    case HlslTypeInfo::Bool:
        return 'b';
    default:
        return 'c';
    }
}

// A matrix takes one register per row or per column, depending on its packing, and each array
// element starts a new register. float4x3[10] takes 30 registers by columns and 40 by rows;
// float[5] takes 5.
unsigned HlslRegisterCount(const HlslUniform& u)
{
    unsigned perElement = 1;
    if (u.type.matrix)
        perElement = u.rowMajor ? u.type.rows : u.type.columns;
    return perElement * (u.elements ? u.elements : 1);
}

// Runs in two rounds: uniforms with a register in the source are placed first, the others then
// fill the gaps in order of declaration. In a single round an automatic uniform could take a
// register that a later one asks for. live must be set beforehand.
bool AssignHlslRegisters(std::vector<HlslUniform>& uniforms, ProgramStage stage, std::string& error)
{
    auto limit = [&](char set) -> unsigned {
        if (set == 'c')
            return stage == ProgramStage::Vertex ? kVertexFloatRegisters : kPixelFloatRegisters;
        return set == 's' ? kSamplerRegisters : set == 'i' ? kIntRegisters : kBoolRegisters;
    };
    // Holds pointers into uniforms, so the vector must not grow while this function runs.
    std::map<char, std::vector<const HlslUniform*>> used;
    auto takenBy = [&](char set, unsigned first, unsigned count) -> const HlslUniform* {
        // Two ranges overlap if each begins before the other ends. 4 to 7 and 7 to 8 clash at 7,
        // while 4 to 7 and 8 to 8 only touch and are fine.
        for (const HlslUniform* other : used[set])
            if (first < unsigned(other->index) + other->count && unsigned(other->index) < first + count)
                return other;
        return nullptr;
    };
    for (HlslUniform& u : uniforms)
    {
        u.set = HlslRegisterSet(u);
        // Uniforms that are not live keep -1 and take no room, even if the source names a register
        // for them. Their count is set all the same.
        u.index = -1;
        u.count = HlslRegisterCount(u);
        if (!u.live || u.explicitSet == 0)
            continue;
        if (unsigned(u.explicitIndex) + u.count > limit(u.set))
        {
            error = u.where + ": error: '" + u.name + "' does not fit at register " + std::string(1, u.set) +
                    std::to_string(u.explicitIndex);
            return false;
        }
        if (const HlslUniform* other = takenBy(u.set, unsigned(u.explicitIndex), u.count))
        {
            error = u.where + ": error: '" + u.name + "' and '" + other->name + "' overlap at register " + std::string(1, u.set) +
                    std::to_string(u.explicitIndex);
            return false;
        }
        u.index = u.explicitIndex;
        used[u.set].push_back(&u);
    }
    for (HlslUniform& u : uniforms)
    {
        if (!u.live || u.explicitSet != 0)
            continue;
        unsigned first = 0;
        while (first + u.count <= limit(u.set))
        {
            const HlslUniform* other = takenBy(u.set, first, u.count);
            if (other == nullptr)
                break;
            // Jumps past the uniform in the way and tries again. With c0 to c3 taken, a uniform of
            // 2 registers fails at 0 and lands at 4. Each jump moves forward, so the loop ends.
            first = unsigned(other->index) + other->count;
        }
        if (first + u.count > limit(u.set))
        {
            error = u.where + ": error: too many constants: no room for '" + u.name + "' in the " + std::string(1, u.set) + " registers";
            return false;
        }
        u.index = int(first);
        used[u.set].push_back(&u);
    }
    return true;
}

// Describes one uniform for the constant table; set, index and count must have been assigned.
ProgramConstant MakeProgramConstant(const HlslUniform& u)
{
    ProgramConstant c;
    c.name = u.name;
    c.registerSet = u.set == 'b' ? D3DXRS_BOOL : u.set == 'i' ? D3DXRS_INT4 : u.set == 's' ? D3DXRS_SAMPLER
                                                                                          : D3DXRS_FLOAT4;
    c.registerIndex = uint16_t(u.index < 0 ? 0 : u.index);
    c.registerCount = uint16_t(u.count);
    c.elements = uint16_t(u.elements ? u.elements : 1);
    if (u.type.base == HlslTypeInfo::Sampler)
    {
        c.parameterClass = D3DXPC_OBJECT;
        // Indexed by samplerDimension, so the order is fixed: 0 for the plain sampler, 1 to 3 for
        // the dimensions and 4 for a cube.
        static const uint8_t types[] = {D3DXPT_SAMPLER, D3DXPT_SAMPLER1D, D3DXPT_SAMPLER2D, D3DXPT_SAMPLER3D,
                                        D3DXPT_SAMPLERCUBE};
        c.parameterType = types[u.type.samplerDimension];
        c.rows = 1;
        c.columns = 1;
        return c;
    }
    // Reports the declared type, not that of the register set: an int bound to a c register is
    // D3DXPT_INT in D3DXRS_FLOAT4.
    c.parameterType = u.type.base == HlslTypeInfo::Bool ? D3DXPT_BOOL : u.type.base == HlslTypeInfo::Int ? D3DXPT_INT
                                                                                                         : D3DXPT_FLOAT;
    c.rows = uint16_t(u.type.rows);
    c.columns = uint16_t(u.type.columns);
    if (u.type.matrix)
        c.parameterClass = u.rowMajor ? D3DXPC_MATRIX_ROWS : D3DXPC_MATRIX_COLUMNS;
    else
        c.parameterClass = u.type.columns > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR;
    size_t values = size_t(c.rows) * c.columns * c.elements;
    // Without an initializer defaults stays empty, which differs from a list of zeros. A short
    // list is filled up with zeros and a long one is cut: a float4x3[2] always gets 24 values.
    if (!u.defaults.empty())
    {
        c.defaults = u.defaults;
        c.defaults.resize(values, 0.0f);
    }
    return c;
}

// The flavor may be null and then counts as empty. The SPIRV-Cross numbers are those of its C
// interface.
std::string HlslCompilerVersion()
{
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    spvc_get_version(&major, &minor, &patch);
    glslang::Version glslang = glslang::GetVersion();
    return "glslang " + std::to_string(glslang.major) + "." + std::to_string(glslang.minor) + "." +
           std::to_string(glslang.patch) + (glslang.flavor ? glslang.flavor : "") + ", SPIRV-Cross " + std::to_string(major) + "." +
           std::to_string(minor) + "." + std::to_string(patch);
}

bool PreprocessHlsl(const HlslCompileRequest& request, std::string& output, std::string& messages)
{
    std::string error;
    if (PreprocessHlslText(request.source, request.sourceName, request.macros, request.include, output, error))
        return true;
    messages += error + "\n";
    return false;
}

// Messages are appended, so the caller's earlier text stays, and a successful compile may add
// warnings. The record is cleared first, but may be partly filled after a failure. spirv may be
// null; otherwise it is filled before the GLSL step, even if that step then fails.
bool CompileHlsl(const HlslCompileRequest& request, ProgramRecord& record, std::string& messages,
                 std::vector<uint32_t>* spirv)
{
    record = ProgramRecord{};
    ProgramStage stage;
    if (!ParseShaderProfile(request.profile, stage))
    {
        messages += request.sourceName + "(1): error: unknown profile '" + request.profile + "'\n";
        return false;
    }
    if (request.entry.empty())
    {
        messages += request.sourceName + "(1): error: no entry point\n";
        return false;
    }
    std::string text;
    if (!PreprocessHlsl(request, text, messages))
        return false;

    InitGlslang();
    // Taken after preprocessing, so request.include is not used while the lock is held. It is held
    // until the return; run is declared later and so is destroyed while the lock is still held.
    std::lock_guard<std::mutex> lock(CompileMutex());
    SourcePlan plan;
    if (!PlanSource(text, request, stage, plan, messages))
        return false;

    // First pass: which uniforms does the program read?
    {
        std::string firstText = RewriteSource(text, plan, false);
        GlslangRun run;
        std::string firstMessages;
        if (!ParseAndLink(firstText, request.sourceName, stage, request.entry, run, firstMessages))
        {
            // First-pass messages are passed on only when it fails. Otherwise the second pass
            // compiles the same code and reports its warnings, which would then appear twice.
            messages += firstMessages;
            return false;
        }
        run.program->buildReflection();
        // Reflection lists the uniforms reachable from the entry point, samplers and block members
        // alike, so a uniform missing from this set needs no register.
        std::set<std::string> live;
        for (int i = 0; i < run.program->getNumUniformVariables(); ++i)
            live.insert(StripArrayIndex(run.program->getUniform(i).name));
        for (HlslUniform& u : plan.uniforms)
            u.live = live.count(u.name) != 0;
    }
    std::string error;
    if (!AssignHlslRegisters(plan.uniforms, stage, error))
    {
        messages += error + "\n";
        return false;
    }

    // The plan now has registers, so this text differs from the first in its packoffsets and
    // statics, and only its SPIR-V is of use for the GLSL.
    std::string finalText = RewriteSource(text, plan, true);
    GlslangRun run;
    std::string finalMessages;
    if (!ParseAndLink(finalText, request.sourceName, stage, request.entry, run, finalMessages))
    {
        messages += finalMessages;
        return false;
    }
    messages += finalMessages;
    std::vector<uint32_t> words;
    glslang::SpvOptions options;
    options.validate = false;
    options.disableOptimizer = true;
    // SpirvToGlsl finds the constant blocks and the samplers by their names, so the options must
    // not strip debug information.
    glslang::GlslangToSpv(*run.program->getIntermediate(Language(stage)), words, &options);
    if (spirv != nullptr)
        *spirv = words;

    record.stage = stage;
    record.shaderModel = 0x20;
    if (!SpirvToGlsl(words, stage, plan.uniforms, record, messages, request.sourceName))
        return false;
    FillRanges(plan.uniforms, record);
    // Live samplers are listed here as well as in record.samplers. Uniforms that are not live are
    // left out, and the order is that of declaration.
    for (const HlslUniform& u : plan.uniforms)
        if (u.index >= 0)
            record.constants.push_back(MakeProgramConstant(u));
    return true;
}

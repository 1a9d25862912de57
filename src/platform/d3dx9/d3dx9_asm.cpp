/*
 * Translates vs_1_1 and vs_2_0 assembly text into a GLSL vertex program held in a ProgramRecord.
 * D3DXAssembleShader preprocesses the text if needed, hands it to AssembleVertexProgram and passes
 * the outcome to FinishCompile. One Assembler takes the statements in order, appending GLSL
 * statements to its body and noting which registers they touch. The declarations depend on those
 * notes, so the final source is put together only after the last line. Order in the text matters:
 * the version comes first, and inputs must be declared before they are read. The first error ends
 * the work.
 */
#include "platform/d3dx9/d3dx9_asm.h"

#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/d3dx9/d3dx9_shader_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

// Register limits applied to both versions alike: r0 to r31 and v0 to v15.
constexpr unsigned kTemps = 32;
constexpr unsigned kInputs = 16;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Carriage returns count as blanks, so text with CRLF line ends parses like text with plain
// newlines.
std::string Trim(std::string_view text)
{
    size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string_view::npos)
        return std::string();
    size_t b = text.find_last_not_of(" \t\r");
    return std::string(text.substr(a, b - a + 1));
}

// Everything from position from to the end must be digits, at most four, so the sum cannot
// overflow. The limit is exclusive: "r31" with limit 32 gives 31, "r32" fails. On failure out is
// unchanged.
bool ParseIndex(const std::string& text, size_t from, unsigned& out, unsigned limit)
{
    if (from >= text.size() || text.size() - from > 4)
        return false;
    unsigned v = 0;
    for (size_t i = from; i < text.size(); ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        v = v * 10 + unsigned(text[i] - '0');
    }
    if (v >= limit)
        return false;
    out = v;
    return true;
}

// A number of a def line: decimal with optional sign, point and exponent.
bool ParseFloat(const std::string& text, float& out)
{
    if (text.empty() || text.size() > 40)
        return false;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // The whole text must be consumed, apart from one trailing f as in "1.5f". Values that
    // overflow to infinity are refused, as they could not be printed as GLSL constants later.
    return end != nullptr && (*end == '\0' || ((*end == 'f' || *end == 'F') && end[1] == '\0')) &&
           std::isfinite(out);
}

// "xyzw" letters (or "rgba") to component numbers; empty for a bad mask.
std::string Components(const std::string& letters)
{
    // One unknown letter empties the whole result, which callers take as the error sign. The
    // length is not limited here, so callers must also refuse more than four letters.
    std::string out;
    for (char c : letters)
    {
        switch (c)
        {
        case 'x':
        case 'r':
            out += 'x';
            break;
        case 'y':
        case 'g':
            out += 'y';
            break;
        case 'z':
        case 'b':
            out += 'z';
            break;
        case 'w':
        case 'a':
            out += 'w';
            break;
        default:
            return std::string();
        }
    }
    return out;
}

// The state of one program while its lines are read. The parsing methods return false after
// recording a message, and the caller is expected to stop then; the body may be incomplete at that
// point.
struct Assembler
{
    std::string messages;
    int line = 0;
    bool vs2 = false;
    std::string body;
    // Temporaries that were read or written; just these get a declaration in main.
    std::array<bool, kTemps> tempsUsed{};
    // Constants fetched from the vs_c uniform. The flags decide the array's size, the record's
    // float range and the runs given to the caller; constants served by a def are not flagged by
    // direct reads.
    std::array<bool, kVertexFloatRegisters> read{};
    // Values from def lines by register number; a second def of the same register replaces the
    // first.
    std::map<unsigned, std::array<float, 4>> defs;
    std::map<unsigned, std::pair<uint8_t, uint8_t>> inputs; // v register -> usage, index
    // A set, so an output written many times is declared once.
    std::set<std::string> outputs;                          // GLSL names written
    bool relative = false;
    bool usesAddress = false;
    bool pointSize = false;

    // Returns false so that a caller can record the message and leave in one statement.
    bool Fail(const std::string& what)
    {
        messages += "line " + std::to_string(line) + ": error: " + what + "\n";
        return false;
    }

    // A source operand as a vec4 expression: [-]reg[.swizzle], c[a0.x + N].
    bool Source(std::string op, std::string& out)
    {
        bool negate = false;
        if (!op.empty() && op[0] == '-')
        {
            negate = true;
            op = Trim(op.substr(1));
        }
        std::string swizzle;
        // A dot inside the brackets belongs to the address, not to a swizzle. In "c[a0.x + 3].y"
        // the last dot lies after the bracket and gives "y"; in "c[a0.x + 3]" it lies before and
        // is left alone.
        size_t dot = op.rfind('.');
        size_t bracket = op.find(']');
        if (dot != std::string::npos && (bracket == std::string::npos || dot > bracket))
        {
            swizzle = Components(Lower(op.substr(dot + 1)));
            if (swizzle.empty() || swizzle.size() > 4)
                return Fail("bad swizzle in '" + op + "'");
            op = op.substr(0, dot);
        }
        std::string lower = Lower(Trim(op));
        std::string reg;
        unsigned index = 0;
        if (lower.size() > 1 && lower[0] == 'c' && lower[1] == '[')
        {
            // c[a0.x + N] or c[N + a0.x]
            if (lower.back() != ']')
                return Fail("bad relative address '" + op + "'");
            std::string inside;
            // Drops the leading "c[" and the closing bracket, and all blanks, so that "a0.x + 3"
            // and "a0.x+3" compare alike.
            for (char c : lower.substr(2, lower.size() - 3))
                if (c != ' ' && c != '\t')
                    inside += c;
            size_t plus = inside.find('+');
            std::string a = plus == std::string::npos ? inside : inside.substr(0, plus);
            std::string b = plus == std::string::npos ? "0" : inside.substr(plus + 1);
            // Swapping puts the address register first for either spelling: "3+a0.x" becomes a =
            // "a0.x", b = "3". If neither part is a0.x, the test below refuses it.
            if (a != "a0.x")
                std::swap(a, b);
            unsigned base = 0;
            if (a != "a0.x" || !ParseIndex(b, 0, base, kVertexFloatRegisters))
                return Fail("bad relative address '" + op + "'");
            usesAddress = true;
            relative = true;
            // The index is known only at run time, so every register from the base to the last is
            // flagged. That also makes vs_c full length, which the clamp in the expression relies
            // on.
            for (unsigned r = base; r < kVertexFloatRegisters; ++r)
                read[r] = true;
            reg = "vs_c[clamp(a0.x + " + std::to_string(base) + ", 0, " + std::to_string(kVertexFloatRegisters - 1) +
                  ")]";
        }
        else if (!Register(lower, reg, index, false))
            return false;
        // A single letter is replicated and a shorter swizzle repeats its last letter, so the
        // operand is always a vec4: ".x" becomes ".xxxx" and ".xy" becomes ".xyyy".
        if (swizzle.size() == 1)
            swizzle = std::string(4, swizzle[0]);
        while (!swizzle.empty() && swizzle.size() < 4)
            swizzle += swizzle.back();
        // The parentheses keep the sign and swizzle bound to the operand once it is pasted into a
        // larger expression: "-r1.x" becomes "(-r1.xxxx)".
        out = std::string("(") + (negate ? "-" : "") + reg + (swizzle.empty() || swizzle == "xyzw" ? "" : "." + swizzle) +
              ")";
        return true;
    }

    // A register name read (asDestination false) or written.
    bool Register(const std::string& name, std::string& out, unsigned& index, bool asDestination)
    {
        if (name.empty())
            return Fail("missing operand");
        // Temporaries are tried first because they alone serve as both source and destination;
        // after this, a destination can only be an output register.
        if (name[0] == 'r' && ParseIndex(name, 1, index, kTemps))
        {
            tempsUsed[index] = true;
            out = "r" + std::to_string(index);
            return true;
        }
        if (asDestination)
            return Output(name, out);
        if (name[0] == 'v' && ParseIndex(name, 1, index, kInputs))
        {
            if (inputs.find(index) == inputs.end())
                return Fail("input v" + std::to_string(index) + " is read but not declared");
            out = "zp_v" + std::to_string(index);
            return true;
        }
        if (name[0] == 'c' && ParseIndex(name, 1, index, kVertexFloatRegisters))
        {
            // A def wins over the uniform if it stands earlier in the text, since the choice is
            // made as each operand is parsed. Otherwise the register is flagged so the uniform
            // array covers it.
            if (defs.count(index))
                out = "zp_def" + std::to_string(index);
            else
            {
                read[index] = true;
                out = "vs_c[" + std::to_string(index) + "]";
            }
            return true;
        }
        return Fail("'" + name + "' cannot be read");
    }

    // Expects a lower-case name, which Destination supplies. The length test keeps the index to
    // one digit, so "od01" is refused; colours go up to oD1 and texture coordinates up to oT7.
    bool Output(const std::string& name, std::string& out)
    {
        unsigned index = 0;
        if (name == "opos")
            out = "gl_Position";
        else if (name == "ofog")
            out = "zp_fog";
        else if (name == "opts")
        {
            out = "zp_pointsize";
            pointSize = true;
        }
        else if (name.size() == 3 && name.compare(0, 2, "od") == 0 && ParseIndex(name, 2, index, 2))
            out = "v_COLOR" + std::to_string(index);
        else if (name.size() == 3 && name.compare(0, 2, "ot") == 0 && ParseIndex(name, 2, index, 8))
            out = "v_TEXCOORD" + std::to_string(index);
        else
            return Fail("'" + name + "' cannot be written");
        outputs.insert(out);
        return true;
    }

    // Splits off the write mask, with all four components as the default, and resolves the
    // register as a destination.
    bool Destination(std::string op, std::string& reg, std::string& mask)
    {
        mask = "xyzw";
        size_t dot = op.find('.');
        if (dot != std::string::npos)
        {
            mask = Components(Lower(op.substr(dot + 1)));
            bool ordered = true;
            // Components must rise strictly in x, y, z, w order, which also excludes repeats. The
            // letter w sorts before x, so it is mapped to 3 by hand: "xw" compares 0 < 3 and
            // passes, "zx" compares 2 < 0 and fails.
            for (size_t i = 1; i < mask.size(); ++i)
                ordered = ordered && (mask[i - 1] == 'w' ? 3 : mask[i - 1] - 'x') < (mask[i] == 'w' ? 3 : mask[i] - 'x');
            if (mask.empty() || mask.size() > 4 || !ordered)
                return Fail("bad write mask in '" + op + "'");
            op = op.substr(0, dot);
        }
        unsigned index = 0;
        return Register(Lower(Trim(op)), reg, index, true);
    }

    // The value must be a vec4 expression. A partial mask is put on both sides so each component
    // lands in its own place: mask "xz" yields "r0.xz = (value).xz;" and leaves y and w as they
    // were.
    void Assign(const std::string& reg, const std::string& mask, const std::string& value, bool saturate)
    {
        std::string v = saturate ? "clamp(" + value + ", 0.0, 1.0)" : value;
        if (mask == "xyzw")
            body += "    " + reg + " = " + v + ";\n";
        else
            body += "    " + reg + "." + mask + " = (" + v + ")." + mask + ";\n";
    }

    bool Declare(const std::string& opcode, const std::vector<std::string>& ops)
    {
        // The position in this table is stored as the usage number and follows the order of
        // D3DDECLUSAGE, so entries must not be moved.
        static const char* const usages[] = {"position", "blendweight", "blendindices", "normal",
                                             "psize",    "texcoord",    "tangent",      "binormal",
                                             "tessfactor", "positiont", "color",        "fog",
                                             "depth",    "sample"};
        std::string usage = opcode.substr(4);
        // Splits trailing digits from the usage name: "texcoord1" gives p = 8, name "texcoord" and
        // index 1. Without digits the index stays 0.
        size_t p = usage.size();
        while (p > 0 && std::isdigit(static_cast<unsigned char>(usage[p - 1])))
            --p;
        unsigned usageIndex = 0;
        if (p < usage.size() && !ParseIndex(usage, p, usageIndex, 16))
            return Fail("bad usage index in '" + opcode + "'");
        usage.resize(p);
        int found = -1;
        for (int i = 0; i < int(sizeof(usages) / sizeof(usages[0])); ++i)
            if (usage == usages[i])
                found = i;
        if (found < 0)
            return Fail("unknown declaration '" + opcode + "'");
        std::string reg = ops.size() == 1 ? Lower(ops[0]) : std::string();
        size_t dot = reg.find('.');
        if (dot != std::string::npos)
            reg.resize(dot);
        unsigned index = 0;
        if (reg.size() < 2 || reg[0] != 'v' || !ParseIndex(reg, 1, index, kInputs))
            return Fail("'" + opcode + "' declares an input register v0 to v15");
        // Usage and index together must name one register, and the emplace below refuses a second
        // declaration of the same register, so the mapping is unique both ways.
        for (const auto& [v, u] : inputs)
            if (u.first == found && u.second == usageIndex)
                return Fail("'" + opcode + "' is declared twice");
        if (!inputs.emplace(index, std::make_pair(uint8_t(found), uint8_t(usageIndex))).second)
            return Fail("v" + std::to_string(index) + " is declared twice");
        return true;
    }

    bool Define(const std::vector<std::string>& ops)
    {
        unsigned index = 0;
        std::string reg = ops.empty() ? std::string() : Lower(ops[0]);
        // The count is tested first, which makes it valid to read operands 1 to 4 in the loop
        // below.
        if (ops.size() != 5 || reg.size() < 2 || reg[0] != 'c' || !ParseIndex(reg, 1, index, kVertexFloatRegisters))
            return Fail("def takes a constant register and four numbers");
        std::array<float, 4> v{};
        for (int i = 0; i < 4; ++i)
            if (!ParseFloat(ops[size_t(i) + 1], v[size_t(i)]))
                return Fail("'" + ops[size_t(i) + 1] + "' is not a number");
        defs[index] = v;
        return true;
    }

    // Expands a matrix product into one dot product per result component. In m4x3 the first digit
    // is how many vector components take part and the second how many registers are read: with c4
    // as the matrix, c4, c5 and c6 give x, y and z.
    bool Matrix(const std::string& opcode, const std::vector<std::string>& ops, bool saturate)
    {
        unsigned rows = unsigned(opcode[1] - '0');
        unsigned columns = unsigned(opcode[3] - '0');
        std::string reg, mask, a;
        // With three operands the failing parser has already recorded its message, so only a wrong
        // count adds one here.
        if (ops.size() != 3 || !Destination(ops[0], reg, mask) || !Source(ops[1], a))
            return ops.size() == 3 ? false : Fail(opcode + " takes three operands");
        std::string base = Lower(ops[2]);
        unsigned index = 0;
        bool isConstant = base.size() > 1 && base[0] == 'c' && ParseIndex(base, 1, index, kVertexFloatRegisters);
        bool isTemp = base.size() > 1 && base[0] == 'r' && ParseIndex(base, 1, index, kTemps);
        if (!isConstant && !isTemp)
            return Fail(opcode + " takes its matrix from c or r registers");
        // The matrix takes consecutive registers, so m4x4 may start at r28 (28 + 4 = 32) but not
        // at r29.
        if (index + columns > (isConstant ? kVertexFloatRegisters : kTemps))
            return Fail(opcode + " runs past the last register");
        std::string parts[4] = {"0.0", "0.0", "0.0", "0.0"};
        const char* dot = rows == 4 ? "dot(" : "dot((";
        for (unsigned k = 0; k < columns; ++k)
        {
            std::string row;
            unsigned unused = 0;
            // Each row goes through Register, so it is flagged as used and a row set by def takes
            // its defined value instead of the uniform.
            if (!Register(std::string(1, base[0]) + std::to_string(index + k), row, unused, false))
                return false;
            parts[k] = rows == 4 ? std::string(dot) + a + ", " + row + ")"
                                 : std::string(dot) + a + ").xyz, (" + row + ").xyz)";
        }
        std::string value = "vec4(" + parts[0] + ", " + parts[1] + ", " + parts[2] + ", " + parts[3] + ")";
        std::string written;
        // Keeps only mask components that were computed. An m4x3 with no mask writes xyz and
        // leaves w untouched instead of storing the 0.0 filler; an m3x2 masked to zw has nothing
        // to write and fails.
        for (unsigned k = 0; k < columns; ++k)
            if (mask.find("xyzw"[k]) != std::string::npos)
                written += "xyzw"[k];
        if (written.empty())
            return Fail(opcode + " writes " + std::to_string(columns) + " components; the mask keeps none");
        Assign(reg, written, value, saturate);
        return true;
    }

    // Handles one statement whose opcode is already lower case. Forms with their own operand rules
    // go to their own methods; the rest are filled in from a table of GLSL patterns.
    bool Instruction(std::string opcode, const std::vector<std::string>& ops)
    {
        bool saturate = false;
        for (const char* suffix : {"_sat", "_pp"})
        {
            size_t at = opcode.find(suffix);
            if (at != std::string::npos && at + std::strlen(suffix) == opcode.size())
            {
                // Only _sat changes the result, through the clamp in Assign; _pp is accepted and
                // dropped.
                saturate = saturate || std::strcmp(suffix, "_sat") == 0;
                opcode.resize(at);
            }
        }
        if (opcode.rfind("dcl_", 0) == 0)
            return Declare(opcode, ops);
        if (opcode == "def")
            return Define(ops);
        if (opcode == "nop")
            return true;
        if (opcode.size() == 4 && opcode[0] == 'm' && opcode[2] == 'x' &&
            (opcode == "m4x4" || opcode == "m4x3" || opcode == "m3x4" || opcode == "m3x3" || opcode == "m3x2"))
            return Matrix(opcode, ops, saturate);
        struct Op
        {
            const char* name;
            unsigned sources;
            // The text must form a vec4, because Assign may put a mask behind it.
            const char* pattern; // $0, $1, $2 sources; $s0 / $s1 their scalar
        };
        // Scalar results are wrapped in vec4 to fill all components, and comparisons become 1.0 or
        // 0.0 that way. The lrp operands are reversed for mix: $0 = 1 selects $1, $0 = 0 selects
        // $2. The two extra sources of sgn are parsed but not used in its pattern.
        static const Op table[] = {
            {"mov", 1, "$0"},
            {"add", 2, "$0 + $1"},
            {"sub", 2, "$0 - $1"},
            {"mul", 2, "$0 * $1"},
            {"mad", 3, "$0 * $1 + $2"},
            {"dp3", 2, "vec4(dot($0.xyz, $1.xyz))"},
            {"dp4", 2, "vec4(dot($0, $1))"},
            {"rcp", 1, "vec4(1.0 / $s0)"},
            {"rsq", 1, "vec4(inversesqrt(abs($s0)))"},
            {"min", 2, "min($0, $1)"},
            {"max", 2, "max($0, $1)"},
            {"slt", 2, "vec4(lessThan($0, $1))"},
            {"sge", 2, "vec4(greaterThanEqual($0, $1))"},
            {"exp", 1, "vec4(exp2($s0))"},
            {"expp", 1, "vec4(exp2(floor($s0)), fract($s0), exp2($s0), 1.0)"},
            {"log", 1, "vec4(log2(abs($s0)))"},
            {"logp", 1, "vec4(log2(abs($s0)))"},
            {"lit", 1,
             "vec4(1.0, max($0.x, 0.0), ($0.x > 0.0) ? pow(max($0.y, 0.0), clamp($0.w, -128.0, 128.0)) : 0.0, 1.0)"},
            {"dst", 2, "vec4(1.0, $0.y * $1.y, $0.z, $1.w)"},
            {"frc", 1, "fract($0)"},
            {"abs", 1, "abs($0)"},
            {"nrm", 1, "($0 * inversesqrt(dot($0.xyz, $0.xyz)))"},
            {"pow", 2, "vec4(pow(abs($s0), $s1))"},
            {"crs", 2, "vec4(cross($0.xyz, $1.xyz), 0.0)"},
            {"lrp", 3, "mix($2, $1, $0)"},
            {"sgn", 3, "sign($0)"},
        };
        const Op* op = nullptr;
        for (const Op& o : table)
            if (opcode == o.name)
                op = &o;
        // Writes to the address register must be caught before the table's mov is applied, because
        // Destination does not know a0 and would refuse it.
        if (opcode == "mova" || (opcode == "mov" && !ops.empty() && Lower(Trim(ops[0])).rfind("a0", 0) == 0))
            return Address(opcode, ops);
        if (op == nullptr)
            return Fail("unknown or unsupported instruction '" + opcode + "'");
        if (ops.size() != op->sources + 1)
            return Fail(opcode + " takes " + std::to_string(op->sources + 1) + " operands");
        std::string reg, mask;
        if (!Destination(ops[0], reg, mask))
            return false;
        std::string value = op->pattern;
        for (unsigned s = 0; s < op->sources; ++s)
        {
            std::string src;
            if (!Source(ops[s + 1], src))
                return false;
            // A scalar operand takes its replicated (or last) component.
            std::string scalar = "(" + src + ").w";
            // With a swizzle, src is already rearranged, so its first component is the one named:
            // "r1.z" gives "((r1.zzzz)).x". A bare register uses w. The bracket test keeps the dot
            // of "c[a0.x]" from passing as a swizzle.
            std::string raw = ops[s + 1];
            size_t dot = raw.rfind('.');
            if (dot != std::string::npos && raw.find(']', dot) == std::string::npos)
                scalar = "(" + src + ").x";
            for (const std::string& key : {"$s" + std::to_string(s), "$" + std::to_string(s)})
            {
                const std::string& with = key.size() == 3 ? scalar : src;
                size_t at = 0;
                // Replaces every occurrence, since patterns such as lit use a source several
                // times, and steps past the inserted text so it is not searched again.
                while ((at = value.find(key, at)) != std::string::npos)
                {
                    value.replace(at, key.size(), with);
                    at += with.size();
                }
            }
        }
        Assign(reg, mask, value, saturate);
        return true;
    }

    // a0.x from a float: vs_2_0's mova rounds, vs_1_1's mov truncates down.
    bool Address(const std::string& opcode, const std::vector<std::string>& ops)
    {
        if (ops.size() != 2 || (Lower(Trim(ops[0])) != "a0.x" && Lower(Trim(ops[0])) != "a0"))
            return Fail(opcode + " writes a0.x from one operand");
        std::string src;
        if (!Source(ops[1], src))
            return false;
        usesAddress = true;
        std::string scalar = "(" + src + ").x";
        // The rules differ between the two opcodes: 2.7 becomes 3 with mova and 2 with mov, and
        // -0.5 becomes -1 with mov because floor goes down, not towards zero.
        body += "    a0.x = int(" + (opcode == "mova" ? "floor(" + scalar + " + 0.5)" : "floor(" + scalar + ")") + ");\n";
        return true;
    }
};

// Splits at commas outside square brackets, so a bracketed address stays in one piece.
std::vector<std::string> SplitOperands(const std::string& text)
{
    std::vector<std::string> out;
    int depth = 0;
    std::string current;
    for (char c : text)
    {
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (c == ',' && depth == 0)
        {
            out.push_back(Trim(current));
            current.clear();
        }
        else
            current += c;
    }
    // Text without operands gives an empty list, but a trailing comma still adds an empty operand:
    // "r0," gives two entries, so the mistake is caught later by the count or as a missing
    // operand.
    if (!Trim(current).empty() || !out.empty())
        out.push_back(Trim(current));
    return out;
}

} // namespace

// Messages are appended, not replaced, so preprocessor output already there survives. The record
// and readRuns are written only after all checks have passed; on failure both keep their old
// contents. Passing null for readRuns skips the runs.
bool AssembleVertexProgram(std::string_view text, ProgramRecord& record, std::string& messages,
                           std::vector<AsmRegisterRun>* readRuns)
{
    Assembler a;
    bool versionSeen = false;
    size_t at = 0;
    int nextLine = 1;
    while (at <= text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(at, end - at));
        at = end + 1;
        a.line = nextLine++;
        if (line.find('\0') != std::string::npos)
            return messages += "line " + std::to_string(a.line) + ": error: a NUL byte in the text\n", false;
        std::string trimmed = Trim(line);
        if (trimmed.rfind("#line", 0) == 0)
        {
            nextLine = std::atoi(trimmed.c_str() + 5);
            continue;
        }
        // The earlier of the two comment signs wins; a sign that is absent gives npos, the largest
        // value, and so never wins the minimum.
        size_t comment = std::min(line.find(';'), line.find("//"));
        if (comment != std::string::npos)
            line.resize(comment);
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t space = line.find_first_of(" \t");
        std::string opcode = Lower(line.substr(0, space));
        std::vector<std::string> ops = space == std::string::npos ? std::vector<std::string>{}
                                                                  : SplitOperands(line.substr(space + 1));
        // The first real statement must name the version. Once it is accepted, a second version
        // line falls through to Instruction and is refused there as unknown.
        if (!versionSeen)
        {
            if (opcode == "vs_1_1" || opcode == "vs.1.1" || opcode == "vs_2_0" || opcode == "vs.2.0")
            {
                a.vs2 = opcode[3] == '2';
                versionSeen = true;
                continue;
            }
            a.Fail(opcode.rfind("ps", 0) == 0 ? "only vertex programs (vs_1_1, vs_2_0) assemble"
                                              : "the program must begin with vs_1_1 or vs_2_0");
            messages += a.messages;
            return false;
        }
        if (!a.Instruction(opcode, ops))
        {
            messages += a.messages;
            return false;
        }
        if (end == text.size())
            break;
    }
    if (!versionSeen)
    {
        messages += "line 1: error: the program must begin with vs_1_1 or vs_2_0\n";
        return false;
    }
    // A vertex program has to produce a position; writing any part of oPos satisfies this test.
    if (a.outputs.count("gl_Position") == 0)
    {
        a.line = nextLine - 1;
        messages += "line " + std::to_string(a.line) + ": error: the program never writes oPos\n";
        return false;
    }

    record = ProgramRecord{};
    record.stage = ProgramStage::Vertex;
    // Both accepted versions are recorded as model 2.0.
    record.shaderModel = 0x20;
    std::string glsl;
    int last = -1;
    int first = -1;
    // Finds the span of constants read. With c4 and c9 read, first is 4 and last is 9: vs_c gets
    // 10 elements, so its indices equal register numbers, while the record's range starts at 4 and
    // counts 6, gap included.
    for (unsigned r = 0; r < kVertexFloatRegisters; ++r)
        if (a.read[r])
        {
            last = int(r);
            if (first < 0)
                first = int(r);
        }
    if (last >= 0)
    {
        glsl += "uniform vec4 vs_c[" + std::to_string(last + 1) + "];\n";
        record.floats.first = uint16_t(first);
        record.floats.count = uint16_t(last + 1 - first);
    }
    for (const auto& [v, usage] : a.inputs)
    {
        // The attribute location is the v register number, and the record's input repeats it
        // beside the usage, which lets vertex elements be matched to locations.
        glsl += "layout(location = " + std::to_string(v) + ") in vec4 zp_v" + std::to_string(v) + ";\n";
        ProgramInput input;
        input.usage = usage.first;
        input.usageIndex = usage.second;
        input.location = uint8_t(v);
        record.inputs.push_back(input);
    }
    // Only colours and texture coordinates have names starting with "v_". The position is built
    // in, while fog and point size pass through locals; among these outputs ZP_SHADE goes on
    // colours alone.
    for (const std::string& out : a.outputs)
        if (out.rfind("v_", 0) == 0)
            glsl += std::string(out.rfind("v_COLOR", 0) == 0 ? "ZP_SHADE " : "") + "out vec4 " + out + ";\n";
    if (a.outputs.count("zp_fog"))
        glsl += "out vec4 v_FOG0;\n";
    glsl += "void main()\n{\n";
    // Starting at zero gives a defined value to a temporary that is read before it is written or
    // written only in part.
    for (unsigned r = 0; r < kTemps; ++r)
        if (a.tempsUsed[r])
            glsl += "    vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
    if (a.usesAddress)
        glsl += "    ivec4 a0 = ivec4(0);\n";
    for (const auto& [index, v] : a.defs)
    {
        char values[160];
        // Nine significant digits are enough to bring a float back exactly.
        std::snprintf(values, sizeof values, "vec4(%.9g, %.9g, %.9g, %.9g)", double(v[0]), double(v[1]), double(v[2]),
                      double(v[3]));
        glsl += "    const vec4 zp_def" + std::to_string(index) + " = " + values + ";\n";
    }
    // Components the program does not write keep these defaults: a program that sets only oT0.xy
    // leaves z at 0 and w at 1.
    for (const std::string& out : a.outputs)
        if (out.rfind("v_", 0) == 0)
            glsl += "    " + out + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // Fog and point size are vec4 locals so that any write mask or swizzle on them is valid GLSL;
    // after the body they are copied to the real outputs, the point size from its x component.
    if (a.outputs.count("zp_fog"))
        glsl += "    vec4 zp_fog = vec4(0.0);\n";
    if (a.pointSize)
        glsl += "    vec4 zp_pointsize = vec4(1.0);\n";
    glsl += a.body;
    if (a.outputs.count("zp_fog"))
        glsl += "    v_FOG0 = zp_fog;\n";
    if (a.pointSize)
        glsl += "    gl_PointSize = zp_pointsize.x;\n";
    glsl += "}\n";
    record.glsl = std::move(glsl);
    // Joins neighbouring registers into pairs of first register and count: c4, c5 and c9 give {4,
    // 2} and {9, 1}. Unlike the record's single range, the runs leave gaps out.
    if (readRuns != nullptr)
    {
        readRuns->clear();
        for (unsigned r = 0; r < kVertexFloatRegisters; ++r)
        {
            if (!a.read[r])
                continue;
            if (!readRuns->empty() && readRuns->back().first + readRuns->back().second == r)
                ++readRuns->back().second;
            else
                readRuns->push_back({r, 1});
        }
    }
    return true;
}

// Null source is refused at once; every other outcome, good or bad, goes through FinishCompile,
// which receives the messages and both output buffers.
HRESULT D3DXAssembleShader(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errorMessages)
{
    if (srcData == nullptr)
        return D3DERR_INVALIDCALL;
    std::string_view text = SourceText(srcData, srcDataLen);
    // Declared outside the block below because text becomes a view into it and is still read by
    // the assembler afterwards.
    std::string preprocessed;
    std::string messages;
    bool ok = true;
    // The preprocessor runs when the text asks for it (a directive) or the
    // caller gives macros.
    if ((defines != nullptr && defines->Name != nullptr) || text.find('#') != std::string_view::npos)
    {
        HlslCompileRequest request;
        request.source = text;
        request.macros = defines;
        request.include = include;
        request.entry = "main";
        request.profile = "vs_2_0";
        request.flags = flags;
        ok = PreprocessHlsl(request, preprocessed, messages);
        text = preprocessed;
    }
    ProgramRecord record;
    // Skipped when preprocessing failed, so the preprocessor's messages stand alone and the record
    // stays empty.
    if (ok)
        ok = AssembleVertexProgram(text, record, messages);
    return FinishCompile(ok, record, messages, shader, errorMessages, nullptr);
}

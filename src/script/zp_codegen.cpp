// The script compiler's passes: reading tokens with line and file tracking,
// the declaration pass and the statements of the code pass. Expressions are
// in zp_codegen_expr.cpp.
#include "script/zp_codegen.h"

#include "kernel/zp_hash.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_interpreter.h"
#include "script/zp_parser.h"
#include "script/zp_script_text.h"
#include "script/zp_script_types.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The size in an array declaration, 0 when it is no size or too large.
uint32_t ReadSize(const char* text)
{
    long long size = std::strtoll(text, nullptr, 10);
    return size < 1 || size > SCRIPT_MAX_ARRAY_SIZE ? 0 : uint32_t(size);
}

} // namespace

ZP_SCRIPT_CODEGEN::ZP_SCRIPT_CODEGEN(ZP_COMPILER& compiler, ZP_SCRIPT_MACHINE& machine, ZP_PARSER& parser)
    : m_compiler(compiler), m_machine(machine), m_parser(parser), m_code(machine.GetCode())
{
}

ZP_SCRIPT_CODEGEN::~ZP_SCRIPT_CODEGEN() = default;

bool ZP_SCRIPT_CODEGEN::Compile()
{
    return DeclarationPass() && CodePass();
}

// ---- tokens ----

int32_t ZP_SCRIPT_CODEGEN::Next()
{
    for (;;)
    {
        if (m_failed)
            return TOKEN_END;
        int32_t token = m_parser.GetToken();
        switch (token)
        {
        case LINEFEED:
            AddLines(1);
            break;
        case COMMENT:
            // Line breaks inside a block comment count, or every later line
            // would be reported too early.
            if (m_parser.GetLineCount() > 0)
                AddLines(m_parser.GetLineCount());
            break;
        case LINE_CODE:
            break;
        case SRC_FILE_NAME:
            ReadFileLine();
            break;
        case DEFINE:
        case IFNDEF:
        case ENDIF:
            SkipDirectiveLine();
            break;
        case END_OF_DATA:
            return TOKEN_END;
        default:
            return token;
        }
    }
}

void ZP_SCRIPT_CODEGEN::Back()
{
    m_parser.UngetToken();
}

const char* ZP_SCRIPT_CODEGEN::Text() const
{
    return m_parser.GetTokenText();
}

void ZP_SCRIPT_CODEGEN::AddLines(int32_t count)
{
    m_line += count;
    m_machine.SetLine(m_line);
    if (m_emit)
        m_code.EmitInt(OP_LINE, m_line);
}

// "#file" "name" ";" and its line break. The preprocessor names the outer
// file again after an included one: its line count then goes on from the
// "#include" line instead of starting again. An included text comes after a
// line break of the preprocessor's own, which is no line of the outer file.
bool ZP_SCRIPT_CODEGEN::ReadFileLine()
{
    if (m_parser.GetToken() != STRING)
        return Error("invalid file name: %s", Text());
    CString name(Text());
    int32_t token = m_parser.GetToken();
    if (token == SEPARATOR)
        token = m_parser.GetToken();
    if (token != LINEFEED)
        m_parser.UngetToken();

    uint32_t count = m_files.GetCount();
    if (count >= 2 && m_files[count - 2].name.EqualNoCase(name.GetText()))
    {
        m_files.RemoveAt(count - 1);
        m_line = m_files[count - 2].line;
    }
    else
    {
        if (count)
            m_files[count - 1].line = m_line > 0 ? m_line - 1 : 0;
        FileLine& entered = m_files.AddNew();
        entered.name = name;
        m_line = 0;
    }
    m_fileName = name;
    m_machine.SetFileName(name.GetText());
    m_machine.SetLine(m_line);
    if (m_emit)
    {
        m_code.EmitText(OP_FILE_NAME, name.GetText(), name.GetLength());
        m_code.EmitInt(OP_LINE, m_line);
    }
    return true;
}

// "#define", "#ifndef" and "#endif" lines stay in the preprocessed text.
void ZP_SCRIPT_CODEGEN::SkipDirectiveLine()
{
    for (;;)
    {
        int32_t token = m_parser.GetToken();
        if (token == LINEFEED || token == COMMENT || token == TOKEN_END || token == END_OF_DATA)
        {
            m_parser.UngetToken();
            return;
        }
    }
}

void ZP_SCRIPT_CODEGEN::Restart(bool emit)
{
    m_parser.SetPosition(m_parser.GetTextStart());
    m_emit = emit;
    m_line = 0;
    m_files.RemoveAll();
    m_fileName = CString();
    m_machine.SetFileName("");
    m_machine.SetLine(0);
    m_function = nullptr;
    m_loop = nullptr;
    m_kept = 0;
    m_nesting = 0;
}

bool ZP_SCRIPT_CODEGEN::Error(const char* format, ...)
{
    if (m_failed)
        return false;
    m_failed = true;
    char message[4092];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return m_machine.ReportError("%s", message);
}

// ---- first pass: declarations ----

bool ZP_SCRIPT_CODEGEN::IsName(int32_t token) const
{
    return token == UNKNOWN && m_compiler.FindClass(Text()) < 0;
}

namespace {
// First slot of a name hash in an index of the given power-of-two size.
inline uint32_t DeclarationSlot(uint32_t hash, uint32_t size)
{
    return uint32_t((uint64_t(hash * 0x9E3779B1u) * size) >> 32);
}
} // namespace

void ZP_SCRIPT_CODEGEN::DeclarationIndex::Reset(const ZP_SCRIPT_FUNCTION* of)
{
    function = of;
    indexed = 0;
    slots.RemoveAll();
}

// Brings the index up to the function's declarations, which only grow while
// one function is declared or compiled.
void ZP_SCRIPT_CODEGEN::DeclarationIndex::Update(const ZP_SCRIPT_FUNCTION& of)
{
    uint32_t count = of.declarations.GetCount();
    if (function != &of || indexed > count)
        Reset(&of);
    if (indexed == count)
        return;
    if (uint64_t(count) * 2 > slots.GetCount())
    {
        uint32_t size = slots.GetCount() ? slots.GetCount() : 16;
        while (uint64_t(count) * 2 > size)
            size *= 2;
        slots.RemoveAll();
        slots.SetSize(size);
        indexed = 0;
    }
    uint32_t size = slots.GetCount();
    for (; indexed < count; ++indexed)
    {
        const ZP_SCRIPT_DECLARATION& added = of.declarations[indexed];
        for (uint32_t slot = DeclarationSlot(added.hash, size);; slot = (slot + 1) & (size - 1))
        {
            uint32_t held = slots[slot];
            if (!held)
            {
                slots[slot] = indexed + 1;
                break;
            }
            // The first declaration of a name stays the one found.
            const ZP_SCRIPT_DECLARATION& other = of.declarations[held - 1];
            if (other.hash == added.hash && other.name.EqualNoCase(added.name.GetText()))
                break;
        }
    }
}

int32_t ZP_SCRIPT_CODEGEN::FindDeclaration(const ZP_SCRIPT_FUNCTION& function, const char* name) const
{
    m_declarationIndex.Update(function);
    uint32_t size = m_declarationIndex.slots.GetCount();
    if (!size)
        return -1;
    uint32_t hash = ElfHashNoCase(name);
    for (uint32_t slot = DeclarationSlot(hash, size);; slot = (slot + 1) & (size - 1))
    {
        uint32_t held = m_declarationIndex.slots[slot];
        if (!held)
            return -1;
        const ZP_SCRIPT_DECLARATION& declaration = function.declarations[held - 1];
        if (declaration.hash == hash && declaration.name.EqualNoCase(name))
            return int32_t(held - 1);
    }
}

uint32_t ZP_SCRIPT_CODEGEN::ValueCount(int32_t classIndex, int32_t count, int32_t depth)
{
    constexpr uint64_t kTooMany = uint64_t(SCRIPT_MAX_VARIABLE_VALUES) + 1;
    uint64_t each = 1;
    const ZP_SCRIPT_CLASS* record = m_compiler.GetClasses().GetClass(classIndex);
    if (record && classIndex >= SCRIPT_FIRST_DECLARED_CLASS)
    {
        if (m_classValues[uint32_t(classIndex)])
            each = m_classValues[uint32_t(classIndex)];
        else if (depth >= 32)
        {
            // Records nested deeper cannot be made anyway.
            return uint32_t(kTooMany);
        }
        else
        {
            for (const ZP_SCRIPT_MEMBER& member : record->members)
            {
                each += ValueCount(member.type, member.count, depth + 1);
                if (each > kTooMany)
                    return uint32_t(kTooMany);
            }
            if (uint32_t(classIndex) >= m_classValues.GetCount())
                m_classValues.SetSize(uint32_t(classIndex) + 1);
            m_classValues[uint32_t(classIndex)] = uint32_t(each);
        }
    }
    uint64_t total = each * uint64_t(count < 1 ? 1 : count);
    return uint32_t(total > kTooMany ? kTooMany : total);
}

bool ZP_SCRIPT_CODEGEN::DeclarationPass()
{
    Restart(false);
    for (;;)
    {
        int32_t token = Next();
        if (m_failed)
            return false;
        if (token == TOKEN_END)
            return true;
        if (token == SEPARATOR)
            continue;
        if (token == KW_CLASS)
        {
            if (!DeclareClass())
                return false;
            continue;
        }
        if (token == BLOCK_OUT)
            return Error("not expected '}'");
        int32_t classIndex = token == UNKNOWN ? m_compiler.FindClass(Text()) : -1;
        if (classIndex < 0)
            return Error("invalid syntax: %s", Text());
        token = Next();
        if (!IsName(token))
            return Error("Invalid variable or function name: %s", Text());
        CString name(Text());
        if (name.GetLength() >= SCRIPT_MAX_NAME_LENGTH)
            return Error("name is too long: %s", name.GetText());
        bool declared = false;
        if (Next() == OPEN_BRACKET)
            declared = DeclareFunction(classIndex, name);
        else
        {
            Back();
            declared = DeclareGlobals(classIndex, name);
        }
        if (!declared)
            return false;
    }
}

bool ZP_SCRIPT_CODEGEN::DeclareClass()
{
    int32_t token = Next();
    if (token != UNKNOWN)
        return Error("Invalid class name: %s", Text());
    CString name(Text());
    if (m_compiler.FindClass(name.GetText()) >= 0)
        return Error("Class already declared: %s", name.GetText());
    if (name.GetLength() >= SCRIPT_MAX_NAME_LENGTH)
        return Error("name is too long: %s", name.GetText());
    if (Next() != BLOCK_IN)
        return Error("missing '{'");
    int32_t classIndex = m_compiler.DefineClass(name.GetText());
    if (classIndex < 0)
        return Error("Class already declared: %s", name.GetText());
    m_compiler.SetClassSource(classIndex, m_fileName.GetText(), m_line);
    uint64_t values = 1;
    for (token = Next(); token != BLOCK_OUT; token = Next())
    {
        if (token == TOKEN_END)
            return Error("missing '}'");
        // Members are of classes declared before, never of this one: a record
        // that holds itself cannot be made.
        int32_t memberClass = token == UNKNOWN ? m_compiler.FindClass(Text()) : -1;
        if (memberClass <= SCRIPT_CLASS_VOID || memberClass == classIndex)
            return Error("Invalid class component: %s", Text());
        if (!IsName(Next()))
            return Error("Invalid class component name: %s", Text());
        CString member(Text());
        if (member.GetLength() >= SCRIPT_MAX_NAME_LENGTH)
            return Error("name is too long: %s", member.GetText());
        int32_t memberIndex = m_compiler.AddClassMember(classIndex, member.GetText());
        if (memberIndex < 0)
            return Error("Duplicate class somponent name: %s", member.GetText());
        if (uint32_t(memberIndex) >= SCRIPT_MAX_CLASS_MEMBERS)
            return Error("too many class components: %s", name.GetText());
        uint32_t count = 1;
        token = Next();
        if (token == SQ_OPEN_BRACKET)
        {
            if (Next() != NUMBER)
                return Error("Invalid array size: %s", Text());
            CString size(Text());
            count = ReadSize(size.GetText());
            if (count < 1)
                return Error("Invalid array size: %s", size.GetText());
            if (Next() != SQ_CLOSE_BRACKET)
                return Error("missing ']'");
            token = Next();
        }
        m_compiler.SetClassMember(classIndex, memberIndex, memberClass, int32_t(count));
        values += ValueCount(memberClass, int32_t(count));
        if (values > SCRIPT_MAX_VARIABLE_VALUES)
            return Error("Invalid array size: %u", count);
        if (token != SEPARATOR)
            return Error("missing ';'");
    }
    if (Next() != SEPARATOR)
        Back();
    return true;
}

bool ZP_SCRIPT_CODEGEN::ReadArraySize(const CString& name, int32_t classIndex, int32_t& count)
{
    count = 1;
    if (Next() != SQ_OPEN_BRACKET)
    {
        Back();
        return true;
    }
    if (Next() != NUMBER)
        return Error("invalid array declaration: %s", name.GetText());
    CString sizeText(Text());
    if (Next() != SQ_CLOSE_BRACKET)
        return Error("invalid array declaration: %s", name.GetText());
    uint32_t size = ReadSize(sizeText.GetText());
    if (size < 1 || ValueCount(classIndex, int32_t(size)) > SCRIPT_MAX_VARIABLE_VALUES)
        return Error("invalid array '%s' size: %s", name.GetText(), sizeText.GetText());
    count = int32_t(size);
    return true;
}

bool ZP_SCRIPT_CODEGEN::DeclareGlobals(int32_t classIndex, const CString& firstName)
{
    if (classIndex == SCRIPT_CLASS_VOID)
        return Error("invalid variable type: %s", firstName.GetText());
    CString name = firstName;
    for (;;)
    {
        int32_t count = 1;
        if (!ReadArraySize(name, classIndex, count))
            return false;
        uint32_t values = ValueCount(classIndex, count);
        if (m_globalValues + values > SCRIPT_MAX_GLOBAL_VALUES)
            return Error("too many global values: %s", name.GetText());
        m_globalValues += values;
        ZP_GLOBAL_VARIABLES& globals = m_compiler.GetGlobals();
        // A new text keeps its buffer, for the texts scripts build by appending.
        if (classIndex == SCRIPT_CLASS_STRING && count == 1 && globals.Find(name.GetText()) < 0)
            globals.Append(name.GetText(), classIndex, new ScriptTextValue);
        else if (RegisterGlobalVariable(&globals, name.GetText(), classIndex, nullptr, count, 0, 0) < 0)
            return Error("Invalid variable or function name: %s", name.GetText());
        int32_t token = Next();
        if (token == SEPARATOR)
            return true;
        if (token != COMMA)
            return Error("missing ';'");
        if (!IsName(Next()))
            return Error("Invalid variable or function name: %s", Text());
        name = Text();
        if (name.GetLength() >= SCRIPT_MAX_NAME_LENGTH)
            return Error("name is too long: %s", name.GetText());
    }
}

bool ZP_SCRIPT_CODEGEN::DeclareFunction(int32_t returnClass, const CString& name)
{
    if (m_machine.FindFunction(name.GetText()) >= 0)
        return Error("duplicate function name: %s", name.GetText());
    auto function = std::make_unique<ZP_SCRIPT_FUNCTION>();
    // A function freed after an error may leave its address to this one.
    m_declarationIndex.Reset(nullptr);
    function->name = name;
    function->hash = ElfHashNoCase(name.GetText());
    function->returnClass = returnClass;
    function->sourceFile = m_fileName;
    if (!DeclareArguments(*function))
        return false;
    if (Next() != BLOCK_IN)
        return Error("missing '{'");
    if (!DeclareBody(*function))
        return false;
    m_machine.AddFunction(function.release());
    return true;
}

bool ZP_SCRIPT_CODEGEN::DeclareArguments(ZP_SCRIPT_FUNCTION& function)
{
    int32_t token = Next();
    if (token == CLOSE_BRACKET)
        return true;
    for (;;)
    {
        int32_t argumentClass = token == UNKNOWN ? m_compiler.FindClass(Text()) : -1;
        if (argumentClass <= SCRIPT_CLASS_VOID)
            return Error("invalid argument type: %s", Text());
        if (!IsName(Next()))
            return Error("invalid argument name: %s", Text());
        CString name(Text());
        if (name.GetLength() >= SCRIPT_MAX_NAME_LENGTH)
            return Error("name is too long: %s", name.GetText());
        if (FindDeclaration(function, name.GetText()) >= 0)
            return Error("double argument name: %s", name.GetText());
        int32_t count = 1;
        if (!ReadArraySize(name, argumentClass, count))
            return false;
        if (!function.declarations.IsGrowable())
            function.declarations.Reserve(8);
        ZP_SCRIPT_DECLARATION& argument = function.declarations.AddNew();
        argument.name = name;
        argument.hash = ElfHashNoCase(name.GetText());
        argument.classIndex = argumentClass;
        argument.count = count;
        ++function.argumentCount;
        token = Next();
        if (token == CLOSE_BRACKET)
            return true;
        if (token == TOKEN_END)
            return Error("missing ')'");
        if (token != COMMA)
            return Error("invalid syntax: %s", Text());
        token = Next();
    }
}

// The body is only scanned here: for its locals and its closing brace.
bool ZP_SCRIPT_CODEGEN::DeclareBody(ZP_SCRIPT_FUNCTION& function)
{
    int32_t depth = 1;
    for (;;)
    {
        int32_t token = Next();
        if (m_failed)
            return false;
        switch (token)
        {
        case TOKEN_END:
            return Error("missing '}'");
        case BLOCK_IN:
            ++depth;
            break;
        case BLOCK_OUT:
            if (--depth == 0)
                return true;
            break;
        case UNKNOWN:
        {
            int32_t classIndex = m_compiler.FindClass(Text());
            if (classIndex >= 0 && !DeclareLocals(function, classIndex))
                return false;
            break;
        }
        default:
            break;
        }
    }
}

bool ZP_SCRIPT_CODEGEN::DeclareLocals(ZP_SCRIPT_FUNCTION& function, int32_t classIndex)
{
    for (;;)
    {
        if (!IsName(Next()))
            return Error("Invalid variable name: %s", Text());
        CString name(Text());
        if (classIndex == SCRIPT_CLASS_VOID)
            return Error("invalid variable type: %s", name.GetText());
        if (name.GetLength() >= SCRIPT_MAX_NAME_LENGTH)
            return Error("name is too long: %s", name.GetText());
        if (FindDeclaration(function, name.GetText()) >= 0)
            return Error("double argument name: %s", name.GetText());
        int32_t count = 1;
        if (!ReadArraySize(name, classIndex, count))
            return false;
        uint32_t values = ValueCount(classIndex, count);
        if (function.localValues + values > SCRIPT_MAX_VARIABLE_VALUES)
            return Error("too many local values: %s", name.GetText());
        function.localValues += values;
        if (!function.declarations.IsGrowable())
            function.declarations.Reserve(8);
        ZP_SCRIPT_DECLARATION& local = function.declarations.AddNew();
        local.name = name;
        local.hash = ElfHashNoCase(name.GetText());
        local.classIndex = classIndex;
        local.count = count;
        int32_t token = Next();
        if (token == SEPARATOR)
            return true;
        if (token != COMMA)
            return Error("missing ';'");
    }
}

// ---- second pass: code ----

bool ZP_SCRIPT_CODEGEN::CodePass()
{
    Restart(true);
    for (;;)
    {
        int32_t token = Next();
        if (m_failed)
            return false;
        if (token == TOKEN_END)
            break;
        if (token == SEPARATOR)
            continue;
        if (token == KW_CLASS)
        {
            if (!SkipTo(BLOCK_OUT))
                return false;
            continue;
        }
        // The first pass accepted the declaration: a class, a name, then a
        // function's "(" or the rest of a global declaration.
        Next();
        CString name(Text());
        token = Next();
        bool done = true;
        if (token == OPEN_BRACKET)
            done = CompileFunction(name);
        else if (token != SEPARATOR)
            done = SkipTo(SEPARATOR);
        if (!done)
            return false;
    }
    Emit(OP_END);
    return !m_failed;
}

bool ZP_SCRIPT_CODEGEN::SkipTo(int32_t endToken)
{
    for (;;)
    {
        int32_t token = Next();
        if (token == endToken)
            return true;
        if (token == TOKEN_END)
            return Error(endToken == SEPARATOR ? "missing ';'" : "missing '}'");
    }
}

bool ZP_SCRIPT_CODEGEN::CompileFunction(const CString& name)
{
    ZP_SCRIPT_FUNCTION* function = m_machine.GetFunction(m_machine.FindFunction(name.GetText()));
    if (!function || function->native)
        return Error("Invalid function name: %s", name.GetText());
    if (!SkipTo(CLOSE_BRACKET))
        return false;
    if (Next() != BLOCK_IN)
        return Error("missing '{'");
    function->codeStart = Here();
    // Errors before the body's first line break name the head's line.
    EmitInt(OP_LINE, m_line);
    m_declarationIndex.Reset(nullptr);
    m_function = function;
    m_loop = nullptr;
    m_kept = 0;
    bool compiled = CompileBlock();
    if (compiled)
        EmitClosingReturn(function->returnClass);
    m_function = nullptr;
    return compiled;
}

// A function that reaches its closing brace returns; one with a return class
// returns the default value of its class, so it never runs on into the code
// that follows.
void ZP_SCRIPT_CODEGEN::EmitClosingReturn(int32_t returnClass)
{
    switch (returnClass)
    {
    case SCRIPT_CLASS_INT:
        Emit(OP_STACK_PUSH);
        EmitInt(OP_INT_CONST, 0);
        break;
    case SCRIPT_CLASS_FLOAT:
        Emit(OP_STACK_PUSH);
        if (m_emit)
            m_code.EmitFloat(OP_FLOAT_CONST, 0.0f);
        break;
    case SCRIPT_CLASS_STRING:
        Emit(OP_STACK_PUSH);
        if (m_emit)
            m_code.EmitText(OP_STRING_CONST, "", 0);
        break;
    default:
        // No value of the class can travel through CX: reaching the end is
        // reported as "function must return value".
        Emit(OP_RETURN);
        return;
    }
    EmitPopToCx();
    Emit(OP_RETURN_VALUE);
}

bool ZP_SCRIPT_CODEGEN::CompileBlock()
{
    NestingScope scope(m_nesting);
    if (scope.TooDeep())
        return Error("nesting too deep");
    for (;;)
    {
        int32_t token = Next();
        if (token == BLOCK_OUT)
            return true;
        if (token == TOKEN_END)
            return Error("missing '}'");
        Back();
        if (!CompileStatement())
            return false;
    }
}

bool ZP_SCRIPT_CODEGEN::CompileStatementOrBlock()
{
    if (Next() == BLOCK_IN)
        return CompileBlock();
    Back();
    return CompileStatement();
}

bool ZP_SCRIPT_CODEGEN::CompileStatement()
{
    NestingScope scope(m_nesting);
    if (scope.TooDeep())
        return Error("nesting too deep");
    int32_t token = Next();
    switch (token)
    {
    case SEPARATOR:
        return true;
    case BLOCK_IN:
        return CompileBlock();
    case BLOCK_OUT:
        return Error("unexpected '}'");
    case TOKEN_END:
        return Error("missing '}'");
    case KW_IF_BLOCK:
        return CompileIf();
    case KW_WHILE_BLOCK:
        return CompileWhile();
    case KW_FOR_BLOCK:
        return CompileFor();
    case KW_SWITCH_COMMAND:
        return CompileSwitch();
    case KW_BREAK_COMMAND:
        return CompileJumpOut(false);
    case KW_CONTINUE_COMMAND:
        return CompileJumpOut(true);
    case KW_RETURN:
        return CompileReturn();
    case KW_CALL:
        // A dynamic call always yields a value.
        if (!CompileDynamicCall())
            return false;
        Emit(OP_POP);
        return ExpectSeparator();
    case UNKNOWN:
        return CompileNameStatement();
    default:
        return Error("invalid syntax: %s", Text());
    }
}

bool ZP_SCRIPT_CODEGEN::ExpectSeparator()
{
    return Next() == SEPARATOR || Error("missing ';'");
}

void ZP_SCRIPT_CODEGEN::PatchAll(const CDynamicArray<uint32_t>& jumps, uint32_t target)
{
    for (uint32_t at : jumps)
        Patch(at, target);
}

bool ZP_SCRIPT_CODEGEN::CompileBracketedExpression()
{
    if (Next() != OPEN_BRACKET)
        return Error("missed '('");
    if (!CompileExpression())
        return false;
    return Next() == CLOSE_BRACKET || Error("missed ')'");
}

void ZP_SCRIPT_CODEGEN::EmitPopToCx()
{
    Emit(OP_POP_TO_REGISTER);
    Emit(OP_CX);
}

// The body's break and continue belong to this loop, with braces or not.
bool ZP_SCRIPT_CODEGEN::CompileLoopBody(LoopRecord& loop)
{
    loop.outer = m_loop;
    loop.keptAtTarget = m_kept;
    m_loop = &loop;
    bool compiled = CompileStatementOrBlock();
    m_loop = loop.outer;
    return compiled;
}

void ZP_SCRIPT_CODEGEN::CloseLoop(const LoopRecord& loop, uint32_t start, uint32_t exit, uint32_t continueAt)
{
    EmitJump(OP_JUMP, int32_t(start));
    uint32_t end = Here();
    Patch(exit, end);
    PatchAll(loop.breaks, end);
    PatchAll(loop.continues, continueAt);
}

bool ZP_SCRIPT_CODEGEN::CompileIf()
{
    if (!CompileBracketedExpression())
        return false;
    // The condition stays on the stack while the then-part runs.
    Emit(OP_COPY_TO_REGISTER);
    Emit(OP_CX);
    uint32_t skipThen = EmitJump(OP_JUMP_IF_FALSE);
    ++m_kept;
    bool compiled = CompileStatementOrBlock();
    --m_kept;
    if (!compiled)
        return false;
    Patch(skipThen, Here());
    Emit(OP_POP_CX);
    if (Next() != KW_ELSE_BLOCK)
    {
        Back();
        return true;
    }
    uint32_t skipElse = EmitJump(OP_JUMP_IF_TRUE);
    if (!CompileStatementOrBlock())
        return false;
    Patch(skipElse, Here());
    return true;
}

bool ZP_SCRIPT_CODEGEN::CompileWhile()
{
    uint32_t start = Here();
    if (!CompileBracketedExpression())
        return false;
    EmitPopToCx();
    uint32_t exit = EmitJump(OP_JUMP_IF_FALSE);
    LoopRecord loop;
    if (!CompileLoopBody(loop))
        return false;
    CloseLoop(loop, start, exit, start);
    return true;
}

bool ZP_SCRIPT_CODEGEN::CompileFor()
{
    if (Next() != OPEN_BRACKET)
        return Error("missed '('");
    if (!CompileStatement())
        return false;
    uint32_t start = Here();
    if (!CompileExpression())
        return false;
    if (Next() != SEPARATOR)
        return Error("invalid 'for' syntax");
    EmitPopToCx();
    uint32_t exit = EmitJump(OP_JUMP_IF_FALSE);

    // The step is read here and compiled after the body.
    VariableRef step;
    if (Next() != UNKNOWN || !FindVariable(Text(), step))
        return Error("invalid 'for' syntax");
    int32_t token = Next();
    if (token != INC && token != DEC)
        return Error("invalid 'for' syntax");
    uint8_t stepOpcode = token == INC ? OP_INC : OP_DEC;
    if (Next() != CLOSE_BRACKET)
        return Error("missed ')'");

    LoopRecord loop;
    if (!CompileLoopBody(loop))
        return false;
    uint32_t stepAt = Here();
    EmitInt(step.local ? OP_LOCAL : OP_GLOBAL, step.index);
    Emit(stepOpcode);
    CloseLoop(loop, start, exit, stepAt);
    return true;
}

bool ZP_SCRIPT_CODEGEN::CompileSwitch()
{
    if (!CompileBracketedExpression())
        return false;
    if (Next() != BLOCK_IN)
        return Error("missed '{'");
    // The switch value stays on the stack until the end of the switch.
    ++m_kept;
    LoopRecord record;
    record.outer = m_loop;
    record.isSwitch = true;
    record.keptAtTarget = m_kept;
    m_loop = &record;
    bool compiled = true;
    int32_t token = Next();
    while (compiled && token != BLOCK_OUT)
    {
        if (token == TOKEN_END)
            compiled = Error("missing '}'");
        else if (token != KW_CASE_COMMAND)
            compiled = Error("invalid syntax: %s", Text());
        else if (!CompileExpression())
            compiled = false;
        else if (Next() != LABEL)
            compiled = Error("missed ':'");
        if (!compiled)
            break;
        EmitPopToCx();
        Emit(OP_CASE_EQUAL);
        uint32_t skip = EmitJump(OP_JUMP_IF_FALSE);
        for (token = Next(); compiled && token != KW_CASE_COMMAND && token != BLOCK_OUT; token = Next())
        {
            if (token == TOKEN_END)
                compiled = Error("missing '}'");
            else
            {
                Back();
                compiled = CompileStatement();
            }
        }
        Patch(skip, Here());
    }
    m_loop = record.outer;
    --m_kept;
    if (!compiled)
        return false;
    uint32_t end = Here();
    Emit(OP_POP);
    PatchAll(record.breaks, end);
    return true;
}

// The values kept by the "if" and "switch" statements being left are popped
// before the jump, so a loop that leaves them stays flat.
bool ZP_SCRIPT_CODEGEN::CompileJumpOut(bool isContinue)
{
    LoopRecord* record = m_loop;
    // A switch hands continue on to its loop.
    while (isContinue && record && record->isSwitch)
        record = record->outer;
    if (!record)
        return Error(isContinue ? "invalid continue" : "invalid break");
    for (int32_t kept = m_kept; kept > record->keptAtTarget; --kept)
        Emit(OP_POP);
    uint32_t at = EmitJump(OP_JUMP);
    (isContinue ? record->continues : record->breaks).Add(at);
    return ExpectSeparator();
}

bool ZP_SCRIPT_CODEGEN::CompileReturn()
{
    if (Next() == SEPARATOR)
    {
        Emit(OP_RETURN);
        return true;
    }
    Back();
    if (!CompileExpression())
        return false;
    EmitPopToCx();
    Emit(OP_RETURN_VALUE);
    return ExpectSeparator();
}

bool ZP_SCRIPT_CODEGEN::CompileNameStatement()
{
    CString name(Text());
    // A local declaration: the first pass made it.
    if (m_compiler.FindClass(name.GetText()) >= 0)
        return SkipTo(SEPARATOR);
    VariableRef variable;
    if (FindVariable(name.GetText(), variable))
        return CompileTargetStatement(variable);
    int32_t function = m_machine.FindFunction(name.GetText());
    if (function < 0)
        return Error("unrecognized token: %s", name.GetText());
    if (!CompileCall(function, false))
        return false;
    if (m_machine.GetFunction(function)->returnClass != SCRIPT_CLASS_VOID)
        Emit(OP_POP);
    return ExpectSeparator();
}

bool ZP_SCRIPT_CODEGEN::CompileTargetStatement(const VariableRef& variable)
{
    if (!CompileMemberAccess(variable, true))
        return false;
    Emit(OP_LEFT_FROM_SELECTOR);
    int32_t token = Next();
    if (token == SQ_OPEN_BRACKET)
    {
        // The last index of a target is checked against the array's size.
        if (!CompileExpression())
            return false;
        if (Next() != SQ_CLOSE_BRACKET)
            return Error("A missing ']'");
        EmitPopToCx();
        Emit(OP_ALOIIEX);
        token = Next();
    }
    if (token == EQUAL)
    {
        if (!CompileExpression())
            return false;
        Emit(OP_ASSIGN);
        Emit(OP_LEFT_OPERAND);
        Emit(OP_STACK_TOP);
        Emit(OP_POP);
        if (Next() != SEPARATOR)
        {
            // Reported, and compiling goes on with the token found.
            Back();
            m_machine.ReportError("missing ';'");
        }
        return true;
    }
    if (token == INC || token == DEC)
    {
        Emit(token == INC ? OP_INC : OP_DEC);
        return ExpectSeparator();
    }
    return Error("invalid syntax: %s", Text());
}

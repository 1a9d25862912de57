// Expressions of the script compiler, lowest precedence first, with calls,
// member access and the emission helpers.
#include "script/zp_codegen.h"

#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_interpreter.h"
#include "script/zp_parser.h"
#include "script/zp_script_types.h"

#include <cstdlib>

namespace {

// The C library's decimal reading, kept to the low 32 bits.
int32_t DecimalConstant(const char* text)
{
    long long value = std::strtoll(text, nullptr, 10);
    // The cast goes through unsigned types so that a number beyond the int range wraps instead of
    // being refused: 4294967295 becomes -1 and 2147483648 becomes the smallest int. The minus sign
    // is not part of the text; CompileUnary negates the pushed value.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

} // namespace

// ---- emission ----

void ZP_SCRIPT_CODEGEN::Emit(uint8_t opcode)
{
    // With m_emit off, the same parsing code runs without writing a byte. Everything written to
    // m_code has to keep this test, or a pass that only reads would leave code behind.
    if (m_emit)
        m_code.Emit(opcode);
}

void ZP_SCRIPT_CODEGEN::EmitInt(uint8_t opcode, int32_t value)
{
    if (m_emit)
        m_code.EmitInt(opcode, value);
}

uint32_t ZP_SCRIPT_CODEGEN::EmitJump(uint8_t opcode, int32_t target)
{
    // The 0 returned without emission is no real offset. It does no harm because Patch tests the
    // same flag and ignores it.
    return m_emit ? m_code.EmitInt(opcode, target) : 0;
}

void ZP_SCRIPT_CODEGEN::Patch(uint32_t at, uint32_t target)
{
    if (m_emit)
        m_code.Patch(at, int32_t(target));
}

uint32_t ZP_SCRIPT_CODEGEN::Here() const
{
    // The size of the buffer is the offset of the next opcode, so a jump patched to Here() lands
    // on whatever is emitted after the call.
    return m_code.GetSize();
}

// Expects the left operand below the right one on the stack. The right goes to AX and the
// operation changes the left in place: for 7 - 2 the stack holds 7, 2, then AX is 2 and the top
// becomes 5. Two values become one, which the precedence levels rely on.
void ZP_SCRIPT_CODEGEN::EmitBinary(uint8_t opcode)
{
    Emit(OP_POP_TO_REGISTER);
    Emit(OP_AX);
    Emit(opcode);
    Emit(OP_STACK_TOP);
    Emit(OP_AX);
}

// ---- precedence levels ----

bool ZP_SCRIPT_CODEGEN::CompileExpression()
{
    // "&&" and "||" share one level and group from the left, so "a || b && c" compiles as "(a ||
    // b) && c". Each round of the loop takes the value on top of the stack as its left side.
    if (!CompileComparison())
        return false;
    for (;;)
    {
        int32_t token = Next();
        if (token != BOOL_AND && token != BOOL_OR)
        {
            // The token that ends a level belongs to a caller, such as ")", "," or a separator, so
            // it is given back. The levels below do the same.
            Back();
            return true;
        }
        bool isAnd = token == BOOL_AND;
        // The test uses a copy in CX, so the left value stays on the stack. If it decides the
        // result, it is the result and the right side is jumped over.
        Emit(OP_COPY_TO_REGISTER);
        Emit(OP_CX);
        uint32_t decided = EmitJump(isAnd ? OP_JUMP_IF_FALSE : OP_JUMP_IF_TRUE);
        if (!CompileComparison())
            return false;
        Emit(OP_POP_TO_REGISTER);
        Emit(OP_AX);
        Emit(isAnd ? OP_BOOL_AND : OP_BOOL_OR);
        Emit(OP_STACK_TOP);
        Emit(OP_AX);
        // Two paths meet here with one value each. After both sides were evaluated, the combined
        // result is on the stack and this jump passes the conversion. When the left side decided,
        // only that raw value is there, and OP_BOOL_CONVERT turns it into a truth value: in "5 ||
        // x" the 5 is converted and x is never run.
        uint32_t done = EmitJump(OP_JUMP);
        Patch(decided, Here());
        Emit(OP_BOOL_CONVERT);
        Emit(OP_STACK_TOP);
        Patch(done, Here());
    }
}

bool ZP_SCRIPT_CODEGEN::CompileComparison()
{
    // Together with the scope in CompileUnary this bounds the recursion. One pair of parentheses
    // costs two levels, one here and one there, so an expression starting at nesting 0 may hold 49
    // pairs: 2 * 49 + 2 = 100.
    NestingScope scope(m_nesting);
    if (scope.TooDeep())
        return Error("nesting too deep");
    if (!CompileSum())
        return false;
    for (;;)
    {
        int32_t token = Next();
        // The range test needs the comparison tokens to be numbered without gaps from BOOL_EQUAL
        // to NOT_EQUAL. The token itself is then emitted as the opcode, so token and opcode
        // numbers must stay equal; the same holds for sums and products.
        if (token < BOOL_EQUAL || token > NOT_EQUAL)
        {
            Back();
            return true;
        }
        if (!CompileSum())
            return false;
        EmitBinary(uint8_t(token));
    }
}

bool ZP_SCRIPT_CODEGEN::CompileSum()
{
    if (!CompileProduct())
        return false;
    for (;;)
    {
        int32_t token = Next();
        if (token != PLUS && token != MINUS)
        {
            Back();
            return true;
        }
        if (!CompileProduct())
            return false;
        EmitBinary(uint8_t(token));
    }
}

bool ZP_SCRIPT_CODEGEN::CompileProduct()
{
    if (!CompilePower())
        return false;
    for (;;)
    {
        int32_t token = Next();
        if (token != MULTIPLY && token != DIVIDE && token != MODUL)
        {
            Back();
            return true;
        }
        if (!CompilePower())
            return false;
        EmitBinary(uint8_t(token));
    }
}

bool ZP_SCRIPT_CODEGEN::CompilePower()
{
    if (!CompileUnary())
        return false;
    // Takes one POWER at most, unlike the looping levels. Both sides are unary expressions, so a
    // sign binds tighter than the power: "-2" raised to 2 negates first and gives 4.
    if (Next() != POWER)
    {
        Back();
        return true;
    }
    if (!CompileUnary())
        return false;
    EmitBinary(OP_POWER);
    return true;
}

bool ZP_SCRIPT_CODEGEN::CompileUnary()
{
    NestingScope scope(m_nesting);
    if (scope.TooDeep())
        return Error("nesting too deep");
    // Operators in front of an operand are handled by recursion, and the opcode follows the
    // operand. In "!-a" the value of a is pushed, then negated, then inverted, always in the same
    // stack slot.
    switch (Next())
    {
    case MINUS:
        if (!CompileUnary())
            return false;
        Emit(OP_NEGATE);
        Emit(OP_STACK_TOP);
        return true;
    case PLUS:
        return CompileUnary();
    case BOOL_NEG:
        if (!CompileUnary())
            return false;
        Emit(OP_BOOL_NEG);
        Emit(OP_STACK_TOP);
        return true;
    default:
        Back();
        return CompileOperand();
    }
}

bool ZP_SCRIPT_CODEGEN::CompileOperand()
{
    int32_t token = Next();
    switch (token)
    {
    case OPEN_BRACKET:
        // From the comparisons down: "&&" and "||" cannot stand inside.
        if (!CompileComparison())
            return false;
        return Next() == CLOSE_BRACKET || Error("No matching ')' in expression");
    case NUMBER:
    case FLOAT_NUMBER:
    case STRING:
    case KW_TRUE_CONST:
    case KW_FALSE_CONST:
        return CompileConstant(token);
    case KW_CALL:
        return CompileDynamicCall();
    case TOKEN_END:
        return Error("invalid expression");
    case UNKNOWN:
    {
        // Variables are looked up before functions, so a variable hides a function of the same
        // name. A function must already be known to the machine, whether or not its body has been
        // compiled.
        CString name(Text());
        VariableRef variable;
        if (FindVariable(name.GetText(), variable))
            return CompileVariableValue(variable);
        int32_t function = m_machine.FindFunction(name.GetText());
        if (function >= 0)
            return CompileCall(function, true);
        return Error("unrecognized token: %s", name.GetText());
    }
    default:
        return Error("unrecognized token: %s", Text());
    }
}

bool ZP_SCRIPT_CODEGEN::CompileConstant(int32_t token)
{
    // A constant is written as a push followed by its typed operand. Text() is that of the current
    // token, so no other token may be read before the operand is emitted.
    Emit(OP_STACK_PUSH);
    switch (token)
    {
    case NUMBER:
        EmitInt(OP_INT_CONST, DecimalConstant(Text()));
        break;
    case FLOAT_NUMBER:
        if (m_emit)
            m_code.EmitFloat(OP_FLOAT_CONST, std::strtof(Text(), nullptr));
        break;
    case STRING:
        if (m_emit)
            m_code.EmitText(OP_STRING_CONST, Text(), m_parser.GetTokenLength());
        break;
    default:
        EmitInt(OP_INT_CONST, token == KW_TRUE_CONST ? 1 : 0);
        break;
    }
    return true;
}

// ---- calls ----

bool ZP_SCRIPT_CODEGEN::CompileArguments(int32_t& count)
{
    count = 0;
    // The caller has already read the "(". An immediate ")" means no arguments; otherwise the
    // token is given back, as it starts the first expression.
    if (Next() == CLOSE_BRACKET)
        return true;
    Back();
    for (;;)
    {
        if (!CompileExpression())
            return false;
        // Arguments are left on the stack in source order, one value each, and the count is what
        // the call later names in OP_ARGS_NUM.
        ++count;
        int32_t token = Next();
        if (token == CLOSE_BRACKET)
            return true;
        if (token == TOKEN_END)
            return Error("missing ')'");
        if (token != COMMA)
            return Error("invalid function argument");
    }
}

bool ZP_SCRIPT_CODEGEN::CompileCall(int32_t functionIndex, bool asValue)
{
    if (Next() != OPEN_BRACKET)
        return Error("missing '('");
    int32_t count = 0;
    if (!CompileArguments(count))
        return false;
    // The arguments are compiled first because their number is known only at the ")". A call used
    // as a statement passes asValue as false, which lets void functions through.
    const ZP_SCRIPT_FUNCTION* function = m_machine.GetFunction(functionIndex);
    // Each argument must land in the slot its declaration addresses.
    if (count != function->argumentCount)
        return Error("invalid number of arguments for '%s': %d given, %d declared", function->name.GetText(), count,
                     function->argumentCount);
    // Its missing value would unbalance the stack of the expression.
    if (asValue && function->returnClass == SCRIPT_CLASS_VOID)
        return Error("function '%s' returns no value", function->name.GetText());
    EmitInt(OP_CALL, functionIndex);
    EmitInt(OP_ARGS_NUM, count);
    return true;
}

bool ZP_SCRIPT_CODEGEN::CompileDynamicCall()
{
    // The variable must be followed directly by "(", so a member or an array element cannot name
    // the function. Its text is read when the code runs, which is why the argument count is passed
    // along but not compared with a declaration here.
    if (Next() != UNKNOWN)
        return Error("invalid dynamic call syntax");
    CString name(Text());
    VariableRef variable;
    if (!FindVariable(name.GetText(), variable))
        return Error("'%s' isnt variable", name.GetText());
    if (variable.classIndex != SCRIPT_CLASS_STRING)
        return Error("invalid dynamic call syntax: '%s' must be string variable", name.GetText());
    if (variable.count > 1)
        return Error("'%s' must be string variable", name.GetText());
    if (Next() != OPEN_BRACKET)
        return Error("invalid dynamic call syntax");
    int32_t count = 0;
    if (!CompileArguments(count))
        return false;
    Emit(OP_DYNAMIC_CALL);
    EmitInt(variable.local ? OP_LOCAL : OP_GLOBAL, variable.index);
    EmitInt(OP_ARGS_NUM, count);
    return true;
}

// ---- variables ----

bool ZP_SCRIPT_CODEGEN::FindVariable(const char* name, VariableRef& out) const
{
    // Arguments and locals come first and hide globals of the same name. The index means a
    // declaration of the function in one case and an entry of the globals in the other; the local
    // flag decides which opcode carries it.
    if (m_function)
    {
        int32_t index = FindDeclaration(*m_function, name);
        if (index >= 0)
        {
            const ZP_SCRIPT_DECLARATION& declaration = m_function->declarations[uint32_t(index)];
            out.local = true;
            out.index = index;
            out.classIndex = declaration.classIndex;
            out.count = declaration.count;
            return true;
        }
    }
    ZP_GLOBAL_VARIABLES& globals = m_compiler.GetGlobals();
    int32_t index = globals.Find(name);
    if (index < 0)
        return false;
    const ZP_SCRIPT_VALUE* value = globals.GetEntry(index)->value;
    out.local = false;
    out.index = index;
    out.classIndex = value->type;
    out.count = value->IsArray() ? int32_t(static_cast<const ZP_SCRIPT_ARRAY*>(value)->GetCount()) : 1;
    return true;
}

// Leaves one value on the stack, as every operand does. The selector only points at the variable,
// so its content is pushed after the last step.
bool ZP_SCRIPT_CODEGEN::CompileVariableValue(const VariableRef& variable)
{
    if (!CompileMemberAccess(variable, false))
        return false;
    Emit(OP_STACK_PUSH);
    Emit(OP_ACCESS_SELECTOR);
    return true;
}

bool ZP_SCRIPT_CODEGEN::CompileMemberAccess(const VariableRef& variable, bool target)
{
    Emit(OP_SELECT);
    EmitInt(variable.local ? OP_LOCAL : OP_GLOBAL, variable.index);
    VariableRef current = variable;
    for (;;)
    {
        int32_t token = Next();
        bool stepped = true;
        // Each step moves the selector and updates the class and count in current, which the next
        // step is checked against. As a target, "a[2].x" compiles both steps here, while for
        // "a[2]" the bracket is given back and the statement handles the index.
        if (token == DOT)
            stepped = CompileMemberStep(current);
        else if (token == SQ_OPEN_BRACKET && (!target || IndexIsFollowedByStep()))
            stepped = CompileIndexStep(current);
        else
        {
            Back();
            return true;
        }
        if (!stepped)
            return false;
    }
}

bool ZP_SCRIPT_CODEGEN::CompileMemberStep(VariableRef& current)
{
    int32_t token = Next();
    CString member(Text());
    const ZP_SCRIPT_CLASS* record = m_compiler.GetClasses().GetClass(current.classIndex);
    if (!record)
        return Error("%s %d", "zp_compiler", 2508);
    int32_t memberIndex = -1;
    // An array has no members of its own: with more than one element it must be indexed first,
    // which sets the count to 1. A keyword after the dot is refused in the same way as an unknown
    // member.
    if (token == UNKNOWN && current.count <= 1)
        memberIndex = m_compiler.FindClassMember(current.classIndex, member.GetText(), nullptr);
    if (memberIndex < 0)
        return Error("%s isnt member of class %s", member.GetText(), record->name.GetText());
    const ZP_SCRIPT_MEMBER& found = record->members[uint32_t(memberIndex)];
    current.classIndex = found.type;
    current.count = found.count;
    EmitInt(OP_ADVANCE_ACCESS_SELECTOR, memberIndex);
    return true;
}

bool ZP_SCRIPT_CODEGEN::CompileIndexStep(VariableRef& current)
{
    // The index expression may select other variables: the selector waits
    // on the stack.
    Emit(OP_STACK_PUSH_PTR);
    Emit(OP_ACCESS_SELECTOR);
    if (!CompileExpression())
        return false;
    if (Next() != SQ_CLOSE_BRACKET)
        return Error("A missing ']'");
    // The index value lies above the saved selector, so it must be popped first. In "a[b[1]]" the
    // inner access overwrites the selector, and restoring it makes BX advance from a again.
    Emit(OP_POP_TO_REGISTER);
    Emit(OP_BX);
    Emit(OP_STACK_POP_PTR);
    Emit(OP_ACCESS_SELECTOR);
    Emit(OP_ADVANCE_ACCESS_SELECTOR_BYBX);
    current.count = 1;
    return true;
}

bool ZP_SCRIPT_CODEGEN::IndexIsFollowedByStep()
{
    // Looks ahead with the parser itself instead of Next, so that no line is counted or emitted
    // twice; PopState then puts the reading position back.
    m_parser.PushState();
    // The opening bracket has already been read, hence the start at 1. For "b[1]].x" the depth
    // goes 1, 2, 1, 0 and the next token is the dot, so the answer is true.
    int32_t depth = 1;
    while (depth > 0)
    {
        int32_t token = m_parser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        if (token == SQ_OPEN_BRACKET)
            ++depth;
        else if (token == SQ_CLOSE_BRACKET)
            --depth;
    }
    int32_t token = m_parser.GetToken();
    while (token == LINEFEED || token == COMMENT || token == LINE_CODE)
        token = m_parser.GetToken();
    m_parser.PopState();
    return token == DOT || token == SQ_OPEN_BRACKET;
}

// The effects of the machine's commands.
#include "kernel/zp_log.h"
#include "script/zp_interpreter.h"
#include "script/zp_script_text.h"
#include "script/zp_script_types.h"
#include "script/zp_values.h"

#include <cmath>
#include <cstring>

namespace {

// Gates the numeric paths below: AsFloat and AsInt treat each value that isn't an integer as a
// float, so callers test the kind with this first.
bool IsNumber(int32_t kind)
{
    return kind == SVT_INT || kind == SVT_FLOAT;
}

// Integers beyond 2^24 can lose their low digits here: 16777217 becomes 16777216.0.
// CompareScriptValues therefore compares two integers before it comes to this conversion.
float AsFloat(const ZP_SCRIPT_VALUE& value)
{
    return value.Kind() == SVT_INT ? float(value.GetInt()) : value.GetFloat();
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and numbers out of range are
// handled first, because casting them to an integer is undefined in C++.
int32_t AsInt(const ZP_SCRIPT_VALUE& value)
{
    if (value.Kind() == SVT_INT)
        return value.GetInt();
    float number = value.GetFloat();
    if (std::isnan(number))
        return 0;
    // The bound is 2^31, which a float holds exactly while INT32_MAX is not representable, so the
    // first number that doesn't fit is caught here.
    if (number >= 2147483648.0f)
        return INT32_MAX;
    if (number <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(number);
}

// Wraps at 32 bits as the other integer operations do.
int32_t IntegerPower(int32_t base, int32_t exponent)
{
    // Square and multiply in unsigned arithmetic, where overflow wraps instead of being undefined.
    // For 3 to the 5th, the lowest bit makes result 3, the next bit is clear while factor goes 9,
    // 81, and the last bit gives 3 * 81 = 243. An exponent of 0 gives 1 for each base.
    uint32_t result = 1;
    uint32_t factor = uint32_t(base);
    // A negative exponent would be read as a huge unsigned one, so RaiseScriptValue comes here
    // with zero or more only.
    for (uint32_t e = uint32_t(exponent); e; e >>= 1)
    {
        if (e & 1)
            result *= factor;
        factor *= factor;
    }
    return int32_t(result);
}

// Steps a copy of the value costs beyond its command: a step per 4096
// characters of text, one per element or member.
constexpr uint32_t kTextPerStep = 4096;

// Nested values are counted through: an array of two records with three integers each costs 2 * (1
// + 3) = 8 steps. A text of 10000 characters costs 2, and one below 4096 costs nothing.
uint64_t CopyWork(const ZP_SCRIPT_VALUE& value)
{
    uint64_t work = 0;
    switch (value.Kind())
    {
    case SVT_STRING:
        return ScriptTextLength(value) / kTextPerStep;
    case SVT_ARRAY:
    {
        const auto& array = static_cast<const ZP_SCRIPT_ARRAY&>(value);
        for (uint32_t i = 0; i < array.GetCount(); ++i)
            work += 1 + CopyWork(*array.GetElement(i));
        return work;
    }
    case SVT_COMPLEX:
    {
        const auto& record = static_cast<const ZP_SCRIPT_RECORD&>(value);
        for (uint32_t i = 0; i < record.GetMemberCount(); ++i)
            work += 1 + CopyWork(*record.GetMember(i));
        return work;
    }
    default:
        return 0;
    }
}

// An empty register and a value without a truth value both read as false here, without an error.
// The commands that test the stack top are stricter and report the latter.
bool RegisterToBool(ZP_SCRIPT_REGISTER& reg)
{
    ZP_SCRIPT_VALUE* value = reg.Current();
    return value && ScriptValueToBool(*value);
}

} // namespace

// The result alone can't tell a false value from one that has no truth value; callers that must
// know pass convertible.
bool ScriptValueToBool(const ZP_SCRIPT_VALUE& value, bool* convertible)
{
    if (convertible)
        *convertible = true;
    switch (value.Kind())
    {
    case SVT_INT:
        return value.GetInt() != 0;
    case SVT_FLOAT:
        return value.GetFloat() != 0.0f;
    case SVT_STRING:
    {
        // Only emptiness counts for a text, so "0" is true.
        const char* text = GetScriptText(value);
        return text && text[0];
    }
    default:
        if (convertible)
            *convertible = false;
        return false;
    }
}

// The cases go from exact to loose: two integers, then mixed numbers as floats, then texts, then
// handles. A pair that fits none of them gives false for each operator, inequality included.
bool CompareScriptValues(const ZP_SCRIPT_VALUE& a, const ZP_SCRIPT_VALUE& b, int32_t op)
{
    int32_t ka = a.Kind();
    int32_t kb = b.Kind();
    if (ka == SVT_INT && kb == SVT_INT)
        return ScriptRelation(a.GetInt(), b.GetInt(), op);
    if (IsNumber(ka) && IsNumber(kb))
        return ScriptRelation(AsFloat(a), AsFloat(b), op);
    // Texts have no order here: anything but equal and not equal gives false. Case is ignored, so
    // "Abc" equals "abc".
    if (WiderScriptType(ka, kb) == SVT_STRING)
    {
        if (op != SCRIPT_OP_EQUAL && op != SCRIPT_OP_NOT_EQUAL)
            return false;
        // Texts are read in place; a number is written out first.
        const char* textA = GetScriptText(a);
        const char* textB = GetScriptText(b);
        // These strings must live until the comparison below is done, since it reads their
        // characters through GetText. They stay empty for a side that is a text already.
        CString numberA = textA ? CString() : a.ToString();
        CString numberB = textB ? CString() : b.ToString();
        bool equal = ScriptTextEqualNoCase(textA ? textA : numberA.GetText(), textB ? textB : numberB.GetText());
        return op == SCRIPT_OP_EQUAL ? equal : !equal;
    }
    if (ka == SVT_HANDLE && kb == SVT_HANDLE)
        return a.Compare(b, op);
    return false;
}

// The result keeps the kind of value: an integer raised to a float stays an integer. Two numbers
// are worked out here, and the rest goes to the value's own Power.
bool RaiseScriptValue(ZP_SCRIPT_VALUE& value, const ZP_SCRIPT_VALUE& exponent)
{
    if (value.Kind() == SVT_FLOAT && IsNumber(exponent.Kind()))
    {
        value.SetFloat(std::pow(value.GetFloat(), AsFloat(exponent)));
        return true;
    }
    if (value.Kind() != SVT_INT || !IsNumber(exponent.Kind()))
        return value.Power(exponent);
    int32_t base = value.GetInt();
    // A float exponent loses its fraction before use, so 2 to the power 2.9 is 4.
    int32_t power = AsInt(exponent);
    if (power >= 0)
    {
        value.SetInt(IntegerPower(base, power));
        return true;
    }
    // A negative power is 1 / base^-power truncated toward zero.
    if (base == 0)
        return false;
    // Only 1 and -1 have an integer reciprocal: -1 to the -3 is -1 and -1 to the -2 is 1, decided
    // by the lowest bit of the power. A larger base such as 2 to the -1 is 0.5, truncated to 0.
    if (base == 1 || base == -1)
        value.SetInt((base == -1 && (power & 1)) ? -1 : 1);
    else
        value.SetInt(0);
    return true;
}

// ---- step limit ----

bool ZP_SCRIPT_MACHINE::Charge(uint64_t steps)
{
    // A limit of zero means that steps are not counted at all.
    if (!m_stepLimit || steps == 0)
        return true;
    // Compared before subtracting, as the unsigned counter would wrap otherwise. Spending exactly
    // what is left is allowed; once the limit is passed, the counter is zeroed so that each later
    // charge fails too.
    if (steps > m_stepsLeft)
    {
        m_stepsLeft = 0;
        ZP_SCRIPT_FUNCTION* function = GetFunction(m_function);
        return ReportError("script stopped after %llu commands in '%s'", static_cast<unsigned long long>(m_stepLimit),
                           function ? function->name.GetText() : "");
    }
    m_stepsLeft -= steps;
    return true;
}

bool ZP_SCRIPT_MACHINE::Charge(const ZP_SCRIPT_VALUE& value)
{
    // The limit is tested first so that large arrays and records aren't walked for a count that
    // nobody needs.
    return !m_stepLimit || Charge(CopyWork(value));
}

// ---- operands ----

bool ZP_SCRIPT_MACHINE::ReadOperand(Operand& operand, bool first)
{
    // Resolves one operand command to a pointer at the live value and records where it came from:
    // reg for a register, stackTop for the stack, neither for a variable. Convert depends on that
    // record.
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    switch (command)
    {
    case OP_GLOBAL:
    case OP_LOCAL:
        operand.value = Variable(command);
        if (!operand.value)
            return false;
        break;
    case OP_AX:
    case OP_BX:
    case OP_CX:
        operand.reg = Register(command);
        // An empty register gives null here and is reported by the common check after the switch.
        operand.value = operand.reg->Current();
        break;
    case OP_STACK_TOP:
        operand.value = m_stack.Top();
        operand.stackTop = true;
        break;
    default:
        return ReportError("invalid operand");
    }
    if (!operand.value)
        return ReportError(first ? "invalid first operand for ALO: %d" : "invalid second operand for ALO: %d",
                           command);
    return true;
}

// How the conversion is done depends on the operand's origin. A register changes in place, and the
// stack top is replaced by its converted value. A variable keeps its own value and kind, while the
// operand moves on to the converted copy in dx.
bool ZP_SCRIPT_MACHINE::Convert(Operand& operand, int32_t toType)
{
    if (operand.reg)
    {
        if (!operand.reg->ConvertTo(toType))
            return ReportError("Cx conversation error");
        // Read again because the conversion can change which value of the register is the current
        // one.
        operand.value = operand.reg->Current();
        return true;
    }
    if (!dx.Load(*operand.value))
        return ReportError("Cx copy error");
    if (!dx.ConvertTo(toType))
        return ReportError("Cx conversation error");
    if (!operand.stackTop)
    {
        operand.value = dx.Current();
        return true;
    }
    // dx already holds the converted value, so the old top can go before the new one is pushed.
    // The operand must then point at the new stack entry.
    m_stack.Pop();
    operand.value = m_stack.Push(toType, dx.Current());
    return operand.value != nullptr || ReportError("invalid conversation operand");
}

// Expects a value on the stack, which each caller has checked. An integer on top is overwritten
// where it is, which saves a pop and a push.
bool ZP_SCRIPT_MACHINE::ReplaceTopWithInt(int32_t value)
{
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    if (top && top->Kind() == SVT_INT)
    {
        top->SetInt(value);
        return true;
    }
    m_stack.Pop();
    m_stack.PushInt(value);
    return true;
}

// ---- arithmetic, comparison, logic ----

bool ZP_SCRIPT_MACHINE::Arithmetic(int32_t opcode)
{
    // The first operand is also the destination: the result is written into it, and the second is
    // only read. The operands are taken from the code in that order.
    Operand first;
    Operand second;
    if (!ReadOperand(first, true) || !ReadOperand(second, false))
        return false;
    int32_t kindFirst = first.value->Kind();
    int32_t kindSecond = second.value->Kind();
    if (kindFirst != kindSecond)
    {
        int32_t wider = WiderScriptType(kindFirst, kindSecond);
        if (!wider)
            return ReportError("invalid conversation attempt");
        // The operand with the lower type code is the one converted, so this relies on wider kinds
        // having higher codes.
        if (!Convert(kindFirst < kindSecond ? first : second, wider))
            return false;
    }
    // Bound only now, because Convert may have pointed an operand at another value.
    ZP_SCRIPT_VALUE& target = *first.value;
    const ZP_SCRIPT_VALUE& other = *second.value;
    // The results are not checked: a division by zero leaves the operand.
    switch (opcode)
    {
    case OP_MINUS:
        target.Subtract(other);
        break;
    case OP_PLUS:
        if (target.Kind() == SVT_STRING)
        {
            // Added in 64 bits so that the sum can't wrap before it is held against the limit.
            // Both this check and the charge come before Add, so a refused join leaves the target
            // as it was.
            uint64_t length = uint64_t(ScriptTextLength(target)) + ScriptTextLength(other);
            if (length > SCRIPT_MAX_STRING_LENGTH)
                return ReportError("string too long");
            if (!Charge(length / kTextPerStep))
                return false;
        }
        target.Add(other);
        break;
    case OP_MULTIPLY:
        target.Multiply(other);
        break;
    case OP_DIVIDE:
        target.Divide(other);
        break;
    case OP_POWER:
        RaiseScriptValue(target, other);
        break;
    // Any other opcode counts as modulo, so only arithmetic commands may be sent to this method.
    default:
        target.Modulo(other);
        break;
    }
    return true;
}

bool ZP_SCRIPT_MACHINE::Compare(int32_t opcode)
{
    // The operand order is fixed: the stack top is the left side and AX the right, so "greater"
    // asks whether the top exceeds AX. The top is then replaced by 1 or 0.
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_STACK_TOP)
        return ReportError("ReadCommand() != STACK_TOP");
    command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_AX)
        return ReportError("ReadCommand() != AX");
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    if (!top)
        return ReportError("value stack is empty");
    // An empty AX is no error: the result is 0 whichever operator is asked for.
    ZP_SCRIPT_VALUE* other = ax.Current();
    return ReplaceTopWithInt(other && CompareScriptValues(*top, *other, opcode) ? 1 : 0);
}

bool ZP_SCRIPT_MACHINE::Logic(int32_t opcode)
{
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_STACK_TOP)
        return ReportError("ReadCommand() != STACK_TOP");
    command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_AX)
        return ReportError("ReadCommand() != AX");
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    // Starts as false so that an empty stack, for which ScriptValueToBool isn't called, ends in
    // the same error as a value without a truth value.
    bool convertible = false;
    bool left = top && ScriptValueToBool(*top, &convertible);
    if (!convertible)
        return ReportError("!Stack.StackTopBoolConvert()");
    // Both sides are values already computed by earlier commands, so nothing is short-circuited
    // here. Unlike the top, AX may be empty or have no truth value and then counts as false.
    bool right = RegisterToBool(ax);
    return ReplaceTopWithInt((opcode == OP_BOOL_AND ? (left && right) : (left || right)) ? 1 : 0);
}

bool ZP_SCRIPT_MACHINE::Unary(int32_t opcode)
{
    // The operand is changed where it stands: a global or local named here is itself negated, not
    // a copy of it.
    Operand operand;
    if (!ReadOperand(operand, true))
        return false;
    if (opcode == OP_BOOL_NEG)
        operand.value->Not();
    else
        operand.value->Negate();
    return true;
}

bool ZP_SCRIPT_MACHINE::BoolConvert()
{
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_STACK_TOP)
        return ReportError("invalid operand");
    // Normalizes the top to 1 or 0, for example 7 or the text "abc" to 1. An empty stack and a
    // value without a truth value are errors, as in Logic.
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    bool convertible = false;
    bool value = top && ScriptValueToBool(*top, &convertible);
    if (!convertible)
        return ReportError("!Stack.StackTopBoolConvert()");
    return ReplaceTopWithInt(value ? 1 : 0);
}

bool ZP_SCRIPT_MACHINE::CaseEqual()
{
    // The value being switched on stays on the stack, so that the next case can be compared with
    // it. The answer goes to CX, where the conditional jumps look for it.
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    if (!top)
        return ReportError("value stack is empty");
    ZP_SCRIPT_VALUE* value = cx.Current();
    // The comparison is finished before SetInt overwrites intValue, which may be the very value
    // compared. Load then makes that integer the current value of CX.
    cx.intValue.SetInt(value && CompareScriptValues(*top, *value, SCRIPT_OP_EQUAL) ? 1 : 0);
    cx.Load(cx.intValue);
    return true;
}

// ---- stack and registers ----

bool ZP_SCRIPT_MACHINE::Push()
{
    // Constants are pushed at once and cost nothing extra. Variables and the selected value go on
    // to the end of the method, where a copy is charged and pushed.
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    ZP_SCRIPT_VALUE* source = nullptr;
    switch (command)
    {
    case OP_INT_CONST:
    {
        int32_t value = 0;
        if (!OperandInt(value))
            return false;
        m_stack.PushInt(value);
        return true;
    }
    case OP_STRING_CONST:
    {
        const char* text = nullptr;
        if (!OperandText(text))
            return false;
        m_stack.PushString(text);
        return true;
    }
    case OP_FLOAT_CONST:
    {
        float value = 0.0f;
        if (!OperandFloat(value))
            return false;
        m_stack.PushFloat(value);
        return true;
    }
    case OP_GLOBAL:
    case OP_LOCAL:
        source = Variable(command);
        if (!source)
            return false;
        break;
    case OP_ACCESS_SELECTOR:
        if (!m_accessSelector)
            return ReportError("STACK_PUSH : empty AccessSelector");
        source = m_accessSelector;
        break;
    default:
        // Reported, but the command still returns true with nothing pushed.
        ReportError("invalid push argument");
        return true;
    }
    // Charged before the copy is made, so a script at its limit stops without doing the work.
    if (!Charge(*source))
        return false;
    return m_stack.PushCopy(*source) != nullptr || ReportError("invalid push argument");
}

bool ZP_SCRIPT_MACHINE::PushPointer()
{
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_ACCESS_SELECTOR)
    {
        ReportError("STACK_PUSH_PTR : invalid src");
        return true;
    }
    if (!m_accessSelector)
        return ReportError("STACK_PUSH_PTR : empty AccessSelector");
    // Puts the selector itself on the stack, not a copy of the value it selects. PopPointer takes
    // it back, so the selector can be used for something else in between.
    ZP_SCRIPT_VALUE* pointer = m_stack.Push(SVT_PTR);
    if (!pointer)
        return ReportError("STACK_PUSH_PTR : invalid src");
    pointer->Assign(*m_accessSelector);
    return true;
}

bool ZP_SCRIPT_MACHINE::PopPointer()
{
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_ACCESS_SELECTOR)
        return ReportError("invalid operand");
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    if (!top || top->Kind() != SVT_PTR)
        return ReportError("STACK_POP_PTR : Type()!=SVT_PTR");
    // The target is fetched before Pop, which removes the pointer value that holds it.
    m_accessSelector = static_cast<ZP_SCRIPT_POINTER*>(top)->GetTarget();
    m_stack.Pop();
    return true;
}

bool ZP_SCRIPT_MACHINE::ToRegister(bool pop)
{
    // Copies the stack top into a register; pop decides whether the value also leaves the stack.
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    ZP_SCRIPT_REGISTER* reg = Register(command);
    if (!reg)
        return ReportError("invalid operand");
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    if (!top)
        return ReportError("value stack is empty");
    if (!Charge(*top))
        return false;
    // A value of another kind leaves the register empty.
    reg->Load(*top);
    if (pop)
        m_stack.Pop();
    return true;
}

bool ZP_SCRIPT_MACHINE::PushByBxIndex()
{
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_GLOBAL && command != OP_LOCAL)
    {
        ReportError("invalid pushbxindex argument");
        return true;
    }
    ZP_SCRIPT_VALUE* variable = Variable(command);
    if (!variable)
        return false;
    // The index must be an integer already, as a float in BX is refused and not converted.
    if (bx.GetValidType() != SVT_INT)
        return ReportError("STACK_PUSH_BXINDEX: Bx isnt int");
    if (!variable->IsArray())
        return ReportError("isnt array");
    auto* array = static_cast<ZP_SCRIPT_ARRAY*>(variable);
    int32_t index = bx.intValue.GetInt();
    // Negative numbers are tested first, because the unsigned cast would turn them into large
    // ones. An array of 3 accepts 0 to 2.
    if (index < 0 || uint32_t(index) >= array->GetCount())
        return ReportError("invalid array index: %d", index);
    if (!Charge(*array->GetElement(uint32_t(index))))
        return false;
    return m_stack.PushCopy(*array->GetElement(uint32_t(index))) != nullptr || ReportError("invalid push argument");
}

// ---- control ----

bool ZP_SCRIPT_MACHINE::Jump(int32_t opcode)
{
    int32_t target = 0;
    if (!OperandInt(target))
        return false;
    // Checked even if the jump is not taken, so a bad target is reported whatever the condition
    // holds. The position just past the code is refused too.
    if (target < 0 || uint32_t(target) >= m_code.GetSize())
        return ReportError("invalid jump");
    // The condition is read from CX. An empty CX counts as false, so OP_JUMP_IF_FALSE jumps on it.
    bool taken = opcode == OP_JUMP || (opcode == OP_JUMP_IF_FALSE ? !RegisterToBool(cx) : RegisterToBool(cx));
    if (taken)
        m_position = uint32_t(target);
    return true;
}

bool ZP_SCRIPT_MACHINE::Call()
{
    int32_t index = 0;
    if (!OperandInt(index))
        return false;
    // The file name and line describe the running code for messages and change while the callee
    // runs. They are put back after a failed call as well.
    CString fileName = m_fileName;
    int32_t line = m_line;
    bool done = ExecuteFunction(index, false, 0);
    m_fileName = fileName;
    m_line = line;
    return done;
}

bool ZP_SCRIPT_MACHINE::DynamicCall()
{
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_GLOBAL && command != OP_LOCAL)
        return ReportError("invalid dynamic call syntax");
    ZP_SCRIPT_VALUE* variable = Variable(command);
    if (!variable)
        return false;
    // The function's name is the variable's text at run time, and it is looked up anew on each
    // call. A variable without text is a syntax error.
    const char* name = GetScriptText(*variable);
    if (!name)
        return ReportError("invalid dynamic call syntax");
    int32_t index = FindFunction(name);
    if (index < 0)
        return ReportError("function not found: %s", name);
    CString fileName = m_fileName;
    int32_t line = m_line;
    bool done = ExecuteFunction(index, false, 0);
    m_fileName = fileName;
    m_line = line;
    // The call always yields one value, so that the caller's code is the same
    // whichever function the name selects.
    if (done && GetFunction(index)->returnClass == SCRIPT_CLASS_VOID)
        m_stack.PushInt(0);
    return done;
}

bool ZP_SCRIPT_MACHINE::Return(bool withValue)
{
    // Cutting the stack back to the frame base drops all that the function put above it. A void
    // function leaves nothing there, any other one exactly its value.
    ZP_SCRIPT_FUNCTION* function = GetFunction(m_function);
    if (!function)
        return ReportError("invalid function code");
    int32_t returnClass = function->returnClass;
    if (!withValue)
    {
        if (returnClass != SCRIPT_CLASS_VOID)
            return ReportError("function must return value");
        m_stack.PopTo(m_frameBase);
        return true;
    }
    if (returnClass == SCRIPT_CLASS_VOID)
        return ReportError("void function return value");
    // The stack can be cut first because the return value waits in CX, not on the stack.
    m_stack.PopTo(m_frameBase);
    ZP_SCRIPT_VALUE* value = cx.Current();
    if (!value)
        return ReportError("incorrect error value %d : %d", returnClass, 0);
    m_stack.Push(cx.GetValidType(), value);
    // No conversion is tried: a float in CX is an error in a function declared to return an
    // integer. The value has been pushed by then.
    if (cx.GetValidType() != returnClass)
        return ReportError("incorrect error value %d : %d", returnClass, cx.GetValidType());
    return true;
}

// ---- left operand and access selector ----

bool ZP_SCRIPT_MACHINE::StepLeftOperand(int32_t opcode)
{
    // Works on the variable or element that earlier commands made the left operand, and leaves the
    // stack alone.
    if (!m_leftOperand)
        return ReportError("no Lvalue");
    if (m_leftOperand->Kind() != SVT_INT)
        return ReportError(opcode == OP_INC ? "INC operation on non int value" : "DEC operation on non int value");
    if (opcode == OP_INC)
        m_leftOperand->Increment();
    else
        m_leftOperand->Decrement();
    return true;
}

bool ZP_SCRIPT_MACHINE::Assign()
{
    // Both operand commands are read before either is judged, which keeps the code position right
    // even for a pair that is then ignored.
    int32_t target = ReadCommand();
    if (target < 0)
        return false;
    int32_t source = ReadCommand();
    if (source < 0)
        return false;
    if (target != OP_LEFT_OPERAND || source != OP_STACK_TOP)
        return true;
    if (!m_leftOperand)
        return ReportError("no left operand");
    ZP_SCRIPT_VALUE* value = m_stack.Top();
    if (!value)
        return ReportError("value stack is empty");
    // An array and one of its elements share the type code but not the kind.
    if (m_leftOperand->type != value->type || m_leftOperand->IsArray() != value->IsArray())
    {
        // The target keeps its old value and the script goes on.
        ReportError("different types");
        return true;
    }
    if (!Charge(*value))
        return false;
    // The assigned value stays on the stack; removing it is left to another command.
    m_leftOperand->Assign(*value);
    return true;
}

bool ZP_SCRIPT_MACHINE::IndexLeftOperand()
{
    if (!m_leftOperand || !m_leftOperand->IsArray())
        return ReportError("invalid ALOIIEX command");
    if (cx.GetValidType() != SVT_INT)
        return ReportError("invalid ALOIIEX argument type");
    auto* array = static_cast<ZP_SCRIPT_ARRAY*>(m_leftOperand);
    int32_t index = cx.intValue.GetInt();
    if (index < 0 || uint32_t(index) >= array->GetCount())
        return ReportError("faile to access element: %d", index);
    // Narrows the left operand from the array to one element, so that a following Assign or
    // StepLeftOperand changes that element. The index comes from CX, while the selector's commands
    // use BX.
    m_leftOperand = array->GetElement(uint32_t(index));
    return true;
}

bool ZP_SCRIPT_MACHINE::Select()
{
    int32_t command = ReadCommand();
    if (command < 0)
        return false;
    if (command != OP_GLOBAL && command != OP_LOCAL)
        return ReportError("invalid operand");
    // The selector refers to the variable itself. If the variable can't be resolved, the selector
    // becomes null, which the commands that use it check for.
    m_accessSelector = Variable(command);
    return m_accessSelector != nullptr;
}

// Moves the selector or the left operand, whichever is passed by reference, one level down into a
// record. A nested member takes one such command per level. The pointer changes only after all
// checks pass.
bool ZP_SCRIPT_MACHINE::AdvanceToMember(ZP_SCRIPT_VALUE*& pointer, const char* command, const char* empty,
                                        const char* notRecord)
{
    int32_t member = 0;
    if (!OperandInt(member))
        return false;
    // Passed as an argument and not as the format, so a percent sign in the text would be printed
    // as it is.
    if (!pointer)
        return ReportError("%s", empty);
    if (pointer->Kind() != SVT_COMPLEX)
        return ReportError("%s", notRecord);
    auto* record = static_cast<ZP_SCRIPT_RECORD*>(pointer);
    if (member < 0 || uint32_t(member) >= record->GetMemberCount())
        return ReportError("%s : invalid member %d", command, member);
    pointer = record->GetMember(uint32_t(member));
    return true;
}

bool ZP_SCRIPT_MACHINE::AdvanceSelector()
{
    return AdvanceToMember(m_accessSelector, "ADVANCE_ACCESS_SELECTOR", "ADVANCE_ACCESS_SELECTOR : empty AccessSelector",
                           "ADVANCE_ACCESS_SELECTOR : isnt complex class");
}

bool ZP_SCRIPT_MACHINE::AdvanceLeftOperand()
{
    return AdvanceToMember(m_leftOperand, "ADVANCE_LEFT_OPERAND", "ADVANCE_LEFT_OPERAND : empty LeftOperandPTR",
                           "LeftOperandPTR->Type()!=SVT_COMPLEX");
}

bool ZP_SCRIPT_MACHINE::AdvanceSelectorByBx()
{
    if (bx.GetValidType() != SVT_INT)
        return ReportError("ADVANCE_ACCESS_SELECTOR_BYBX: Bx isnt int");
    if (!m_accessSelector)
        return ReportError("ADVANCE_ACCESS_SELECTOR_BYBX : empty AccessSelector");
    if (!m_accessSelector->IsArray())
        return ReportError("ADVANCE_ACCESS_SELECTOR_BYBX : isnt array");
    auto* array = static_cast<ZP_SCRIPT_ARRAY*>(m_accessSelector);
    // A negative index is treated the same way and the command still succeeds, whereas
    // PushByBxIndex and IndexLeftOperand report an index out of range.
    int32_t index = bx.intValue.GetInt();
    // Past the end the selector stays on the array.
    if (index >= 0 && uint32_t(index) < array->GetCount())
        m_accessSelector = array->GetElement(uint32_t(index));
    return true;
}

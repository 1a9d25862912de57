// The script machine: code buffer, function table, calls and the command
// loop. The effects of the single commands are in zp_interpreter_ops.cpp.
//
// How a command runs. The compiler leaves byte code in the code buffer; the
// command loop (RunCommands) reads one command at a time with the operand
// commands it names and carries out its effect on boxed values, registers and
// the value stack, exactly as the byte code describes. That loop is the
// reference: every behaviour, message and limit is defined by it.
//
// Most commands do not run there. Before a function runs, the machine makes
// (once for each version of the code buffer) a translated form of the whole
// buffer (zp_interpreter_fast.cpp): each command with its operand commands
// becomes one operation, and the compiler's common sequences (an expression
// of constants, variables and elements with arithmetic and comparison
// operators pushed, "x = e", "a[i] = e", a compare and branch, a
// step, a call, a return of a value) become one operation each, with their
// variables resolved (globals to their values, locals to frame slots) and
// their constants decoded. An operation reads integers and floats in place,
// computes without boxed copies, and appends "s = s + t" in place into a
// buffer that grows geometrically. When its operands are not what its typed
// path handles (another kind, an index out of range, a wrong type ...), it
// changes nothing and hands its commands to the command loop, which carries
// them out and reports any error with the line the line commands have set.
// When a translation first runs, each operation gets the handler it jumps
// to: the one of its kind, or one for integers where its operands are
// usually integers (a pushed variable, two values on the stack, a call's
// last argument, a loop's step with its jump back and test), which hands any
// other kind to the kind's own handler.
// Control enters a translation only at the start of an operation; a jump
// anywhere else goes on in the command loop. The step limit is counted per
// operation (its commands) and checked at backward jumps, calls, returns and
// before the command loop takes over.
#include "script/zp_interpreter.h"

#include "base/binary_io.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "script/zp_global_variables.h"
#include "script/zp_interpreter_fast.h"
#include "script/zp_script_types.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t kCodeStep = 4096;
} // namespace

// ---- code buffer ----

void ZP_SCRIPT_CODE::Append(const void* data, uint32_t length)
{
    ++m_version;
    if (length > m_capacity - m_size)
    {
        uint32_t needed = m_size + length;
        m_capacity = (needed + kCodeStep - 1) / kCodeStep * kCodeStep;
        m_data = static_cast<uint8_t*>(MemRealloc(m_capacity, m_data));
    }
    std::memcpy(m_data + m_size, data, length);
    m_size += length;
}

uint32_t ZP_SCRIPT_CODE::Emit(uint8_t opcode, const Part* parts, uint32_t partCount)
{
    uint32_t length = 0;
    for (uint32_t i = 0; i < partCount; ++i)
        length += parts[i].length;
    uint8_t head[6] = {};
    BinaryWriter writer(head, sizeof head);
    writer.WriteU8(opcode);
    if (length < 255)
        writer.WriteU8(uint8_t(length));
    else
    {
        writer.WriteU8(255);
        writer.WriteU32(length);
    }
    Append(head, uint32_t(writer.GetPosition()));
    uint32_t operandAt = m_size;
    for (uint32_t i = 0; i < partCount; ++i)
        if (parts[i].length)
            Append(parts[i].data, parts[i].length);
    return operandAt;
}

uint32_t ZP_SCRIPT_CODE::EmitInt(uint8_t opcode, int32_t value)
{
    uint8_t bytes[4];
    BinaryWriter(bytes, sizeof bytes).WriteI32(value);
    Part part{bytes, 4};
    return Emit(opcode, &part, 1);
}

uint32_t ZP_SCRIPT_CODE::EmitFloat(uint8_t opcode, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t bytes[4];
    BinaryWriter(bytes, sizeof bytes).WriteU32(bits);
    Part part{bytes, 4};
    return Emit(opcode, &part, 1);
}

uint32_t ZP_SCRIPT_CODE::EmitText(uint8_t opcode, const char* text, uint32_t length)
{
    uint8_t bytes[4];
    BinaryWriter(bytes, sizeof bytes).WriteU32(length + 1);
    const char nul = '\0';
    Part parts[3] = {{bytes, 4}, {text, length}, {&nul, 1}};
    return Emit(opcode, parts, 3);
}

void ZP_SCRIPT_CODE::Patch(uint32_t at, int32_t value)
{
    if (at > m_size || m_size - at < 4)
        return;
    BinaryWriter(m_data + at, 4).WriteI32(value);
    ++m_version;
}

void ZP_SCRIPT_CODE::Free()
{
    ++m_version;
    MemFree(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

// ---- machine ----

ZP_SCRIPT_MACHINE::ZP_SCRIPT_MACHINE(const ZP_SCRIPT_CLASS_REGISTRY& classes, ZP_GLOBAL_VARIABLES& globals)
    : m_classes(classes), m_globals(globals), m_stack(classes)
{
}

ZP_SCRIPT_MACHINE::~ZP_SCRIPT_MACHINE() = default;

int32_t ZP_SCRIPT_MACHINE::FindFunction(const char* name) const
{
    if (!name || !name[0])
        return -1;
    uint32_t hash = ElfHashNoCase(name);
    for (uint32_t i = 0; i < m_functions.GetCount(); ++i)
    {
        const ZP_SCRIPT_FUNCTION* function = m_functions[i];
        if (function->hash == hash && function->name.EqualNoCase(name))
            return int32_t(i);
    }
    return -1;
}

int32_t ZP_SCRIPT_MACHINE::AddFunction(ZP_SCRIPT_FUNCTION* function)
{
    m_functions.AppendPtr(function);
    return int32_t(m_functions.GetCount() - 1);
}

bool ZP_SCRIPT_MACHINE::ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_message, sizeof m_message, format, args);
    va_end(args);
    ++m_errorCount;
    LogError("SCRIPT ERROR: file '%s', line: %d", GetFileName(), m_line + 1);
    LogError("%s", m_message);
    return false;
}

void ZP_SCRIPT_MACHINE::ClearRunState()
{
    m_code.Free();
    // Its translation goes too, unless a call still runs on it.
    if (m_fastUsers == 0)
        m_fast.reset();
    for (uint32_t i = 0; i < m_functions.GetCount(); ++i)
        if (!m_functions[i]->native)
            m_functions[i]->codeStart = SCRIPT_NO_CODE;
    ax.Clear();
    bx.Clear();
    cx.Clear();
    dx.Clear();
    m_stack.PopTo(0);
    m_leftOperand = nullptr;
    m_accessSelector = nullptr;
    m_position = 0;
    m_function = -1;
    m_frameBase = 0;
    m_callDepth = 0;
    m_liveLocalValues = 0;
    m_line = 0;
    m_fileName = CString();
}

bool ZP_SCRIPT_MACHINE::CallFunction(const char* name, bool argumentsGiven, int32_t argumentCount)
{
    int32_t index = FindFunction(name);
    if (index < 0)
        return ReportError("function not found: %s", name ? name : "");
    if (m_callDepth == 0)
        m_stepsLeft = m_stepLimit;
    return ExecuteFunction(index, argumentsGiven, argumentCount);
}

bool ZP_SCRIPT_MACHINE::ExecuteFunction(int32_t index, bool argumentsGiven, int32_t argumentCount)
{
    ZP_SCRIPT_FUNCTION* function = GetFunction(index);
    if (!function)
        return ReportError("invalid function code");
    if (!argumentsGiven)
    {
        if (ReadCommand() != OP_ARGS_NUM)
            return ReportError("missing ARGS_NUM token");
        if (!OperandInt(argumentCount))
            return false;
    }
    // Each argument must stand in the slot its declaration addresses.
    if (argumentCount != function->argumentCount)
        return ReportError("invalid number of arguments for '%s': %d given, %d declared", function->name.GetText(),
                           argumentCount, function->argumentCount);
    if (argumentCount < 0 || uint32_t(argumentCount) > m_stack.GetSize())
        return ReportError("Function '%s' stack error", function->name.GetText());
    if (m_callDepth >= SCRIPT_MAX_CALL_DEPTH)
        return ReportError("call stack overflow in '%s'", function->name.GetText());
    uint32_t frameBase = m_stack.GetSize() - uint32_t(argumentCount);
    ++m_callDepth;
    bool done = function->native ? ExecuteNative(*function, frameBase) : ExecuteByteCode(index, *function, frameBase);
    --m_callDepth;
    return done;
}

bool ZP_SCRIPT_MACHINE::ExecuteByteCode(int32_t index, ZP_SCRIPT_FUNCTION& function, uint32_t frameBase)
{
    if (m_liveLocalValues + function.localValues > SCRIPT_MAX_LIVE_LOCAL_VALUES)
        return ReportError("call stack overflow in '%s'", function.name.GetText());
    m_liveLocalValues += function.localValues;
    uint32_t savedBase = m_frameBase;
    uint32_t savedPosition = m_position;
    int32_t savedFunction = m_function;
    ZP_SCRIPT_VALUE* savedLeft = m_leftOperand;
    ZP_SCRIPT_VALUE* savedSelector = m_accessSelector;
    m_frameBase = frameBase;
    m_function = index;
    bool done = Execute(index);
    m_frameBase = savedBase;
    m_position = savedPosition;
    m_function = savedFunction;
    m_leftOperand = savedLeft;
    m_accessSelector = savedSelector;
    m_liveLocalValues -= function.localValues;

    uint32_t expected = frameBase + (function.returnClass != SCRIPT_CLASS_VOID ? 1 : 0);
    if (done && m_stack.GetSize() != expected)
        done = ReportError("Function '%s' stack error", function.name.GetText());
    // The returned value stays for the caller; a failed call leaves nothing.
    if (!done)
        m_stack.PopTo(frameBase);
    return done;
}

bool ZP_SCRIPT_MACHINE::Execute(int32_t index)
{
    ZP_SCRIPT_FUNCTION* function = GetFunction(index);
    if (!function || function->codeStart >= m_code.GetSize())
        return ReportError("invalid function code");
    if (m_stepLimit && !Charge(function->localValues))
        return false;
    m_position = function->codeStart;
    m_fileName = function->sourceFile;
    for (uint32_t i = uint32_t(function->argumentCount); i < function->declarations.GetCount(); ++i)
    {
        const ZP_SCRIPT_DECLARATION& local = function->declarations[i];
        if (!m_stack.Push(local.classIndex, nullptr, local.count))
            return ReportError("invalid function code");
    }
    m_leftOperand = nullptr;
    m_accessSelector = nullptr;
    if (ScriptFastCode* fast = FastCodeFor())
    {
        int32_t at = fast->Entry(m_position);
        if (at >= 0)
            return RunFast(*fast, uint32_t(at));
    }
    return RunCommands();
}

bool ZP_SCRIPT_MACHINE::RunCommands()
{
    for (;;)
    {
        if (m_stepLimit && !Charge(1))
            return false;
        int32_t opcode = ReadCommand();
        if (opcode < 0)
            return false;
        bool returned = false;
        if (!ExecuteCommand(opcode, returned))
            return false;
        if (returned)
            return true;
    }
}

int32_t ZP_SCRIPT_MACHINE::ReadLongCommand()
{
    const uint8_t* data = m_code.GetData();
    uint32_t size = m_code.GetSize();
    if (m_position >= size || size - m_position < 2)
    {
        ReportError("invalid code position: %u", m_position);
        return -1;
    }
    BinaryReader reader(data + m_position, size - m_position);
    uint8_t opcode = 0;
    uint8_t shortLength = 0;
    uint32_t length = 0;
    reader.ReadU8(opcode);
    reader.ReadU8(shortLength);
    length = shortLength;
    if (shortLength == 255)
        reader.ReadU32(length);
    const uint8_t* operand = reader.ReadSpan(length);
    if (reader.Failed())
    {
        ReportError("invalid code position: %u", m_position);
        return -1;
    }
    m_opcode = opcode;
    m_operand = operand;
    m_operandLength = length;
    m_position += uint32_t(reader.GetPosition());
    return m_opcode;
}

bool ZP_SCRIPT_MACHINE::OperandInt(int32_t& value)
{
    BinaryReader reader(m_operand, m_operandLength);
    return reader.ReadI32(value) || ReportError("invalid operand");
}

bool ZP_SCRIPT_MACHINE::OperandFloat(float& value)
{
    int32_t bits = 0;
    if (!OperandInt(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool ZP_SCRIPT_MACHINE::OperandText(const char*& text)
{
    int32_t stored = 0;
    if (!OperandInt(stored))
        return false;
    // The stored length counts the NUL, which must end the operand.
    if (stored < 1 || uint32_t(stored) != m_operandLength - 4 || m_operand[m_operandLength - 1] != 0)
        return ReportError("invalid operand");
    text = reinterpret_cast<const char*>(m_operand + 4);
    return true;
}

ZP_SCRIPT_VALUE* ZP_SCRIPT_MACHINE::Variable(int32_t command)
{
    int32_t index = 0;
    if (!OperandInt(index))
        return nullptr;
    if (command == OP_GLOBAL)
    {
        ZP_GLOBAL_VARIABLE* entry = m_globals.GetEntry(index);
        if (!entry)
            ReportError("global variable [code: %d] not found", index);
        return entry ? entry->value : nullptr;
    }
    ZP_SCRIPT_VALUE* value = index < 0 ? nullptr : m_stack.Peek(m_frameBase, uint32_t(index));
    if (!value)
        ReportError("local variable [code: %d] not found", index);
    return value;
}

ZP_SCRIPT_REGISTER* ZP_SCRIPT_MACHINE::Register(int32_t command)
{
    switch (command)
    {
    case OP_AX:
        return &ax;
    case OP_BX:
        return &bx;
    case OP_CX:
        return &cx;
    default:
        return nullptr;
    }
}

bool ZP_SCRIPT_MACHINE::ExecuteCommand(int32_t opcode, bool& returned)
{
    switch (opcode)
    {
    case OP_END:
        returned = true;
        return true;
    case OP_INT_CONST:
    {
        int32_t value = 0;
        if (OperandInt(value))
            LogTrace("int   : %d", value);
        return true;
    }
    case OP_STRING_CONST:
    {
        const char* text = nullptr;
        if (OperandText(text))
            LogTrace("string: %s", text);
        return true;
    }
    case OP_FLOAT_CONST:
    {
        float value = 0.0f;
        if (OperandFloat(value))
            LogTrace("float : %f", double(value));
        return true;
    }
    case OP_EQUAL:
    case OP_GREATER:
    case OP_GREATER_OR_EQUAL:
    case OP_LESSER:
    case OP_LESSER_OR_EQUAL:
    case OP_NOT_EQUAL:
        return Compare(opcode);
    case OP_MINUS:
    case OP_PLUS:
    case OP_MULTIPLY:
    case OP_DIVIDE:
    case OP_POWER:
    case OP_MODUL:
        return Arithmetic(opcode);
    case OP_INC:
    case OP_DEC:
        return StepLeftOperand(opcode);
    case OP_FILE_NAME:
    {
        const char* text = nullptr;
        if (!OperandText(text))
            return false;
        m_fileName = text;
        return true;
    }
    case OP_LINE:
        return OperandInt(m_line);
    case OP_BOOL_AND:
    case OP_BOOL_OR:
        return Logic(opcode);
    case OP_BOOL_NEG:
    case OP_NEGATE:
        return Unary(opcode);
    case OP_GLOBAL:
    case OP_LOCAL:
        m_leftOperand = Variable(opcode);
        return m_leftOperand != nullptr;
    case OP_CALL:
        return Call();
    case OP_STACK_PUSH:
        return Push();
    case OP_STACK_PUSH_PTR:
        return PushPointer();
    case OP_COPY_TO_REGISTER:
        return ToRegister(false);
    case OP_POP_TO_REGISTER:
        return ToRegister(true);
    case OP_STACK_POP_PTR:
        return PopPointer();
    case OP_POP:
        if (!m_stack.GetSize())
            return ReportError("value stack is empty");
        m_stack.Pop();
        return true;
    case OP_JUMP:
    case OP_JUMP_IF_FALSE:
    case OP_JUMP_IF_TRUE:
        return Jump(opcode);
    case OP_BOOL_CONVERT:
        return BoolConvert();
    case OP_DYNAMIC_CALL:
        return DynamicCall();
    case OP_ASSIGN:
        return Assign();
    case OP_STACK_PUSH_BXINDEX:
        return PushByBxIndex();
    case OP_RETURN:
    case OP_RETURN_VALUE:
        returned = true;
        return Return(opcode == OP_RETURN_VALUE);
    case OP_ALOIIEX:
        return IndexLeftOperand();
    case OP_SELECT:
        return Select();
    case OP_ADVANCE_ACCESS_SELECTOR:
        return AdvanceSelector();
    case OP_ADVANCE_LEFT_OPERAND:
        return AdvanceLeftOperand();
    case OP_LEFT_FROM_SELECTOR:
        m_leftOperand = m_accessSelector;
        return true;
    case OP_POP_CX:
        if (!m_stack.GetSize())
            return ReportError("value stack is empty");
        if (!Charge(*m_stack.Top()))
            return false;
        cx.Load(*m_stack.Top());
        m_stack.Pop();
        return true;
    case OP_CASE_EQUAL:
        return CaseEqual();
    case OP_ADVANCE_ACCESS_SELECTOR_BYBX:
        return AdvanceSelectorByBx();
    default:
        // Reported, and the next command runs.
        ReportError("Unhandled instruction");
        return true;
    }
}

#pragma once
// The script machine: value stack, conversion registers, function table and
// code buffer, and the command loop that runs the byte code the compiler
// leaves there. Native functions exchange arguments and results through the
// value stack.
//
// A command is an opcode byte, an operand length byte (255: a u32 length
// follows) and the operand bytes. Operand commands (a constant, a variable, a
// register, the stack top, ...) are commands of their own that follow the
// command they serve.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "script/zp_values.h"

#include <cstdint>
#include <memory>

class ZP_SCRIPT_CLASS_REGISTRY;
class ZP_GLOBAL_VARIABLES;
class ZP_SCRIPT_STACK;
struct ZP_SCRIPT_NATIVE_FUNCTION;
struct ScriptFastCode;
struct ScriptFastFrame;
struct ScriptFastOp;
struct ScriptFastExpr;
struct ScriptFastOperand;
struct ScriptNumber;

using ZP_SCRIPT_NATIVE = int32_t (*)(ZP_SCRIPT_STACK& stack);

// Opcodes reuse the token ids of the operators and keywords.
enum ZP_SCRIPT_OPCODE : uint8_t
{
    OP_END = 0,
    OP_INT_CONST = 8,
    OP_STRING_CONST = 9,
    OP_FLOAT_CONST = 10,
    OP_EQUAL = 17,
    OP_GREATER = 18,
    OP_GREATER_OR_EQUAL = 19,
    OP_LESSER = 20,
    OP_LESSER_OR_EQUAL = 21,
    OP_NOT_EQUAL = 22,
    OP_MINUS = 23,
    OP_PLUS = 24,
    OP_MULTIPLY = 25,
    OP_DIVIDE = 26,
    OP_POWER = 27,
    OP_MODUL = 28,
    OP_INC = 29,
    OP_DEC = 30,
    OP_FILE_NAME = 34,
    OP_LINE = 35,
    OP_BOOL_AND = 37,
    OP_BOOL_OR = 38,
    OP_BOOL_NEG = 39,
    OP_GLOBAL = 51,
    OP_LOCAL = 52,
    OP_CALL = 53,
    OP_AX = 54,
    OP_BX = 55,
    OP_CX = 56,
    OP_STACK_PUSH = 58,
    OP_STACK_PUSH_PTR = 59,
    OP_COPY_TO_REGISTER = 62,
    OP_POP_TO_REGISTER = 63,
    OP_STACK_POP_PTR = 64,
    OP_POP = 65,
    OP_STACK_TOP = 66,
    OP_JUMP = 67,
    OP_JUMP_IF_FALSE = 68,
    OP_JUMP_IF_TRUE = 69,
    OP_BOOL_CONVERT = 70,
    OP_ARGS_NUM = 71,
    OP_DYNAMIC_CALL = 74,
    OP_NEGATE = 75,
    OP_ASSIGN = 76,
    OP_LEFT_OPERAND = 77,
    OP_STACK_PUSH_BXINDEX = 78,
    OP_RETURN = 79,
    OP_RETURN_VALUE = 80,
    OP_ALOIIEX = 81,
    OP_SELECT = 82,
    OP_ADVANCE_ACCESS_SELECTOR = 83,
    OP_ACCESS_SELECTOR = 84,
    OP_ADVANCE_LEFT_OPERAND = 85,
    OP_LEFT_FROM_SELECTOR = 86,
    OP_POP_CX = 89,
    OP_CASE_EQUAL = 96,
    OP_ADVANCE_ACCESS_SELECTOR_BYBX = 97,
};

// Limits that keep a broken or hostile script from exhausting the process.
constexpr int32_t SCRIPT_MAX_CALL_DEPTH = 1000;
constexpr uint32_t SCRIPT_MAX_STRING_LENGTH = 1u << 24;
// Values held by the locals of all running functions together.
constexpr uint32_t SCRIPT_MAX_LIVE_LOCAL_VALUES = 1u << 21;

// The value stack. Values are owned by their slots. Each slot keeps one plain
// integer, float and string for reuse, so expressions do not allocate and a
// text keeps its buffer from one use of the slot to the next.
class ZP_SCRIPT_STACK
{
public:
    explicit ZP_SCRIPT_STACK(const ZP_SCRIPT_CLASS_REGISTRY& classes) : m_classes(classes) {}
    ~ZP_SCRIPT_STACK();
    ZP_SCRIPT_STACK(const ZP_SCRIPT_STACK&) = delete;
    ZP_SCRIPT_STACK& operator=(const ZP_SCRIPT_STACK&) = delete;

    // A new value of the class (an array above one element) set from initial
    // when given; null when no value of the class can be made.
    ZP_SCRIPT_VALUE* Push(int32_t classIndex, ZP_SCRIPT_VALUE* initial = nullptr, int32_t count = 1);
    // A value of the same class and element count, assigned from the value.
    ZP_SCRIPT_VALUE* PushCopy(ZP_SCRIPT_VALUE& value);
    ZP_SCRIPT_VALUE* PushInt(int32_t value)
    {
        // A slot that kept an integer before takes it again.
        if (m_count < m_used)
        {
            Slot& slot = m_slots[m_count];
            if (ZP_SCRIPT_VALUE* kept = slot.plain[0])
            {
                // A slot above the top owns nothing (see Release).
                *static_cast<ZP_SCRIPT_INT*>(kept)->Storage() = value;
                slot.value = kept;
                ++m_count;
                return kept;
            }
        }
        return PushIntSlow(value);
    }
    ZP_SCRIPT_VALUE* PushFloat(float value);
    ZP_SCRIPT_VALUE* PushString(const char* text);
    // The top value replaced by an integer: what Pop and PushInt leave, the
    // top's kept integer taking the number in place.
    void ReplaceTopInt(int32_t value)
    {
        if (m_count)
        {
            Slot& slot = m_slots[m_count - 1];
            if (slot.value && slot.value == slot.plain[0])
            {
                *static_cast<ZP_SCRIPT_INT*>(slot.value)->Storage() = value;
                return;
            }
        }
        ReplaceTopIntSlow(value);
    }

    // Null when empty.
    ZP_SCRIPT_VALUE* Top() const { return m_count ? m_slots[m_count - 1].value : nullptr; }
    // The entry at frameBase + index, or null.
    ZP_SCRIPT_VALUE* Peek(uint32_t frameBase, uint32_t index) const;
    // Argument i (0 the first) of the argumentCount values on top.
    ZP_SCRIPT_VALUE* Argument(uint32_t argumentCount, uint32_t i) const;
    void Pop()
    {
        if (m_count)
            Release(m_slots[--m_count]);
    }
    // Pops until the stack holds `size` values.
    void PopTo(uint32_t size)
    {
        while (m_count > size)
            Release(m_slots[--m_count]);
    }
    uint32_t GetSize() const { return m_count; }

private:
    // The machine reads its locals and temporaries in place.
    friend class ZP_SCRIPT_MACHINE;

    struct Slot
    {
        ZP_SCRIPT_VALUE* value;
        bool owned; // value is none of the kept ones
        ZP_SCRIPT_VALUE* plain[3]; // kept integer, float and string
    };

    Slot& Reserve();
    ZP_SCRIPT_VALUE* PushIntSlow(int32_t value);
    // ReplaceTopInt where the top is not its slot's kept integer: out of
    // line, so that a native's common case stays small.
    void ReplaceTopIntSlow(int32_t value);
    __attribute__((always_inline)) void Release(Slot& slot)
    {
        // Kept numbers need nothing; a kept text empties, an own value goes.
        // A released slot owns nothing; its value is not read again until
        // a push sets it.
        if (slot.value == slot.plain[0] || slot.value == slot.plain[1])
            return;
        ReleaseSlow(slot);
    }
    void ReleaseSlow(Slot& slot);

    const ZP_SCRIPT_CLASS_REGISTRY& m_classes;
    Slot* m_slots = nullptr;
    uint32_t m_count = 0;
    // Slots in use or holding kept values.
    uint32_t m_used = 0;
    uint32_t m_capacity = 0;
};

// The growing byte buffer of the commands, 4096 bytes at a time.
class ZP_SCRIPT_CODE
{
public:
    ZP_SCRIPT_CODE() = default;
    ~ZP_SCRIPT_CODE() { Free(); }
    ZP_SCRIPT_CODE(const ZP_SCRIPT_CODE&) = delete;
    ZP_SCRIPT_CODE& operator=(const ZP_SCRIPT_CODE&) = delete;

    struct Part
    {
        const void* data;
        uint32_t length;
    };

    // One command from its opcode and operand parts; returns the offset of the
    // first operand byte.
    uint32_t Emit(uint8_t opcode, const Part* parts = nullptr, uint32_t partCount = 0);
    uint32_t EmitInt(uint8_t opcode, int32_t value);
    uint32_t EmitFloat(uint8_t opcode, float value);
    // u32 length + 1, the text, NUL.
    uint32_t EmitText(uint8_t opcode, const char* text, uint32_t length);
    // Writes a 32-bit value over an operand placeholder.
    void Patch(uint32_t at, int32_t value);
    void Free();

    uint32_t GetSize() const { return m_size; }
    const uint8_t* GetData() const { return m_data; }
    // Changes with every write, so a translation of the code can tell that
    // it is out of date.
    uint32_t GetVersion() const { return m_version; }

private:
    void Append(const void* data, uint32_t length);

    uint32_t m_version = 0;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
};

struct ZP_SCRIPT_DECLARATION
{
    CString name;
    uint32_t hash = 0; // ElfHashNoCase
    int32_t classIndex = 0;
    int32_t count = 1;
};

constexpr uint32_t SCRIPT_NO_CODE = 0xFFFFFFFFu;

struct ZP_SCRIPT_FUNCTION
{
    CString name;
    uint32_t hash = 0; // ElfHashNoCase
    int32_t returnClass = 0;
    int32_t argumentCount = 0;
    // Arguments first, then the locals.
    CDynamicArray<ZP_SCRIPT_DECLARATION> declarations;
    // Values the locals hold together (arrays and records count each value).
    uint32_t localValues = 0;
    uint32_t codeStart = SCRIPT_NO_CODE;
    CString sourceFile;
    bool native = false;
    ZP_SCRIPT_NATIVE callback = nullptr;
};

class ZP_SCRIPT_MACHINE
{
public:
    ZP_SCRIPT_MACHINE(const ZP_SCRIPT_CLASS_REGISTRY& classes, ZP_GLOBAL_VARIABLES& globals);
    ~ZP_SCRIPT_MACHINE();
    ZP_SCRIPT_MACHINE(const ZP_SCRIPT_MACHINE&) = delete;
    ZP_SCRIPT_MACHINE& operator=(const ZP_SCRIPT_MACHINE&) = delete;

    // Function table.
    // By name: hash, then equality ignoring case; -1 when absent.
    int32_t FindFunction(const char* name) const;
    ZP_SCRIPT_FUNCTION* GetFunction(int32_t index) const
    {
        return index < 0 ? nullptr : m_functions[uint32_t(index)];
    }
    int32_t GetFunctionCount() const { return int32_t(m_functions.GetCount()); }
    // Takes ownership; returns the index.
    int32_t AddFunction(ZP_SCRIPT_FUNCTION* function);
    bool SetScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function);

    // Running. The arguments are the argumentCount values on top of the
    // stack; a function with a return class leaves its value in their place.
    bool CallFunction(const char* name, bool argumentsGiven, int32_t argumentCount);
    // Without argumentsGiven the count is read from the ARGS_NUM command at
    // the code position.
    bool ExecuteFunction(int32_t index, bool argumentsGiven, int32_t argumentCount);
    // Frees the code (byte-code functions lose their code), empties the
    // registers and the stack.
    void ClearRunState();
    // Stops a script after that many commands (0: no limit), for tools that
    // run scripts they do not trust.
    void SetStepLimit(uint64_t steps)
    {
        m_stepLimit = steps;
        m_stepsLeft = steps;
    }

    // Formats the message, logs "SCRIPT ERROR: file '%s', line: %d" and the
    // message as errors; returns false.
    bool ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* GetLastError() const { return m_message; }
    int32_t GetErrorCount() const { return m_errorCount; }

    void SetFileName(const char* name) { m_fileName = name; }
    const char* GetFileName() const { return m_fileName.IsEmpty() ? "file name isnt set" : m_fileName.GetText(); }
    void SetLine(int32_t line) { m_line = line; }
    int32_t GetLine() const { return m_line; }

    ZP_SCRIPT_STACK& GetStack() { return m_stack; }
    ZP_SCRIPT_CODE& GetCode() { return m_code; }
    const ZP_SCRIPT_CLASS_REGISTRY& GetClasses() const { return m_classes; }
    ZP_GLOBAL_VARIABLES& GetGlobals() { return m_globals; }

    ZP_SCRIPT_REGISTER ax;
    ZP_SCRIPT_REGISTER bx;
    ZP_SCRIPT_REGISTER cx;
    // Converts operands that cannot be converted in place.
    ZP_SCRIPT_REGISTER dx;

private:
    // One operand command resolved to the value it names; reg or stackTop
    // tells where a conversion may happen in place.
    struct Operand
    {
        ZP_SCRIPT_VALUE* value = nullptr;
        ZP_SCRIPT_REGISTER* reg = nullptr;
        bool stackTop = false;
    };

    bool Execute(int32_t index);
    // The command loop over the byte code from m_position on.
    bool RunCommands();
    bool ExecuteCommand(int32_t opcode, bool& returned);

    // ---- the translated form (zp_interpreter_fast.cpp) ----
    struct FastCodeDeleter
    {
        void operator()(ScriptFastCode* code) const;
    };
    struct FastFramesDeleter
    {
        void operator()(ScriptFastFrame* frames) const;
    };
    // The translation of the code buffer, made again when the code changed;
    // null while a translation cannot be trusted (an outer call still runs
    // an older one).
    ScriptFastCode* FastCodeFor();
    bool RunFast(ScriptFastCode& code, uint32_t at);
    // Runs the commands of an operation one by one, as the command loop does;
    // `next` gets the position to go on from, or the run's end.
    bool Replay(const ScriptFastOp& op, bool& returned);
    bool ChargePending(uint64_t& pending);
    ZP_SCRIPT_VALUE* FastVariable(const ScriptFastOperand& operand) const;
    bool FastLocalInt(int32_t index, int32_t& out) const;
    bool FastStepLocal(const ScriptFastOp& op, int32_t& out);
    bool FastPlainNumber(const ScriptFastOperand& operand, ScriptNumber& out) const;
    ZP_SCRIPT_VALUE* FastValue(const ScriptFastCode& code, const ScriptFastOperand& operand) const;
    bool FastIndex(const ScriptFastCode& code, const ScriptFastExpr& expr, int32_t& out) const;
    bool FastNumber(const ScriptFastCode& code, const ScriptFastOperand& operand, ScriptNumber& out) const;
    // The number of an operand that is an expression itself (FAST_EXPR).
    bool FastInner(const ScriptFastCode& code, const ScriptFastOperand& operand, ScriptNumber& out) const;
    bool FastEvaluate(const ScriptFastCode& code, const ScriptFastExpr& expr, ScriptNumber& out) const;
    bool FastStore(ZP_SCRIPT_VALUE* target, const ScriptNumber& number);
    bool FastAppend(const ScriptFastCode& code, ZP_SCRIPT_VALUE* target, const ScriptFastExpr& expr, bool& done);
    bool FastPush(const ScriptNumber& number);
    void FastPopTo(uint32_t size);
    // The running function's frame cut back to its returned number.
    void FastReturnNumber(const ScriptNumber& number);
    bool FastCall(const ScriptFastOp& op);
    // The locals after the arguments of a function called in place; false
    // (reported) when one cannot be made.
    bool FastPushLocals(const ZP_SCRIPT_FUNCTION& callee, uint32_t argumentCount);
    // A native call from a translated operation, the caller's file name kept
    // by its function record.
    bool FastNativeCall(const ScriptFastOp& op, const ZP_SCRIPT_FUNCTION& caller);
    bool ExecuteNative(ZP_SCRIPT_FUNCTION& function, uint32_t frameBase);
    bool RunNative(ZP_SCRIPT_FUNCTION& function, uint32_t frameBase);
    bool ExecuteByteCode(int32_t index, ZP_SCRIPT_FUNCTION& function, uint32_t frameBase);
    // The opcode, or -1 (reported) when the code ends inside a command.
    int32_t ReadCommand()
    {
        // Most commands have a short operand and lie inside the code.
        uint32_t size = m_code.GetSize();
        if (m_position < size && size - m_position >= 2)
        {
            const uint8_t* command = m_code.GetData() + m_position;
            uint32_t length = command[1];
            if (length < 255 && length <= size - m_position - 2)
            {
                m_opcode = command[0];
                m_operand = command + 2;
                m_operandLength = length;
                m_position += 2 + length;
                return m_opcode;
            }
        }
        return ReadLongCommand();
    }
    int32_t ReadLongCommand();
    bool OperandInt(int32_t& value);
    bool OperandFloat(float& value);
    bool OperandText(const char*& text);
    ZP_SCRIPT_VALUE* Variable(int32_t command);
    ZP_SCRIPT_REGISTER* Register(int32_t command);
    bool ReadOperand(Operand& operand, bool first);
    bool Convert(Operand& operand, int32_t toType);

    bool Arithmetic(int32_t opcode);
    bool Compare(int32_t opcode);
    bool Logic(int32_t opcode);
    bool Unary(int32_t opcode);
    bool Push();
    bool PushPointer();
    bool ToRegister(bool pop);
    bool PopPointer();
    bool Jump(int32_t opcode);
    bool BoolConvert();
    bool Call();
    bool DynamicCall();
    bool Assign();
    bool PushByBxIndex();
    bool Return(bool withValue);
    bool IndexLeftOperand();
    bool Select();
    // Moves pointer to the record member the next operand names, with the
    // command's own error texts.
    bool AdvanceToMember(ZP_SCRIPT_VALUE*& pointer, const char* command, const char* empty, const char* notRecord);
    bool AdvanceSelector();
    bool AdvanceLeftOperand();
    bool CaseEqual();
    bool AdvanceSelectorByBx();
    bool StepLeftOperand(int32_t opcode);
    bool ReplaceTopWithInt(int32_t value);
    // Counts the work of copying a large value against the step limit, as
    // so many commands.
    bool Charge(const ZP_SCRIPT_VALUE& value);
    bool Charge(uint64_t steps);

    const ZP_SCRIPT_CLASS_REGISTRY& m_classes;
    ZP_GLOBAL_VARIABLES& m_globals;
    ZP_SCRIPT_STACK m_stack;
    OwningPtrArray<ZP_SCRIPT_FUNCTION> m_functions;
    ZP_SCRIPT_CODE m_code;
    std::unique_ptr<ScriptFastCode, FastCodeDeleter> m_fast;
    // Byte-code calls running; a new translation waits until none does.
    int32_t m_fastUsers = 0;
    // The callers of byte-code functions that translated operations call
    // without leaving the translation (at most one per call level).
    std::unique_ptr<ScriptFastFrame, FastFramesDeleter> m_fastFrames;
    uint32_t m_fastFrameCount = 0;

    // Read state of the running function.
    uint32_t m_position = 0;
    const uint8_t* m_operand = nullptr;
    uint32_t m_operandLength = 0;
    int32_t m_opcode = 0;
    int32_t m_function = -1;
    uint32_t m_frameBase = 0;
    ZP_SCRIPT_VALUE* m_leftOperand = nullptr;
    ZP_SCRIPT_VALUE* m_accessSelector = nullptr;

    int32_t m_callDepth = 0;
    uint32_t m_liveLocalValues = 0;
    uint64_t m_stepLimit = 0;
    uint64_t m_stepsLeft = 0;

    int32_t m_line = 0;
    CString m_fileName;
    int32_t m_errorCount = 0;
    char m_message[4092] = {};
};

// Whether the value reads as true: a non-zero number or a non-empty text.
// False in `convertible` for other kinds.
bool ScriptValueToBool(const ZP_SCRIPT_VALUE& value, bool* convertible = nullptr);
// The comparison of the script's operators 17 to 22: numbers by value (an
// integer with a float as floats), texts by "==" and "!=" only, ignoring case
// (a number meeting a text compares as text); other kinds compare as false.
bool CompareScriptValues(const ZP_SCRIPT_VALUE& a, const ZP_SCRIPT_VALUE& b, int32_t op);
// this = this ^ exponent for integers (wrapping; a negative exponent
// truncates toward zero) and floats; false, unchanged, for 0 ^ negative and
// other kinds.
bool RaiseScriptValue(ZP_SCRIPT_VALUE& value, const ZP_SCRIPT_VALUE& exponent);

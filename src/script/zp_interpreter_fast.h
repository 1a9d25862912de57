#pragma once
// The machine's translated form of the byte code (used by the interpreter's
// sources only). See the note at the top of zp_interpreter.cpp.

#include "script/zp_interpreter.h"

#include <cstdint>
#include <vector>

// What an operand of a translated operation names.
enum ScriptFastForm : uint8_t
{
    FAST_NONE = 0,
    FAST_INT,    // integer constant `number`
    FAST_FLOAT,  // float constant `real`
    FAST_TEXT,   // string constant `text`, `length` characters
    FAST_GLOBAL, // the global variable's value `global`
    FAST_LOCAL,  // the local at frame base + `number`
    FAST_EXPR,   // the value of the expression `number` of ScriptFastCode::inner
};

// How an operand's number is read, the common cases first.
enum ScriptFastAccess : uint8_t
{
    FAST_ACCESS_OTHER = 0, // as form, negate and index say
    FAST_ACCESS_INT,       // the integer `number`
    FAST_ACCESS_LOCAL,     // the local `number`, as it stands
    FAST_ACCESS_GLOBAL,    // the global `global`, as it stands
    FAST_ACCESS_NEGATED_LOCAL, // the local `number`, negated
};

struct ScriptFastOperand
{
    uint8_t form = FAST_NONE;
    uint8_t access = FAST_ACCESS_OTHER;
    // The value's negation is read (a "75 66" after the push).
    bool negate = false;
    // With an index (an expression of ScriptFastCode::indexes), the element
    // of the array variable that form names.
    int32_t index = -1;
    int32_t number = 0;
    float real = 0.0f;
    ZP_SCRIPT_VALUE* global = nullptr;
    const char* text = nullptr;
    uint32_t length = 0;
};

// An operand, or two with the operator (17 to 28) between them; an operand
// may be an expression itself (FAST_EXPR).
// Expressions the machine evaluates without looking at their operands'
// forms, when the variable holds an integer at run time.
enum ScriptFastShape : uint8_t
{
    FAST_SHAPE_OTHER = 0,
    FAST_SHAPE_LOCAL_INT, // local op integer constant
    FAST_SHAPE_LOCAL_LOCAL, // local op local
    FAST_SHAPE_LOCAL_ADD, // local + constant or local - constant: local + addend
};

struct ScriptFastExpr
{
    ScriptFastOperand a;
    ScriptFastOperand b;
    uint8_t op = 0;
    uint8_t shape = FAST_SHAPE_OTHER;
    int32_t addend = 0; // of FAST_SHAPE_LOCAL_ADD
    // An inner expression "(local + constant) op local" ("n - 1 - i"): the
    // first local, the constant in addend; -1 for any other.
    int32_t sumLocal = -1;
};

enum ScriptFastKind : uint8_t
{
    FAST_GENERIC,        // any command: run by the command loop
    FAST_LINE,           // 35
    FAST_JUMP,           // 67
    FAST_BRANCH,         // push expr, 63 56, 68 or 69
    FAST_PUSH_BRANCH,    // push expr, 62 56, 68 (the condition of an "if" stays)
    FAST_POP_CX,         // 89
    FAST_PUSH,           // push expr
    FAST_TOP_OP,         // push operand, 63 54, op 66 54
    FAST_STACK_OP,       // 63 54, op 66 54
    FAST_ASSIGN,         // 82 V 86, push expr, 76 77 66, 65
    FAST_ASSIGN_ELEMENT, // 82 V 86, push index, 63 56, 81, push expr, 76 77 66, 65
    FAST_SET_LEFT,       // 82 V 86
    FAST_ASSIGN_TOP,     // 76 77 66, 65
    FAST_STEP,           // 82 V 86 29|30, or 51|52 V 29|30
    FAST_CALL,           // 53 71
    FAST_RETURN_EXPR,    // push expr, 63 56, 80
    FAST_RETURN,         // 79
    FAST_PAST_END,       // after the last operation
    FAST_JUMP_BRANCH,    // 67 to a FAST_BRANCH, which it runs in place
    FAST_RETURN_TOP,     // 63 56, 80
    // A FAST_BRANCH on a comparison (17 to 22, in that order) of a local
    // with an integer constant, then of two locals, then of a local with an
    // inner expression: it compares integers in place and runs as a
    // FAST_BRANCH when an operand holds another kind.
    FAST_TEST_INT,
    FAST_TEST_LOCAL = FAST_TEST_INT + 6,
    FAST_TEST_EXPR = FAST_TEST_LOCAL + 6,
    // A FAST_PUSH_BRANCH on a comparison of a local with an integer constant.
    FAST_PUSH_TEST_INT = FAST_TEST_EXPR + 6,
    FAST_KIND_COUNT = FAST_PUSH_TEST_INT + 6
};

// How a call operation reaches its callee.
enum ScriptFastDirect : uint8_t
{
    FAST_DIRECT_NONE = 0, // through ExecuteFunction
    FAST_DIRECT_NATIVE,   // the native's callback at once
    FAST_DIRECT_SCRIPT,   // byte code run on in the same loop
};

// One operation: one or more commands of the loop (`units`, each a command
// with its operand commands) from `position` on.
struct ScriptFastOp
{
    // The run loop's handler of kind (`body`), and where the operation
    // starts: the body, or a step that first sets the line. Set when the
    // code first runs.
    const void* handler = nullptr;
    const void* body = nullptr;
    // A call whose body pushes its last argument: where the call goes on.
    const void* then = nullptr;
    uint8_t kind = FAST_GENERIC;
    uint8_t op = 0;       // operator of a stack operation
    bool flag = false;    // branch: jump when true; step: up
    bool selects = false; // step: the access selector moves too
    bool append = false;  // assignment V = V + text
    bool chain = false;   // a step followed by a FAST_JUMP_BRANCH that only it reaches
    bool returns = false; // a stack operation whose result is returned ("63 56 80" after it)
    bool assigns = false; // a stack operation whose result is assigned ("76 77 66, 65" after it)
    // A FAST_PUSH_BRANCH whose jump leads to a FAST_POP_CX: when it jumps,
    // the condition goes to CX without the stack.
    bool popsAtTarget = false;
    bool pushes = false;  // a call that first pushes expr, its last argument
    // A FAST_PUSH_BRANCH followed by a FAST_RETURN_EXPR: falling through,
    // it returns without pushing the condition.
    bool fallsToReturn = false;
    uint32_t units = 1;
    uint32_t position = 0;
    uint32_t nextPosition = 0;
    uint32_t targetPosition = 0;
    int32_t target = -1;  // operation index of targetPosition, -1 when none starts there
    int32_t line = -1;    // the line command before the operation's own commands
    // A call: targetPosition and target are the callee's code start and its
    // operation when the translation was made.
    int32_t number = 0;   // line, function index
    int32_t count = 0;    // arguments of a call
    // A jump or branch whose target does not lie after it: the steps so
    // far are counted when it is taken.
    bool backward = false;
    // The operation at target (null when none), and of a call the callee
    // as the function table held it then: set once the operations stand.
    const ScriptFastOp* jumpTo = nullptr;
    ZP_SCRIPT_FUNCTION* callee = nullptr;
    // A call that may run without ExecuteFunction: a ScriptFastDirect.
    uint8_t direct = 0;
    // A native call whose callee leaves a value in its arguments' place.
    bool yields = false;
    ScriptFastOperand var;
    ScriptFastExpr index;
    ScriptFastExpr expr;
};

struct ScriptFastCode
{
    // The code buffer's version this translation was made of.
    uint32_t version = 0;
    // The operations' handlers are set.
    bool threaded = false;
    std::vector<ScriptFastOp> ops;
    std::vector<ScriptFastExpr> indexes;
    // The expressions that stand as operands of others (FAST_EXPR).
    std::vector<ScriptFastExpr> inner;
    // Code position -> index of the operation that starts there, or -1.
    std::vector<int32_t> at;

    int32_t Entry(uint32_t position) const { return position < at.size() ? at[position] : -1; }
};

// What a call between translated functions keeps of its caller, for its
// return: the state the call replaces, as a call through ExecuteFunction
// saves and restores it.
struct ScriptFastFrame
{
    // The caller's file name is the one its record holds.
    ZP_SCRIPT_FUNCTION* caller = nullptr;
    ZP_SCRIPT_VALUE* leftOperand = nullptr;
    ZP_SCRIPT_VALUE* accessSelector = nullptr;
    uint64_t pending = 0;   // the caller's steps not yet counted
    const ScriptFastOp* call = nullptr; // the operation of the call
    uint32_t frameBase = 0;
    int32_t function = -1;
    int32_t line = 0;
};

struct ScriptNumber
{
    int32_t i = 0;
    float f = 0.0f;
    bool isFloat = false;
};

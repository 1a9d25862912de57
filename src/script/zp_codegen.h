#pragma once
// The two passes of the script compiler over a preprocessed text. The first
// declares classes, globals, functions with their arguments and the locals of
// each body; the second compiles the bodies into the machine's code buffer.
// Used by ZP_COMPILER::CompileDeclarations only.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZP_COMPILER;
class ZP_PARSER;
class ZP_SCRIPT_MACHINE;
class ZP_SCRIPT_CODE;
struct ZP_SCRIPT_FUNCTION;

// Names of this length or more are refused.
constexpr uint32_t SCRIPT_MAX_NAME_LENGTH = 260;
// Blocks, statements, parentheses and unary operators nested in each other.
constexpr int32_t SCRIPT_MAX_NESTING = 100;
// Values one variable may hold (array elements, record members).
constexpr uint32_t SCRIPT_MAX_VARIABLE_VALUES = 1u << 16;
// Elements of one array and members of one class: each is made one by one
// into a growing table, which costs more than it is worth past this.
constexpr uint32_t SCRIPT_MAX_ARRAY_SIZE = 4096;
constexpr uint32_t SCRIPT_MAX_CLASS_MEMBERS = 4096;
// Values the globals of one compilation may hold together.
constexpr uint32_t SCRIPT_MAX_GLOBAL_VALUES = 1u << 21;

class ZP_SCRIPT_CODEGEN
{
public:
    ZP_SCRIPT_CODEGEN(ZP_COMPILER& compiler, ZP_SCRIPT_MACHINE& machine, ZP_PARSER& parser);
    ~ZP_SCRIPT_CODEGEN();
    ZP_SCRIPT_CODEGEN(const ZP_SCRIPT_CODEGEN&) = delete;
    ZP_SCRIPT_CODEGEN& operator=(const ZP_SCRIPT_CODEGEN&) = delete;

    // Both passes; false after the first error that stops the compilation.
    bool Compile();

private:
    struct FileLine
    {
        CString name;
        int32_t line = 0;
    };

    // The jumps of one loop or switch that wait for their targets, and how
    // many values the enclosing statements keep on the stack at those targets.
    struct LoopRecord
    {
        LoopRecord* outer = nullptr;
        bool isSwitch = false;
        int32_t keptAtTarget = 0;
        CDynamicArray<uint32_t> breaks;
        CDynamicArray<uint32_t> continues;
    };

    // Counts one level of nesting for its scope.
    class NestingScope
    {
    public:
        explicit NestingScope(int32_t& nesting) : m_nesting(nesting) { ++m_nesting; }
        ~NestingScope() { --m_nesting; }
        NestingScope(const NestingScope&) = delete;
        NestingScope& operator=(const NestingScope&) = delete;
        bool TooDeep() const { return m_nesting > SCRIPT_MAX_NESTING; }

    private:
        int32_t& m_nesting;
    };

    struct VariableRef
    {
        bool local = false;
        int32_t index = -1;
        int32_t classIndex = 0;
        int32_t count = 1;
    };

    // ---- tokens ----
    // The next token that means something: line breaks are counted (and in
    // the second pass become line commands), comments, "#file" lines and
    // directive lines are read here.
    int32_t Next();
    // Back to the start of the token Next returned.
    void Back();
    const char* Text() const;
    bool ReadFileLine();
    void SkipDirectiveLine();
    void AddLines(int32_t count);
    void Restart(bool emit);
    // Reports and stops the compilation; only the first error is reported.
    bool Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- first pass ----
    bool DeclarationPass();
    bool DeclareClass();
    bool DeclareGlobals(int32_t classIndex, const CString& firstName);
    bool DeclareFunction(int32_t returnClass, const CString& name);
    bool DeclareArguments(ZP_SCRIPT_FUNCTION& function);
    bool DeclareBody(ZP_SCRIPT_FUNCTION& function);
    bool DeclareLocals(ZP_SCRIPT_FUNCTION& function, int32_t classIndex);
    // A word that may name a variable, member or function.
    bool IsName(int32_t token) const;
    // Reads an optional "[" NUMBER "]" after a variable name.
    bool ReadArraySize(const CString& name, int32_t classIndex, int32_t& count);
    // Values a variable of the class with count elements holds, held at
    // SCRIPT_MAX_VARIABLE_VALUES + 1.
    uint32_t ValueCount(int32_t classIndex, int32_t count, int32_t depth = 0);
    int32_t FindDeclaration(const ZP_SCRIPT_FUNCTION& function, const char* name) const;

    // ---- second pass ----
    bool CodePass();
    bool SkipTo(int32_t endToken);
    bool CompileFunction(const CString& name);
    void EmitClosingReturn(int32_t returnClass);
    bool CompileBlock();
    bool CompileStatement();
    bool CompileStatementOrBlock();
    // "(" expression ")": the value stays on the stack.
    bool CompileBracketedExpression();
    // Moves the top of the stack into the CX register.
    void EmitPopToCx();
    // Compiles a loop's body with loop as the target of its break and continue.
    bool CompileLoopBody(LoopRecord& loop);
    // Jumps back to start and points the loop's exit and breaks past that
    // jump, its continues at continueAt.
    void CloseLoop(const LoopRecord& loop, uint32_t start, uint32_t exit, uint32_t continueAt);
    bool CompileIf();
    bool CompileWhile();
    bool CompileFor();
    bool CompileSwitch();
    bool CompileJumpOut(bool isContinue);
    bool CompileReturn();
    bool CompileNameStatement();
    bool CompileTargetStatement(const VariableRef& variable);
    bool ExpectSeparator();
    void PatchAll(const CDynamicArray<uint32_t>& jumps, uint32_t target);

    // ---- expressions ----
    bool CompileExpression();
    bool CompileComparison();
    bool CompileSum();
    bool CompileProduct();
    bool CompilePower();
    bool CompileUnary();
    bool CompileOperand();
    bool CompileConstant(int32_t token);
    bool CompileCall(int32_t functionIndex, bool asValue);
    bool CompileArguments(int32_t& count);
    bool CompileDynamicCall();
    bool CompileVariableValue(const VariableRef& variable);
    // Selects the variable and follows its member and index steps. As the
    // target of a statement the last index is left for the statement.
    bool CompileMemberAccess(const VariableRef& variable, bool target);
    bool CompileIndexStep(VariableRef& current);
    bool CompileMemberStep(VariableRef& current);
    // Whether the "]" that closes the index just opened is followed by
    // another step.
    bool IndexIsFollowedByStep();
    bool FindVariable(const char* name, VariableRef& out) const;
    void EmitBinary(uint8_t opcode);

    // ---- emission ----
    void Emit(uint8_t opcode);
    void EmitInt(uint8_t opcode, int32_t value);
    // A jump whose target is patched later; returns the operand's offset.
    uint32_t EmitJump(uint8_t opcode, int32_t target = 0);
    void Patch(uint32_t at, uint32_t target);
    uint32_t Here() const;

    ZP_COMPILER& m_compiler;
    ZP_SCRIPT_MACHINE& m_machine;
    ZP_PARSER& m_parser;
    ZP_SCRIPT_CODE& m_code;

    bool m_emit = false;
    bool m_failed = false;
    int32_t m_line = 0;
    CDynamicArray<FileLine> m_files;
    CString m_fileName;
    int32_t m_nesting = 0;
    uint32_t m_globalValues = 0;
    // Values of one record of each class, 0 while not known.
    CDynamicArray<uint32_t> m_classValues;

    // The arguments and locals of the function being declared or compiled,
    // by name hash: declaration index + 1 per slot, 0 for empty; at most half
    // full. Rebuilt when another function's names are looked up.
    struct DeclarationIndex
    {
        const ZP_SCRIPT_FUNCTION* function = nullptr;
        uint32_t indexed = 0;
        CDynamicArray<uint32_t> slots;

        void Reset(const ZP_SCRIPT_FUNCTION* of);
        void Update(const ZP_SCRIPT_FUNCTION& of);
    };
    mutable DeclarationIndex m_declarationIndex;

    ZP_SCRIPT_FUNCTION* m_function = nullptr;
    LoopRecord* m_loop = nullptr;
    // Values that enclosing "if" and "switch" statements keep on the stack.
    int32_t m_kept = 0;
};

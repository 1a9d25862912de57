// The machine's translated form of the byte code: how it is made from the
// code buffer and how it runs. See the note at the top of zp_interpreter.cpp.
#include "script/zp_interpreter_fast.h"

#include "base/binary_io.h"
#include "script/zp_global_variables.h"
#include "script/zp_script_text.h"
#include "script/zp_script_types.h"

#include <cmath>
#include <cstring>

namespace {

// Steps an in-place append costs: as the copies of the command loop count.
constexpr uint32_t kTextPerStep = 4096;

// ---- decoding ----

// How many operand commands follow a command of this opcode: the ones its
// effect reads with ReadCommand (the ARGS_NUM of a call included).
uint32_t OperandCommands(uint8_t opcode)
{
    switch (opcode)
    {
    case OP_EQUAL:
    case OP_GREATER:
    case OP_GREATER_OR_EQUAL:
    case OP_LESSER:
    case OP_LESSER_OR_EQUAL:
    case OP_NOT_EQUAL:
    case OP_MINUS:
    case OP_PLUS:
    case OP_MULTIPLY:
    case OP_DIVIDE:
    case OP_POWER:
    case OP_MODUL:
    case OP_BOOL_AND:
    case OP_BOOL_OR:
    case OP_DYNAMIC_CALL:
    case OP_ASSIGN:
        return 2;
    case OP_BOOL_NEG:
    case OP_NEGATE:
    case OP_CALL:
    case OP_STACK_PUSH:
    case OP_STACK_PUSH_PTR:
    case OP_COPY_TO_REGISTER:
    case OP_POP_TO_REGISTER:
    case OP_STACK_POP_PTR:
    case OP_BOOL_CONVERT:
    case OP_STACK_PUSH_BXINDEX:
    case OP_SELECT:
        return 1;
    default:
        return 0;
    }
}

// One command as the code buffer holds it.
struct Command
{
    uint32_t position = 0;
    uint8_t opcode = 0;
    const uint8_t* operand = nullptr;
    uint32_t length = 0;

    bool Int(int32_t& value) const
    {
        BinaryReader reader(operand, length);
        return reader.ReadI32(value);
    }
};

// A command with the operand commands it reads: what the command loop runs
// as one step.
struct Unit
{
    Command command;
    Command operands[2];
    uint32_t operandCount = 0;
    uint32_t next = 0; // position after the unit

    bool Is(uint8_t opcode) const { return command.opcode == opcode; }
    bool Is(uint8_t opcode, uint8_t first) const
    {
        return command.opcode == opcode && operandCount >= 1 && operands[0].opcode == first;
    }
    bool Is(uint8_t opcode, uint8_t first, uint8_t second) const
    {
        return Is(opcode, first) && operandCount == 2 && operands[1].opcode == second;
    }
};

bool ReadCommandAt(BinaryReader& reader, Command& out)
{
    out.position = uint32_t(reader.GetPosition());
    uint8_t length8 = 0;
    if (!reader.ReadU8(out.opcode) || !reader.ReadU8(length8))
        return false;
    uint32_t length = length8;
    if (length8 == 255 && !reader.ReadU32(length))
        return false;
    out.length = length;
    out.operand = reader.ReadSpan(length);
    return out.operand != nullptr || length == 0 ? !reader.Failed() : false;
}

bool IsArithmetic(uint8_t opcode)
{
    // The power has rules of its own for negative exponents: it stays a
    // command of the loop.
    return opcode >= OP_MINUS && opcode <= OP_MODUL && opcode != OP_POWER;
}

bool IsComparison(uint8_t opcode)
{
    return opcode >= OP_EQUAL && opcode <= OP_NOT_EQUAL;
}

bool IsJump(uint8_t opcode)
{
    return opcode == OP_JUMP || opcode == OP_JUMP_IF_FALSE || opcode == OP_JUMP_IF_TRUE;
}

// Builds the operations from the units, fusing the compiler's common
// sequences. A fused operation never spans a jump target or a function's
// start: control enters only at the first unit of an operation.
class Translator
{
public:
    Translator(ScriptFastCode& out, const ZP_GLOBAL_VARIABLES& globals) : m_out(out), m_globals(globals) {}

    bool Decode(const uint8_t* data, uint32_t size)
    {
        BinaryReader reader(data, size);
        while (reader.GetRemaining() > 0)
        {
            Unit unit;
            if (!ReadCommandAt(reader, unit.command))
                break;
            uint32_t count = OperandCommands(unit.command.opcode);
            bool whole = true;
            for (uint32_t i = 0; i < count && whole; ++i)
                whole = reader.GetRemaining() > 0 && ReadCommandAt(reader, unit.operands[i]);
            if (!whole)
                break;
            unit.operandCount = count;
            unit.next = uint32_t(reader.GetPosition());
            m_units.push_back(unit);
        }
        m_boundary.assign(size + 1, 0);
        for (const Unit& unit : m_units)
        {
            int32_t target = 0;
            if (IsJump(unit.command.opcode) && unit.command.Int(target) && target >= 0 && uint32_t(target) < size)
                m_boundary[uint32_t(target)] = 1;
        }
        return true;
    }

    void MarkBoundary(uint32_t position)
    {
        if (position < m_boundary.size())
            m_boundary[position] = 1;
    }

    void Build(uint32_t size)
    {
        for (uint32_t u = 0; u < m_units.size();)
        {
            ScriptFastOp op;
            uint32_t used = 0;
            // Line commands go with the operation that follows them: only
            // the last of a row has an effect.
            uint32_t lines = 0;
            int32_t line = 0;
            while (u + lines < m_units.size() && m_units[u + lines].Is(OP_LINE) &&
                   m_units[u + lines].command.Int(line) && Free(u, lines + 2))
                ++lines;
            if (lines)
            {
                used = Match(u + lines, op);
                if (used && op.kind != FAST_LINE)
                {
                    op.line = line;
                    used += lines;
                }
                else
                    used = 0;
            }
            if (used == 0)
            {
                op = ScriptFastOp();
                used = Match(u, op);
            }
            if (used == 0)
            {
                op = ScriptFastOp();
                op.kind = FAST_GENERIC;
                used = 1;
            }
            op.units = used;
            op.position = m_units[u].command.position;
            op.nextPosition = m_units[u + used - 1].next;
            m_out.ops.push_back(op);
            u += used;
        }
        // Running past the last operation goes on in the command loop from
        // where the decoding stopped.
        ScriptFastOp past;
        past.kind = FAST_PAST_END;
        past.units = 0;
        past.position = m_units.empty() ? 0 : m_units.back().next;
        m_out.ops.push_back(past);
        // Leaving the last operation runs on into the command loop.
        m_out.at.assign(size + 1, -1);
        for (uint32_t i = 0; i + 1 < m_out.ops.size(); ++i)
            m_out.at[m_out.ops[i].position] = int32_t(i);
        for (ScriptFastOp& op : m_out.ops)
            if (op.kind == FAST_JUMP || op.kind == FAST_BRANCH || op.kind == FAST_PUSH_BRANCH)
                op.target = m_out.at[op.targetPosition];
        // Inner expressions first: one stands after those inside it.
        for (ScriptFastExpr& inner : m_out.inner)
        {
            Classify(inner);
            const ScriptFastOperand& a = inner.a;
            if (inner.op && a.form == FAST_EXPR && !a.negate && inner.b.access == FAST_ACCESS_LOCAL &&
                m_out.inner[uint32_t(a.number)].shape == FAST_SHAPE_LOCAL_ADD)
            {
                inner.sumLocal = m_out.inner[uint32_t(a.number)].a.number;
                inner.addend = m_out.inner[uint32_t(a.number)].addend;
            }
        }
        for (ScriptFastOp& op : m_out.ops)
        {
            Classify(op.expr);
            Classify(op.index);
        }
        for (ScriptFastExpr& index : m_out.indexes)
            Classify(index);
        // A jump to a loop's condition tests it on the spot.
        for (ScriptFastOp& op : m_out.ops)
            if (op.kind == FAST_JUMP && op.target >= 0 && m_out.ops[uint32_t(op.target)].kind == FAST_BRANCH)
                op.kind = FAST_JUMP_BRANCH;
        // An "if" whose condition is taken off the stack where it jumps to.
        for (uint32_t i = 0; i + 1 < m_out.ops.size(); ++i)
        {
            ScriptFastOp& op = m_out.ops[i];
            if (op.kind == FAST_PUSH_BRANCH && op.target > int32_t(i) &&
                m_out.ops[uint32_t(op.target)].kind == FAST_POP_CX && m_out.ops[uint32_t(op.target)].line < 0)
                op.popsAtTarget = true;
        }
        // A "for" loop's step goes straight on to its jump back.
        for (uint32_t i = 0; i + 1 < m_out.ops.size(); ++i)
        {
            const ScriptFastOp& next = m_out.ops[i + 1];
            if (m_out.ops[i].kind == FAST_STEP && next.kind == FAST_JUMP_BRANCH && next.line < 0 &&
                !m_boundary[next.position])
                m_out.ops[i].chain = true;
        }
    }

private:
    // A negated constant becomes the negative constant; then the access of
    // the common forms.
    static void Classify(ScriptFastOperand& operand)
    {
        if (operand.negate && operand.form == FAST_INT)
        {
            operand.number = int32_t(0u - uint32_t(operand.number));
            operand.negate = false;
        }
        else if (operand.negate && operand.form == FAST_FLOAT)
        {
            operand.real = 0.0f - operand.real;
            operand.negate = false;
        }
        operand.access = FAST_ACCESS_OTHER;
        if (operand.index >= 0)
            return;
        if (operand.negate)
        {
            if (operand.form == FAST_LOCAL)
                operand.access = FAST_ACCESS_NEGATED_LOCAL;
            return;
        }
        if (operand.form == FAST_INT)
            operand.access = FAST_ACCESS_INT;
        else if (operand.form == FAST_LOCAL)
            operand.access = FAST_ACCESS_LOCAL;
        else if (operand.form == FAST_GLOBAL)
            operand.access = FAST_ACCESS_GLOBAL;
    }

    static void Classify(ScriptFastExpr& expr)
    {
        Classify(expr.a);
        Classify(expr.b);
        expr.shape = FAST_SHAPE_OTHER;
        if (expr.op && expr.a.access == FAST_ACCESS_LOCAL && expr.b.access == FAST_ACCESS_INT)
        {
            expr.shape = FAST_SHAPE_LOCAL_INT;
            if (expr.op == OP_PLUS || expr.op == OP_MINUS)
            {
                expr.shape = FAST_SHAPE_LOCAL_ADD;
                expr.addend = expr.op == OP_PLUS ? expr.b.number : int32_t(0u - uint32_t(expr.b.number));
            }
        }
        else if (expr.op && expr.a.access == FAST_ACCESS_LOCAL && expr.b.access == FAST_ACCESS_LOCAL)
            expr.shape = FAST_SHAPE_LOCAL_LOCAL;
    }

    // The units from u on exist and none after the first is entered from
    // elsewhere.
    bool Free(uint32_t u, uint32_t count) const
    {
        if (u + count > m_units.size())
            return false;
        for (uint32_t i = u + 1; i < u + count; ++i)
            if (m_boundary[m_units[i].command.position])
                return false;
        return true;
    }

    const Unit* At(uint32_t u) const { return u < m_units.size() ? &m_units[u] : nullptr; }

    // A global or local variable command.
    bool Variable(const Command& command, ScriptFastOperand& out) const
    {
        int32_t index = 0;
        if (!command.Int(index) || index < 0)
            return false;
        if (command.opcode == OP_LOCAL)
        {
            out.form = FAST_LOCAL;
            out.number = index;
            return true;
        }
        if (command.opcode != OP_GLOBAL)
            return false;
        ZP_GLOBAL_VARIABLE* entry = m_globals.GetEntry(index);
        if (!entry || !entry->value)
            return false;
        out.form = FAST_GLOBAL;
        out.global = entry->value;
        return true;
    }

    // "82 V": the unit selects a variable.
    bool Selects(uint32_t u, ScriptFastOperand& out) const
    {
        const Unit* unit = At(u);
        return unit && unit->command.opcode == OP_SELECT && unit->operandCount == 1 &&
               Variable(unit->operands[0], out);
    }

    // A pushed operand: a constant, a variable, an element of an array
    // variable with a plain index, each perhaps negated. Units used, or 0.
    uint32_t PushedOperand(uint32_t u, ScriptFastOperand& out, bool elements) const
    {
        out = ScriptFastOperand();
        const Unit* unit = At(u);
        if (!unit)
            return 0;
        uint32_t used = 0;
        if (unit->Is(OP_STACK_PUSH) && unit->operandCount == 1)
        {
            const Command& constant = unit->operands[0];
            int32_t bits = 0;
            if (constant.opcode == OP_INT_CONST && constant.Int(bits))
            {
                out.form = FAST_INT;
                out.number = bits;
                used = 1;
            }
            else if (constant.opcode == OP_FLOAT_CONST && constant.Int(bits))
            {
                out.form = FAST_FLOAT;
                std::memcpy(&out.real, &bits, 4);
                used = 1;
            }
            else if (constant.opcode == OP_STRING_CONST && constant.Int(bits) && bits >= 1 &&
                     uint32_t(bits) == constant.length - 4 && constant.operand[constant.length - 1] == 0)
            {
                out.form = FAST_TEXT;
                out.text = reinterpret_cast<const char*>(constant.operand + 4);
                out.length = uint32_t(bits - 1);
                // A NUL inside leaves a shorter text, as the loop reads it.
                out.length = uint32_t(std::strlen(out.text));
                used = 1;
            }
        }
        else if (Selects(u, out))
        {
            const Unit* next = At(u + 1);
            if (next && next->Is(OP_STACK_PUSH, OP_ACCESS_SELECTOR) && Free(u, 2))
                used = 2;
            else if (elements && next && next->Is(OP_STACK_PUSH_PTR, OP_ACCESS_SELECTOR))
                used = Element(u, out);
        }
        if (!used)
            return 0;
        const Unit* negate = At(u + used);
        if (negate && negate->Is(OP_NEGATE, OP_STACK_TOP) && Free(u, used + 1))
        {
            out.negate = true;
            ++used;
        }
        return used;
    }

    // 82 V, 59 84, index, 63 55, 64 84, 97, 58 84.
    uint32_t Element(uint32_t u, ScriptFastOperand& out) const
    {
        ScriptFastExpr index;
        uint32_t used = PushedExpression(u + 2, index, false);
        if (!used)
            return 0;
        uint32_t at = u + 2 + used;
        const Unit* toBx = At(at);
        const Unit* popPointer = At(at + 1);
        const Unit* step = At(at + 2);
        const Unit* push = At(at + 3);
        if (!toBx || !toBx->Is(OP_POP_TO_REGISTER, OP_BX) || !popPointer ||
            !popPointer->Is(OP_STACK_POP_PTR, OP_ACCESS_SELECTOR) || !step || !step->Is(OP_ADVANCE_ACCESS_SELECTOR_BYBX) ||
            !push || !push->Is(OP_STACK_PUSH, OP_ACCESS_SELECTOR) || !Free(u, at + 4 - u))
            return 0;
        out.index = int32_t(m_out.indexes.size());
        m_out.indexes.push_back(index);
        return at + 4 - u;
    }

    // How deep expressions may stand inside one another, and how many
    // values the stack of one may hold on the way.
    static constexpr uint32_t kMaxNesting = 16;
    static constexpr uint32_t kMaxPending = 8;

    // An expression on the stack while its commands are read: an operand
    // alone (op 0) or two and their operator.
    struct Pending
    {
        ScriptFastExpr expr;
        uint32_t nesting = 0; // inner expressions below it
    };

    // An expression kept as an operand of others.
    ScriptFastOperand Inner(const ScriptFastExpr& expr) const
    {
        ScriptFastOperand operand;
        operand.form = FAST_EXPR;
        operand.number = int32_t(m_out.inner.size());
        m_out.inner.push_back(expr);
        return operand;
    }

    // A pending expression as the operand of another: an operand alone
    // stays one; two and their operator become an inner expression.
    ScriptFastOperand AsOperand(const Pending& pending, uint32_t& nesting) const
    {
        nesting = pending.nesting;
        if (pending.expr.op == 0)
            return pending.expr.a;
        ++nesting;
        return Inner(pending.expr);
    }

    // A pushed expression: pushed operands, the arithmetic and comparison
    // operators (but the power) on the two values on top, and negations of
    // the top, as far as they run on and leave one value. Units used, or 0.
    uint32_t PushedExpression(uint32_t u, ScriptFastExpr& out, bool elements) const
    {
        out = ScriptFastExpr();
        Pending stack[kMaxPending];
        uint32_t count = 0;
        uint32_t at = u;
        uint32_t used = 0;
        for (;;)
        {
            ScriptFastOperand operand;
            uint8_t opcode = 0;
            uint32_t pushed = count < kMaxPending ? PushedOperand(at, operand, elements) : 0;
            const Unit* negate = At(at);
            if (pushed && Free(u, at + pushed - u))
            {
                Pending& leaf = stack[count++];
                leaf = Pending();
                leaf.expr.a = operand;
                at += pushed;
            }
            else if (count >= 2 && AppliesToTop(at, opcode) && Free(u, at + 2 - u))
            {
                Pending combined;
                uint32_t left = 0;
                uint32_t right = 0;
                combined.expr.a = AsOperand(stack[count - 2], left);
                combined.expr.b = AsOperand(stack[count - 1], right);
                combined.expr.op = opcode;
                combined.nesting = left > right ? left : right;
                if (combined.nesting > kMaxNesting)
                    break;
                stack[count - 2] = combined;
                --count;
                at += 2;
            }
            else if (count >= 1 && negate && negate->Is(OP_NEGATE, OP_STACK_TOP) && Free(u, at + 1 - u))
            {
                // A negated operand stays one; a negated expression, or an
                // operand negated twice, is the negation of an inner one.
                Pending& top = stack[count - 1];
                Pending negated;
                negated.nesting = top.nesting;
                if (top.expr.op == 0 && !top.expr.a.negate)
                    negated.expr.a = top.expr.a;
                else
                {
                    negated.expr.a = Inner(top.expr);
                    ++negated.nesting;
                }
                if (negated.nesting > kMaxNesting)
                    break;
                negated.expr.a.negate = true;
                top = negated;
                at += 1;
            }
            else
                break;
            if (count == 1)
            {
                out = stack[0].expr;
                used = at - u;
            }
        }
        return used;
    }

    // "63 54" then an operator on the stack top and AX.
    bool AppliesToTop(uint32_t u, uint8_t& opcode) const
    {
        const Unit* toAx = At(u);
        const Unit* apply = At(u + 1);
        if (!toAx || !toAx->Is(OP_POP_TO_REGISTER, OP_AX) || !apply || !apply->Is(apply->command.opcode, OP_STACK_TOP, OP_AX) ||
            !(IsArithmetic(apply->command.opcode) || IsComparison(apply->command.opcode)))
            return false;
        opcode = apply->command.opcode;
        return true;
    }

    // "76 77 66" then "65".
    bool AssignsTop(uint32_t u) const
    {
        const Unit* assign = At(u);
        const Unit* pop = At(u + 1);
        return assign && assign->Is(OP_ASSIGN, OP_LEFT_OPERAND, OP_STACK_TOP) && pop && pop->Is(OP_POP);
    }

    // "63 56" then "80" from u on: the stack top is returned. Units used (0
    // or 2); the operation then returns.
    uint32_t ReturnsTop(uint32_t u, ScriptFastOp& op) const
    {
        const Unit* toCx = At(u);
        const Unit* ret = At(u + 1);
        if (!toCx || !toCx->Is(OP_POP_TO_REGISTER, OP_CX) || !ret || !ret->Is(OP_RETURN_VALUE) || !Free(u, 2) ||
            (u > 0 && m_boundary[toCx->command.position]))
            return 0;
        op.returns = true;
        return 2;
    }

    // What follows a stack operation's units (from u on, `before` of them
    // from the operation's start): a return or an assignment of its result.
    // Units used.
    uint32_t Consumes(uint32_t u, uint32_t before, ScriptFastOp& op) const
    {
        if (uint32_t used = ReturnsTop(u, op))
            return used;
        if (AssignsTop(u) && Free(u - before, before + 2))
        {
            op.assigns = true;
            return 2;
        }
        return 0;
    }

    bool Jump(const Unit& unit, ScriptFastOp& op) const
    {
        int32_t target = 0;
        if (!unit.command.Int(target) || target < 0 || uint32_t(target) + 1 >= m_boundary.size())
            return false;
        op.targetPosition = uint32_t(target);
        return true;
    }

    static bool SameVariable(const ScriptFastOperand& a, const ScriptFastOperand& b)
    {
        return a.index < 0 && !a.negate && a.form == b.form &&
               (a.form == FAST_GLOBAL ? a.global == b.global : a.number == b.number);
    }

    uint32_t Match(uint32_t u, ScriptFastOp& op) const
    {
        const Unit& unit = m_units[u];
        switch (unit.command.opcode)
        {
        case OP_LINE:
            op.kind = FAST_LINE;
            return unit.command.Int(op.number) ? 1 : 0;
        case OP_JUMP:
            op.kind = FAST_JUMP;
            return Jump(unit, op) ? 1 : 0;
        case OP_CALL:
            op.kind = FAST_CALL;
            return unit.command.Int(op.number) && unit.Is(OP_CALL, OP_ARGS_NUM) && unit.operands[0].Int(op.count) ? 1
                                                                                                                : 0;
        case OP_RETURN:
            op.kind = FAST_RETURN;
            return 1;
        case OP_POP_CX:
            op.kind = FAST_POP_CX;
            return 1;
        case OP_GLOBAL:
        case OP_LOCAL:
        {
            const Unit* step = At(u + 1);
            if (!Variable(unit.command, op.var) || !step || !(step->Is(OP_INC) || step->Is(OP_DEC)) || !Free(u, 2))
                return 0;
            op.kind = FAST_STEP;
            op.flag = step->Is(OP_INC);
            return 2;
        }
        default:
            break;
        }
        if (uint32_t used = Target(u, op))
            return used;
        if (uint32_t used = Expression(u, op))
            return used;
        uint8_t opcode = 0;
        if (AppliesToTop(u, opcode) && Free(u, 2))
        {
            op.kind = FAST_STACK_OP;
            op.op = opcode;
            return 2 + Consumes(u + 2, 2, op);
        }
        if (ReturnsTop(u, op))
        {
            op.kind = FAST_RETURN_TOP;
            op.returns = false;
            return 2;
        }
        if (AssignsTop(u) && Free(u, 2))
        {
            op.kind = FAST_ASSIGN_TOP;
            return 2;
        }
        return 0;
    }

    // Statements on a variable: "82 V 86" and what follows it.
    uint32_t Target(uint32_t u, ScriptFastOp& op) const
    {
        const Unit* left = At(u + 1);
        if (!Selects(u, op.var) || !left || !left->Is(OP_LEFT_FROM_SELECTOR) || !Free(u, 2))
            return 0;
        const Unit* next = At(u + 2);
        if (next && (next->Is(OP_INC) || next->Is(OP_DEC)) && Free(u, 3))
        {
            op.kind = FAST_STEP;
            op.flag = next->Is(OP_INC);
            op.selects = true;
            return 3;
        }
        // V = expression
        uint32_t used = PushedExpression(u + 2, op.expr, true);
        if (used && AssignsTop(u + 2 + used) && Free(u, used + 4))
        {
            op.kind = FAST_ASSIGN;
            op.append = op.expr.op == OP_PLUS && SameVariable(op.expr.a, op.var);
            return used + 4;
        }
        // V[index] = expression
        used = PushedExpression(u + 2, op.index, false);
        const Unit* toCx = At(u + 2 + used);
        const Unit* pick = At(u + 3 + used);
        if (used && toCx && toCx->Is(OP_POP_TO_REGISTER, OP_CX) && pick && pick->Is(OP_ALOIIEX))
        {
            uint32_t value = PushedExpression(u + 4 + used, op.expr, true);
            if (value && AssignsTop(u + 4 + used + value) && Free(u, used + value + 6))
            {
                op.kind = FAST_ASSIGN_ELEMENT;
                return used + value + 6;
            }
        }
        op = ScriptFastOp();
        Selects(u, op.var);
        op.kind = FAST_SET_LEFT;
        return 2;
    }

    // A pushed expression and what the next commands do with it.
    uint32_t Expression(uint32_t u, ScriptFastOp& op) const
    {
        uint32_t used = PushedExpression(u, op.expr, true);
        if (!used)
            return 0;
        const Unit* next = At(u + used);
        const Unit* after = At(u + used + 1);
        if (next && after && Free(u, used + 2))
        {
            if (next->Is(OP_POP_TO_REGISTER, OP_CX) && (after->Is(OP_JUMP_IF_FALSE) || after->Is(OP_JUMP_IF_TRUE)) &&
                Jump(*after, op))
            {
                op.kind = FAST_BRANCH;
                op.flag = after->Is(OP_JUMP_IF_TRUE);
                return used + 2;
            }
            if (next->Is(OP_COPY_TO_REGISTER, OP_CX) && after->Is(OP_JUMP_IF_FALSE) && Jump(*after, op))
            {
                op.kind = FAST_PUSH_BRANCH;
                return used + 2;
            }
            if (next->Is(OP_POP_TO_REGISTER, OP_CX) && after->Is(OP_RETURN_VALUE))
            {
                op.kind = FAST_RETURN_EXPR;
                return used + 2;
            }
        }
        uint8_t opcode = 0;
        if (op.expr.op == 0 && AppliesToTop(u + used, opcode) && Free(u, used + 2))
        {
            op.kind = FAST_TOP_OP;
            op.op = opcode;
            return used + 2 + Consumes(u + used + 2, used + 2, op);
        }
        // The last argument, then the call.
        const Unit* call = At(u + used);
        if (call && call->Is(OP_CALL, OP_ARGS_NUM) && Free(u, used + 1) && call->command.Int(op.number) &&
            call->operands[0].Int(op.count))
        {
            op.kind = FAST_CALL;
            op.pushes = true;
            return used + 1;
        }
        op.kind = FAST_PUSH;
        return used;
    }

    ScriptFastCode& m_out;
    const ZP_GLOBAL_VARIABLES& m_globals;
    std::vector<Unit> m_units;
    std::vector<uint8_t> m_boundary;
};

// ---- numbers ----

int32_t Wrap(uint32_t bits)
{
    return int32_t(bits);
}

// ScriptRelation as 1 or 0, in line.
template <class T>
inline __attribute__((always_inline)) int32_t Relation(T a, T b, uint8_t op)
{
    switch (op)
    {
    case OP_EQUAL:
        return a == b;
    case OP_GREATER:
        return a > b;
    case OP_GREATER_OR_EQUAL:
        return a >= b;
    case OP_LESSER:
        return a < b;
    case OP_LESSER_OR_EQUAL:
        return a <= b;
    default: // OP_NOT_EQUAL
        return a != b;
    }
}

// a op b for two integers, as Combine does it. The comparisons stand here
// again rather than through Relation so that two integers take one jump on
// the operator, not two: this is the machine's most frequent operation.
inline __attribute__((always_inline)) int32_t CombineInts(int32_t a, int32_t b, uint8_t op)
{
    switch (op)
    {
    case OP_EQUAL:
        return a == b;
    case OP_GREATER:
        return a > b;
    case OP_GREATER_OR_EQUAL:
        return a >= b;
    case OP_LESSER:
        return a < b;
    case OP_LESSER_OR_EQUAL:
        return a <= b;
    case OP_NOT_EQUAL:
        return a != b;
    case OP_MINUS:
        return Wrap(uint32_t(a) - uint32_t(b));
    case OP_PLUS:
        return Wrap(uint32_t(a) + uint32_t(b));
    case OP_MULTIPLY:
        return Wrap(uint32_t(a) * uint32_t(b));
    case OP_DIVIDE:
        // By zero the operand stays; the one quotient that does not fit wraps.
        return b == -1 ? Wrap(0u - uint32_t(a)) : b != 0 ? a / b : a;
    default: // OP_MODUL
        return b == -1 ? 0 : b != 0 ? a % b : a;
    }
}

// a = a op b as the values' operations do it, the narrower operand widened.
inline __attribute__((always_inline)) void Combine(ScriptNumber& a, const ScriptNumber& b, uint8_t op)
{
    if (!a.isFloat && !b.isFloat)
    {
        a.i = CombineInts(a.i, b.i, op);
        return;
    }
    if (IsComparison(op))
    {
        a.i = Relation(a.isFloat ? a.f : float(a.i), b.isFloat ? b.f : float(b.i), op);
        a.isFloat = false;
        return;
    }
    float x = a.isFloat ? a.f : float(a.i);
    float y = b.isFloat ? b.f : float(b.i);
    switch (op)
    {
    case OP_MINUS:
        x -= y;
        break;
    case OP_PLUS:
        x += y;
        break;
    case OP_MULTIPLY:
        x *= y;
        break;
    case OP_DIVIDE:
        if (y != 0.0f)
            x /= y;
        break;
    default: // OP_MODUL: the fractional part of the quotient
        if (y != 0.0f)
        {
            float quotient = x / y;
            x = quotient - std::floor(quotient);
        }
        break;
    }
    a.f = x;
    a.isFloat = true;
}

// The number a value holds (a stack slot below the top, a global): false
// for other kinds.
inline __attribute__((always_inline)) bool ReadHeld(const ZP_SCRIPT_VALUE& value, ScriptNumber& out)
{
    if (value.directForm == SCRIPT_DIRECT_INT)
    {
        out.i = *static_cast<const ZP_SCRIPT_INT&>(value).Storage();
        out.isFloat = false;
        return true;
    }
    if (value.directForm == SCRIPT_DIRECT_FLOAT)
    {
        out.f = *static_cast<const ZP_SCRIPT_FLOAT&>(value).Storage();
        out.isFloat = true;
        return true;
    }
    return false;
}

inline __attribute__((always_inline)) bool ReadNumber(const ZP_SCRIPT_VALUE* value, ScriptNumber& out)
{
    return value && ReadHeld(*value, out);
}

// The number with its sign turned, integers wrapping as the command loop's.
inline __attribute__((always_inline)) void Negate(ScriptNumber& out)
{
    if (out.isFloat)
        out.f = 0.0f - out.f;
    else
        out.i = Wrap(0u - uint32_t(out.i));
}

} // namespace

void ZP_SCRIPT_MACHINE::FastCodeDeleter::operator()(ScriptFastCode* code) const
{
    delete code;
}

void ZP_SCRIPT_MACHINE::FastFramesDeleter::operator()(ScriptFastFrame* frames) const
{
    delete[] frames;
}

ScriptFastCode* ZP_SCRIPT_MACHINE::FastCodeFor()
{
    if (m_fast && m_fast->version == m_code.GetVersion())
        return m_fast.get();
    // An outer call still runs on the old translation.
    if (m_fastUsers > 0)
        return nullptr;
    auto code = std::unique_ptr<ScriptFastCode, FastCodeDeleter>(new ScriptFastCode);
    code->version = m_code.GetVersion();
    Translator translator(*code, m_globals);
    translator.Decode(m_code.GetData(), m_code.GetSize());
    for (uint32_t i = 0; i < m_functions.GetCount(); ++i)
        if (!m_functions[i]->native)
            translator.MarkBoundary(m_functions[i]->codeStart);
    translator.Build(m_code.GetSize());
    // Where each call leads, while the callee's code stays where it is.
    for (ScriptFastOp& op : code->ops)
    {
        const ZP_SCRIPT_FUNCTION* callee = op.kind == FAST_CALL ? GetFunction(op.number) : nullptr;
        if (callee && !callee->native && callee->codeStart < m_code.GetSize())
        {
            op.targetPosition = callee->codeStart;
            op.target = code->Entry(callee->codeStart);
        }
        else if (op.kind == FAST_CALL)
            op.targetPosition = SCRIPT_NO_CODE;
        if (op.kind == FAST_CALL)
            op.callee = GetFunction(op.number);
    }
    for (uint32_t i = 0; i < code->ops.size(); ++i)
    {
        ScriptFastOp& op = code->ops[i];
        if (op.target >= 0)
        {
            op.jumpTo = &code->ops[uint32_t(op.target)];
            op.backward = uint32_t(op.target) <= i;
        }
        // An "if" that returns a number when its condition holds.
        if (op.kind == FAST_PUSH_BRANCH && i + 1 < code->ops.size() && code->ops[i + 1].kind == FAST_RETURN_EXPR)
            op.fallsToReturn = true;
        // A comparison of integers in a local and a constant or local.
        if (op.kind == FAST_BRANCH && IsComparison(op.expr.op))
        {
            if (op.expr.shape == FAST_SHAPE_LOCAL_INT)
                op.kind = uint8_t(FAST_TEST_INT + (op.expr.op - OP_EQUAL));
            else if (op.expr.shape == FAST_SHAPE_LOCAL_LOCAL)
                op.kind = uint8_t(FAST_TEST_LOCAL + (op.expr.op - OP_EQUAL));
            else if (op.expr.a.access == FAST_ACCESS_LOCAL && op.expr.b.form == FAST_EXPR)
                op.kind = uint8_t(FAST_TEST_EXPR + (op.expr.op - OP_EQUAL));
        }
        else if (op.kind == FAST_PUSH_BRANCH && IsComparison(op.expr.op) && op.expr.shape == FAST_SHAPE_LOCAL_INT)
            op.kind = uint8_t(FAST_PUSH_TEST_INT + (op.expr.op - OP_EQUAL));
        // A call whose argument count matches its callee's may run in this
        // loop: a native at once, byte code in a frame of its own.
        const ZP_SCRIPT_FUNCTION* callee = op.kind == FAST_CALL ? op.callee : nullptr;
        if (callee && op.count == callee->argumentCount)
        {
            if (callee->native)
            {
                op.direct = FAST_DIRECT_NATIVE;
                op.yields = callee->returnClass != SCRIPT_CLASS_VOID;
            }
            else if (op.jumpTo && op.targetPosition == callee->codeStart)
                op.direct = FAST_DIRECT_SCRIPT;
        }
    }
    m_fast = std::move(code);
    return m_fast.get();
}

#define ZP_FAST_INLINE inline __attribute__((always_inline))

ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::ChargePending(uint64_t& pending)
{
    uint64_t steps = pending;
    pending = 0;
    // Within the budget: no call.
    if (steps <= m_stepsLeft)
    {
        m_stepsLeft -= steps;
        return true;
    }
    return Charge(steps);
}



ZP_FAST_INLINE ZP_SCRIPT_VALUE* ZP_SCRIPT_MACHINE::FastVariable(const ScriptFastOperand& operand) const
{
    if (operand.form == FAST_GLOBAL)
        return operand.global;
    uint32_t at = m_frameBase + uint32_t(operand.number);
    return at < m_stack.m_count ? m_stack.m_slots[at].value : nullptr;
}

// The integer in the local at frame base + index; false when there is none.
ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastLocalInt(int32_t index, int32_t& out) const
{
    uint32_t at = m_frameBase + uint32_t(index);
    if (at >= m_stack.m_count)
        return false;
    // A slot below the top always holds a value.
    const ZP_SCRIPT_VALUE* value = m_stack.m_slots[at].value;
    if (value->directForm != SCRIPT_DIRECT_INT)
        return false;
    out = *static_cast<const ZP_SCRIPT_INT*>(value)->Storage();
    return true;
}

// A number operand that is no element: a constant or a variable.
ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastPlainNumber(const ScriptFastOperand& operand, ScriptNumber& out) const
{
    switch (operand.form)
    {
    case FAST_INT:
        out.i = operand.number;
        out.isFloat = false;
        break;
    case FAST_FLOAT:
        out.f = operand.real;
        out.isFloat = true;
        break;
    case FAST_GLOBAL:
    case FAST_LOCAL:
        if (!ReadNumber(FastVariable(operand), out))
            return false;
        break;
    default:
        return false;
    }
    if (operand.negate)
        Negate(out);
    return true;
}

// The step of a local (an operation of kind FAST_STEP) when it holds an
// integer, `out` its new value; false, nothing changed, otherwise.
ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastStepLocal(const ScriptFastOp& op, int32_t& out)
{
    uint32_t at = m_frameBase + uint32_t(op.var.number);
    if (at >= m_stack.m_count)
        return false;
    ZP_SCRIPT_VALUE* value = m_stack.m_slots[at].value;
    if (value->directForm != SCRIPT_DIRECT_INT)
        return false;
    int32_t* held = static_cast<ZP_SCRIPT_INT*>(value)->Storage();
    out = Wrap(uint32_t(*held) + (op.flag ? 1u : 0xFFFFFFFFu));
    *held = out;
    // As the commands of the step leave them.
    m_leftOperand = value;
    if (op.selects)
        m_accessSelector = value;
    return true;
}

// An index expression (one that holds no elements) as an integer; false
// when it is none.
ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastIndex(const ScriptFastCode& code, const ScriptFastExpr& expr,
                                                 int32_t& out) const
{
    // An integer local, or one plus or minus a constant, first.
    if (expr.shape == FAST_SHAPE_LOCAL_ADD)
    {
        int32_t a = 0;
        if (FastLocalInt(expr.a.number, a))
        {
            out = Wrap(uint32_t(a) + uint32_t(expr.addend));
            return true;
        }
    }
    else if (!expr.op && expr.a.access == FAST_ACCESS_LOCAL && FastLocalInt(expr.a.number, out))
        return true;
    // An index holds no elements: its operands are constants, variables
    // and inner expressions.
    ScriptNumber index;
    if (!(expr.a.form == FAST_EXPR ? FastInner(code, expr.a, index) : FastPlainNumber(expr.a, index)))
        return false;
    if (expr.op)
    {
        ScriptNumber other;
        if (!(expr.b.form == FAST_EXPR ? FastInner(code, expr.b, other) : FastPlainNumber(expr.b, other)))
            return false;
        Combine(index, other, expr.op);
    }
    if (index.isFloat)
        return false;
    out = index.i;
    return true;
}

ZP_FAST_INLINE ZP_SCRIPT_VALUE* ZP_SCRIPT_MACHINE::FastValue(const ScriptFastCode& code,
                                                            const ScriptFastOperand& operand) const
{
    ZP_SCRIPT_VALUE* value = FastVariable(operand);
    if (operand.index < 0)
        return value;
    if (!value || value->directForm != SCRIPT_DIRECT_ARRAY)
        return nullptr;
    int32_t index = 0;
    if (!FastIndex(code, code.indexes[uint32_t(operand.index)], index))
        return nullptr;
    auto* array = static_cast<ZP_SCRIPT_ARRAY*>(value);
    return uint32_t(index) < array->GetCount() ? array->GetElement(uint32_t(index)) : nullptr;
}

ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastNumber(const ScriptFastCode& code, const ScriptFastOperand& operand,
                                                  ScriptNumber& out) const
{
    // Tested one by one, the most frequent first: cheaper than a jump on
    // the access for these few cases.
    uint8_t access = operand.access;
    if (access == FAST_ACCESS_LOCAL)
    {
        uint32_t at = m_frameBase + uint32_t(operand.number);
        return at < m_stack.m_count && ReadHeld(*m_stack.m_slots[at].value, out);
    }
    if (access == FAST_ACCESS_GLOBAL)
        return ReadHeld(*operand.global, out);
    if (access == FAST_ACCESS_INT)
    {
        out.i = operand.number;
        out.isFloat = false;
        return true;
    }
    if (access == FAST_ACCESS_NEGATED_LOCAL)
    {
        uint32_t at = m_frameBase + uint32_t(operand.number);
        if (at >= m_stack.m_count || !ReadHeld(*m_stack.m_slots[at].value, out))
            return false;
        Negate(out);
        return true;
    }
    if (operand.index < 0)
        return operand.form == FAST_EXPR ? FastInner(code, operand, out) : FastPlainNumber(operand, out);
    if (!ReadNumber(FastValue(code, operand), out))
        return false;
    if (operand.negate)
        Negate(out);
    return true;
}

ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastEvaluate(const ScriptFastCode& code, const ScriptFastExpr& expr,
                                                    ScriptNumber& out) const
{
    // The common loop counter and argument expression without the general
    // reads; anything else as the operands' forms say.
    if (expr.shape != FAST_SHAPE_OTHER)
    {
        int32_t a = 0;
        int32_t b = 0;
        if (FastLocalInt(expr.a.number, a))
        {
            if (expr.shape == FAST_SHAPE_LOCAL_ADD)
            {
                // local + constant or local - constant: the addend was
                // made when the code was translated.
                out.i = Wrap(uint32_t(a) + uint32_t(expr.addend));
                out.isFloat = false;
                return true;
            }
            if (expr.shape == FAST_SHAPE_LOCAL_INT || FastLocalInt(expr.b.number, b))
            {
                out.i = CombineInts(a, expr.shape == FAST_SHAPE_LOCAL_INT ? expr.b.number : b, expr.op);
                out.isFloat = false;
                return true;
            }
        }
    }
    if (!FastNumber(code, expr.a, out))
        return false;
    if (!expr.op)
        return true;
    ScriptNumber b;
    if (!FastNumber(code, expr.b, b))
        return false;
    Combine(out, b, expr.op);
    return true;
}

// Out of line: expressions inside expressions evaluate through it.
bool ZP_SCRIPT_MACHINE::FastInner(const ScriptFastCode& code, const ScriptFastOperand& operand,
                                  ScriptNumber& out) const
{
    const ScriptFastExpr& expr = code.inner[uint32_t(operand.number)];
    int32_t a = 0;
    int32_t b = 0;
    if (expr.sumLocal >= 0 && FastLocalInt(expr.sumLocal, a) && FastLocalInt(expr.b.number, b))
    {
        out.i = CombineInts(Wrap(uint32_t(a) + uint32_t(expr.addend)), b, expr.op);
        out.isFloat = false;
    }
    else if (!FastEvaluate(code, expr, out))
        return false;
    if (operand.negate)
        Negate(out);
    return true;
}

ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastStore(ZP_SCRIPT_VALUE* target, const ScriptNumber& number)
{
    // An assignment between values of different types is the command loop's
    // to report.
    if (!number.isFloat && target->directForm == SCRIPT_DIRECT_INT)
        *static_cast<ZP_SCRIPT_INT*>(target)->Storage() = number.i;
    else if (number.isFloat && target->directForm == SCRIPT_DIRECT_FLOAT)
        *static_cast<ZP_SCRIPT_FLOAT*>(target)->Storage() = number.f;
    else
        return false;
    return true;
}

// The stack cut back to `size` values (fewer than it holds).
ZP_FAST_INLINE void ZP_SCRIPT_MACHINE::FastPopTo(uint32_t size)
{
    // Releasing a slot leaves the count as it is.
    uint32_t count = m_stack.m_count;
    if (count <= size)
        return;
    ZP_SCRIPT_STACK::Slot* slots = m_stack.m_slots;
    while (count > size)
        m_stack.Release(slots[--count]);
    m_stack.m_count = size;
}

ZP_FAST_INLINE void ZP_SCRIPT_MACHINE::FastReturnNumber(const ScriptNumber& number)
{
    // The frame's first slot takes the number in place when it holds its
    // kept number of that kind: what popping it and pushing the number
    // would leave.
    uint32_t base = m_frameBase;
    if (m_stack.m_count > base)
    {
        FastPopTo(base + 1);
        ZP_SCRIPT_STACK::Slot& slot = m_stack.m_slots[base];
        ZP_SCRIPT_VALUE* kept = slot.plain[number.isFloat ? 1 : 0];
        if (kept && slot.value == kept)
        {
            if (number.isFloat)
                *static_cast<ZP_SCRIPT_FLOAT*>(kept)->Storage() = number.f;
            else
                *static_cast<ZP_SCRIPT_INT*>(kept)->Storage() = number.i;
            return;
        }
        FastPopTo(base);
    }
    FastPush(number);
}

ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastPush(const ScriptNumber& number)
{
    if (number.isFloat)
        m_stack.PushFloat(number.f);
    else
        m_stack.PushInt(number.i);
    return true;
}

bool ZP_SCRIPT_MACHINE::FastAppend(const ScriptFastCode& code, ZP_SCRIPT_VALUE* target, const ScriptFastExpr& expr,
                                   bool& done)
{
    done = false;
    const char* text = nullptr;
    uint32_t length = 0;
    if (expr.b.form == FAST_TEXT)
    {
        text = expr.b.text;
        length = expr.b.length;
    }
    else if (expr.b.form == FAST_GLOBAL || expr.b.form == FAST_LOCAL)
    {
        ZP_SCRIPT_VALUE* source = FastValue(code, expr.b);
        if (!source || source->directForm != SCRIPT_DIRECT_TEXT)
            return true;
        text = static_cast<ScriptTextValue*>(source)->GetText();
        length = static_cast<ScriptTextValue*>(source)->GetLength();
    }
    else
        return true;
    auto* kept = static_cast<ScriptTextValue*>(target);
    // Too long a text is the command loop's to report.
    if (uint64_t(kept->GetLength()) + length > SCRIPT_MAX_STRING_LENGTH)
        return true;
    if (!Charge(length / kTextPerStep))
        return false;
    kept->Append(text, length);
    done = true;
    return true;
}

bool ZP_SCRIPT_MACHINE::FastCall(const ScriptFastOp& op)
{
    // A call within one source file: the callee's record keeps the name, so
    // it need not be copied to be put back.
    const ZP_SCRIPT_FUNCTION* callee = GetFunction(op.number);
    const char* name = m_fileName.GetPointer();
    if (callee && name && callee->sourceFile.GetPointer() == name)
    {
        int32_t line = m_line;
        bool done = ExecuteFunction(op.number, true, op.count);
        if (m_fileName.GetPointer() != name)
            m_fileName = callee->sourceFile;
        m_line = line;
        return done;
    }
    CString fileName = m_fileName;
    int32_t line = m_line;
    bool done = ExecuteFunction(op.number, true, op.count);
    m_fileName = fileName;
    m_line = line;
    return done;
}

inline __attribute__((always_inline)) bool ZP_SCRIPT_MACHINE::RunNative(ZP_SCRIPT_FUNCTION& function,
                                                                      uint32_t frameBase)
{
    if (function.callback(m_stack) != 0)
        return ReportError("Error while call '%s'", function.name.GetText());
    // The stack is left as the callback left it, also when it is wrong.
    uint32_t expected = frameBase + (function.returnClass != SCRIPT_CLASS_VOID ? 1 : 0);
    if (m_stack.GetSize() != expected)
        return ReportError("Function '%s' stack error", function.name.GetText());
    return true;
}

bool ZP_SCRIPT_MACHINE::ExecuteNative(ZP_SCRIPT_FUNCTION& function, uint32_t frameBase)
{
    return RunNative(function, frameBase);
}

ZP_FAST_INLINE bool ZP_SCRIPT_MACHINE::FastNativeCall(const ScriptFastOp& op, const ZP_SCRIPT_FUNCTION& caller)
{
    // ExecuteFunction's checks passed (see the call operation); the caller's
    // file name is the one its record holds, so it is put back from there.
    // What the stack must hold afterwards is known before the call.
    uint32_t expected = m_stack.m_count - uint32_t(op.count) + (op.yields ? 1u : 0u);
    int32_t line = m_line;
    ++m_callDepth;
    bool done = op.callee->callback(m_stack) == 0;
    if (!done)
        ReportError("Error while call '%s'", op.callee->name.GetText());
    else if (m_stack.m_count != expected)
        done = ReportError("Function '%s' stack error", op.callee->name.GetText());
    --m_callDepth;
    if (m_fileName.GetPointer() != caller.sourceFile.GetPointer())
        m_fileName = caller.sourceFile;
    m_line = line;
    return done;
}

bool ZP_SCRIPT_MACHINE::FastPushLocals(const ZP_SCRIPT_FUNCTION& callee, uint32_t argumentCount)
{
    for (uint32_t i = argumentCount; i < callee.declarations.GetCount(); ++i)
    {
        const ZP_SCRIPT_DECLARATION& local = callee.declarations[i];
        if (!m_stack.Push(local.classIndex, nullptr, local.count))
            return ReportError("invalid function code");
    }
    return true;
}

bool ZP_SCRIPT_MACHINE::Replay(const ScriptFastOp& op, bool& returned)
{
    m_position = op.position;
    for (uint32_t i = 0; i < op.units; ++i)
    {
        int32_t opcode = ReadCommand();
        if (opcode < 0)
            return false;
        if (!ExecuteCommand(opcode, returned))
            return false;
        if (returned)
            return true;
    }
    return true;
}

bool ZP_SCRIPT_MACHINE::RunFast(ScriptFastCode& code, uint32_t at)
{
    struct Use
    {
        int32_t& users;
        explicit Use(int32_t& count) : users(count) { ++users; }
        ~Use() { --users; }
    } use(m_fastUsers);

    // Threaded dispatch: each operation jumps to the next one's handler.
    static void* const kHandlers[FAST_KIND_COUNT] = {
        &&generic, &&line,      &&jump,       &&branch,      &&pushBranch, &&popCx,   &&push,
        &&topOp,   &&topOp,     &&assign,     &&assignElement, &&setLeft, &&assignTop, &&step,
        &&call,    &&returnExpr, &&returnVoid, &&past,    &&jumpBranch, &&returnTop,
        &&testEqualInt, &&testGreaterInt, &&testGreaterOrEqualInt, &&testLesserInt, &&testLesserOrEqualInt,
        &&testNotEqualInt,
        &&testEqualLocal, &&testGreaterLocal, &&testGreaterOrEqualLocal, &&testLesserLocal, &&testLesserOrEqualLocal,
        &&testNotEqualLocal,
        &&testEqualExpr, &&testGreaterExpr, &&testGreaterOrEqualExpr, &&testLesserExpr, &&testLesserOrEqualExpr,
        &&testNotEqualExpr,
        &&testEqualPush, &&testGreaterPush, &&testGreaterOrEqualPush, &&testLesserPush, &&testLesserOrEqualPush,
        &&testNotEqualPush,
    };

    // The entries of a call by its ScriptFastDirect, and where each goes on
    // once its last argument is pushed.
    static void* const kCallEntries[3] = {&&call, &&callNative, &&callScript};
    static void* const kCallsPushed[3] = {&&callPushed, &&callNativePushed, &&callScriptPushed};
    // A loop's step on a local, its jump back and the loop's integer test of
    // that local, by the test's kind.
    static void* const kStepTests[18] = {
        &&stepTestEqualInt,   &&stepTestGreaterInt,   &&stepTestGreaterOrEqualInt,
        &&stepTestLesserInt,  &&stepTestLesserOrEqualInt, &&stepTestNotEqualInt,
        &&stepTestEqualLocal, &&stepTestGreaterLocal, &&stepTestGreaterOrEqualLocal,
        &&stepTestLesserLocal, &&stepTestLesserOrEqualLocal, &&stepTestNotEqualLocal,
        &&stepTestEqualExpr,  &&stepTestGreaterExpr,  &&stepTestGreaterOrEqualExpr,
        &&stepTestLesserExpr, &&stepTestLesserOrEqualExpr, &&stepTestNotEqualExpr,
    };

    if (!code.threaded)
    {
        for (ScriptFastOp& each : code.ops)
        {
            each.body = kHandlers[each.kind];
            // A push of one variable and a stack operation have handlers
            // for integers; the general one runs when a value is another kind.
            if (each.kind == FAST_PUSH && each.expr.op == 0 && each.expr.a.access == FAST_ACCESS_LOCAL)
                each.body = &&pushLocal;
            else if (each.kind == FAST_PUSH && each.expr.op == 0 && each.expr.a.access == FAST_ACCESS_GLOBAL)
                each.body = &&pushGlobal;
            else if (each.kind == FAST_STACK_OP)
                each.body = each.returns ? &&stackOpReturn : each.assigns ? &&stackOpAssign : &&stackOp;
            else if (each.kind == FAST_CALL)
            {
                each.body = kCallEntries[each.direct];
                each.then = kCallsPushed[each.direct];
                // A last argument read as an integer has a handler of its own.
                if (each.pushes && each.expr.shape == FAST_SHAPE_LOCAL_ADD)
                    each.body = &&argLocalAdd;
                else if (each.pushes && each.expr.op == 0 && each.expr.a.access == FAST_ACCESS_LOCAL)
                    each.body = &&argLocal;
                else if (each.pushes && each.expr.op == 0 && each.expr.a.access == FAST_ACCESS_NEGATED_LOCAL)
                    each.body = &&argNegatedLocal;
                else if (each.pushes && each.expr.op == 0 && each.expr.a.access == FAST_ACCESS_GLOBAL)
                    each.body = &&argGlobal;
                else if (each.pushes && each.expr.op == 0 && each.expr.a.access == FAST_ACCESS_INT)
                    each.body = &&argInt;
            }
            each.handler = each.line >= 0 ? &&lineThen : each.body;
        }
        for (size_t i = 0; i + 1 < code.ops.size(); ++i)
        {
            ScriptFastOp& each = code.ops[i];
            const ScriptFastOp& back = code.ops[i + 1];
            const ScriptFastOp* test = back.jumpTo;
            if (each.kind == FAST_STEP && each.chain && each.var.form == FAST_LOCAL && back.backward && test &&
                test->kind >= FAST_TEST_INT && test->kind < FAST_PUSH_TEST_INT &&
                test->expr.a.number == each.var.number)
                each.body = kStepTests[test->kind - FAST_TEST_INT];
            const ScriptFastExpr& pushed = back.expr;
            if (each.kind == FAST_SET_LEFT && back.kind == FAST_PUSH && back.line < 0 && pushed.op == 0 &&
                ((pushed.a.access == FAST_ACCESS_GLOBAL && each.var.form == FAST_GLOBAL &&
                  pushed.a.global == each.var.global) ||
                 (pushed.a.access == FAST_ACCESS_LOCAL && each.var.form == FAST_LOCAL &&
                  pushed.a.number == each.var.number)))
                each.body = &&setLeftPush;
            each.handler = each.line >= 0 ? &&lineThen : each.body;
        }
        code.threaded = true;
    }
    if (!m_fastFrames)
        m_fastFrames.reset(new ScriptFastFrame[SCRIPT_MAX_CALL_DEPTH]);
    const ScriptFastOp* ops = code.ops.data();
    const ScriptFastOp* op = nullptr;
    // Frames above this one are the calls this run made in place.
    const uint32_t floor = m_fastFrameCount;
    uint64_t pending = 0;
    // Where control goes when a jump leaves the translated operations.
    uint32_t resume = 0;
    // The running function: never null here (Execute found its record), and
    // every call in place sets its callee's.
    ZP_SCRIPT_FUNCTION* function = GetFunction(m_function);
    if (!function)
        return RunCommands();
    ScriptNumber number;

// Runs the operation op points to.
#define ZP_FAST_GO()                            \
    do                                          \
    {                                           \
        pending += op->units;                   \
        goto* op->handler;                      \
    } while (0)
// On to the following operation.
#define ZP_FAST_NEXT() \
    do                 \
    {                  \
        ++op;          \
        ZP_FAST_GO();  \
    } while (0)
// A jump to an operation; a backward one counts the steps so far.
#define ZP_FAST_JUMP()                                                     \
    do                                                                     \
    {                                                                      \
        if (op->backward && m_stepLimit && !ChargePending(pending))        \
            goto fail;                                                     \
        if (!op->jumpTo)                                                   \
        {                                                                  \
            resume = op->targetPosition;                                   \
            goto leave;                                                    \
        }                                                                  \
        op = op->jumpTo;                                                   \
        ZP_FAST_GO();                                                      \
    } while (0)

    op = &ops[at];
    ZP_FAST_GO();

lineThen:
    // The line command before the operation's own.
    m_line = op->line;
    goto* op->body;

line:
    m_line = op->number;
    ZP_FAST_NEXT();

jump:
    ZP_FAST_JUMP();

jumpBranch:
{
    // The jump, then the branch it leads to, unless that must run alone.
    if (op->backward && m_stepLimit && !ChargePending(pending))
        goto fail;
    op = op->jumpTo;
    pending += op->units;
    if (op->kind != FAST_BRANCH)
        goto* op->handler;
    if (op->line >= 0)
        m_line = op->line;
    if (!FastEvaluate(code, op->expr, number))
        goto generic;
    bool truth = number.isFloat ? number.f != 0.0f : number.i != 0;
    if (truth != op->flag)
    {
        ZP_FAST_NEXT();
    }
    ZP_FAST_JUMP();
}

branch:
{
    if (!FastEvaluate(code, op->expr, number))
        goto generic;
    bool truth = number.isFloat ? number.f != 0.0f : number.i != 0;
    if (truth != op->flag)
    {
        ZP_FAST_NEXT();
    }
    ZP_FAST_JUMP();
}

pushBranch:
    if (!FastEvaluate(code, op->expr, number))
        goto generic;
    if (!number.isFloat)
        goto pushBranchInt;
{
    bool truth = number.f != 0.0f;
    // The condition of an "if" stays on the stack and goes to CX.
    cx.LoadFloat(number.f);
    if (truth == op->flag)
    {
        if (op->popsAtTarget)
        {
            // Where it jumps to, "89" takes it off into CX again.
            op = op->jumpTo;
            pending += op->units;
            ZP_FAST_NEXT();
        }
        FastPush(number);
        ZP_FAST_JUMP();
    }
    if (op->fallsToReturn)
        goto pushBranchReturns;
    FastPush(number);
    ZP_FAST_NEXT();
}

pushBranchInt:
{
    // The same for an integer condition.
    bool truth = number.i != 0;
    cx.LoadInt(number.i);
    if (truth == op->flag)
    {
        if (op->popsAtTarget)
        {
            op = op->jumpTo;
            pending += op->units;
            ZP_FAST_NEXT();
        }
        m_stack.PushInt(number.i);
        ZP_FAST_JUMP();
    }
    if (op->fallsToReturn)
        goto pushBranchReturns;
    m_stack.PushInt(number.i);
    ZP_FAST_NEXT();
}

pushBranchReturns:
{
    // "if (...) return e;": the return that follows cuts the frame back,
    // the condition with it, so it is not pushed. When the return cannot
    // run here, all goes as it would have.
    ScriptNumber value;
    const ScriptFastOp* ret = op + 1;
    if (FastEvaluate(code, ret->expr, value) &&
        function->returnClass == (value.isFloat ? SCRIPT_CLASS_FLOAT : SCRIPT_CLASS_INT))
    {
        op = ret;
        pending += op->units;
        if (op->line >= 0)
            m_line = op->line;
        number = value;
        goto returnNumber;
    }
    FastPush(number);
    ZP_FAST_NEXT();
}

// A branch on two integers: a local and a constant, another local or an
// inner expression; a FAST_BRANCH when one is not an integer.
#define ZP_FAST_TEST(name, relation)                                                                  \
    name##Int:                                                                                        \
    {                                                                                                 \
        int32_t a = 0;                                                                                \
        if (!FastLocalInt(op->expr.a.number, a))                                                      \
            goto branch;                                                                              \
        if ((a relation op->expr.b.number) != op->flag)                                               \
        {                                                                                             \
            ZP_FAST_NEXT();                                                                           \
        }                                                                                             \
        ZP_FAST_JUMP();                                                                               \
    }                                                                                                 \
    name##Local:                                                                                      \
    {                                                                                                 \
        int32_t a = 0;                                                                                \
        int32_t b = 0;                                                                                \
        if (!FastLocalInt(op->expr.a.number, a) || !FastLocalInt(op->expr.b.number, b))               \
            goto branch;                                                                              \
        if ((a relation b) != op->flag)                                                               \
        {                                                                                             \
            ZP_FAST_NEXT();                                                                           \
        }                                                                                             \
        ZP_FAST_JUMP();                                                                               \
    }                                                                                                 \
    name##Expr:                                                                                       \
    {                                                                                                 \
        int32_t a = 0;                                                                                \
        if (!FastLocalInt(op->expr.a.number, a) || !FastInner(code, op->expr.b, number) ||            \
            number.isFloat)                                                                           \
            goto branch;                                                                              \
        if ((a relation number.i) != op->flag)                                                        \
        {                                                                                             \
            ZP_FAST_NEXT();                                                                           \
        }                                                                                             \
        ZP_FAST_JUMP();                                                                               \
    }                                                                                                 \
    name##Push:                                                                                       \
    {                                                                                                 \
        int32_t a = 0;                                                                                \
        if (!FastLocalInt(op->expr.a.number, a))                                                      \
            goto pushBranch;                                                                          \
        number.i = a relation op->expr.b.number;                                                      \
        number.isFloat = false;                                                                       \
        goto pushBranchInt;                                                                           \
    }
    ZP_FAST_TEST(testEqual, ==)
    ZP_FAST_TEST(testGreater, >)
    ZP_FAST_TEST(testGreaterOrEqual, >=)
    ZP_FAST_TEST(testLesser, <)
    ZP_FAST_TEST(testLesserOrEqual, <=)
    ZP_FAST_TEST(testNotEqual, !=)
#undef ZP_FAST_TEST

popCx:
{
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    if (!ReadNumber(top, number))
        goto generic;
    if (number.isFloat)
        cx.LoadFloat(number.f);
    else
        cx.LoadInt(number.i);
    FastPopTo(m_stack.m_count - 1);
    ZP_FAST_NEXT();
}

push:
    if (!FastEvaluate(code, op->expr, number))
        goto generic;
    FastPush(number);
    ZP_FAST_NEXT();

pushLocal:
{
    uint32_t at = m_frameBase + uint32_t(op->expr.a.number);
    if (at >= m_stack.m_count)
        goto push;
    const ZP_SCRIPT_VALUE* value = m_stack.m_slots[at].value;
    if (value->directForm != SCRIPT_DIRECT_INT)
        goto push;
    m_stack.PushInt(*static_cast<const ZP_SCRIPT_INT*>(value)->Storage());
    ZP_FAST_NEXT();
}

pushGlobal:
{
    const ZP_SCRIPT_VALUE* value = op->expr.a.global;
    if (value->directForm != SCRIPT_DIRECT_INT)
        goto push;
    m_stack.PushInt(*static_cast<const ZP_SCRIPT_INT*>(value)->Storage());
    ZP_FAST_NEXT();
}

stackOpAssign:
{
    // Two integers on top, their result assigned to an integer.
    uint32_t size = m_stack.m_count;
    ZP_SCRIPT_VALUE* target = m_leftOperand;
    if (size < 2 || !target || target->directForm != SCRIPT_DIRECT_INT)
        goto stackOp;
    ZP_SCRIPT_STACK::Slot* slots = m_stack.m_slots;
    ZP_SCRIPT_VALUE* left = slots[size - 2].value;
    ZP_SCRIPT_VALUE* right = slots[size - 1].value;
    if (left->directForm != SCRIPT_DIRECT_INT || right->directForm != SCRIPT_DIRECT_INT)
        goto stackOp;
    int32_t a = *static_cast<ZP_SCRIPT_INT*>(left)->Storage();
    int32_t b = *static_cast<ZP_SCRIPT_INT*>(right)->Storage();
    *static_cast<ZP_SCRIPT_INT*>(target)->Storage() =
        op->op == OP_PLUS ? Wrap(uint32_t(a) + uint32_t(b)) : CombineInts(a, b, op->op);
    m_stack.Release(slots[size - 1]);
    m_stack.Release(slots[size - 2]);
    m_stack.m_count = size - 2;
    ZP_FAST_NEXT();
}

stackOpReturn:
{
    // Two integers on top, their result returned as an integer.
    uint32_t size = m_stack.m_count;
    if (size < 2 || function->returnClass != SCRIPT_CLASS_INT)
        goto stackOp;
    ZP_SCRIPT_STACK::Slot* slots = m_stack.m_slots;
    ZP_SCRIPT_VALUE* left = slots[size - 2].value;
    ZP_SCRIPT_VALUE* right = slots[size - 1].value;
    if (left->directForm != SCRIPT_DIRECT_INT || right->directForm != SCRIPT_DIRECT_INT)
        goto stackOp;
    int32_t a = *static_cast<ZP_SCRIPT_INT*>(left)->Storage();
    int32_t b = *static_cast<ZP_SCRIPT_INT*>(right)->Storage();
    number.i = op->op == OP_PLUS ? Wrap(uint32_t(a) + uint32_t(b)) : CombineInts(a, b, op->op);
    number.isFloat = false;
    // The two operands go first, as the return's cut would take them.
    m_stack.Release(slots[size - 1]);
    m_stack.Release(slots[size - 2]);
    m_stack.m_count = size - 2;
    goto returnInt;
}

stackOp:
{
    // Two integers on top: the result returned, assigned, or left in the
    // lower one's place, as topOp does it for them.
    uint32_t size = m_stack.m_count;
    if (size < 2)
        goto topOp;
    ZP_SCRIPT_STACK::Slot* slots = m_stack.m_slots;
    ZP_SCRIPT_VALUE* left = slots[size - 2].value;
    const ZP_SCRIPT_VALUE* right = slots[size - 1].value;
    if (left->directForm != SCRIPT_DIRECT_INT || right->directForm != SCRIPT_DIRECT_INT)
        goto topOp;
    int32_t a = *static_cast<ZP_SCRIPT_INT*>(left)->Storage();
    int32_t b = *static_cast<const ZP_SCRIPT_INT*>(right)->Storage();
    int32_t result = op->op == OP_PLUS ? Wrap(uint32_t(a) + uint32_t(b)) : CombineInts(a, b, op->op);
    if (op->returns)
    {
        if (function->returnClass != SCRIPT_CLASS_INT)
            goto generic;
        number.i = result;
        number.isFloat = false;
        // The two operands go first, as the return's cut would take them.
        m_stack.Release(slots[size - 1]);
        m_stack.Release(slots[size - 2]);
        m_stack.m_count = size - 2;
        goto returnInt;
    }
    if (op->assigns)
    {
        ZP_SCRIPT_VALUE* target = m_leftOperand;
        if (!target || target->directForm != SCRIPT_DIRECT_INT)
            goto generic;
        *static_cast<ZP_SCRIPT_INT*>(target)->Storage() = result;
        m_stack.Release(slots[size - 1]);
        m_stack.Release(slots[size - 2]);
        m_stack.m_count = size - 2;
        ZP_FAST_NEXT();
    }
    m_stack.Release(slots[size - 1]);
    m_stack.m_count = size - 1;
    *static_cast<ZP_SCRIPT_INT*>(left)->Storage() = result;
    ZP_FAST_NEXT();
}

topOp:
{
    // The stack top (below the right operand of a stack operation) takes
    // the result in place when its type stays.
    uint32_t size = m_stack.m_count;
    uint32_t depth = op->kind == FAST_STACK_OP ? 2 : 1;
    if (size < depth)
        goto generic;
    ZP_SCRIPT_VALUE* left = m_stack.m_slots[size - depth].value;
    ScriptNumber right;
    bool haveRight = op->kind == FAST_STACK_OP ? ReadHeld(*m_stack.m_slots[size - 1].value, right)
                                               : FastNumber(code, op->expr.a, right);
    if (!haveRight || !ReadHeld(*left, number))
        goto generic;
    bool wasFloat = number.isFloat;
    Combine(number, right, op->op);
    if (op->returns)
    {
        // The result is returned at once: the stack is cut back anyway.
        if (function->returnClass != (number.isFloat ? SCRIPT_CLASS_FLOAT : SCRIPT_CLASS_INT))
            goto generic;
        goto returnNumber;
    }
    if (op->assigns)
    {
        // Assigned where the types agree; otherwise all of it runs in the
        // command loop, which converts or reports.
        ZP_SCRIPT_VALUE* target = m_leftOperand;
        if (!target || !FastStore(target, number))
            goto generic;
        m_stack.Release(m_stack.m_slots[size - 1]);
        if (depth == 2)
            m_stack.Release(m_stack.m_slots[size - 2]);
        m_stack.m_count = size - depth;
        ZP_FAST_NEXT();
    }
    if (op->kind == FAST_STACK_OP)
        FastPopTo(m_stack.m_count - 1);
    if (number.isFloat == wasFloat)
        FastStore(left, number);
    else
    {
        FastPopTo(m_stack.m_count - 1);
        FastPush(number);
    }
    ZP_FAST_NEXT();
}

assign:
{
    ZP_SCRIPT_VALUE* target = FastVariable(op->var);
    if (!target)
        goto generic;
    if (target->directForm == SCRIPT_DIRECT_TEXT)
    {
        bool done = false;
        if (!op->append)
            goto generic;
        if (!FastAppend(code, target, op->expr, done))
            goto fail;
        if (!done)
            goto generic;
    }
    else if (!FastEvaluate(code, op->expr, number) || !FastStore(target, number))
        goto generic;
    m_leftOperand = target;
    ZP_FAST_NEXT();
}

assignElement:
{
    ZP_SCRIPT_VALUE* array = FastVariable(op->var);
    int32_t index = 0;
    if (!array || array->directForm != SCRIPT_DIRECT_ARRAY || !FastIndex(code, op->index, index))
        goto generic;
    auto* elements = static_cast<ZP_SCRIPT_ARRAY*>(array);
    if (uint32_t(index) >= elements->GetCount())
        goto generic;
    ZP_SCRIPT_VALUE* target = elements->GetElement(uint32_t(index));
    if (!FastEvaluate(code, op->expr, number) || !FastStore(target, number))
        goto generic;
    m_leftOperand = target;
    ZP_FAST_NEXT();
}

setLeft:
{
    ZP_SCRIPT_VALUE* target = FastVariable(op->var);
    if (!target)
        goto generic;
    m_accessSelector = target;
    m_leftOperand = target;
    ZP_FAST_NEXT();
}

setLeftPush:
{
    // "x = x op ...": the push of the variable that follows, when it holds
    // an integer, goes with the selection.
    ZP_SCRIPT_VALUE* target = FastVariable(op->var);
    if (!target)
        goto generic;
    m_accessSelector = target;
    m_leftOperand = target;
    if (target->directForm != SCRIPT_DIRECT_INT)
        ZP_FAST_NEXT();
    ++op;
    pending += op->units;
    m_stack.PushInt(*static_cast<const ZP_SCRIPT_INT*>(target)->Storage());
    ZP_FAST_NEXT();
}

assignTop:
{
    ZP_SCRIPT_VALUE* top = m_stack.Top();
    if (!m_leftOperand || !ReadNumber(top, number) || !FastStore(m_leftOperand, number))
        goto generic;
    FastPopTo(m_stack.m_count - 1);
    ZP_FAST_NEXT();
}

step:
{
    ZP_SCRIPT_VALUE* target = FastVariable(op->var);
    if (!target || target->directForm != SCRIPT_DIRECT_INT)
        goto generic;
    int32_t* value = static_cast<ZP_SCRIPT_INT*>(target)->Storage();
    *value = Wrap(uint32_t(*value) + (op->flag ? 1u : 0xFFFFFFFFu));
    // The variable stays the left operand (and, selected, the access
    // selector), as the commands of the step leave it.
    m_leftOperand = target;
    if (op->selects)
        m_accessSelector = target;
    if (op->chain)
    {
        ++op;
        pending += op->units;
        goto jumpBranch;
    }
    ZP_FAST_NEXT();
}

// A loop's step, its jump back and its test run as one: the local is
// stepped, and the test compares the integer it now holds. When the local
// holds another kind, the step runs alone; when the test's other operand
// does, the test runs as a branch.
#define ZP_FAST_STEP_TEST(name, relation)                                                             \
    name##Int:                                                                                        \
    {                                                                                                 \
        int32_t a = 0;                                                                                \
        if (!FastStepLocal(*op, a))                                                                   \
            goto step;                                                                                \
        ZP_FAST_STEP_BACK();                                                                          \
        if ((a relation op->expr.b.number) != op->flag)                                               \
        {                                                                                             \
            ZP_FAST_NEXT();                                                                           \
        }                                                                                             \
        ZP_FAST_JUMP();                                                                               \
    }                                                                                                 \
    name##Local:                                                                                      \
    {                                                                                                 \
        int32_t a = 0;                                                                                \
        int32_t b = 0;                                                                                \
        if (!FastStepLocal(*op, a))                                                                   \
            goto step;                                                                                \
        ZP_FAST_STEP_BACK();                                                                          \
        if (!FastLocalInt(op->expr.b.number, b))                                                      \
            goto branch;                                                                              \
        if ((a relation b) != op->flag)                                                               \
        {                                                                                             \
            ZP_FAST_NEXT();                                                                           \
        }                                                                                             \
        ZP_FAST_JUMP();                                                                               \
    }                                                                                                 \
    name##Expr:                                                                                       \
    {                                                                                                 \
        int32_t a = 0;                                                                                \
        if (!FastStepLocal(*op, a))                                                                   \
            goto step;                                                                                \
        ZP_FAST_STEP_BACK();                                                                          \
        if (!FastInner(code, op->expr.b, number) || number.isFloat)                                   \
            goto branch;                                                                              \
        if ((a relation number.i) != op->flag)                                                        \
        {                                                                                             \
            ZP_FAST_NEXT();                                                                           \
        }                                                                                             \
        ZP_FAST_JUMP();                                                                               \
    }
// The jump back with its steps counted, then the test's line.
#define ZP_FAST_STEP_BACK()                                                                           \
    do                                                                                                \
    {                                                                                                 \
        ++op;                                                                                         \
        pending += op->units;                                                                         \
        if (m_stepLimit && !ChargePending(pending))                                                   \
            goto fail;                                                                                \
        op = op->jumpTo;                                                                              \
        pending += op->units;                                                                         \
        if (op->line >= 0)                                                                            \
            m_line = op->line;                                                                        \
    } while (0)
    ZP_FAST_STEP_TEST(stepTestEqual, ==)
    ZP_FAST_STEP_TEST(stepTestGreater, >)
    ZP_FAST_STEP_TEST(stepTestGreaterOrEqual, >=)
    ZP_FAST_STEP_TEST(stepTestLesser, <)
    ZP_FAST_STEP_TEST(stepTestLesserOrEqual, <=)
    ZP_FAST_STEP_TEST(stepTestNotEqual, !=)
#undef ZP_FAST_STEP_TEST
#undef ZP_FAST_STEP_BACK

// A call's last argument when the call pushes it.
#define ZP_FAST_CALL_ARGUMENT()                                \
    do                                                         \
    {                                                          \
        if (op->pushes)                                        \
        {                                                      \
            if (!FastEvaluate(code, op->expr, number))         \
                goto generic;                                  \
            FastPush(number);                                  \
        }                                                      \
    } while (0)
// The steps so far, then ExecuteFunction's checks (the argument count was
// compared when the translation was made); a call that fails one goes
// through it for its message. The caller's file name must be its record's,
// which then keeps it for the return.
#define ZP_FAST_CALL_CHECKS()                                                                                 \
    do                                                                                                        \
    {                                                                                                         \
        if (m_stepLimit && !ChargePending(pending))                                                           \
            goto fail;                                                                                        \
        if (m_fileName.GetPointer() != function->sourceFile.GetPointer() ||                                   \
            uint32_t(op->count) > m_stack.m_count || m_callDepth >= SCRIPT_MAX_CALL_DEPTH)                    \
            goto callThrough;                                                                                 \
    } while (0)

// A call's last argument read as an integer and pushed at once; the
// general entry of the call evaluates any other.
argLocal:
{
    int32_t a = 0;
    if (!FastLocalInt(op->expr.a.number, a))
        goto* kCallEntries[op->direct];
    m_stack.PushInt(a);
    goto* op->then;
}
argLocalAdd:
{
    int32_t a = 0;
    if (!FastLocalInt(op->expr.a.number, a))
        goto* kCallEntries[op->direct];
    m_stack.PushInt(Wrap(uint32_t(a) + uint32_t(op->expr.addend)));
    goto* op->then;
}
argNegatedLocal:
{
    int32_t a = 0;
    if (!FastLocalInt(op->expr.a.number, a))
        goto* kCallEntries[op->direct];
    m_stack.PushInt(Wrap(0u - uint32_t(a)));
    goto* op->then;
}
argGlobal:
{
    const ZP_SCRIPT_VALUE* value = op->expr.a.global;
    if (value->directForm != SCRIPT_DIRECT_INT)
        goto* kCallEntries[op->direct];
    m_stack.PushInt(*static_cast<const ZP_SCRIPT_INT*>(value)->Storage());
    goto* op->then;
}
argInt:
    m_stack.PushInt(op->expr.a.number);
    goto* op->then;

call:
    ZP_FAST_CALL_ARGUMENT();
callPushed:
    if (m_stepLimit && !ChargePending(pending))
        goto fail;
    goto callThrough;

callNative:
    ZP_FAST_CALL_ARGUMENT();
callNativePushed:
    ZP_FAST_CALL_CHECKS();
    if (!FastNativeCall(*op, *function))
        goto fail;
    goto called;

callScript:
    ZP_FAST_CALL_ARGUMENT();
callScriptPushed:
    ZP_FAST_CALL_CHECKS();
{
    // Function records stay where they are once made.
    ZP_SCRIPT_FUNCTION* callee = op->callee;
    if (m_liveLocalValues + callee->localValues > SCRIPT_MAX_LIVE_LOCAL_VALUES ||
        callee->codeStart != op->targetPosition)
        goto callThrough;
    // The call runs on in this loop: ExecuteByteCode and Execute with the
    // caller's state kept in a frame. The read position is not kept:
    // translated operations set it before the command loop reads.
    ScriptFastFrame& frame = m_fastFrames.get()[m_fastFrameCount++];
    frame.caller = function;
    frame.leftOperand = m_leftOperand;
    frame.accessSelector = m_accessSelector;
    frame.pending = pending;
    frame.call = op;
    frame.frameBase = m_frameBase;
    frame.function = m_function;
    frame.line = m_line;
    ++m_callDepth;
    m_liveLocalValues += callee->localValues;
    m_frameBase = m_stack.m_count - uint32_t(op->count);
    m_function = op->number;
    function = callee;
    m_leftOperand = nullptr;
    m_accessSelector = nullptr;
    if (m_stepLimit && !Charge(callee->localValues))
        goto fail;
    if (m_fileName.GetPointer() != callee->sourceFile.GetPointer())
        m_fileName = callee->sourceFile;
    if (callee->declarations.GetCount() > uint32_t(op->count) && !FastPushLocals(*callee, uint32_t(op->count)))
        goto fail;
    pending = 0;
    op = op->jumpTo;
    ZP_FAST_GO();
}
#undef ZP_FAST_CALL_ARGUMENT
#undef ZP_FAST_CALL_CHECKS
callThrough:
    if (!FastCall(*op))
        goto fail;
called:
    // A native that compiled more code leaves this translation behind.
    if (m_code.GetVersion() != code.version)
    {
        m_position = op->nextPosition;
        goto slow;
    }
    ZP_FAST_NEXT();

returnExpr:
    if (!FastEvaluate(code, op->expr, number) ||
        function->returnClass != (number.isFloat ? SCRIPT_CLASS_FLOAT : SCRIPT_CLASS_INT))
        goto generic;
    goto returnNumber;

returnTop:
    if (!ReadNumber(m_stack.Top(), number) ||
        function->returnClass != (number.isFloat ? SCRIPT_CLASS_FLOAT : SCRIPT_CLASS_INT))
        goto generic;
returnNumber:
    if (!number.isFloat)
        goto returnInt;
    if (m_stepLimit && !ChargePending(pending))
        goto fail;
    cx.LoadFloat(number.f);
    FastReturnNumber(number);
    goto returnedClean;

returnInt:
{
    // returnNumber for an integer.
    if (m_stepLimit && !ChargePending(pending))
        goto fail;
    cx.LoadInt(number.i);
    uint32_t base = m_frameBase;
    uint32_t count = m_stack.m_count;
    if (count > base)
    {
        ZP_SCRIPT_STACK::Slot* slots = m_stack.m_slots;
        while (count > base + 1)
            m_stack.Release(slots[--count]);
        m_stack.m_count = base + 1;
        ZP_SCRIPT_STACK::Slot& slot = slots[base];
        ZP_SCRIPT_VALUE* kept = slot.plain[0];
        if (kept && slot.value == kept)
        {
            *static_cast<ZP_SCRIPT_INT*>(kept)->Storage() = number.i;
            goto returnedClean;
        }
        m_stack.Release(slot);
        m_stack.m_count = base;
    }
    m_stack.PushInt(number.i);
    goto returnedClean;
}

returnVoid:
    if (function->returnClass != SCRIPT_CLASS_VOID)
        goto generic;
    if (m_stepLimit && !ChargePending(pending))
        goto fail;
    FastPopTo(m_frameBase);
    goto returnedClean;

past:
    // Past the last operation: where the translation stopped.
    pending -= op->units;
    resume = op->position;
    goto leave;

generic:
{
    // The operation's commands through the command loop: the general case,
    // and every error with its message and line.
    if (m_stepLimit && !ChargePending(pending))
        goto fail;
    bool returned = false;
    if (!Replay(*op, returned))
        goto fail;
    if (returned)
        goto returned;
    if (m_code.GetVersion() != code.version)
        goto slow;
    int32_t next = code.Entry(m_position);
    if (next < 0)
        goto slow;
    op = &ops[uint32_t(next)];
    ZP_FAST_GO();
}

leave:
    m_position = resume;
    if (m_stepLimit && !ChargePending(pending))
        goto fail;
slow:
    // The running function goes on in the command loop from m_position.
    if (!RunCommands())
        goto fail;
returnedClean:
{
    // A return of this loop: the callee's frame holds what it returns.
    if (m_fastFrameCount == floor)
        return true;
    const ScriptFastFrame& frame = m_fastFrames.get()[--m_fastFrameCount];
    m_liveLocalValues -= function->localValues;
    m_frameBase = frame.frameBase;
    m_function = frame.function;
    m_leftOperand = frame.leftOperand;
    m_accessSelector = frame.accessSelector;
    --m_callDepth;
    function = frame.caller;
    if (m_fileName.GetPointer() != function->sourceFile.GetPointer())
        m_fileName = function->sourceFile;
    m_line = frame.line;
    pending = frame.pending;
    op = frame.call;
    goto called;
}
returned:
{
    // The running function has returned: to the caller of this run, or to
    // a call in place, with what ExecuteByteCode, ExecuteFunction and
    // FastCall do after a call.
    if (m_fastFrameCount == floor)
        return true;
    const ScriptFastFrame& frame = m_fastFrames.get()[--m_fastFrameCount];
    const ZP_SCRIPT_FUNCTION* callee = function;
    uint32_t calleeBase = m_frameBase;
    m_frameBase = frame.frameBase;
    m_function = frame.function;
    m_leftOperand = frame.leftOperand;
    m_accessSelector = frame.accessSelector;
    m_liveLocalValues -= callee->localValues;
    bool done = m_stack.m_count == calleeBase + (callee->returnClass != SCRIPT_CLASS_VOID ? 1 : 0);
    if (!done)
    {
        ReportError("Function '%s' stack error", callee->name.GetText());
        m_stack.PopTo(calleeBase);
    }
    --m_callDepth;
    if (m_fileName.GetPointer() != frame.caller->sourceFile.GetPointer())
        m_fileName = frame.caller->sourceFile;
    m_line = frame.line;
    function = frame.caller;
    if (!done)
        goto fail;
    pending = frame.pending;
    op = frame.call;
    goto called;
}

fail:
    // A failed call leaves nothing of its frame, at every level it went in.
    while (m_fastFrameCount > floor)
    {
        const ScriptFastFrame& frame = m_fastFrames.get()[--m_fastFrameCount];
        uint32_t calleeBase = m_frameBase;
        m_frameBase = frame.frameBase;
        m_function = frame.function;
        m_leftOperand = frame.leftOperand;
        m_accessSelector = frame.accessSelector;
        m_liveLocalValues -= function->localValues;
        m_stack.PopTo(calleeBase);
        --m_callDepth;
        if (m_fileName.GetPointer() != frame.caller->sourceFile.GetPointer())
            m_fileName = frame.caller->sourceFile;
        m_line = frame.line;
        function = frame.caller;
    }
    return false;
#undef ZP_FAST_NEXT
#undef ZP_FAST_JUMP
}

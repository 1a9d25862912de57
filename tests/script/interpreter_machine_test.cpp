// The machine on its own: native functions, hand-made byte code, and the
// checks around calls.
#include "script/script_test_support.h"

#include "kernel/zp_hash.h"

#include <gtest/gtest.h>

namespace {

// Writes byte code for a function of its own.
class Assembler
{
public:
    // Keeps references to the machine and its code buffer, so the machine must outlive the
    // assembler. Hand-made commands are appended behind whatever was compiled before.
    explicit Assembler(ZP_SCRIPT_MACHINE& machine) : m_machine(machine), m_code(machine.GetCode()) {}

    // Registers a function that starts at the present end of the code and returns its code, the
    // number OP_CALL takes. The commands written next are its body, so they must follow before
    // another Function call, and they must end in a return or end command or the run would go on
    // into the next function.
    int32_t Function(const char* name, int32_t returnClass, int32_t arguments = 0)
    {
        // Handed over to the machine by AddFunction below; the tests do not delete it.
        auto* function = new ZP_SCRIPT_FUNCTION;
        function->name = name;
        // The hash ignores case, as function names do: a script may call Sum3 as sum3.
        function->hash = ElfHashNoCase(name);
        function->returnClass = returnClass;
        function->argumentCount = arguments;
        for (int32_t i = 0; i < arguments; ++i)
        {
            // An argument is a declaration of the function like any local, so the first one is
            // reached as OP_LOCAL 0. All of them are int here.
            ZP_SCRIPT_DECLARATION& argument = function->declarations.AddNew();
            argument.classIndex = SCRIPT_CLASS_INT;
        }
        // Taken before any command of the body is written, so it is the offset of the first one.
        function->codeStart = m_code.GetSize();
        function->sourceFile = "hand.s";
        return m_machine.AddFunction(function);
    }
    // Writes a command without operand. It returns the assembler, like the methods below, so that
    // a chain reads in the order in which the commands lie in the code.
    Assembler& Op(uint8_t opcode)
    {
        m_code.Emit(opcode);
        return *this;
    }
    // For commands with an integer operand, such as constants, variable codes and jump targets.
    // Writing one of these through Op leaves the operand out, which the "short operand" case does
    // on purpose.
    Assembler& Int(uint8_t opcode, int32_t value)
    {
        m_code.EmitInt(opcode, value);
        return *this;
    }
    Assembler& Text(uint8_t opcode, const char* text)
    {
        // The length given is that of the text without its null byte.
        m_code.EmitText(opcode, text, uint32_t(std::strlen(text)));
        return *this;
    }
    Assembler& Float(uint8_t opcode, float value)
    {
        m_code.EmitFloat(opcode, value);
        return *this;
    }

private:
    ZP_SCRIPT_MACHINE& m_machine;
    ZP_SCRIPT_CODE& m_code;
};

// The weights 100, 10 and 1 turn the order of the arguments into the digits of the result: (1, 2,
// 3) gives 123, and a swapped pair would show at once.
int32_t Sum3(ZP_SCRIPT_STACK& stack)
{
    int32_t sum = 100 * stack.Argument(3, 0)->GetInt() + 10 * stack.Argument(3, 1)->GetInt() +
                  stack.Argument(3, 2)->GetInt();
    // A native function takes its own arguments off the stack. They must be read before this line,
    // and the result pushed after it, so that exactly one value replaces the three.
    stack.PopTo(stack.GetSize() - 3);
    stack.PushInt(sum);
    return 0;
}

int32_t Fails(ZP_SCRIPT_STACK&)
{
    // Any call of this function is reported as failed, although it leaves the stack in order.
    return 1;
}

// Registered as returning int, it leaves one value too many while reporting success, so only the
// machine's check of the stack can catch it.
int32_t TwoValues(ZP_SCRIPT_STACK& stack)
{
    stack.PushInt(1);
    stack.PushInt(2);
    return 0;
}

int32_t NativeNothing(ZP_SCRIPT_STACK&)
{
    return 0;
}

// The sum is 123 + 456 = 579. The dynamic call looks up "sum3" at run time and gives 789, which
// shows that this way ignores case too.
TEST(InterpreterMachine, NativeFunctionsTakeArgumentsAndReturnThroughTheStack)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Compiler().SetScriptFunction({"Sum3", "int", 3, Sum3}));
    // A null return class registers a function without a return value, so the callback must leave
    // nothing on the stack.
    ASSERT_TRUE(runner.Compiler().SetScriptFunction({"Nothing", nullptr, 0, NativeNothing}));
    ASSERT_TRUE(runner.Run("int r, d; string name; void main() { Nothing(); r = Sum3(1, 2, 3) + sum3(4, 5, 6);\n"
                           "name = \"sum3\"; d = call name(7, 8, 9); Sum3(0, 0, 0); }"))
        << runner.Log().Text();
    EXPECT_EQ(runner.Globals("r;d"), "r=579;d=789;");
    // The last statement of main calls Sum3 without using its result, so this also checks that an
    // unused value is dropped.
    EXPECT_EQ(runner.Machine().GetStack().GetSize(), 0u);
}

TEST(InterpreterMachine, SetScriptFunctionRefusesBadRecords)
{
    ScriptRunner runner;
    // Gives the "taken" record a script function to collide with; the names differ in case only.
    ASSERT_TRUE(runner.Compile("void Taken() { }"));
    // Each record has a single fault and is otherwise valid, so the message shows which check
    // refused it.
    const struct
    {
        ZP_SCRIPT_NATIVE_FUNCTION record;
        const char* message;
    } cases[] = {
        {{nullptr, "int", 0, NativeNothing}, "SetScriptFunction: invalid function name"},
        {{"", "int", 0, NativeNothing}, "SetScriptFunction: invalid function name"},
        {{"taken", nullptr, 0, NativeNothing}, "function 'taken' already declared"},
        {{"Free", "int", 0, nullptr}, "SetScriptFunction: no callback for 'Free'"},
        {{"Free", "Nonesuch", 0, NativeNothing}, "SetScriptFunction: invalid return class 'Nonesuch' of 'Free'"},
        {{"Free", "int", -1, NativeNothing}, "SetScriptFunction: invalid argument count for 'Free'"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(runner.Compiler().SetScriptFunction(c.record));
        EXPECT_EQ(runner.LastError(), c.message);
    }
    // None of the three refused records named "Free" may leave a function behind.
    EXPECT_EQ(runner.Machine().FindFunction("Free"), -1);
}

// The two failures differ: Fails returns a nonzero value, while TwoValues returns zero but breaks
// the rule that an int function leaves exactly one value.
TEST(InterpreterMachine, ANativeFailureOrWrongStackStopsTheCall)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Compiler().SetScriptFunction({"Fails", nullptr, 0, Fails}));
    ASSERT_TRUE(runner.Compiler().SetScriptFunction({"TwoValues", "int", 0, TwoValues}));
    EXPECT_FALSE(runner.Compiler().CallFunction("Fails"));
    EXPECT_EQ(runner.LastError(), "Error while call 'Fails'");

    // A native's stack is left as the callback left it.
    EXPECT_FALSE(runner.Compiler().CallFunction("TwoValues"));
    EXPECT_EQ(runner.LastError(), "Function 'TwoValues' stack error");
    // Both values are still there after the error. A byte code function with the same fault is cut
    // back, as the next test shows.
    EXPECT_EQ(runner.Machine().GetStack().GetSize(), 2u);
}

TEST(InterpreterMachine, AByteCodeFunctionWithAWrongStackIsCutBack)
{
    ScriptRunner runner;
    Assembler code(runner.Machine());
    code.Function("extra", SCRIPT_CLASS_INT);
    // Pushes 1 and 2 and ends, though an int function may leave only one value.
    code.Op(OP_STACK_PUSH).Int(OP_INT_CONST, 1).Op(OP_STACK_PUSH).Int(OP_INT_CONST, 2).Op(OP_END);
    // Stands for the caller's data. Cutting back must remove both values of the function and stop
    // above this one.
    runner.Machine().GetStack().PushInt(42);
    EXPECT_FALSE(runner.Compiler().CallFunction("extra"));
    EXPECT_EQ(runner.LastError(), "Function 'extra' stack error");
    ASSERT_EQ(runner.Machine().GetStack().GetSize(), 1u);
    EXPECT_EQ(runner.Machine().GetStack().Top()->GetInt(), 42);
}

TEST(InterpreterMachine, SomeErrorsLetTheNextCommandRun)
{
    ScriptRunner runner;
    Assembler code(runner.Machine());
    code.Function("tolerant", SCRIPT_CLASS_INT);
    // Four faulty commands, each with a message of its own, come before a proper return of 5
    // through the CX register. The 5 can only arrive if the machine goes on after every one of
    // them.
    code.Op(99)                                            // no such instruction
        .Op(OP_STACK_PUSH).Op(OP_AX)                       // no push argument
        .Op(OP_STACK_PUSH_PTR).Op(OP_AX)                   // no pointer source
        .Op(OP_STACK_PUSH_BXINDEX).Op(OP_AX)               // no variable
        .Op(OP_STACK_PUSH).Int(OP_INT_CONST, 5)
        .Op(OP_POP_TO_REGISTER).Op(OP_CX)
        .Op(OP_RETURN_VALUE);
    // The call counts as successful although errors were logged, so a caller has to look at the
    // log to learn of them.
    ASSERT_TRUE(runner.Compiler().CallFunction("tolerant")) << runner.Log().Text();
    EXPECT_EQ(runner.Machine().GetStack().Top()->GetInt(), 5);
    for (const char* message : {"Unhandled instruction", "invalid push argument", "STACK_PUSH_PTR : invalid src",
                                "invalid pushbxindex argument"})
        EXPECT_TRUE(runner.Log().Contains(message)) << message;
}

TEST(InterpreterMachine, BrokenCodeIsReportedNotRun)
{
    // Each row writes its commands between the head of "broken" and a closing OP_RETURN. In the
    // pointer row an int is pushed and then popped as a pointer; the unknown local fails because
    // "broken" declares none.
    const struct
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // only through the assembler they are given.
        void (*write)(Assembler&);
        const char* message;
    } cases[] = {
        {"jump past the code", [](Assembler& a) { a.Int(OP_JUMP, 100000); }, "invalid jump"},
        {"negative jump", [](Assembler& a) { a.Int(OP_JUMP_IF_FALSE, -4); }, "invalid jump"},
        {"short operand", [](Assembler& a) { a.Op(OP_JUMP); }, "invalid operand"},
        {"call without ARGS_NUM", [](Assembler& a) { a.Int(OP_CALL, 0).Op(OP_POP); }, "missing ARGS_NUM token"},
        {"call of no function", [](Assembler& a) { a.Int(OP_CALL, 77).Int(OP_ARGS_NUM, 0); }, "invalid function code"},
        {"pop of an empty stack", [](Assembler& a) { a.Op(OP_POP); }, "value stack is empty"},
        {"unknown global", [](Assembler& a) { a.Int(OP_GLOBAL, 12); }, "global variable [code: 12] not found"},
        {"unknown local", [](Assembler& a) { a.Int(OP_LOCAL, 3); }, "local variable [code: 3] not found"},
        {"comparison without stack top", [](Assembler& a) { a.Op(OP_EQUAL).Op(OP_AX).Op(OP_AX); },
         "ReadCommand() != STACK_TOP"},
        {"increment without left operand", [](Assembler& a) { a.Op(OP_INC); }, "no Lvalue"},
        {"pointer pop of no pointer",
         [](Assembler& a) { a.Op(OP_STACK_PUSH).Int(OP_INT_CONST, 1).Op(OP_STACK_POP_PTR).Op(OP_ACCESS_SELECTOR); },
         "STACK_POP_PTR : Type()!=SVT_PTR"},
        {"push of an empty selector", [](Assembler& a) { a.Op(OP_STACK_PUSH).Op(OP_ACCESS_SELECTOR); },
         "STACK_PUSH : empty AccessSelector"},
        {"code that ends inside a command", [](Assembler&) {}, "invalid code position"},
    };
    for (const auto& c : cases)
    {
        ScriptRunner runner;
        Assembler code(runner.Machine());
        // Added first in a fresh machine, it has function code 0. The row without ARGS_NUM calls
        // that code, so the call has a valid target and only the missing command is at fault.
        code.Function("callee", SCRIPT_CLASS_VOID);
        code.Op(OP_RETURN);
        int32_t broken = code.Function("broken", SCRIPT_CLASS_VOID);
        c.write(code);
        code.Op(OP_RETURN);
        // The closing OP_RETURN takes two bytes, so a start at size - 1 lies on its second byte
        // and no whole command header is left. This start cannot be written through the assembler,
        // so it is set afterwards.
        if (std::string(c.name) == "code that ends inside a command")
            runner.Machine().GetFunction(broken)->codeStart = runner.Machine().GetCode().GetSize() - 1;
        EXPECT_FALSE(runner.Compiler().CallFunction("broken")) << c.name;
        // Only the beginning is compared, which leaves room for details a message may add at its
        // end.
        EXPECT_EQ(runner.LastError().substr(0, std::strlen(c.message)), c.message) << c.name;
        // Whatever the broken code had pushed before it failed must be gone, such as the int of
        // the pointer row.
        EXPECT_EQ(runner.Machine().GetStack().GetSize(), 0u) << c.name;
    }
}

TEST(InterpreterMachine, StandaloneConstantsAreLogged)
{
    ScriptRunner runner;
    Assembler code(runner.Machine());
    code.Function("show", SCRIPT_CLASS_VOID);
    // No push stands before these constants. Run as commands of their own they are written to the
    // log and the function goes on to its return.
    code.Int(OP_INT_CONST, 42).Text(OP_STRING_CONST, "hi").Float(OP_FLOAT_CONST, 1.5f).Op(OP_RETURN);
    ASSERT_TRUE(runner.Compiler().CallFunction("show"));
    EXPECT_TRUE(runner.Log().Contains("int   : 42"));
    EXPECT_TRUE(runner.Log().Contains("string: hi"));
    EXPECT_TRUE(runner.Log().Contains("float : 1.500000"));
}

// Two commands the compiler never writes.
TEST(InterpreterMachine, PushByBxIndexAndAdvanceLeftOperand)
{
    ScriptRunner runner;
    // Fixes the codes used below: g is global 0 and p is global 1. fill puts 8 into g[2], so that
    // the element picked later differs from its neighbours.
    ASSERT_TRUE(runner.Compile("class P { int u; int v; } int g[3]; P p;\nvoid fill() { g[2] = 8; }"));
    ASSERT_TRUE(runner.Compiler().CallFunction("fill"));
    Assembler code(runner.Machine());
    code.Function("pick", SCRIPT_CLASS_INT);
    // Loads the index 2 into BX, which the next line uses to push g[2].
    code.Op(OP_STACK_PUSH).Int(OP_INT_CONST, 2).Op(OP_POP_TO_REGISTER).Op(OP_BX);
    code.Op(OP_STACK_PUSH_BXINDEX).Int(OP_GLOBAL, 0);
    // Makes p the left operand and moves it on by one member, from u to v.
    code.Int(OP_GLOBAL, 1).Int(OP_ADVANCE_LEFT_OPERAND, 1);
    // The target comes first and the source second. The assignment leaves the value on the stack.
    code.Op(OP_ASSIGN).Op(OP_LEFT_OPERAND).Op(OP_STACK_TOP);
    // The 8 left by the assignment is taken into CX and returned, so the result and p.v both come
    // from g[2].
    code.Op(OP_POP_TO_REGISTER).Op(OP_CX).Op(OP_RETURN_VALUE);
    ASSERT_TRUE(runner.Compiler().CallFunction("pick")) << runner.Log().Text();
    EXPECT_EQ(runner.Machine().GetStack().Top()->GetInt(), 8);
    EXPECT_EQ(runner.Global("p"), "{0, 8}");
}

// A step or an assignment leaves its variable as the left operand (and a
// selected one as the access selector too), however the machine runs it: the
// lone increment after each one steps that variable again.
TEST(InterpreterMachine, StepsAndAssignmentsLeaveTheirVariableAsTheLeftOperand)
{
    using Write = void (*)(ZP_SCRIPT_CODE&);
    // The argument (local 0) starts at 5, g at 5, a at {0, 5, 0}.
    const struct
    {
        const char* name;
        Write write;
        int32_t returned; // the argument, or the access selector
        const char* globals;
        bool readsSelector = false; // returns what the access selector holds
    } cases[] = {
        {"local ++", [](ZP_SCRIPT_CODE& c) { c.EmitInt(OP_LOCAL, 0); c.Emit(OP_INC); c.Emit(OP_INC); }, 7,
         "g=5;a={0, 5, 0};"},
        {"local --", [](ZP_SCRIPT_CODE& c) { c.EmitInt(OP_LOCAL, 0); c.Emit(OP_DEC); c.Emit(OP_DEC); }, 3,
         "g=5;a={0, 5, 0};"},
        {"global ++", [](ZP_SCRIPT_CODE& c) { c.EmitInt(OP_GLOBAL, 0); c.Emit(OP_INC); c.Emit(OP_INC); }, 5,
         "g=7;a={0, 5, 0};"},
        {"global --", [](ZP_SCRIPT_CODE& c) { c.EmitInt(OP_GLOBAL, 0); c.Emit(OP_DEC); c.Emit(OP_DEC); }, 5,
         "g=3;a={0, 5, 0};"},
        {"selected local ++",
         [](ZP_SCRIPT_CODE& c) {
             // Both the selector and the left operand point at the argument here. The second
             // increment has no variable before it and must still find it: 5, 6, 7.
             c.Emit(OP_SELECT), c.EmitInt(OP_LOCAL, 0), c.Emit(OP_LEFT_FROM_SELECTOR), c.Emit(OP_INC);
             c.Emit(OP_INC);
         },
         7, "g=5;a={0, 5, 0};", true},
        {"selected global --",
         [](ZP_SCRIPT_CODE& c) {
             c.Emit(OP_SELECT), c.EmitInt(OP_GLOBAL, 0), c.Emit(OP_LEFT_FROM_SELECTOR), c.Emit(OP_DEC);
             // Takes g from 4 to 3. The probe then returns 3 through the access selector, which
             // must still refer to g.
             c.Emit(OP_DEC);
         },
         3, "g=3;a={0, 5, 0};", true},
        {"assignment",
         [](ZP_SCRIPT_CODE& c) {
             c.Emit(OP_SELECT), c.EmitInt(OP_GLOBAL, 0), c.Emit(OP_LEFT_FROM_SELECTOR);
             c.Emit(OP_STACK_PUSH), c.EmitInt(OP_INT_CONST, 40);
             // The assignment does not remove the value it read, so the closing pop is needed to
             // keep the stack level.
             c.Emit(OP_ASSIGN), c.Emit(OP_LEFT_OPERAND), c.Emit(OP_STACK_TOP), c.Emit(OP_POP);
             // Follows the pop directly: the 40 just stored in g becomes 41, which shows that the
             // pop did not disturb the left operand.
             c.Emit(OP_INC);
             // The same for the argument, in the other direction: 20 is stored and the lone
             // decrement makes it 19, the value returned.
             c.Emit(OP_SELECT), c.EmitInt(OP_LOCAL, 0), c.Emit(OP_LEFT_FROM_SELECTOR);
             c.Emit(OP_STACK_PUSH), c.EmitInt(OP_INT_CONST, 20);
             c.Emit(OP_ASSIGN), c.Emit(OP_LEFT_OPERAND), c.Emit(OP_STACK_TOP), c.Emit(OP_POP);
             c.Emit(OP_DEC);
         },
         19, "g=41;a={0, 5, 0};"},
        {"element assignment",
         [](ZP_SCRIPT_CODE& c) {
             c.Emit(OP_SELECT), c.EmitInt(OP_GLOBAL, 1), c.Emit(OP_LEFT_FROM_SELECTOR);
             // The index goes into CX, from where the next command takes it to narrow the left
             // operand from the whole array to a[2].
             c.Emit(OP_STACK_PUSH), c.EmitInt(OP_INT_CONST, 2), c.Emit(OP_POP_TO_REGISTER), c.Emit(OP_CX);
             c.Emit(OP_ALOIIEX);
             c.Emit(OP_STACK_PUSH), c.EmitInt(OP_INT_CONST, 40);
             c.Emit(OP_ASSIGN), c.Emit(OP_LEFT_OPERAND), c.Emit(OP_STACK_TOP), c.Emit(OP_POP);
             // Must step the element and not the array: 40 becomes 41 in a[2] only.
             c.Emit(OP_INC);
         },
         5, "g=5;a={0, 5, 41};"},
        {"loop step with its test",
         [](ZP_SCRIPT_CODE& c) {
             // while (n < 8) n++; then n++ once more.
             uint32_t test = c.GetSize();
             c.Emit(OP_SELECT), c.EmitInt(OP_LOCAL, 0), c.Emit(OP_STACK_PUSH), c.Emit(OP_ACCESS_SELECTOR);
             c.Emit(OP_STACK_PUSH), c.EmitInt(OP_INT_CONST, 8);
             // The pushed 8 moves to AX, which leaves n on top of the stack as the left side of
             // the comparison.
             c.Emit(OP_POP_TO_REGISTER), c.Emit(OP_AX);
             c.Emit(OP_LESSER), c.Emit(OP_STACK_TOP), c.Emit(OP_AX);
             // Takes the result of the comparison off the stack, so a round leaves nothing behind.
             c.Emit(OP_POP_TO_REGISTER), c.Emit(OP_CX);
             // The exit lies further on and is not known yet. A 0 is written for now, and the
             // place returned by EmitInt is filled in by Patch once the loop is complete.
             uint32_t exit = c.EmitInt(OP_JUMP_IF_FALSE, 0);
             // The short form without a selection, the one the compiler writes for the step of a
             // "for".
             c.EmitInt(OP_LOCAL, 0), c.Emit(OP_INC);
             c.EmitInt(OP_JUMP, int32_t(test));
             // Jump targets are offsets from the start of the whole code, so the current size is
             // the address of the next command.
             c.Patch(exit, int32_t(c.GetSize()));
             // The loop ends with n = 8 after a last test that selects n only for reading. The
             // left operand set by the step must outlast that test for this increment to give 9.
             c.Emit(OP_INC);
         },
         9, "g=5;a={0, 5, 0};"},
    };
    for (const auto& c : cases)
    {
        ScriptRunner runner;
        // Compiled before any hand-made code so that g is global 0 and a is global 1, the codes
        // the rows use.
        ASSERT_TRUE(runner.Compile("int g; int a[3];\nvoid init() { g = 5; a[1] = 5; }"));
        ASSERT_TRUE(runner.Compiler().CallFunction("init"));
        ZP_SCRIPT_CODE& code = runner.Machine().GetCode();
        Assembler hand(runner.Machine());
        int32_t probe = hand.Function("probe", SCRIPT_CLASS_INT, 1);
        // Goes straight to the code buffer, so it must stand right behind the Function call that
        // marked the probe's start.
        c.write(code);
        // Most rows return the argument, so it is selected here. Rows with readsSelector skip
        // this, since selecting would overwrite what they are to show.
        if (!c.readsSelector)
            hand.Op(OP_SELECT).Int(OP_LOCAL, 0);
        hand.Op(OP_STACK_PUSH).Op(OP_ACCESS_SELECTOR).Op(OP_POP_TO_REGISTER).Op(OP_CX).Op(OP_RETURN_VALUE);
        // The probe takes an argument, so a second function calls it the way compiled code does.
        hand.Function("outer", SCRIPT_CLASS_INT);
        // The argument is pushed first, and ARGS_NUM with the count must follow the call command
        // directly.
        hand.Op(OP_STACK_PUSH).Int(OP_INT_CONST, 5).Int(OP_CALL, probe).Int(OP_ARGS_NUM, 1);
        // Hands the probe's result on as the result of outer.
        hand.Op(OP_POP_TO_REGISTER).Op(OP_CX).Op(OP_RETURN_VALUE);
        bool ran = runner.Compiler().CallFunction("outer");
        EXPECT_TRUE(ran) << c.name << ": " << runner.Log().Text();
        // After a failed call there may be no value on the stack, so Top is read only on success.
        // The globals below are compared either way.
        if (ran)
        {
            EXPECT_EQ(runner.Machine().GetStack().Top()->GetInt(), c.returned) << c.name;
        }
        EXPECT_EQ(runner.Globals("g;a"), c.globals) << c.name;
    }
}

// Clearing removes the code and empties the register, but main can still be found: calling it
// gives "invalid function code", while a name that was never declared gives "function not found".
TEST(InterpreterMachine, ClearingTheRunStateTakesTheCodeAway)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Compile("int x; void main() { x = 1; }"));
    runner.Compiler().ClearRunState();
    EXPECT_EQ(runner.Machine().GetCode().GetSize(), 0u);
    EXPECT_EQ(runner.Machine().cx.GetValidType(), 0);
    EXPECT_FALSE(runner.Compiler().CallFunction("main"));
    EXPECT_EQ(runner.LastError(), "invalid function code");
    EXPECT_FALSE(runner.Compiler().CallFunction("absent"));
    EXPECT_EQ(runner.LastError(), "function not found: absent");
}

} // namespace

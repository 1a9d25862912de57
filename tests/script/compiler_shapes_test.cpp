// The byte code each construct compiles to, command by command (line and
// file commands left out).
#include "script/script_test_support.h"

#include <gtest/gtest.h>

namespace {

// Globals x 0, y 1, a 2, p 3, s 4, f 5; functions two 0, act 1, main 2.
const std::string kPrelude = "class P { int u; int v; }\n"
                             "int x; int y; int a[3]; P p; string s; float f;\n"
                             "int two(int m, int n) { return m; }\n"
                             "void act() { }\n";

// One row of the shape table: `body` becomes the whole body of main and `code` is the text
// DisassembleFunction must return for it, character for character. A number in parentheses is a
// command's operand. Letters mark jump targets and are given in the order the targets lie in the
// code, not in the order the jumps mention them, so in "for with continue" the first jump goes to
// C and the next one to B.
struct ShapeCase
{
    // Used only in the failure messages, to tell which row went wrong.
    const char* construct;
    const char* body;
    const char* code;
};

// The operand of 51 is a global's place in kPrelude, so a new variable there must go at the end or
// the rows shift. Every row ends with the 79 of the closing brace, which is why "return;" gives
// two. An "if" opens with 62 56 68 and ends at an 89, while loops use 63 56 68 and have no 89. In
// "if else" both ways meet at A, and the second conditional jump, 69(B), skips the else part. In
// "for with continue" the continue goes to the step at B, not back to the test at A.
const ShapeCase kMainShapes[] = {
    {"integer constant", "x = 5;", "82 51(0) 86 58 8(5) 76 77 66 65 79"},
    {"float constant", "f = 1.5;", "82 51(5) 86 58 10(1.5) 76 77 66 65 79"},
    {"string constant", "s = \"hi\";", "82 51(4) 86 58 9(\"hi\") 76 77 66 65 79"},
    {"true and false", "x = true; y = false;",
     "82 51(0) 86 58 8(1) 76 77 66 65 82 51(1) 86 58 8(0) 76 77 66 65 79"},
    {"variable as a value", "x = y;", "82 51(0) 86 82 51(1) 58 84 76 77 66 65 79"},
    {"member step", "x = p .v;", "82 51(0) 86 82 51(3) 83(1) 58 84 76 77 66 65 79"},
    {"index step", "x = a[y];", "82 51(0) 86 82 51(2) 59 84 82 51(1) 58 84 63 55 64 84 97 58 84 76 77 66 65 79"},
    {"call", "x = two(1, y);", "82 51(0) 86 58 8(1) 82 51(1) 58 84 53(0) 71(2) 76 77 66 65 79"},
    {"dynamic call", "call s();", "74 51(4) 71(0) 65 79"},
    {"unary minus and not", "x = -y; x = !y;",
     "82 51(0) 86 82 51(1) 58 84 75 66 76 77 66 65 82 51(0) 86 82 51(1) 58 84 39 66 76 77 66 65 79"},
    {"binary operator", "x = y - 2;", "82 51(0) 86 82 51(1) 58 84 58 8(2) 63 54 23 66 54 76 77 66 65 79"},
    {"comparison", "x = y <= 2;", "82 51(0) 86 82 51(1) 58 84 58 8(2) 63 54 21 66 54 76 77 66 65 79"},
    {"power", "x = y ^ 2;", "82 51(0) 86 82 51(1) 58 84 58 8(2) 63 54 27 66 54 76 77 66 65 79"},
    {"and", "x = y && 2;",
     "82 51(0) 86 82 51(1) 58 84 62 56 68(A) 58 8(2) 63 54 37 66 54 67(B) A: 70 66 B: 76 77 66 65 79"},
    {"or", "x = y || 2;",
     "82 51(0) 86 82 51(1) 58 84 62 56 69(A) 58 8(2) 63 54 38 66 54 67(B) A: 70 66 B: 76 77 66 65 79"},
    {"call statements", "two(1, 2); act();", "58 8(1) 58 8(2) 53(0) 71(2) 65 53(1) 71(0) 79"},
    {"increment and decrement", "x++; y--;", "82 51(0) 86 29 82 51(1) 86 30 79"},
    {"last index of a target", "a[1] = 4;", "82 51(2) 86 58 8(1) 63 56 81 58 8(4) 76 77 66 65 79"},
    {"if", "if (x) y = 1;", "82 51(0) 58 84 62 56 68(A) 82 51(1) 86 58 8(1) 76 77 66 65 A: 89 79"},
    {"if else", "if (x) y = 1; else y = 2;",
     "82 51(0) 58 84 62 56 68(A) 82 51(1) 86 58 8(1) 76 77 66 65 A: 89 69(B) 82 51(1) 86 58 8(2) 76 77 66 65 B: "
     "79"},
    {"while", "while (x) x--;", "A: 82 51(0) 58 84 63 56 68(B) 82 51(0) 86 30 67(A) B: 79"},
    {"for", "for (x = 0; x < 3; x++) y++;",
     "82 51(0) 86 58 8(0) 76 77 66 65 A: 82 51(0) 58 84 58 8(3) 63 54 20 66 54 63 56 68(B) 82 51(1) 86 29 51(0) 29 "
     "67(A) B: 79"},
    {"for with continue", "for (x = 0; x < 3; x++) continue;",
     "82 51(0) 86 58 8(0) 76 77 66 65 A: 82 51(0) 58 84 58 8(3) 63 54 20 66 54 63 56 68(C) 67(B) B: 51(0) 29 67(A) "
     "C: 79"},
    {"switch", "switch (x) { case 1: y = 1; break; case 2: y = 2; }",
     "82 51(0) 58 84 58 8(1) 63 56 96 68(A) 82 51(1) 86 58 8(1) 76 77 66 65 67(B) A: 58 8(2) 63 56 96 68(B) 82 "
     "51(1) 86 58 8(2) 76 77 66 65 B: 65 79"},
    {"break in a loop", "while (x) break;", "A: 82 51(0) 58 84 63 56 68(B) 67(B) 67(A) B: 79"},
    {"return", "return;", "79 79"},
};

TEST(CompilerShapes, EachConstructOfMainCompilesToItsCommands)
{
    // Each row gets a runner of its own, so no row depends on the globals, functions or code
    // another one compiled.
    for (const ShapeCase& c : kMainShapes)
    {
        ScriptRunner runner;
        // The assertion leaves the whole test at the first body that does not compile, so later
        // rows are then not checked. A wrong shape below only marks its own row and the loop goes
        // on.
        ASSERT_TRUE(runner.Compile(kPrelude + "void main()\n{\n" + c.body + "\n}\n")) << c.construct << "\n"
                                                                                      << runner.Log().Text();
        EXPECT_EQ(DisassembleFunction(runner.Machine(), "main"), c.code) << c.construct;
    }
}

// These sources define main themselves and need no globals, so kPrelude is not put in front. The
// first row shows that the default return is written even behind an explicit one: 58 8(3) 63 56 80
// for the 3, then the same commands with 0 for the closing brace.
TEST(CompilerShapes, ReturnsOfFunctionsWithAReturnClass)
{
    const struct
    {
        const char* source;
        const char* code;
    } cases[] = {
        {"int main() { return 3; }", "58 8(3) 63 56 80 58 8(0) 63 56 80"},
        // Reaching the closing brace returns the default value of the class.
        {"int main() { }", "58 8(0) 63 56 80"},
        {"float main() { }", "58 10(0) 63 56 80"},
        {"string main() { }", "58 9(\"\") 63 56 80"},
    };
    for (const auto& c : cases)
    {
        ScriptRunner runner;
        ASSERT_TRUE(runner.Compile(c.source)) << c.source << "\n" << runner.Log().Text();
        EXPECT_EQ(DisassembleFunction(runner.Machine(), "main"), c.code) << c.source;
    }
}

// The values an "if" or a "switch" keeps on the stack are popped before a
// break or continue jumps out of them.
TEST(CompilerShapes, JumpsOutOfIfAndSwitchPopWhatTheyKeep)
{
    // Each enclosing "if" or "switch" costs one 65 before the jump. In the second row the continue
    // lies inside two ifs and gives 65 65 67(A), while the way past it drops the same two values
    // at the 89 of B and the 89 of C. The loops keep no value of their own, so a break or continue
    // has nothing to pop for them.
    const struct
    {
        const char* body;
        const char* code;
    } cases[] = {
        {"while (x) { if (y) break; x--; }",
         "A: 82 51(0) 58 84 63 56 68(C) 82 51(1) 58 84 62 56 68(B) 65 67(C) B: 89 82 51(0) 86 30 67(A) C: 79"},
        {"while (x) { if (y) { if (x) continue; } }",
         "A: 82 51(0) 58 84 63 56 68(D) 82 51(1) 58 84 62 56 68(C) 82 51(0) 58 84 62 56 68(B) 65 65 67(A) B: 89 C: "
         "89 67(A) D: 79"},
        // Break leaves the switch at its own pop; continue passes it by.
        {"while (x) { switch (y) { case 1: continue; case 2: break; } }",
         "A: 82 51(0) 58 84 63 56 68(D) 82 51(1) 58 84 58 8(1) 63 56 96 68(B) 65 67(A) B: 58 8(2) 63 56 96 68(C) "
         "67(C) C: 65 67(A) D: 79"},
    };
    for (const auto& c : cases)
    {
        ScriptRunner runner;
        ASSERT_TRUE(runner.Compile(kPrelude + "void main()\n{\n" + c.body + "\n}\n")) << runner.Log().Text();
        EXPECT_EQ(DisassembleFunction(runner.Machine(), "main"), c.code) << c.body;
    }
}

TEST(CompilerShapes, LineBreaksAndFileLinesBecomeCommands)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Compile("int x;\nvoid main()\n{\n    x = 1;\n\n    x = 2;\n}\n")) << runner.Log().Text();
    // The buffer is read directly here because the disassembly used by the other tests leaves out
    // the very commands this test is about.
    const ZP_SCRIPT_CODE& code = runner.Machine().GetCode();
    // Walk the whole buffer: the file command first, then the lines in order.
    std::vector<std::string> seen;
    // A command is two bytes, opcode and operand length, followed by the operand. The loop needs
    // both header bytes in the buffer before it reads them.
    for (uint32_t at = 0; at + 2 <= code.GetSize();)
    {
        const uint8_t* command = code.GetData() + at;
        int32_t value = 0;
        if (command[0] == OP_LINE)
        {
            // The operand may start at any byte offset, so it is copied out instead of being read
            // through an int pointer.
            std::memcpy(&value, command + 2, 4);
            seen.push_back("L" + std::to_string(value));
        }
        else if (command[0] == OP_FILE_NAME)
            seen.push_back("F" + std::string(reinterpret_cast<const char*>(command) + 6));
        // Stepping by the stored operand length passes over commands of every kind. Without it,
        // operand bytes would be taken for opcodes.
        at += 2 + command[1];
    }
    std::string path = runner.Path("test.s");
    // Line 0 is the file's first line; the function's start repeats the
    // head's line.
    std::vector<std::string> expected = {"F" + path, "L0", "L1", "L2", "L2", "L3", "L4", "L5", "L6", "L7"};
    // Comparing the whole list checks the order and the number of commands, so a missing or
    // doubled line shows as well as a wrong one.
    EXPECT_EQ(seen, expected);
}

} // namespace

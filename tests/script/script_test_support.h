#pragma once
// Helpers of the compiler and interpreter tests: a private compiler that
// compiles and runs a source text written into a temporary folder, with the
// log captured, and a reader of the byte code it leaves.

#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_interpreter.h"
#include "script/zp_value_text.h"
#include "script/zp_values.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace script_test {

class ScriptRunner
{
public:
    // Writes the source as "test.s" (or the name given) and runs its main.
    bool Run(const std::string& source, const std::string& name = "test.s")
    {
        return m_compiler.RunScript(Write(source, name).c_str());
    }
    // Compiles only, after clearing the run state as a run does.
    bool Compile(const std::string& source, const std::string& name = "test.s")
    {
        m_compiler.ClearRunState();
        return m_compiler.CompileDeclarations(Write(source, name).c_str());
    }
    std::string Write(const std::string& source, const std::string& name) { return m_dir.Write(name, source); }
    std::string Path(const std::string& name) const { return m_dir.File(name); }

    // The value of a global as text, "<none>" when there is none.
    std::string Global(const char* name)
    {
        ZP_GLOBAL_VARIABLES& globals = m_compiler.GetGlobals();
        ZP_GLOBAL_VARIABLE* entry = globals.GetEntry(globals.Find(name));
        return entry ? ScriptValueText(*entry->value) : "<none>";
    }
    // "name=value;" for each name of a ";"-separated list.
    std::string Globals(const std::string& names)
    {
        std::string out;
        size_t start = 0;
        while (start < names.size())
        {
            size_t end = names.find(';', start);
            if (end == std::string::npos)
                end = names.size();
            std::string name = names.substr(start, end - start);
            out += name + "=" + Global(name.c_str()) + ";";
            start = end + 1;
        }
        return out;
    }

    ZP_COMPILER& Compiler() { return m_compiler; }
    ZP_SCRIPT_MACHINE& Machine() { return m_compiler.GetMachine(); }
    const LogCapture& Log() const { return m_log; }
    void ClearLog() { m_log.Clear(); }
    std::string LastError() { return Machine().GetLastError(); }

private:
    LogCapture m_log;
    TempDir m_dir;
    ZP_COMPILER m_compiler;
};

// Runs main, made of body and "done = 1;" after the declarations (of
// declarationLines lines), and checks how a run-time error ends it: the run
// stops with message (goesOn: the script runs on to its end), the error line
// names line (in the body, 1 for its first line; negative: -line of the
// declarations), and the stack is left empty.
inline void ExpectRunError(ScriptRunner& runner, const std::string& declarations, int declarationLines,
                           const char* body, const char* message, int line, bool goesOn)
{
    std::string source = declarations + "void main()\n{\n" + body + "\ndone = 1;\n}\n";
    bool ran = runner.Run(source);
    EXPECT_EQ(ran, goesOn) << body << "\n" << runner.Log().Text();
    EXPECT_EQ(runner.Global("done"), goesOn ? "1" : "0") << body;
    EXPECT_EQ(runner.LastError(), message) << body << "\n" << runner.Log().Text();
    // The body starts two lines after the declarations.
    int at = line < 0 ? -line : declarationLines + 2 + line;
    std::string where = "SCRIPT ERROR: file '" + runner.Path("test.s") + "', line: " + std::to_string(at);
    EXPECT_TRUE(runner.Log().Contains(where)) << body << "\n" << runner.Log().Text();
    EXPECT_EQ(runner.Machine().GetStack().GetSize(), 0u) << body;
}

// The commands from `start` to `end` (the code's closing 0 left out), line
// and file commands left out, as "opcode(operand)" words. Jump targets are
// labelled A, B, ... in the order of their positions: "68(A) ... A: 89".
inline std::string Disassemble(ZP_SCRIPT_MACHINE& machine, uint32_t start, uint32_t end)
{
    const uint8_t* code = machine.GetCode().GetData();
    uint32_t size = end;
    struct Command
    {
        uint32_t at;
        uint8_t opcode;
        const uint8_t* operand;
        uint32_t length;
    };
    std::vector<Command> commands;
    for (uint32_t at = start; at + 2 <= size;)
    {
        uint32_t length = code[at + 1];
        uint32_t head = 2;
        if (length == 255)
        {
            std::memcpy(&length, code + at + 2, 4);
            head = 6;
        }
        commands.push_back({at, code[at], code + at + head, length});
        at += head + length;
    }
    if (!commands.empty() && commands.back().opcode == OP_END)
        commands.pop_back();
    auto readInt = [](const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    auto isJump = [](uint8_t op) { return op == OP_JUMP || op == OP_JUMP_IF_FALSE || op == OP_JUMP_IF_TRUE; };
    auto isHidden = [](uint8_t op) { return op == OP_LINE || op == OP_FILE_NAME; };
    // A target on a hidden command belongs to the next shown one.
    auto shownAt = [&](uint32_t target) {
        for (const Command& c : commands)
            if (c.at >= target && !isHidden(c.opcode))
                return c.at;
        return size;
    };
    std::map<uint32_t, char> labels;
    for (const Command& c : commands)
        if (isJump(c.opcode))
            labels[shownAt(uint32_t(readInt(c.operand)))] = 0;
    char next = 'A';
    for (auto& entry : labels)
        entry.second = next++;

    std::string out;
    for (const Command& c : commands)
    {
        if (isHidden(c.opcode))
            continue;
        if (!out.empty())
            out += ' ';
        auto label = labels.find(c.at);
        if (label != labels.end())
            out += std::string(1, label->second) + ": ";
        out += std::to_string(c.opcode);
        if (c.length == 0)
            continue;
        char text[64];
        if (isJump(c.opcode))
            out += std::string("(") + labels[shownAt(uint32_t(readInt(c.operand)))] + ")";
        else if (c.opcode == OP_FLOAT_CONST)
        {
            float f;
            std::memcpy(&f, c.operand, 4);
            std::snprintf(text, sizeof text, "(%g)", double(f));
            out += text;
        }
        else if (c.opcode == OP_STRING_CONST)
            out += "(\"" + std::string(reinterpret_cast<const char*>(c.operand) + 4) + "\")";
        else
            out += "(" + std::to_string(readInt(c.operand)) + ")";
    }
    // Labels past the last command (a jump to the end).
    if (labels.count(size))
        out += std::string(" ") + labels[size] + ":";
    return out;
}

// The code of a compiled function: from its start to the next function's.
inline std::string DisassembleFunction(ZP_SCRIPT_MACHINE& machine, const char* name)
{
    const ZP_SCRIPT_FUNCTION* function = machine.GetFunction(machine.FindFunction(name));
    if (!function || function->codeStart == SCRIPT_NO_CODE)
        return "<no code>";
    uint32_t end = machine.GetCode().GetSize();
    for (int32_t i = 0; i < machine.GetFunctionCount(); ++i)
    {
        uint32_t start = machine.GetFunction(i)->codeStart;
        if (start > function->codeStart && start < end)
            end = start;
    }
    return Disassemble(machine, function->codeStart, end);
}

} // namespace script_test

using namespace script_test;

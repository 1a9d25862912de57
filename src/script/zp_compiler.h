#pragma once
// ZP_COMPILER: the script compiler singleton. It owns the class registry, the
// table of global variables (every setting lives there) and its own parser
// with the language keywords, reads and writes the settings files, and
// compiles script files into byte code that its machine runs.

#include "kernel/zp_settings_store.h"
#include "script/zp_global_variables.h"
#include "script/zp_script_types.h"

#include <cstdint>
#include <string>

class CString;
class ZP_PARSER;
class ZP_SCRIPT_VALUE;
class ZP_SCRIPT_MACHINE;
class ZP_SCRIPT_STACK;

// A native function finds its arguments as the top argumentCount values of
// the stack, removes them and, when it has a return class, pushes one result
// in their place; 0 for success.
using ZP_SCRIPT_NATIVE = int32_t (*)(ZP_SCRIPT_STACK& stack);

struct ZP_SCRIPT_NATIVE_FUNCTION
{
    const char* name;
    const char* returnClass; // a class name; null or "void" for none
    int32_t argumentCount;
    ZP_SCRIPT_NATIVE callback;
};

// Keyword ids of the script language on the compiler's parser.
enum ZP_SCRIPT_KEYWORD_ID : int32_t
{
    KW_CLASS = 50,
    KW_TRUE_CONST = 72,
    KW_FALSE_CONST = 73,
    KW_CALL = 74,
    KW_RETURN = 80,
    KW_IF_BLOCK = 87,
    KW_ELSE_BLOCK = 88,
    KW_WHILE_BLOCK = 90,
    KW_FOR_BLOCK = 91,
    KW_BREAK_COMMAND = 92,
    KW_CONTINUE_COMMAND = 93,
    KW_SWITCH_COMMAND = 94,
    KW_CASE_COMMAND = 95,
};

struct ZP_SCRIPT_KEYWORD
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

constexpr uint32_t SCRIPT_LANGUAGE_KEYWORD_COUNT = 13;
extern const ZP_SCRIPT_KEYWORD kScriptLanguageKeywords[SCRIPT_LANGUAGE_KEYWORD_COUNT];

// Expands "$(Name)" references in a file name (SettingsNameExpander and the
// load flags SETTINGS_LOAD_* come with the kernel's settings store). The kernel
// installs its own; until then names are used as they are. Null restores that.
void SetSettingsNameExpander(SettingsNameExpander expander);

// The compiler keeps the settings variables, so it is the kernel's settings
// store (zp_compiler_settings.cpp); the process compiler is registered as the
// process store before main.
class ZP_COMPILER final : public SettingsStore
{
public:
    // With the built-in classes in place, so that registrations may come
    // before the kernel starts.
    ZP_COMPILER();
    ~ZP_COMPILER();
    ZP_COMPILER(const ZP_COMPILER&) = delete;
    ZP_COMPILER& operator=(const ZP_COMPILER&) = delete;

    // Class registry.
    bool RegisterBuiltinTypes() { return m_classes.RegisterBuiltinTypes(); }
    int32_t DefineClass(const char* name) { return m_classes.DefineClass(name); }
    bool SetClassSource(int32_t classIndex, const char* sourceFile, int32_t line)
    {
        return m_classes.SetClassSource(classIndex, sourceFile, line);
    }
    int32_t AddClassMember(int32_t classIndex, const char* memberName)
    {
        return m_classes.AddClassMember(classIndex, memberName);
    }
    bool SetClassMember(int32_t classIndex, int32_t memberIndex, int32_t type, int32_t count)
    {
        return m_classes.SetClassMember(classIndex, memberIndex, type, count);
    }
    int32_t FindClass(const char* name) const { return m_classes.FindClass(name); }
    int32_t FindClassMember(int32_t classIndex, const char* memberName, int32_t* typeOut) const
    {
        return m_classes.FindClassMember(classIndex, memberName, typeOut);
    }
    ZP_SCRIPT_VALUE* CreateValue(int32_t type, void* storage, int32_t count);
    const ZP_SCRIPT_CLASS_REGISTRY& GetClasses() const { return m_classes; }

    ZP_GLOBAL_VARIABLES& GetGlobals() { return m_globals; }

    // Element `index` of an array variable of type int, float or string; ok
    // tells whether the variable exists with that type and has the element.
    int32_t GetGlobalInt(const char* name, int32_t index, bool* ok) const;
    float GetGlobalFloat(const char* name, int32_t index, bool* ok) const;
    const char* GetGlobalString(const char* name, int32_t index, bool* ok) const;

    // Reads one settings file; false (after "profile absent") when it cannot
    // be loaded.
    bool LoadVariables(const char* fileName, int32_t loadFlags);
    // Whether the last LoadVariables read its file to its end with nothing
    // skipped: false after a failed load, a NUL byte, or a string, comment or
    // raw block that the end of the text cut off.
    bool LastLoadReadWhole() const { return m_lastLoadWhole; }
    // Writes the variables marked for saving through a temporary file, so a
    // failed save leaves the old file as it was.
    bool SaveVariables(const char* fileName);

    // The compiler's own parser (preprocessor on, language keywords), made on
    // first use.
    ZP_PARSER& GetParser();
    static void RegisterLanguageKeywords(ZP_PARSER& parser);

    // Scripts. RunScript clears the run state, compiles the file and calls
    // its "main"; false when compiling or running fails. Classes, globals and
    // functions stay declared, so a second run of the same file fails.
    bool RunScript(const char* fileName);
    // Both passes over the file, appending to the code buffer.
    bool CompileDeclarations(const char* fileName);
    // The arguments are the argumentCount values on top of the machine's
    // stack; a returned value stays there in their place.
    bool CallFunction(const char* name, bool argumentsGiven = true, int32_t argumentCount = 0);
    bool SetScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function);
    void ClearRunState();
    // "SCRIPT ERROR: file '%s', line: %d" and the message to the error log;
    // returns false.
    bool ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ZP_SCRIPT_MACHINE& GetMachine() { return *m_machine; }

    // The kernel's settings store.
    bool ReadInt(const char* name, int32_t& value) override;
    bool ReadFloat(const char* name, float& value) override;
    bool ReadString(const char* name, const char*& value) override;
    bool WriteInt(const char* name, int32_t value) override;
    bool WriteFloat(const char* name, float value) override;
    bool WriteString(const char* name, const char* text) override;
    bool ReadIntAt(const char* name, int32_t index, int32_t& value) override;
    bool ReadFloatAt(const char* name, int32_t index, float& value) override;
    bool ReadStringAt(const char* name, int32_t index, const char*& value) override;
    std::string ExpansionText(const char* name) override;
    bool HasVariable(const char* name) override;
    bool CreateVariable(const char* name, SettingKind kind, int32_t count, uint8_t userFlag) override;
    bool DeclareVariable(const char* name, SettingKind kind) override;
    bool BindSetting(const char* name, SettingKind kind, void* storage) override;
    void RegisterBuiltinKinds() override { RegisterBuiltinTypes(); }
    bool LoadSettingsFile(const char* fileName, int32_t loadFlags) override { return LoadVariables(fileName, loadFlags); }
    bool LastSettingsLoadWhole() const override { return LastLoadReadWhole(); }
    bool SaveSettingsFile(const char* fileName) override { return SaveVariables(fileName); }
    void SetIncludeUserFolder(const char* folder) override;
    void SetFileNameExpander(SettingsNameExpander expander) override { SetSettingsNameExpander(expander); }
    bool RunScriptFile(const char* fileName) override { return RunScript(fileName); }
    bool BindScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function) override { return SetScriptFunction(function); }
    void SetScriptStepLimit(uint64_t steps) override;
    void ClearScriptRunState() override { ClearRunState(); }

private:
    // The variable of that class code that is no array, or null.
    ZP_SCRIPT_VALUE* FindPlainVariable(const char* name, int32_t kind) const;

    void ReadDeclaration(ZP_PARSER& parser, const char* fileName, int32_t classIndex, int32_t loadFlags);
    bool ClassHoldsSetting(int32_t classIndex) const;
    const ZP_SCRIPT_VALUE* FindArrayElement(const char* name, int32_t index, int32_t type) const;

    ZP_SCRIPT_CLASS_REGISTRY m_classes;
    ZP_GLOBAL_VARIABLES m_globals;
    ZP_PARSER* m_parser = nullptr;
    bool m_lastLoadWhole = false;
    ZP_SCRIPT_MACHINE* m_machine;
};

// The process-wide compiler, built on first use and destroyed at exit.
ZP_COMPILER* GetScriptCompiler();

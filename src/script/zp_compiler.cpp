/*
 * Loads settings into the script globals, writes the marked ones back to a file, and compiles and
 * runs scripts against the same globals. The class registry, the globals and the machine are
 * joined in ZP_COMPILER, so a setting read by LoadVariables is the variable a script finds by
 * name. Settings and scripts are read through one shared parser, and each load detaches its text
 * from the parser before freeing it. RunScript clears the earlier run, compiles and calls "main",
 * in that order. The functions at the end give the rest of the program one common compiler.
 */
#include "script/zp_compiler.h"

#include "kernel/zp_globals.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_string.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "script/zp_codegen.h"
#include "script/zp_interpreter.h"
#include "script/zp_parser.h"
#include "script/zp_values.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// The row count must match SCRIPT_LANGUAGE_KEYWORD_COUNT: with fewer rows the rest would be
// zero-filled, and RegisterLanguageKeywords would add them to the parser too.
const ZP_SCRIPT_KEYWORD kScriptLanguageKeywords[SCRIPT_LANGUAGE_KEYWORD_COUNT] = {
    {KW_CLASS, "class", "CLASS"},
    {KW_TRUE_CONST, "true", "TRUE_CONST"},
    {KW_FALSE_CONST, "false", "FALSE_CONST"},
    {KW_CALL, "call", "CALL"},
    {KW_RETURN, "return", "RETURN"},
    {KW_IF_BLOCK, "if", "IF_BLOCK"},
    {KW_ELSE_BLOCK, "else", "ELSE_BLOCK"},
    {KW_WHILE_BLOCK, "while", "WHILE_BLOCK"},
    {KW_FOR_BLOCK, "for", "FOR_BLOCK"},
    {KW_BREAK_COMMAND, "break", "BREAK_COMMAND"},
    {KW_CONTINUE_COMMAND, "continue", "CONTINUE_COMMAND"},
    {KW_SWITCH_COMMAND, "switch", "SWITCH_COMMAND"},
    {KW_CASE_COMMAND, "case", "CASE_COMMAND"},
};

namespace {

// Per-scene load counters that the game keeps in the user's own file.
constexpr char kResCounterPrefix[] = "lResCounter_";

void IdentityExpander(CString& out, const char* name)
{
    out = name;
}

// Never null, since SetSettingsNameExpander puts the identity back for a null argument;
// SaveVariables therefore calls it without a test.
SettingsNameExpander g_expander = IdentityExpander;

// Declared apart from its definition because GCC does not accept the attribute after the parameter
// list of a definition. It makes the compiler check the arguments against the format.
void AppendFormatted(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Lines have no length limit: a long string value is written whole.
void AppendFormatted(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf only measures and uses up its argument list, so the second needs its own
    // copy.
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0)
    {
        size_t at = out.size();
        // One byte more than the text is needed for the terminator that vsnprintf writes, and it
        // is cut off again below. "int x = 5;\r\n" has 12 characters: the string grows by 13 and
        // ends up 12 longer.
        out.resize(at + size_t(length) + 1);
        std::vsnprintf(&out[at], size_t(length) + 1, format, again);
        out.resize(at + size_t(length));
    }
    va_end(again);
}

// One line of the saved file, or nothing for a value the format cannot hold.
void AppendSettingLine(std::string& out, const char* className, const char* name, const ZP_SCRIPT_VALUE& value)
{
    // The line has the form that ReadDeclaration takes apart: class, name, "=", value. A negative
    // number is written with its sign and comes back as a MINUS token and a number.
    switch (value.type)
    {
    case 1:
        AppendFormatted(out, "%s %s = %d;\r\n", className, name, value.GetInt());
        break;
    case 2:
        AppendFormatted(out, "%s %s = %f;\r\n", className, name, double(value.GetFloat()));
        break;
    case 3:
    {
        const char* text = GetScriptText(value);
        if (!text)
            break;
        // The preprocessor takes these words as directives wherever they stand,
        // strings included: written out, such a value would break the whole
        // file on the next load and the settings after it would be lost.
        if (std::strstr(text, "#include") || std::strstr(text, "#define"))
        {
            LogWarning("setting '%s' not saved: its text holds a preprocessor directive", name);
            break;
        }
        // Strings have no escapes: a text with a double quote goes between
        // apostrophes, which read back the same way.
        if (std::strchr(text, '"') && !std::strchr(text, '\''))
            AppendFormatted(out, "%s %s = '%s';\r\n", className, name, text);
        else
            AppendFormatted(out, "%s %s = \"%s\";\r\n", className, name, text);
        break;
    }
    default:
        break;
    }
}

} // namespace

void SetSettingsNameExpander(SettingsNameExpander expander)
{
    g_expander = expander ? expander : IdentityExpander;
}

ZP_COMPILER::ZP_COMPILER() : m_globals(m_classes)
{
    // The built-in types are registered before the machine is made, as the machine works on this
    // registry and these globals from then on.
    m_classes.RegisterBuiltinTypes();
    m_machine = new ZP_SCRIPT_MACHINE(m_classes, m_globals);
}

ZP_COMPILER::~ZP_COMPILER()
{
    // The machine's values are made of the registry's classes.
    delete m_machine;
    // The parser is made on first use, so it may still be null here, which delete accepts.
    delete m_parser;
}

ZP_SCRIPT_VALUE* ZP_COMPILER::CreateValue(int32_t type, void* storage, int32_t count)
{
    return CreateScriptValue(m_classes, type, storage, count);
}

void ZP_COMPILER::RegisterLanguageKeywords(ZP_PARSER& parser)
{
    for (const ZP_SCRIPT_KEYWORD& keyword : kScriptLanguageKeywords)
        parser.AddKeyword(keyword.id, keyword.word, keyword.tokenName);
}

ZP_PARSER& ZP_COMPILER::GetParser()
{
    // Settings and scripts share this one parser, so a mode or text set for one load must be
    // undone before the next. The keywords are added once; with them, words such as "if" arrive as
    // their own tokens and not as UNKNOWN, and cannot be taken for names.
    if (!m_parser)
    {
        m_parser = new ZP_PARSER(true);
        RegisterLanguageKeywords(*m_parser);
    }
    return *m_parser;
}

const ZP_SCRIPT_VALUE* ZP_COMPILER::FindArrayElement(const char* name, int32_t index, int32_t type) const
{
    const ZP_GLOBAL_VARIABLE* entry = m_globals.GetEntry(m_globals.Find(name));
    // Only an array of exactly the asked type will do; a plain variable is refused even for index
    // 0. The negative index has to be caught here, because the cast to unsigned below would turn
    // it into a large number.
    if (!entry || entry->value->type != type || !entry->value->IsArray() || index < 0)
        return nullptr;
    auto* array = static_cast<const ZP_SCRIPT_ARRAY*>(entry->value);
    return uint32_t(index) < array->GetCount() ? array->GetElement(uint32_t(index)) : nullptr;
}

// A result of 0 may be a stored value or a failed lookup; only ok tells the two apart.
int32_t ZP_COMPILER::GetGlobalInt(const char* name, int32_t index, bool* ok) const
{
    const ZP_SCRIPT_VALUE* element = FindArrayElement(name, index, SVT_INT);
    if (ok)
        *ok = element != nullptr;
    return element ? element->GetInt() : 0;
}

float ZP_COMPILER::GetGlobalFloat(const char* name, int32_t index, bool* ok) const
{
    const ZP_SCRIPT_VALUE* element = FindArrayElement(name, index, SVT_FLOAT);
    if (ok)
        *ok = element != nullptr;
    return element ? element->GetFloat() : 0.0f;
}

const char* ZP_COMPILER::GetGlobalString(const char* name, int32_t index, bool* ok) const
{
    const ZP_SCRIPT_VALUE* element = FindArrayElement(name, index, SVT_STRING);
    const char* text = element ? GetScriptText(*element) : nullptr;
    // Here ok stands for the text and not for the element: a string element without a text also
    // counts as not found.
    if (ok)
        *ok = text != nullptr;
    return text;
}

bool ZP_COMPILER::ClassHoldsSetting(int32_t classIndex) const
{
    if (classIndex == SCRIPT_CLASS_INT || classIndex == SCRIPT_CLASS_FLOAT || classIndex == SCRIPT_CLASS_STRING)
        return true;
    // void, ref, ptr and entityid give no value of their own; nor does a
    // declared class without members.
    const ZP_SCRIPT_CLASS* record = m_classes.GetClass(classIndex);
    return classIndex >= SCRIPT_FIRST_DECLARED_CLASS && record && record->members.GetCount() > 0;
}

// Runs after LoadVariables has read a class name, and reads on from the variable's name. It finds
// or creates the global, checks the rights, marks it by the load flags and then takes the value. A
// refused declaration returns in mid-line; the loop in LoadVariables skips the remaining tokens
// until the next class name.
void ZP_COMPILER::ReadDeclaration(ZP_PARSER& parser, const char* fileName, int32_t classIndex, int32_t loadFlags)
{
    // Only a word names a variable; anything else is read again as it is.
    if (parser.GetToken() != UNKNOWN)
    {
        parser.UngetToken();
        return;
    }
    CString name(parser.GetTokenText());
    if (!ClassHoldsSetting(classIndex))
    {
        LogError("invalid profile data type %s: %s", m_classes.GetClassName(classIndex), name.GetText());
        return;
    }
    bool strict = (loadFlags & SETTINGS_LOAD_STRICT) != 0;
    int32_t index = m_globals.Find(name.GetText());
    if (index < 0)
    {
        bool resCounter = std::strncmp(name.GetText(), kResCounterPrefix, sizeof kResCounterPrefix - 1) == 0;
        // A strict load may not bring in new names, with the load counters as the one exception.
        // The prefix is compared without its terminator, over 12 characters, so whatever follows
        // it is accepted.
        if (strict && !resCounter)
        {
            LogError("invalid user profile data %s", name.GetText());
            return;
        }
        index = RegisterGlobalVariable(&m_globals, name.GetText(), classIndex, nullptr, 1, strict ? 1 : 0, 0);
        if (index < 0)
            return;
    }
    ZP_SCRIPT_VALUE* value = m_globals.GetEntry(index)->value;
    // Applies to variables that already existed as well: a strict load changes only those marked
    // userSettable, for instance by an earlier load with SETTINGS_LOAD_USER_SETTABLE.
    if (strict && !value->userSettable)
    {
        LogError("invalid user profile data %s", name.GetText());
        return;
    }
    if (loadFlags & SETTINGS_LOAD_USER_SETTABLE)
        value->userSettable = 1;
    if (loadFlags & SETTINGS_LOAD_SAVE)
        value->save = 1;
    // An existing variable keeps its class. If x is an int, "float x = 2.5;" is refused and the
    // old value stays.
    if (value->type != classIndex)
    {
        LogError("invalid profile data");
        return;
    }
    // Without "=" the variable is declared and keeps the value it has. For "= -5" the minus is
    // read first, SetFromText gets "5" and Negate makes it -5.
    if (parser.GetToken() == EQUAL)
    {
        int32_t token = parser.GetToken();
        bool negate = token == MINUS;
        if (negate)
            token = parser.GetToken();
        if (token == NUMBER || token == STRING || token == FLOAT_NUMBER)
            value->SetFromText(parser.GetTokenText());
        if (negate)
            value->Negate();
    }
    if (loadFlags & SETTINGS_LOAD_LOG)
        LogTrace("%s : %s=%s", fileName, name.GetText(), value->ToString().GetText());
}

bool ZP_COMPILER::LoadVariables(const char* fileName, int32_t loadFlags)
{
    ZP_PARSER& parser = GetParser();
    char* buffer = nullptr;
    // Cleared first, so a file that cannot be loaded does not leave the answer of the load before
    // it.
    m_lastLoadWhole = false;
    // Taken before LoadFile, so that faults met while loading the text count as well as those met
    // while reading tokens.
    const uint32_t faults = parser.GetReadFaults();
    if (!fileName || !parser.LoadFile(fileName, &buffer, true))
    {
        LogError("profile absent");
        return false;
    }
    // Line mode is for this loop only and is switched off after it, because scripts are compiled
    // with the same parser.
    parser.SetLineMode(true);
    // END_OF_DATA: a broken comment or raw block; nothing after it is read.
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
    {
        // Anything that is not a known class name is passed over, so separators and unknown words
        // do not stop the load.
        if (token != UNKNOWN)
            continue;
        int32_t classIndex = m_classes.FindClass(parser.GetTokenText());
        if (classIndex >= 0)
            ReadDeclaration(parser, fileName, classIndex, loadFlags);
    }
    parser.SetLineMode(false);
    // The function returns true once the file was loaded, even if a fault cut the reading short.
    // This flag holds the difference: it is true only if the fault count did not move.
    m_lastLoadWhole = parser.GetReadFaults() == faults;
    // The parser must not keep reading a freed text.
    parser.SetText(nullptr, 0);
    MemFree(buffer);
    return true;
}

bool ZP_COMPILER::SaveVariables(const char* fileName)
{
    if (!fileName)
        return false;
    CString expanded;
    g_expander(expanded, fileName);
    // The whole text is built in memory before the file is touched, in the order of the globals'
    // entries. Only variables marked save are written.
    std::string content = "// Personal Options\r\n";
    for (int32_t i = 0; i < m_globals.GetCount(); ++i)
    {
        const ZP_GLOBAL_VARIABLE* entry = m_globals.GetEntry(i);
        const ZP_SCRIPT_VALUE& value = *entry->value;
        // An array has no line form: one value line would stand for all of it.
        if (value.save && !value.IsArray())
            AppendSettingLine(content, m_classes.GetClassName(value.type), entry->name.GetText(), value);
    }
    std::string reason;
    if (ReplaceFileContents(ResolvePath(expanded.GetText()).c_str(), content, &reason))
        return true;
    LogWarning("Settings not saved: %s", reason.c_str());
    return false;
}

bool ZP_COMPILER::RunScript(const char* fileName)
{
    ClearRunState();
    if (!CompileDeclarations(fileName))
        return false;
    ZP_SCRIPT_STACK& stack = m_machine->GetStack();
    // Whatever the call leaves on the stack, a result or the remains of a failed run, is dropped
    // by going back to this size. Repeated runs therefore do not make the stack grow.
    uint32_t size = stack.GetSize();
    bool ran = m_machine->CallFunction("main", true, 0);
    stack.PopTo(size);
    return ran;
}

bool ZP_COMPILER::CompileDeclarations(const char* fileName)
{
    ZP_PARSER& parser = GetParser();
    char* buffer = nullptr;
    if (!fileName || !parser.LoadFile(fileName, &buffer, true))
    {
        LogError("cant load script: %s", fileName ? fileName : "");
        return false;
    }
    // The code generator is a temporary that lives for this statement only, so it is gone before
    // the text it read is freed. Compile does both passes, and the text is released whether or not
    // they succeed.
    bool compiled = ZP_SCRIPT_CODEGEN(*this, *m_machine, parser).Compile();
    // The parser must not keep reading a freed text.
    parser.SetText(nullptr, 0);
    MemFree(buffer);
    return compiled;
}

bool ZP_COMPILER::CallFunction(const char* name, bool argumentsGiven, int32_t argumentCount)
{
    return m_machine->CallFunction(name, argumentsGiven, argumentCount);
}

bool ZP_COMPILER::SetScriptFunction(const ZP_SCRIPT_NATIVE_FUNCTION& function)
{
    return m_machine->SetScriptFunction(function);
}

void ZP_COMPILER::ClearRunState()
{
    m_machine->ClearRunState();
}

bool ZP_COMPILER::ReportError(const char* format, ...)
{
    char message[4092];
    va_list args;
    va_start(args, format);
    // A message longer than the buffer is cut, not overrun.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Passed on as an argument of "%s", since the finished message may contain percent signs from
    // a script that must not be read as a format again.
    return m_machine->ReportError("%s", message);
}

ZP_COMPILER* GetScriptCompiler()
{
    static ZP_COMPILER s_compiler;
    // A compiler already set in g_scriptCompiler takes precedence; otherwise the static one is
    // entered there and serves all later calls.
    if (!g_scriptCompiler)
        g_scriptCompiler = &s_compiler;
    return g_scriptCompiler;
}

ZP_GLOBAL_VARIABLES* GetScriptGlobals()
{
    // Goes through GetScriptCompiler, so the globals can be asked for before anything else has
    // created the compiler.
    return &GetScriptCompiler()->GetGlobals();
}

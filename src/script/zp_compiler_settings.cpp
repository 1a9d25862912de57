// The compiler as the kernel's settings store, the texts-file reader the
// kernel's translation service uses, and their registration before main.

#include "script/zp_compiler.h"
#include "script/zp_interpreter.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "script/zp_global_variables.h"
#include "script/zp_parser.h"
#include "script/zp_script_types.h"
#include "script/zp_values.h"

#include <cstdio>

namespace {

// Values outside the three kinds also come out as string, because the string case leaves the
// switch for the final return. StorageCodeOf falls back in the same way.
int32_t ClassOf(SettingKind kind)
{
    switch (kind)
    {
    case SettingKind::Int:
        return SCRIPT_CLASS_INT;
    case SettingKind::Float:
        return SCRIPT_CLASS_FLOAT;
    case SettingKind::String:
        break;
    }
    return SCRIPT_CLASS_STRING;
}

// The registration code that binds a caller's variable of that kind.
int32_t StorageCodeOf(SettingKind kind)
{
    switch (kind)
    {
    case SettingKind::Int:
        return GLOBAL_CODE_INT_REF;
    case SettingKind::Float:
        return GLOBAL_CODE_FLOAT_REF;
    case SettingKind::String:
        break;
    }
    return GLOBAL_CODE_STRING_REF;
}

// Ids and their texts: a word, then a string. Anything but a word where an id
// belongs is passed over; any other token after a word is taken with it (the
// word defines nothing).
bool ReadTextsFile(const char* fileName, TextsPairSink add, void* user)
{
    ZP_PARSER parser(true);
    char* text = nullptr;
    if (!parser.LoadFile(fileName, &text, true))
        return false;
    parser.SetLineMode(true);
    for (;;)
    {
        int32_t token = parser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        if (token != UNKNOWN)
            continue;
        // The id is copied before the next GetToken call, since the sink needs it together with
        // the text of the token that follows.
        CString id(parser.GetTokenText());
        token = parser.GetToken();
        if (token == STRING)
            add(user, id.GetText(), parser.GetTokenText());
        else if (token == TOKEN_END || token == END_OF_DATA)
            break;
    }
    // The text from LoadFile is released here, after the last token was read; both ways out of the
    // loop lead to this line.
    MemFree(text);
    return true;
}

// The script library's share of start-up: the process compiler becomes the
// process settings store, and its tokenizer reads the texts files.
struct Registration
{
    // Runs during static initialization. GetScriptCompiler builds the compiler on first use, so
    // this does not depend on the order in which other source files' globals are constructed.
    Registration()
    {
        RegisterProcessSettings(GetScriptCompiler());
        SetTextsFileReader(ReadTextsFile);
    }
};
const Registration s_registration;

} // namespace

// Shared gate of the plain reads and writes below: the type must match exactly, so an int variable
// is not found as a float, and arrays are refused. The name may be a dotted path to a member, as
// GetGlobalVariable resolves it.
ZP_SCRIPT_VALUE* ZP_COMPILER::FindPlainVariable(const char* name, int32_t kind) const
{
    if (!name)
        return nullptr;
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(&m_globals, name);
    if (!value || value->type != kind || value->IsArray())
        return nullptr;
    return value;
}

// On false the caller's value is left untouched, so a default put there beforehand survives a
// missing variable, a different type or an array. ReadFloat and ReadString keep the same rule.
bool ZP_COMPILER::ReadInt(const char* name, int32_t& value)
{
    ZP_SCRIPT_VALUE* variable = FindPlainVariable(name, SCRIPT_CLASS_INT);
    if (variable)
        value = variable->GetInt();
    return variable != nullptr;
}

bool ZP_COMPILER::ReadFloat(const char* name, float& value)
{
    ZP_SCRIPT_VALUE* variable = FindPlainVariable(name, SCRIPT_CLASS_FLOAT);
    if (variable)
        value = variable->GetFloat();
    return variable != nullptr;
}

bool ZP_COMPILER::ReadString(const char* name, const char*& value)
{
    ZP_SCRIPT_VALUE* variable = FindPlainVariable(name, SCRIPT_CLASS_STRING);
    // True says that the variable exists, not that the text is non-null: the result of
    // GetScriptText is passed on as it is, and ExpansionText allows for a null from it.
    if (variable)
        value = GetScriptText(*variable);
    return variable != nullptr;
}

bool ZP_COMPILER::WriteInt(const char* name, int32_t value)
{
    ZP_SCRIPT_VALUE* variable = FindPlainVariable(name, SCRIPT_CLASS_INT);
    if (variable)
        variable->SetInt(value);
    return variable != nullptr;
}

bool ZP_COMPILER::WriteFloat(const char* name, float value)
{
    ZP_SCRIPT_VALUE* variable = FindPlainVariable(name, SCRIPT_CLASS_FLOAT);
    if (variable)
        variable->SetFloat(value);
    return variable != nullptr;
}

// Null text is stored as an empty string. False means that nothing was written, as the variable is
// missing, an array or not a string; no variable is created here.
bool ZP_COMPILER::WriteString(const char* name, const char* text)
{
    ZP_SCRIPT_VALUE* variable = FindPlainVariable(name, SCRIPT_CLASS_STRING);
    if (variable)
        variable->SetFromText(text ? text : "");
    return variable != nullptr;
}

// The element is read into a local first and copied only when ok is set, so a wrong name, type or
// index leaves the caller's value as it was. ReadFloatAt and ReadStringAt work alike.
bool ZP_COMPILER::ReadIntAt(const char* name, int32_t index, int32_t& value)
{
    bool ok = false;
    int32_t read = GetGlobalInt(name, index, &ok);
    if (ok)
        value = read;
    return ok;
}

bool ZP_COMPILER::ReadFloatAt(const char* name, int32_t index, float& value)
{
    bool ok = false;
    float read = GetGlobalFloat(name, index, &ok);
    if (ok)
        value = read;
    return ok;
}

bool ZP_COMPILER::ReadStringAt(const char* name, int32_t index, const char*& value)
{
    bool ok = false;
    const char* read = GetGlobalString(name, index, &ok);
    if (ok)
        value = read;
    return ok;
}

// Gives a variable's value as text for use inside another string. A missing variable or an
// unsupported type logs a warning and yields an empty string, so the caller cannot tell these from
// an empty value.
std::string ZP_COMPILER::ExpansionText(const char* name)
{
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(&m_globals, name);
    if (!value)
    {
        LogWarning("Variable was not found: '%s'.", name);
        return std::string();
    }
    // Large enough for the longest float: without decimals it has 39 digits and a sign. The return
    // turns the buffer into a std::string, so no pointer to it leaves the function.
    char number[64];
    switch (value->type)
    {
    case SCRIPT_CLASS_INT:
        std::snprintf(number, sizeof number, "%d", value->GetInt());
        return number;
    case SCRIPT_CLASS_FLOAT:
        // Floats are rounded to a whole number, so 1.6 becomes "2".
        std::snprintf(number, sizeof number, "%.0f", double(value->GetFloat()));
        return number;
    case SCRIPT_CLASS_STRING:
    {
        const char* text = GetScriptText(*value);
        std::string result = text ? text : "";
        if (result.size() > EXPAND_MAX_TEXT)
        {
            LogWarning("Value of the variable '%s' is cut to %u characters.", name, EXPAND_MAX_TEXT);
            result.resize(EXPAND_MAX_TEXT);
        }
        return result;
    }
    default:
        LogWarning("Unsupported type of the variable '%s'.", name);
        return std::string();
    }
}

// Looks for an entry under the whole name and does not follow dots, unlike the read methods: a
// member that ReadInt reaches through a path is not reported here.
bool ZP_COMPILER::HasVariable(const char* name)
{
    return FindGlobalVariable(&m_globals, name) >= 0;
}

// Succeeds when the variable is already there in a compatible form, so a repeated call does no
// harm. An existing variable keeps its value and its flags; userFlag counts only for a new one,
// where it sets both the user-settable and the save mark.
bool ZP_COMPILER::CreateVariable(const char* name, SettingKind kind, int32_t count, uint8_t userFlag)
{
    int32_t type = ClassOf(kind);
    ZP_SCRIPT_VALUE* existing = GetGlobalVariable(&m_globals, name);
    if (!existing)
        return RegisterGlobalVariable(&m_globals, name, type, nullptr, count, userFlag, userFlag) >= 0;
    if (existing->type != type)
    {
        LogError("cant crate script var '%s' - already exist with different type", name);
        return false;
    }
    // The element count is compared for arrays only; an existing plain variable of the right type
    // is accepted whatever count says.
    if (!existing->IsArray() || int32_t(static_cast<ZP_SCRIPT_ARRAY*>(existing)->GetCount()) == count)
        return true;
    LogError("cant crate script var array '%s' - already exist with different number of elements", name);
    return false;
}

// Registers a single value with neither the user-settable nor the save mark. A name that is
// already registered also gives true, and its first registration stands.
bool ZP_COMPILER::DeclareVariable(const char* name, SettingKind kind)
{
    return RegisterGlobalVariable(&m_globals, name, ClassOf(kind), nullptr, 1, 0, 0) >= 0;
}

// The leading :: selects the free function of the same name; without it the method would call
// itself without end.
void ZP_COMPILER::SetIncludeUserFolder(const char* folder)
{
    ::SetIncludeUserFolder(folder);
}

// The variable works on the caller's storage, which therefore has to outlive its use. If the name
// is already registered, the result is still true but the existing entry stays and this storage is
// not attached.
bool ZP_COMPILER::BindSetting(const char* name, SettingKind kind, void* storage)
{
    return RegisterGlobalVariable(&m_globals, name, StorageCodeOf(kind), storage, 1, 0, 0) >= 0;
}

void ZP_COMPILER::SetScriptStepLimit(uint64_t steps)
{
    GetMachine().SetStepLimit(steps);
}

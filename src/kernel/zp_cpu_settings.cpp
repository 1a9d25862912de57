// The kernel's settings access by name and type, script variables, variable
// expansion, folder contraction and language folders.

#include "kernel/zp_cpu.h"

#include "kernel/zp_log.h"
#include "platform/win32/win_shell.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_script_types.h"
#include "script/zp_values.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr const char* kMyGames = "My Games";
constexpr const char* kProductFolder = "Morvain Quorlith";
// Beyond this many replacements in one text the rest stays as written: a
// value that names itself twice would otherwise double the work each level.
constexpr uint32_t kMaxReplacements = 256;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The text a reference stands for; empty (with a warning) when the variable is
// missing or of another kind.
std::string ValueText(const ZP_COMPILER& compiler, const std::string& name)
{
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(&const_cast<ZP_COMPILER&>(compiler).GetGlobals(), name.c_str());
    if (!value)
    {
        LogWarning("Variable was not found: '%s'.", name.c_str());
        return std::string();
    }
    char number[64];
    switch (value->type)
    {
    case SCRIPT_CLASS_INT:
        std::snprintf(number, sizeof number, "%d", value->GetInt());
        return number;
    case SCRIPT_CLASS_FLOAT:
        std::snprintf(number, sizeof number, "%.0f", double(value->GetFloat()));
        return number;
    case SCRIPT_CLASS_STRING:
    {
        const char* text = GetScriptText(*value);
        std::string result = text ? text : "";
        if (result.size() > EXPAND_MAX_TEXT)
        {
            LogWarning("Value of the variable '%s' is cut to %u characters.", name.c_str(), EXPAND_MAX_TEXT);
            result.resize(EXPAND_MAX_TEXT);
        }
        return result;
    }
    default:
        LogWarning("Unsupported type of the variable '%s'.", name.c_str());
        return std::string();
    }
}

int FindNoCase(const std::string& text, const std::string& piece, size_t from)
{
    if (piece.empty() || text.size() < piece.size())
        return -1;
    for (size_t i = from; i + piece.size() <= text.size(); ++i)
    {
        size_t k = 0;
        while (k < piece.size())
        {
            char a = text[i + k], b = piece[k];
            if (a >= 'A' && a <= 'Z')
                a = char(a + 32);
            if (b >= 'A' && b <= 'Z')
                b = char(b + 32);
            if (a != b)
                break;
            ++k;
        }
        if (k == piece.size())
            return int(i);
    }
    return -1;
}

} // namespace

bool GetUserFolderNames(CString& documents, CString& myGames, CString& user)
{
    std::string personal = GetPersonalFolder();
    if (personal.empty())
    {
        documents = CString();
        myGames = CString();
        user = CString();
        return false;
    }
    documents = personal.c_str();
    myGames = FormatCString("%s\\%s", documents.GetText(), kMyGames);
    user = FormatCString("%s\\%s", myGames.GetText(), kProductFolder);
    return true;
}

void ExpandVariablesIn(const ZP_COMPILER& compiler, CString& out, const char* text)
{
    std::string s = text ? text : "";
    // Where the values inserted so far end, innermost last: their number is
    // the nesting depth of the text being scanned.
    std::vector<size_t> valueEnds;
    uint32_t replacements = 0;
    size_t pos = 0;
    while ((pos = s.find("$(", pos)) != std::string::npos)
    {
        while (!valueEnds.empty() && valueEnds.back() <= pos)
            valueEnds.pop_back();
        if (replacements++ == kMaxReplacements)
        {
            LogWarning("Too many variable references: '%s'.", text);
            break;
        }
        size_t p = pos + 2;
        while (p < s.size() && IsBlank(s[p]))
            ++p;
        size_t nameStart = p;
        while (p < s.size() && IsNameChar(s[p]))
            ++p;
        std::string name = s.substr(nameStart, p - nameStart);
        while (p < s.size() && IsBlank(s[p]))
            ++p;
        if (p < s.size() && s[p] == ')')
            ++p;
        else
            LogWarning("Omitted closing bracket.");

        std::string value;
        if (name.size() > EXPAND_MAX_TEXT)
            LogWarning("Variable name too long: '%.64s...'.", name.c_str());
        else if (valueEnds.size() >= size_t(EXPAND_MAX_DEPTH))
            LogWarning("Variable expansion too deep: '%s'.", name.c_str());
        else
            value = ValueText(compiler, name);

        size_t span = p - pos;
        s.replace(pos, span, value);
        for (size_t& end : valueEnds)
        {
            if (end >= pos + span)
                end = end + value.size() - span;
            else if (end > pos)
                end = pos + value.size();
        }
        if (!value.empty())
            valueEnds.push_back(pos + value.size());
        // A '$' just before the value may pair with a '(' that begins it.
        if (pos > 0)
            --pos;
    }
    out = s.c_str();
}

void ZP_CPU::ExpandVariables(CString& out, const char* text)
{
    ExpandVariablesIn(*m_compiler, out, text);
}

bool ZP_CPU::CollapseFolderVariable(CString& out, const char* path, const char* variableName)
{
    ZP_SCRIPT_VALUE* value = FindTypedVariable(variableName, SCRIPT_CLASS_STRING);
    if (!value || !path)
        return false;
    std::string folder = GetScriptText(*value);
    std::string result = path;
    if (folder.empty())
    {
        out = path;
        return true;
    }
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    for (char& c : result)
        if (c == '/')
            c = '\\';
    std::string reference = std::string("$(") + variableName + ")";
    for (int at = FindNoCase(result, folder, 0); at >= 0;
         at = FindNoCase(result, folder, size_t(at) + reference.size()))
        result.replace(size_t(at), folder.size(), reference);
    out = result.c_str();
    return true;
}

bool ZP_CPU::SelectLanguage(CString& text, const char* language)
{
    text.CollapseSlashes();
    int at = text.Find("Languages", false);
    if (at < 0)
        return false;
    if (!language)
        language = GetStringVar("sDefaultLanguage", nullptr);
    if (!language)
        return false;
    std::string s = text.GetText();
    size_t start = size_t(at) + std::strlen("Languages") + 1;
    if (start > s.size())
        return false;
    size_t end = s.find_first_of("/\\", start);
    if (end == std::string::npos)
        end = s.size();
    CString segment(s.c_str() + start, s.c_str() + end);
    if (end - start == std::strlen(language) && segment.EqualNoCase(language))
        return false;
    s.replace(start, end - start, language);
    text = s.c_str();
    return true;
}

ZP_SCRIPT_VALUE* ZP_CPU::FindTypedVariable(const char* name, int32_t kind) const
{
    if (!name)
        return nullptr;
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(&m_compiler->GetGlobals(), name);
    // Arrays are read element by element (the ...At accessors).
    if (!value || value->type != kind || value->IsArray())
        return nullptr;
    return value;
}

bool ZP_CPU::QueryIntVar(const char* name, int32_t& value)
{
    ZP_SCRIPT_VALUE* variable = FindTypedVariable(name, SCRIPT_CLASS_INT);
    if (!variable)
        return false;
    value = variable->GetInt();
    return true;
}

int32_t ZP_CPU::GetIntVar(const char* name, bool* found)
{
    ZP_SCRIPT_VALUE* variable = FindTypedVariable(name, SCRIPT_CLASS_INT);
    if (found)
        *found = variable != nullptr;
    return variable ? variable->GetInt() : 0;
}

float ZP_CPU::GetFloatVar(const char* name, bool* found)
{
    ZP_SCRIPT_VALUE* variable = FindTypedVariable(name, SCRIPT_CLASS_FLOAT);
    if (found)
        *found = variable != nullptr;
    return variable ? variable->GetFloat() : 0.0f;
}

const char* ZP_CPU::GetStringVar(const char* name, bool* found)
{
    ZP_SCRIPT_VALUE* variable = FindTypedVariable(name, SCRIPT_CLASS_STRING);
    if (found)
        *found = variable != nullptr;
    return variable ? GetScriptText(*variable) : nullptr;
}

int32_t ZP_CPU::GetIntVarAt(const char* name, int32_t index, bool* found)
{
    bool ok = false;
    int32_t value = name ? m_compiler->GetGlobalInt(name, index, &ok) : 0;
    if (found)
        *found = ok;
    return ok ? value : 0;
}

float ZP_CPU::GetFloatVarAt(const char* name, int32_t index, bool* found)
{
    bool ok = false;
    float value = name ? m_compiler->GetGlobalFloat(name, index, &ok) : 0.0f;
    if (found)
        *found = ok;
    return ok ? value : 0.0f;
}

const char* ZP_CPU::GetStringVarAt(const char* name, int32_t index, bool* found)
{
    bool ok = false;
    const char* value = name ? m_compiler->GetGlobalString(name, index, &ok) : nullptr;
    if (found)
        *found = ok;
    return ok ? value : nullptr;
}

bool ZP_CPU::SetIntVar(const char* name, int32_t value)
{
    ZP_SCRIPT_VALUE* variable = FindTypedVariable(name, SCRIPT_CLASS_INT);
    if (!variable)
        return false;
    variable->SetInt(value);
    return true;
}

bool ZP_CPU::SetFloatVar(const char* name, float value)
{
    ZP_SCRIPT_VALUE* variable = FindTypedVariable(name, SCRIPT_CLASS_FLOAT);
    if (!variable)
        return false;
    variable->SetFloat(value);
    return true;
}

bool ZP_CPU::SetStringVar(const char* name, const char* text)
{
    ZP_SCRIPT_VALUE* variable = FindTypedVariable(name, SCRIPT_CLASS_STRING);
    if (!variable)
        return false;
    variable->SetFromText(text ? text : "");
    return true;
}

bool ZP_CPU::CreateScriptVariable(const char* name, const char* typeName, int32_t count, uint8_t flag)
{
    if (!name || !typeName)
        return false;
    int32_t type = 0;
    if (strcasecmp(typeName, "int") == 0)
        type = SCRIPT_CLASS_INT;
    else if (strcasecmp(typeName, "float") == 0)
        type = SCRIPT_CLASS_FLOAT;
    else if (strcasecmp(typeName, "string") == 0)
        type = SCRIPT_CLASS_STRING;
    else
        return false;
    ZP_GLOBAL_VARIABLES& globals = m_compiler->GetGlobals();
    ZP_SCRIPT_VALUE* existing = GetGlobalVariable(&globals, name);
    if (!existing)
        // The flag makes the variable the user's: changeable by the user's
        // own file and saved back into it.
        return RegisterGlobalVariable(&globals, name, type, nullptr, count, flag, flag) >= 0;
    if (existing->type != type)
    {
        LogError("cant crate script var '%s' - already exist with different type", name);
        return false;
    }
    if (!existing->IsArray() || int32_t(static_cast<ZP_SCRIPT_ARRAY*>(existing)->GetCount()) == count)
        return true;
    LogError("cant crate script var array '%s' - already exist with different number of elements", name);
    return false;
}

// The kernel's settings access by name and type, script variables, variable
// expansion, folder contraction and language folders.

#include "kernel/zp_cpu.h"

#include "kernel/zp_log.h"
#include "platform/win32/win_shell.h"
#include "kernel/zp_settings_store.h"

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

// Only spaces and tabs may pad a name, so "$( Name )" reads the same as "$(Name)"; a line break
// ends the reference.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Compares at each position from the given one, folding only A to Z; other bytes must match
// exactly. Returns the index of the first match or -1, so callers must test the sign before they
// turn it into a size_t.
int FindNoCase(const std::string& text, const std::string& piece, size_t from)
{
    // An empty piece would match at every position and keep a replacing loop busy for no gain.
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

// Builds three nested paths, each from the one before it. When the personal folder is unknown all
// three outputs are emptied, so a caller never keeps names from an earlier call.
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

// Replaces references in place and scans the inserted value again, so values may refer to further
// variables. The source is copied first and out is assigned last, so a null text gives an empty
// result.
void ExpandVariablesIn(SettingsStore& settings, CString& out, const char* text)
{
    std::string s = text ? text : "";
    // Where the values inserted so far end, innermost last: their number is
    // the nesting depth of the text being scanned.
    std::vector<size_t> valueEnds;
    uint32_t replacements = 0;
    size_t pos = 0;
    while ((pos = s.find("$(", pos)) != std::string::npos)
    {
        // Values that end at or before this reference no longer enclose it; what stays on the
        // stack is the current depth.
        while (!valueEnds.empty() && valueEnds.back() <= pos)
            valueEnds.pop_back();
        // The check comes before the replacement: 256 references are replaced, and the next one
        // stays in the text with all that follows it.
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
        // A missing bracket is only logged and the part read so far is still replaced. In "$(a-b)"
        // the name is "a", the span is "$(a", and "-b)" stays behind the value.
        if (p < s.size() && s[p] == ')')
            ++p;
        else
            LogWarning("Omitted closing bracket.");

        // Stays empty when the name is too long or the nesting too deep, so such a reference
        // vanishes from the text instead of staying as written.
        std::string value;
        if (name.size() > EXPAND_MAX_TEXT)
            LogWarning("Variable name too long: '%.64s...'.", name.c_str());
        else if (valueEnds.size() >= size_t(EXPAND_MAX_DEPTH))
            LogWarning("Variable expansion too deep: '%s'.", name.c_str());
        else
            value = settings.ExpansionText(name.c_str());

        size_t span = p - pos;
        s.replace(pos, span, value);
        // Ends behind the reference shift by the change in length. An end inside it, when a value
        // held only the start of the reference, moves to the end of the new value. With a span of
        // 4 and a value of 10, an end at pos + 6 becomes pos + 12.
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
    ExpandVariablesIn(*m_settings, out, text);
}

// Swaps each occurrence of the variable's value in the path for a reference to it, the reverse of
// expansion. With Root set to "C:\Games", "c:/games/save" becomes "$(Root)\save". Returns false
// and leaves out alone when the variable can't be read or an argument is null.
bool ZP_CPU::CollapseFolderVariable(CString& out, const char* path, const char* variableName)
{
    const char* value = nullptr;
    if (!variableName || !m_settings->ReadString(variableName, value) || !path)
        return false;
    std::string folder = value ? value : "";
    std::string result = path;
    // Nothing can be matched, so the path goes out as given, with its slashes unchanged.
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
    // The search goes on behind the inserted reference; a variable name that contains the folder's
    // text would otherwise be replaced again and again.
    for (int at = FindNoCase(result, folder, 0); at >= 0;
         at = FindNoCase(result, folder, size_t(at) + reference.size()))
        result.replace(size_t(at), folder.size(), reference);
    out = result.c_str();
    return true;
}

// Replaces the path segment after "Languages" and returns true only when it did so. Even on false
// the text may have changed, because its slashes are collapsed first.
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
    // The path already names this language; its spelling is kept even if the case differs.
    if (end - start == std::strlen(language) && segment.EqualNoCase(language))
        return false;
    s.replace(start, end - start, language);
    text = s.c_str();
    return true;
}

bool ZP_CPU::QueryIntVar(const char* name, int32_t& value)
{
    return name && m_settings->ReadInt(name, value);
}

// A missing setting and a stored 0 both return 0; pass found to tell them apart. The other getters
// follow the same pattern, with null as the fallback for strings.
int32_t ZP_CPU::GetIntVar(const char* name, bool* found)
{
    int32_t value = 0;
    bool ok = name && m_settings->ReadInt(name, value);
    if (found)
        *found = ok;
    return ok ? value : 0;
}

float ZP_CPU::GetFloatVar(const char* name, bool* found)
{
    float value = 0.0f;
    bool ok = name && m_settings->ReadFloat(name, value);
    if (found)
        *found = ok;
    return ok ? value : 0.0f;
}

const char* ZP_CPU::GetStringVar(const char* name, bool* found)
{
    const char* value = nullptr;
    bool ok = name && m_settings->ReadString(name, value);
    if (found)
        *found = ok;
    return ok ? value : nullptr;
}

int32_t ZP_CPU::GetIntVarAt(const char* name, int32_t index, bool* found)
{
    int32_t value = 0;
    bool ok = name && m_settings->ReadIntAt(name, index, value);
    if (found)
        *found = ok;
    return ok ? value : 0;
}

float ZP_CPU::GetFloatVarAt(const char* name, int32_t index, bool* found)
{
    float value = 0.0f;
    bool ok = name && m_settings->ReadFloatAt(name, index, value);
    if (found)
        *found = ok;
    return ok ? value : 0.0f;
}

const char* ZP_CPU::GetStringVarAt(const char* name, int32_t index, bool* found)
{
    const char* value = nullptr;
    bool ok = name && m_settings->ReadStringAt(name, index, value);
    if (found)
        *found = ok;
    return ok ? value : nullptr;
}

bool ZP_CPU::SetIntVar(const char* name, int32_t value)
{
    return name && m_settings->WriteInt(name, value);
}

bool ZP_CPU::SetFloatVar(const char* name, float value)
{
    return name && m_settings->WriteFloat(name, value);
}

// A null text is stored as an empty string, while a null name fails without touching the store.
bool ZP_CPU::SetStringVar(const char* name, const char* text)
{
    return name && m_settings->WriteString(name, text ? text : "");
}

// Maps the type word, in any case, to a setting kind. An unknown word fails before the store is
// called; count and flag are handed on unchecked.
bool ZP_CPU::CreateScriptVariable(const char* name, const char* typeName, int32_t count, uint8_t flag)
{
    if (!name || !typeName)
        return false;
    SettingKind kind;
    if (strcasecmp(typeName, "int") == 0)
        kind = SettingKind::Int;
    else if (strcasecmp(typeName, "float") == 0)
        kind = SettingKind::Float;
    else if (strcasecmp(typeName, "string") == 0)
        kind = SettingKind::String;
    else
        return false;
    return m_settings->CreateVariable(name, kind, count, flag);
}

// The resource-string table and its reader.

#include "kernel/zp_resource_strings.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"

#include <cctype>
#include <strings.h>

namespace {

// Shared by the load, lookup and clear functions below. s_loaded is separate from the table
// because an empty table can also follow a load.
CDynamicArray<ResourceStringRecord> s_table;
bool s_loaded = false;

// Only a Word can be an id. Quoted strings, numbers and punctuation are all Other, and None means
// the end of the text.
enum class TokenKind
{
    None,
    Word,
    Other,
};

// The reader's tokens: quoted strings, bare words (a letter or underscore,
// then letters, digits, underscores, dots and backslashes), numbers and
// single punctuation characters; comments and # lines are skipped.
class Tokens
{
public:
    Tokens(const char* text, size_t length) : m_text(text), m_end(text + length) {}

    // Each branch moves m_at past at least one character, so repeated calls reach the end of the
    // text.
    TokenKind Next(CString& out)
    {
        Skip();
        if (m_at >= m_end)
            return TokenKind::None;
        const char c = *m_at;
        // The quotes are not part of the token, and there are no escape sequences. A string left
        // open ends at its line's newline, so it cannot swallow the lines after it.
        if (c == '"')
        {
            const char* start = ++m_at;
            while (m_at < m_end && *m_at != '"' && *m_at != '\n')
                ++m_at;
            out.Assign(uint32_t(m_at - start), start);
            if (m_at < m_end && *m_at == '"')
                ++m_at;
            return TokenKind::Other;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            const char* start = m_at;
            while (m_at < m_end && IsWordChar(*m_at))
                ++m_at;
            out.Assign(uint32_t(m_at - start), start);
            return TokenKind::Word;
        }
        // A sign or dot starts a number only when a digit follows; otherwise it is punctuation.
        // Letters are taken too, so "12px" is one token and its "px" does not become an id.
        if (std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '.') && m_at + 1 < m_end &&
                                                            std::isdigit(static_cast<unsigned char>(m_at[1]))))
        {
            const char* start = m_at++;
            while (m_at < m_end && (std::isalnum(static_cast<unsigned char>(*m_at)) || *m_at == '.'))
                ++m_at;
            out.Assign(uint32_t(m_at - start), start);
            return TokenKind::Other;
        }
        out.Assign(1, m_at);
        ++m_at;
        return TokenKind::Other;
    }

private:
    static bool IsWordChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\\';
    }
    // Loops because blanks and comments can follow each other in any order. Zero bytes count as
    // blanks. A '/' that opens no comment is left for Next to return.
    void Skip()
    {
        while (m_at < m_end)
        {
            const char c = *m_at;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0')
                ++m_at;
            else if (c == '/' && m_at + 1 < m_end && m_at[1] == '/')
                SkipLine();
            else if (c == '#' && AtLineStart())
                SkipLine();
            else if (c == '/' && m_at + 1 < m_end && m_at[1] == '*')
            {
                m_at += 2;
                while (m_at + 1 < m_end && !(m_at[0] == '*' && m_at[1] == '/'))
                    ++m_at;
                m_at = m_at + 1 < m_end ? m_at + 2 : m_end;
            }
            else
                break;
        }
    }
    void SkipLine()
    {
        while (m_at < m_end && *m_at != '\n')
            ++m_at;
    }
    // Looks back over blanks and tabs only: an indented '#' still starts a skipped line, while one
    // after other text is punctuation.
    bool AtLineStart() const
    {
        for (const char* p = m_at; p > m_text;)
        {
            --p;
            if (*p == '\n')
                return true;
            if (*p != ' ' && *p != '\t')
                return false;
        }
        return true;
    }

    const char* m_text;
    const char* m_end;
    // Its initialiser reads m_text, so it has to be declared after it.
    const char* m_at = m_text;
};

} // namespace

// Adds to whatever the table already holds, and those records count as earlier ids too. For
// example, MainFont "arial.ttf" becomes the id MainFont with the text arial.ttf.
void ParseResourceStrings(const char* text, size_t length, CDynamicArray<ResourceStringRecord>& table)
{
    if (!text)
        return;
    Tokens tokens(text, length);
    CString token, value;
    for (;;)
    {
        TokenKind kind = tokens.Next(token);
        if (kind == TokenKind::None)
            break;
        if (kind != TokenKind::Word)
            continue;
        // The value is consumed here whatever its kind, so a bare word in this place is not taken
        // as the next id. An id at the very end without a value is dropped.
        if (tokens.Next(value) == TokenKind::None)
            break;
        // Checked after the value was read; otherwise the value of a repeated id could be taken
        // for an id itself.
        bool repeated = false;
        for (const ResourceStringRecord& r : table)
            if (r.id == token)
            {
                repeated = true;
                break;
            }
        if (repeated)
        {
            LogError("%s%s", "Dublicate string Id: ", token.GetText());
            continue;
        }
        ResourceStringRecord& record = table.AddNew();
        record.id = token;
        record.text = value;
    }
}

bool LoadResourceStrings(const char* fileName)
{
    if (!fileName || s_loaded)
        return false;
    // Set before the read, so a failed read uses up the one load as well. A null file name does
    // not.
    s_loaded = true;
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (GetResourceReader()->ReadWholeResource(fileName, bytes, reported) != ResourceReadResult::Ok)
    {
        LogError("Resource strings: cannot read %s", fileName);
        return false;
    }
    ParseResourceStrings(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount(), s_table);
    return true;
}

// Ids that differ only in case are separate records when parsed, but here the earlier one wins.
// The text belongs to the table, so the pointer must not be kept past ClearResourceStrings.
const char* GetResourceString(const char* id)
{
    if (!id)
        return nullptr;
    for (const ResourceStringRecord& r : s_table)
        if (strcasecmp(r.id.GetText(), id) == 0)
            return r.text.GetText();
    return nullptr;
}

void ClearResourceStrings()
{
    s_table.RemoveAll();
    s_loaded = false;
}

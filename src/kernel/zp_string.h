#pragma once
// CString: the engine's one-pointer string. The pointer addresses the first
// character of a zero-terminated text in an engine heap buffer laid out as
// [share count byte][text][NUL] (length + 2 bytes); null is the empty text.
// Copies share the buffer until its count reaches 255, then copies get a private
// buffer. Every edit copies first while the buffer is shared. Share counts are
// plain bytes: a string and its sharers belong to one thread at a time.

#include <cstdint>

template <class T>
class CDynamicArray;

// A piece of a longer text, without terminator.
struct TextSlice
{
    const char* text = nullptr;
    uint32_t length = 0;

    // True when the C text has exactly the slice's length and the two agree
    // ignoring ASCII case.
    bool EqualNoCase(const char* other) const;
};

class CString
{
public:
    CString() = default;
    // Always allocates, also for null or "" (an allocated empty text).
    CString(const char* text);
    // [begin, end) when both are non-null and begin < end; otherwise null.
    CString(const char* begin, const char* end);
    CString(const CString& other);
    CString(CString&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
    ~CString() { Release(); }

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);

    // New buffer of the length holding length bytes of source (nothing copied
    // for a null source); built before the old text goes, so source may point
    // into this string.
    void Assign(uint32_t length, const char* source);
    // A fresh buffer (count 1, NUL at [length]) for the caller to fill and Attach.
    static char* AllocText(uint32_t length);
    // Releases the current text and takes over one made by AllocText.
    void Attach(char* text);
    // Stores a private copy of source without releasing the current text.
    void CopyText(uint32_t length, const char* source);
    // Writable text: null for null, the own text when not shared, else a private copy.
    char* MakeUnique();
    void Release();

    uint32_t GetLength() const;
    // Length + 1, or 0 when empty.
    uint32_t GetSize() const;
    bool IsEmpty() const { return !m_text || !m_text[0]; }
    // The text, "" when null.
    const char* GetText() const { return m_text ? m_text : ""; }
    // The held pointer itself, null when null.
    const char* GetPointer() const { return m_text; }
    // Holders of the buffer (0 for null); 255 means saturated.
    uint8_t GetShareCount() const { return m_text ? static_cast<uint8_t>(m_text[-1]) : 0; }

    CString& operator+=(const char* text);
    CString& operator+=(const CString& text) { return *this += text.m_text; }
    void Append(TextSlice slice);

    bool operator==(const CString& other) const { return *this == other.m_text; }
    bool operator==(const char* text) const;
    bool operator!=(const CString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool EqualNoCase(const char* text) const;

    // printf-style; the whole text is kept, whatever its length. Callers that
    // store the result in a field of fixed size cut it there themselves.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void MakeUpper();
    void MakeLower();

    // Editing. Positions are signed so that callers' -1 results stay harmless.
    void Insert(int position, const char* text, uint32_t length);
    void Insert(int position, const char* text);
    bool Delete(int position, int count);
    void Replace(char from, char to);
    bool KeepMid(int position, int count);
    bool DeleteLeft(uint32_t n);
    void Trim(const CString& set);
    // One character typed into a text field: 8 removes the last character,
    // other control codes (below 32) are ignored, the rest are appended.
    void TypeChar(uint8_t code);

    // Searching.
    int Find(const char* text, bool ignoreCase) const;
    // Scans from start up to and including the terminator, so 0 finds the
    // length. -1 for an empty string, a start outside the text, or no match.
    int FindChar(char character, int start) const;
    bool BeginsWith(const char* prefix) const;

    // Path edits; separators are '/' and '\\'. The searches for the last
    // separator or dot never look at the first character.
    void StripPath();
    void RemoveFileName();
    void AddTrailingBackslash();
    void RemoveExtension();
    void KeepExtension();
    void CollapseSlashes();

private:
    // Replaces the text with a new buffer holding head then tail.
    void Concat(const char* head, uint32_t headLength, const char* tail, uint32_t tailLength);

    char* m_text = nullptr;
};

static_assert(sizeof(CString) == sizeof(char*), "CString is one pointer wide");

CString operator+(const CString& left, const char* right);
CString operator+(const CString& left, const CString& right);

// Records of two strings; the second is released before the first.
struct StringPair
{
    CString name;
    CString value;
};

struct CStringPair
{
    CString first;
    CString second;
};

CString FormatCString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A copy in an engine heap block (length + 1 bytes) for MemFree; null for null.
char* StrDup(const char* text);

// Texts compared ignoring ASCII case, whatever the C locale says: only A..Z
// fold, every other byte compares as the unsigned byte it is. Null reads as
// "", so null and "" are equal.
bool TextEqualNoCase(const char* a, const char* b);
// Their order: the difference of the first bytes that differ once folded
// (below 0 when a sorts first), 0 when the texts are equal.
int TextCompareNoCase(const char* a, const char* b);
// Whether the text begins with the prefix; every text begins with "".
bool TextBeginsNoCase(const char* text, const char* prefix);

// Appends every non-empty piece between separators; the list is not cleared.
void SplitString(const char* text, char separator, CDynamicArray<CString>& list);
// Blanks and tabs skipped; "0x" or "#" and hex digits read as a 32-bit pattern;
// otherwise a signed decimal up to the first non-digit. Overlong numbers wrap
// as 32-bit two's complement. 0 for null or nothing to read.
int32_t StrToIntEx(const char* text);
// True when the path's last component has the extension (with or without its
// dot, ASCII case ignored); an empty or null extension matches no extension.
bool MatchFileExtension(const char* extension, const char* path);
// Every folder of the path exists or is created; false when one cannot be made
// or is in the way as a file. A leading separator names the root.
bool CreateDirectories(const char* path);
bool CreateFolderForFile(const char* filePath);
// Two 16-byte UUIDs equal in all four words.
bool GuidEqual(const void* a, const void* b);

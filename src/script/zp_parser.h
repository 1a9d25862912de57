#pragma once
// ZP_PARSER: the one tokenizer of every keyword-and-brace text format and of
// the pre-tokenised binary streams. A reader registers the keywords of its
// format (ids from 50 up), gives a text (SetText, or LoadFile which also runs
// the preprocessor) and pulls tokens, dispatching on the returned id.
//
// The text is not copied: it must stay alive while it is read and must end
// with a NUL byte, which is where the scanner stops.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// Token ids below 50 are the same for every format.
enum ZP_TOKEN_ID : int32_t
{
    TOKEN_END = 0,  // the NUL byte, or no text
    END_OF_DATA = 1,
    INVALID_TOKEN = 2,
    UNKNOWN = 3,
    SEPARATOR = 4,
    COMMENT = 5,
    BLOCK_IN = 6,
    BLOCK_OUT = 7,
    NUMBER = 8,
    STRING = 9,
    FLOAT_NUMBER = 10,
    LABEL = 11,
    OPEN_BRACKET = 12,
    CLOSE_BRACKET = 13,
    SQ_OPEN_BRACKET = 14,
    SQ_CLOSE_BRACKET = 15,
    EQUAL = 16,
    BOOL_EQUAL = 17,
    GREATER = 18,
    GREATER_OR_EQUAL = 19,
    LESSER = 20,
    LESSER_OR_EQUAL = 21,
    NOT_EQUAL = 22,
    MINUS = 23,
    PLUS = 24,
    MULTIPLY = 25,
    DIVIDE = 26,
    POWER = 27,
    MODUL = 28,
    INC = 29,
    DEC = 30,
    COMMA = 31,
    DOT = 32,
    AND = 33,
    SRC_FILE_NAME = 34,
    LINE_CODE = 35,
    LINEFEED = 36,
    BOOL_AND = 37,
    BOOL_OR = 38,
    BOOL_NEG = 39,
    INCADD = 40,
    DECADD = 41,
    MULTIPLYEQ = 42,
    DIVIDEEQ = 43,
    FILE_INCLUDE = 44,
    DEFINE = 45,
    RAWDATA = 46,
    IFNDEF = 47,
    ENDIF = 48,
    TOKEN_DOLLAR_WORD = 49,  // a word that begins with "$" and is no keyword
    FIRST_FORMAT_KEYWORD = 50,
};

// The names END_OF_DATA ... DEFINE of ids 1 to 45, for writers that print
// token names; null for any other id.
const char* GetTokenName(int32_t id);

constexpr uint32_t PARSER_HISTORY_SIZE = 16;
constexpr uint32_t PARSER_KEYWORD_BUCKETS = 512;
constexpr uint32_t PARSER_MACRO_BUCKETS = 128;
// Longest raw data block ("@", blank, u32 length, bytes).
constexpr uint32_t PARSER_MAX_RAW_DATA = 0x800000;
// NUL bytes of one text that each get a warning; a file in a two-byte
// encoding would otherwise flood the log.
constexpr uint32_t PARSER_NUL_WARNINGS = 8;
// Warnings and errors logged for one text; past them one error, ending in
// PARSER_MESSAGES_CUT, says that the rest are left out (a broken file would
// otherwise log every line).
constexpr uint32_t PARSER_MESSAGE_LIMIT = 100;
constexpr char PARSER_MESSAGES_CUT[] = "warnings and errors; the rest are not logged";

struct ZP_KEYWORD
{
    int32_t id;
    const char* word;       // the caller's static text
    const char* tokenName;  // the caller's static text
    uint32_t hash;          // ElfHashNoCase(word)
};

struct ZP_MACRO
{
    uint32_t hash = 0;
    CString name;
    CString value;
    CString file;  // the file that defined it
};

// "#define" macros: 128 buckets by the case-sensitive ElfHash; names compare
// exactly. A handle is bucket << 16 | index in the bucket, -1 for none.
class ZP_MACRO_TABLE
{
public:
    static constexpr int32_t NO_MACRO = -1;

    void Clear();
    bool IsEmpty() const { return m_count == 0; }
    // Adds a macro without value. An existing name warns and keeps its macro.
    // -1 for a null name or a full bucket.
    int32_t Define(const char* name, const char* fileName);
    int32_t Find(const char* name) const;
    bool SetValue(int32_t handle, const char* text);
    // The macro's value, or the default when the name is not defined.
    const char* GetValue(const char* name, const char* defaultText) const;
    const ZP_MACRO* Get(int32_t handle) const;

private:
    CDynamicArray<ZP_MACRO> m_buckets[PARSER_MACRO_BUCKETS];
    uint32_t m_count = 0;
};

// The user folder (an engine name; empty for none), which "#include" may
// read from besides the program folder and the folder of the file a load
// starts from. Set by the kernel once it knows the folder.
void SetIncludeUserFolder(const char* folder);

struct ZP_SOURCE_FILE;
struct PreprocessOutput;
struct IncludeScope;
class NulBlanker;

class ZP_PARSER
{
public:
    // The preprocessor flag adds "#file", "#include", "#define", "#ifndef",
    // "#endif" and the "@" raw data blocks.
    explicit ZP_PARSER(bool preprocessor = false);
    ~ZP_PARSER();
    ZP_PARSER(const ZP_PARSER&) = delete;
    ZP_PARSER& operator=(const ZP_PARSER&) = delete;

    // Frees the token text and removes every keyword, the standard ones too.
    void Reset();
    // The standard operator and directive words (done by the constructor).
    void AddStandardKeywords();

    // Length -1: up to the NUL. With a length, text[length] must be the NUL
    // and NUL bytes before it read as blanks, with a warning. An empty file
    // name reads "<unspecified>".
    // Keeps the binary mode and the keywords. A binary stream needs its length:
    // with -1 it would end at its first zero byte.
    void SetText(const char* text, int32_t length, const CString& fileName = CString());
    void SetBinaryMode(bool binary);
    bool IsBinaryMode() const { return m_binaryMode != 0; }
    // Line mode skips comments, line codes and line feeds and counts lines.
    void SetLineMode(bool on) { m_lineMode = on ? 1 : 0; }
    bool GetLineMode() const { return m_lineMode != 0; }
    bool HasPreprocessor() const { return m_preprocessor != 0; }
    // With exponent numbers on, a decimal word with an exponent ("1e3",
    // "2.5E-4", "1e+3") is one FLOAT_NUMBER, sign and all; off, the word
    // stays UNKNOWN and a sign after its "e" starts the next token.
    void SetExponentNumbers(bool on) { m_exponentNumbers = on ? 1 : 0; }
    bool GetExponentNumbers() const { return m_exponentNumbers != 0; }

    // The first registration of a word wins, whatever id a later one carries.
    void AddKeyword(int32_t id, const char* word, const char* tokenName);
    // Index into the keyword list (not the id) by a linear search ignoring
    // case; -1 when absent or for null.
    int32_t FindKeyword(const char* word) const;
    uint32_t GetKeywordCount() const { return m_keywords.GetCount(); }
    const ZP_KEYWORD& GetKeyword(uint32_t index) const { return m_keywords[index]; }

    int32_t GetToken();
    // Back to the start of the last token read; up to 16 steps. Token text and
    // id keep the last token.
    bool UngetToken();
    // The next token's text, "" when it has none; the id is not checked.
    const char* GetString();
    int32_t GetInt();
    float GetFloat();
    // On "{": start = right after it, end = start of the matching "}" (the text
    // end when the text ends first); true. Otherwise the token is put back.
    bool SkipBlock(const char*& blockStart, const char*& blockEnd);
    // Saves the read state (not file name and line number). The token text
    // buffer goes with the saved state.
    void PushState();
    bool PopState();

    // "%s(%d) : " with file name and line, then the message (at most 1024
    // bytes in all), to the warning or error log.
    void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ErrorUnrecognizedToken();

    // Reads the file and its includes through the resource reader, runs the
    // preprocessor and stores the result. An include is looked for beside the
    // including file, then by its name in the working folder; a name outside
    // the program folder, the user folder and the folder of fileName is
    // refused. The result goes (engine heap, NUL-terminated, the caller frees
    // it with MemFree) to *outBuffer; null on failure. With
    // setText the parser reads it next; otherwise, and on failure, the
    // parser's read state stays as it was.
    bool LoadFile(const char* fileName, char** outBuffer, bool setText);

    // The last token. In text mode the text is owned and NUL-terminated; in
    // binary mode it points into the stream. Never null.
    const char* GetTokenText() const { return m_tokenText ? m_tokenText : ""; }
    // `text` between the quote marks that read it back as one quoted token:
    // '"', or '\'' for a text that holds a '"' (one that was read between
    // single quotes). Null reads as the empty text.
    static std::string Quoted(const char* text);
    uint32_t GetTokenLength() const { return m_tokenLength; }
    int32_t GetLastToken() const { return m_lastToken; }
    // Line breaks inside the last comment, or lines skipped by the last
    // GetToken in line mode.
    int32_t GetLineCount() const { return m_lineCount; }
    // Faults met while reading in this parser's life: NUL bytes read as blanks
    // (they end no text before its end) and tokens cut off by the end of the
    // text. A reader compares the count before and after it reads.
    uint32_t GetReadFaults() const { return m_readFaults; }
    int32_t GetLineNumber() const { return m_lineNumber; }
    void SetLineNumber(int32_t line) { m_lineNumber = line; }
    const CString& GetFileName() const { return m_fileName; }
    int32_t GetBinaryInt() const { return m_binaryInt; }
    float GetBinaryFloat() const { return m_binaryFloat; }

    const char* GetTextStart() const { return m_start; }
    const char* GetTextEnd() const { return m_end; }
    const char* GetPosition() const { return m_position; }
    // Moves the read position inside the text (clamped to it); the history
    // is cleared.
    void SetPosition(const char* position);

    ZP_MACRO_TABLE& GetMacros() { return m_macros; }
    const ZP_MACRO_TABLE& GetMacros() const { return m_macros; }

private:
    struct SavedState
    {
        char* tokenText;
        const char* position;
        const char* start;
        const char* end;
        uint32_t tokenCapacity;
        uint32_t tokenLength;
        uint32_t historyCount;
        uint32_t historyHead;
        uint32_t history[PARSER_HISTORY_SIZE];
        int32_t lastToken;
        int32_t lineCount;
        uint8_t binaryMode;
    };

    static bool IsDirectiveId(int32_t id);
    int32_t NextToken();
    int32_t ScanToken();
    int32_t ReadBinaryToken();
    int32_t ScanRawData(const char* at);
    int32_t ScanQuoted(const char* at, char quote);
    int32_t ScanLineComment(const char* at);
    bool IsInnerNul(const char* at);
    void SetTokenTextBlankingNuls(const char* text, uint32_t length, bool hadNul);
    int32_t ScanBlockComment(const char* at);
    // The first stop or otherStop character at or after q, or the text's
    // end; NUL bytes inside the text are passed and set hadNul.
    const char* FindStop(const char* q, char stop, char otherStop, bool& hadNul);
    // Takes the text from body to q as the token and moves past its closer of
    // closerLength characters; where the text ended first (q at the end) the
    // token keeps only its start and unterminated is warned: false.
    bool EndDelimited(const char* body, const char* q, bool hadNul, uint32_t closerLength, const char* unterminated);
    // No token text and nothing left to read: END_OF_DATA.
    int32_t DropToEnd();
    int32_t ScanWord(const char* at, int32_t id);
    // A real number's value, or 0 with a warning naming text when it is not
    // finite: nothing a file holds may be NaN or infinite.
    float FiniteReal(float value, const char* text);
    // Logs a warning or error of the current text while it is within
    // PARSER_MESSAGE_LIMIT, and the one line that says the rest are left out.
    void Report(bool error, const char* format, va_list args);
    int32_t StopBinary(const char* at);
    void RecordTokenStart(const char* at);
    void ClearHistory();
    const char* LastTokenStart() const;
    void SetTokenText(const char* text, uint32_t length);
    void GrowTokenText(uint32_t length);
    void FreeTokenText();
    void ScanWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));

    enum class SourceRead
    {
        Read,
        AlreadyRead,
        NotFound,
        Failed,
    };
    SourceRead ReadSourceFile(ZP_SOURCE_FILE& record, IncludeScope& scope, uint32_t depth);
    bool ReadIncludes(ZP_SOURCE_FILE& record, IncludeScope& scope, uint32_t depth);
    void ReadDefines(ZP_SOURCE_FILE& record);
    bool Preprocess(ZP_SOURCE_FILE& record, PreprocessOutput& out);
    // Whether preprocessing could change the text: macros to expand, or a
    // directive word anywhere in it.
    bool MayChangeText(const char* body, const char* end) const;
    bool AppendSource(PreprocessOutput& out, const char* from, const char* to, NulBlanker& nuls);
    void SetRecordText(const ZP_SOURCE_FILE& record);

    uint8_t m_binaryMode = 0;
    int32_t m_binaryInt = 0;
    float m_binaryFloat = 0.0f;
    const char* m_position = nullptr;
    const char* m_start = nullptr;
    const char* m_end = nullptr;
    char* m_tokenText = nullptr;
    CDynamicArray<ZP_KEYWORD> m_keywords;
    uint32_t m_tokenCapacity = 0;
    uint32_t m_tokenLength = 0;
    uint32_t m_historyCount = 0;
    uint32_t m_historyHead = 0;
    int32_t m_lastToken = 0;
    int32_t m_lineCount = 0;
    uint8_t m_lineMode = 0;
    uint8_t m_preprocessor = 0;
    uint8_t m_exponentNumbers = 0;
    // Set while the preprocessor scans, so that a broken token is reported
    // once, by the reader of the result.
    uint8_t m_quiet = 0;
    // Set when a format gives a directive's id to a word of its own: the
    // preprocessor then cannot find directives by their standard words.
    uint8_t m_otherDirectiveWords = 0;
    // See GetReadFaults; and the warnings about NUL bytes since the text was
    // set.
    uint32_t m_readFaults = 0;
    uint32_t m_nulWarnings = 0;
    // Warnings and errors of the current text, up to one past the limit.
    uint32_t m_messages = 0;
    ZP_MACRO_TABLE m_macros;
    uint32_t m_history[PARSER_HISTORY_SIZE] = {};
    CDynamicArray<SavedState> m_savedStates;
    // A bucket entry carries its keyword's hash, id and word, so that a
    // lookup never reaches into the keyword list.
    struct KeywordSlot
    {
        uint32_t hash;
        int32_t index;
        int32_t id;
        const char* word;
    };
    CDynamicArray<KeywordSlot> m_buckets[PARSER_KEYWORD_BUCKETS];
    CString m_fileName;
    int32_t m_lineNumber = 1;
};

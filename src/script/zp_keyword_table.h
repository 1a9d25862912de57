#pragma once
// KeywordTable: the keywords of one record reader, each described once. A row
// gives the keyword's token, its word and token name (for readers that
// register their own words), and how its value is read: into a member of the
// record as a text, an integer, a real, a flag or through a small conversion,
// or by a reader function for the irregular statements. The table registers
// the words in row order and finds a token's row through an index sorted once.
//
// A row of kind Word only registers its word (the block reader handles the
// token itself, or nothing reads it); a row of kind Alias registers another
// word for the token of an earlier row. Neither is found by Find.

#include "script/zp_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

enum class KeywordValue : uint8_t
{
    Word,
    Alias,
    Text,
    TextId,
    Int,
    Real,
    Flag,
    Set,
    Value,
    Call,
    Skip,
};

// What a row says about its keyword, without its reader.
struct KeywordWord
{
    int32_t token = 0;
    const char* word = nullptr;       // null where another list registers it
    const char* tokenName = nullptr;
    KeywordValue value = KeywordValue::Word;
    // A number the reader gives its own meaning (the kind an effect keyword
    // makes of its profile, a flag bit ...); 0 for none.
    int32_t tag = 0;

    bool Reads() const { return value != KeywordValue::Word && value != KeywordValue::Alias; }
};

// The context of readers that need nothing besides the record.
struct KeywordNoContext
{
};

template <typename Record, typename Context = KeywordNoContext>
struct KeywordRow : KeywordWord
{
    using Reader = void (*)(ZP_PARSER&, Record&, Context&);
    Reader read = nullptr;
};

// The value readers every format shares.
inline bool KeywordNonZero(ZP_PARSER& parser) { return parser.GetInt() != 0; }

// Builders of the rows of one table: Rows::Text<&Record::member>(token,
// "word", "TOKEN_NAME") and so on.
template <typename Record, typename Context = KeywordNoContext>
struct KeywordRows
{
    using Row = KeywordRow<Record, Context>;

    static constexpr Row Make(int32_t token, const char* word, const char* tokenName, KeywordValue value,
                              typename Row::Reader read, int32_t tag)
    {
        Row row;
        row.token = token;
        row.word = word;
        row.tokenName = tokenName;
        row.value = value;
        row.tag = tag;
        row.read = read;
        return row;
    }

    static constexpr Row Word(int32_t token, const char* word, const char* tokenName)
    {
        return Make(token, word, tokenName, KeywordValue::Word, nullptr, 0);
    }
    static constexpr Row Alias(int32_t token, const char* word, const char* tokenName)
    {
        return Make(token, word, tokenName, KeywordValue::Alias, nullptr, 0);
    }
    // The keyword is read and its statement has no value.
    static constexpr Row Skip(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::Skip, &ReadNothing, tag);
    }
    // member = the next token's text.
    template <auto Member>
    static constexpr Row Text(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::Text, &ReadText<Member>, tag);
    }
    template <auto Member>
    static constexpr Row Int(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::Int, &ReadInt<Member>, tag);
    }
    template <auto Member>
    static constexpr Row Real(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::Real, &ReadReal<Member>, tag);
    }
    // member = true; the keyword has no value.
    template <auto Member>
    static constexpr Row Flag(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::Flag, &SetValue<Member, true>, tag);
    }
    // member = value; the keyword has no value of its own.
    template <auto Member, auto Value>
    static constexpr Row Set(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::Set, &SetValue<Member, Value>, tag);
    }
    // member = Get(parser), or Get(parser, member) for a conversion that
    // decides itself whether it changes the member.
    template <auto Member, auto Get>
    static constexpr Row Value(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::Value, &ReadValue<Member, Get>, tag);
    }
    // As Value, for a text id looked up in the texts.
    template <auto Member, auto Lookup>
    static constexpr Row TextId(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::TextId, &ReadValue<Member, Lookup>, tag);
    }
    // Reader(parser, record) or Reader(parser, record, context).
    template <auto Reader>
    static constexpr Row Call(int32_t token, const char* word, const char* tokenName, int32_t tag = 0)
    {
        return Make(token, word, tokenName, KeywordValue::Call, &ReadCall<Reader>, tag);
    }

private:
    static void ReadNothing(ZP_PARSER&, Record&, Context&) {}
    template <auto Member>
    static void ReadText(ZP_PARSER& parser, Record& record, Context&)
    {
        record.*Member = parser.GetString();
    }
    template <auto Member>
    static void ReadInt(ZP_PARSER& parser, Record& record, Context&)
    {
        record.*Member = parser.GetInt();
    }
    template <auto Member>
    static void ReadReal(ZP_PARSER& parser, Record& record, Context&)
    {
        record.*Member = parser.GetFloat();
    }
    template <auto Member, auto Value>
    static void SetValue(ZP_PARSER&, Record& record, Context&)
    {
        record.*Member = Value;
    }
    template <auto Member, auto Get>
    static void ReadValue(ZP_PARSER& parser, Record& record, Context&)
    {
        if constexpr (std::is_invocable_v<decltype(Get), ZP_PARSER&>)
            record.*Member = Get(parser);
        else
            Get(parser, record.*Member);
    }
    template <auto Reader>
    static void ReadCall(ZP_PARSER& parser, Record& record, Context& context)
    {
        if constexpr (std::is_invocable_v<decltype(Reader), ZP_PARSER&, Record&, Context&>)
            Reader(parser, record, context);
        else
            Reader(parser, record);
    }
};

template <typename Record, typename Context = KeywordNoContext>
class KeywordTable
{
public:
    using Row = KeywordRow<Record, Context>;

    template <size_t N>
    explicit KeywordTable(const Row (&rows)[N]) : m_rows(rows, N)
    {
        for (const Row& row : m_rows)
            if (row.Reads())
                m_index.push_back(&row);
        std::stable_sort(m_index.begin(), m_index.end(),
                         [](const Row* a, const Row* b) { return a->token < b->token; });
    }

    // The words in row order (the first registration of a word wins).
    void Register(ZP_PARSER& parser) const
    {
        for (const Row& row : m_rows)
            if (row.word)
                parser.AddKeyword(row.token, row.word, row.tokenName);
    }

    // The row that reads the token; null for none.
    const Row* Find(int32_t token) const
    {
        auto at = std::lower_bound(m_index.begin(), m_index.end(), token,
                                   [](const Row* row, int32_t wanted) { return row->token < wanted; });
        return at != m_index.end() && (*at)->token == token ? *at : nullptr;
    }

    // Reads the statement of the token that was just read: the row that read
    // it, or null (nothing read) when no row reads the token.
    const Row* Read(ZP_PARSER& parser, Record& record, int32_t token, Context& context) const
    {
        const Row* row = Find(token);
        if (row)
            row->read(parser, record, context);
        return row;
    }
    const Row* Read(ZP_PARSER& parser, Record& record, int32_t token) const
        requires std::is_same_v<Context, KeywordNoContext>
    {
        KeywordNoContext none;
        return Read(parser, record, token, none);
    }

    std::span<const Row> GetRows() const { return m_rows; }
    std::vector<KeywordWord> GetWords() const { return std::vector<KeywordWord>(m_rows.begin(), m_rows.end()); }

private:
    std::span<const Row> m_rows;
    std::vector<const Row*> m_index;
};

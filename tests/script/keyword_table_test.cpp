// Keyword tables: the rows register their words in order, a token finds its
// row whatever the rows' order, each value kind reads into its member, an
// alias's word reads as its token's row, and a token no row reads (a
// word-only row, an unknown id) reads nothing.
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace keyword_table {

struct Record
{
    CString text;
    int32_t number = 0;
    float real = 0.0f;
    bool flag = false;
    int32_t kind = 0;
    int32_t twice = 0;
    CString looked;
    std::string calls;
};

struct Reading
{
    int32_t seen = 0;
};

CString Upper(ZP_PARSER& parser)
{
    CString text = parser.GetString();
    text.MakeUpper();
    return text;
}

// Changes the member only for a word that is not "keep".
void LookUp(ZP_PARSER& parser, CString& field)
{
    CString id = parser.GetString();
    if (!id.EqualNoCase("keep"))
        field = CString("text of ") + id;
}

void Twice(ZP_PARSER& parser, Record& r) { r.twice = 2 * parser.GetInt(); }
void Counted(ZP_PARSER&, Record& r, Reading& reading)
{
    ++reading.seen;
    r.calls += "counted ";
}

using Rows = KeywordRows<Record, Reading>;

// Tokens out of order, as registration orders often are.
constexpr Rows::Row kRows[] = {
    Rows::Int<&Record::number>(70, "number", "NUMBER_WORD"),
    Rows::Text<&Record::text>(55, "text", "TEXT_WORD"),
    Rows::Real<&Record::real>(61, "real", "REAL_WORD"),
    Rows::Flag<&Record::flag>(52, "flag", "FLAG_WORD", 9),
    Rows::Set<&Record::kind, 4>(64, "kind", "KIND_WORD"),
    Rows::Value<&Record::text, Upper>(66, "upper", "UPPER_WORD"),
    Rows::TextId<&Record::looked, LookUp>(67, "lookup", "LOOKUP_WORD"),
    Rows::Call<Twice>(58, "twice", "TWICE_WORD"),
    Rows::Call<Counted>(59, "counted", "COUNTED_WORD"),
    Rows::Skip(60, "skip", "SKIP_WORD"),
    Rows::Word(51, "block", "BLOCK_WORD"),
    Rows::Alias(70, "count", "NUMBER_WORD"),
};

const KeywordTable<Record, Reading>& Table()
{
    static const KeywordTable<Record, Reading> table(kRows);
    return table;
}

TEST(KeywordTable, RowsRegisterTheirWordsInOrder)
{
    ZP_PARSER parser;
    const uint32_t standard = parser.GetKeywordCount();
    Table().Register(parser);
    ASSERT_EQ(parser.GetKeywordCount(), standard + 12u);
    for (uint32_t i = 0; i < 12; ++i)
    {
        const ZP_KEYWORD& keyword = parser.GetKeyword(standard + i);
        EXPECT_EQ(keyword.id, kRows[i].token) << i;
        EXPECT_STREQ(keyword.word, kRows[i].word) << i;
        EXPECT_STREQ(keyword.tokenName, kRows[i].tokenName) << i;
    }
}

TEST(KeywordTable, EachKindReadsItsMemberAndOtherTokensReadNothing)
{
    ZP_PARSER parser;
    Table().Register(parser);
    const std::string text = "number 12 text \"two words\" real 2.5 flag kind lookup keep lookup id7 twice 21 "
                             "counted counted skip 99 count 5 block 6 unknown 8 upper low";
    parser.SetText(text.c_str(), int32_t(text.size()));
    Record r;
    Reading reading;
    std::string unread;
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
    {
        const Rows::Row* row = Table().Read(parser, r, token, reading);
        if (!row)
            unread += std::string(parser.GetTokenText()) + " ";
        else if (row->tag)
            r.kind += row->tag;
    }
    // "skip" reads nothing after it, so its 99 is a token of its own; the
    // alias's word reads as its token's row, the word-only row reads nothing.
    EXPECT_EQ(unread, "99 block 6 unknown 8 ");
    EXPECT_EQ(r.number, 5);
    EXPECT_STREQ(r.text.GetText(), "LOW");
    EXPECT_FLOAT_EQ(r.real, 2.5f);
    EXPECT_TRUE(r.flag);
    EXPECT_EQ(r.kind, 4) << "the flag's tag 9 is added before kind sets 4";
    EXPECT_STREQ(r.looked.GetText(), "text of id7");
    EXPECT_EQ(r.twice, 42);
    EXPECT_EQ(reading.seen, 2);
    EXPECT_EQ(r.calls, "counted counted ");
}

TEST(KeywordTable, FindKnowsEveryReadingRowWhateverItsPlace)
{
    for (const Rows::Row& row : kRows)
    {
        const Rows::Row* found = Table().Find(row.token);
        if (row.value == KeywordValue::Word)
            EXPECT_EQ(found, nullptr) << row.word;
        else if (row.value == KeywordValue::Alias)
            EXPECT_EQ(found, &kRows[0]) << row.word;
        else
            EXPECT_EQ(found, &row) << row.word;
    }
    for (int32_t token : {0, 50, 53, 71, 1000})
        EXPECT_EQ(Table().Find(token), nullptr) << token;
    EXPECT_EQ(Table().GetWords().size(), 12u);
}

} // namespace keyword_table

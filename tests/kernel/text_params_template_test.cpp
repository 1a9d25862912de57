#include "kernel/zp_text_params.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Expand(const char* textTemplate, TEXT_PARAM* provider)
{
    CString out;
    ExpandTextTemplate(out, CString(textTemplate), provider);
    return out.GetText();
}

// Answers every name with the name and flags it was asked with, so a test
// sees exactly what the scanner passed on.
class EchoParam : public TEXT_PARAM
{
public:
    void GetValue(CString& out, TextSlice name, int32_t flags) override
    {
        out = CString(name.text, name.text + name.length);
        out += FormatCString("/%d", flags);
    }
};

// Knows no names: answers null.
class SilentParam : public TEXT_PARAM
{
public:
    void GetValue(CString& out, TextSlice, int32_t) override { out = CString(); }
};

// A game object that answers for its own names and hands the rest on.
class UnitParam : public TEXT_PARAM
{
public:
    explicit UnitParam(TEXT_PARAM* next) : m_next(next) {}
    void GetValue(CString& out, TextSlice name, int32_t flags) override
    {
        if (name.EqualNoCase("hp"))
            out = IntToText(-12, flags);
        else if (name.EqualNoCase("name"))
            out = CString("Orc");
        else if (m_next)
            m_next->GetValue(out, name, flags);
        else
            out = CString();
    }

private:
    TEXT_PARAM* m_next;
};

} // namespace

TEST(TextTemplate, PrefixesShapeNumbers)
{
    struct Case
    {
        int32_t value;
        const char* textTemplate;
        const char* expected;
    };
    const Case cases[] = {
        {5, "$(n)", "5"},
        {5, "+$(n)", "+5"},
        {5, "-$(n)", "-5"},
        {5, "*$(n)", "5"},
        {-5, "$(n)", "-5"},
        {-5, "+$(n)", "-5"},
        {-5, "-$(n)", "+5"},
        {-5, "*$(n)", "5"},
        {0, "+$(n)", "+0"},
        {0, "-$(n)", "+0"},
        {-2147483647 - 1, "*$(n)", "-2147483648"},
        {5, "a+$(n)b", "a+5b"},
        {5, "x++$(n)", "x++5"},
        {5, "($(n))", "(5)"},
        // The sign may also follow the dollar sign: both spellings are in use.
        {5, "$+(n)", "+5"},
        {5, "$-(n)", "-5"},
        {5, "$*(n)", "5"},
        {-5, "$+(n)", "-5"},
        {-5, "$-(n)", "+5"},
        {-5, "$*(n)", "5"},
        {0, "$-(n)", "+0"},
        {5, "Strength $+(n) and +$(n)", "Strength +5 and +5"},
        {5, "+$+(n)", "++5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.textTemplate);
        TEXT_PARAM_INT n("n", c.value);
        EXPECT_EQ(Expand(c.textTemplate, &n), c.expected);
    }
}

TEST(TextTemplate, ScannerCases)
{
    EchoParam echo;
    struct Case
    {
        const char* textTemplate;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"$(a) and $(b)", "a/0 and b/0"},
        {"+$(a)-$(b)*$(c)", "a/1b/3c/4"},
        {"$(Hit Points)", "Hit Points/0"},
        {"$()", "/0"},
        // Literal dollars and brackets.
        {"$ (a)", "$ (a)"},
        {"cost $5 (each)", "cost $5 (each)"},
        {"(a) b)", "(a) b)"},
        {"$", "$"},
        {"a$", "a$"},
        {"(", "("},
        // An unclosed placeholder stays as written.
        {"x $(open", "x $(open"},
        // A second opening abandons the first.
        {"$(a $(b)", "$(a b/0"},
        {"$($(a))", "$(a/0)"},
        // A prefix of its own in front of the second opening.
        {"$(a-$(b)", "$(ab/3"},
        {"$(a)$(b)", "a/0b/0"},
        {"$(a)+$(b)", "a/0b/1"},
        {"+ $(a)", "+ a/0"},
        // The sign after the dollar sign.
        {"$+(a)$-(b)$*(c)", "a/1b/3c/4"},
        {"x$+(a)y", "xa/1y"},
        {"$(a)$+(b)", "a/0b/1"},
        {"$(a $-(b)", "$(a b/3"},
        {"$+ (a)", "$+ (a)"},
        {"$%(a)", "$%(a)"},
        {"+(a)", "+(a)"},
        {"$+", "$+"},
        {"$+(open", "$+(open"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.textTemplate);
        EXPECT_EQ(Expand(c.textTemplate, &echo), c.expected);
    }
}

TEST(TextTemplate, NullAnswersKeepThePlaceholderEmptyAnswersRemoveIt)
{
    SilentParam silent;
    EXPECT_EQ(Expand("a -$(x) b", &silent), "a -$(x) b");
    EXPECT_EQ(Expand("a -$(x) b", nullptr), "a -$(x) b");

    TEXT_PARAM_STRING nullValue("s", CString());
    EXPECT_EQ(Expand("[$(s)]", &nullValue), "[$(s)]");
    EXPECT_EQ(Expand("[$(other)]", &nullValue), "[]");

    TEXT_PARAMS list;
    list.AddInt("known", 3);
    EXPECT_EQ(Expand("[$(unknown)|+$(KNOWN)]", &list), "[|+3]");
    EXPECT_EQ(Expand("a $+(x) b", &silent), "a $+(x) b");
    EXPECT_EQ(Expand("[$-(unknown)|$+(KNOWN)]", &list), "[|+3]");
}

TEST(TextTemplate, SingleParametersMatchTheWholeNameIgnoringCase)
{
    TEXT_PARAM_STRING who("Name", CString("Ayla"));
    EXPECT_EQ(Expand("$(name) $(NAME) $(Nam) $(Names)", &who), "Ayla Ayla  ");
    // A text answer ignores the prefix flags, and the prefix goes with it.
    EXPECT_EQ(Expand("x-$(name)", &who), "xAyla");
    TEXT_PARAM_STRING empty("e", CString(""));
    EXPECT_EQ(Expand("<$(e)>", &empty), "<>");
}

TEST(TextTemplate, ListsAnswerWithTheirFirstMatchingItem)
{
    TEXT_PARAMS list;
    list.AddInt("dmg", 4);
    list.AddFloat("speed", 2.5f);
    list.AddString("who", CString("Ayla"));
    list.AddInt("DMG", 9);
    ASSERT_NE(list.GetHead(), nullptr);
    EXPECT_STREQ(list.GetHead()->GetName(), "DMG");
    // The item pushed last sits in front.
    EXPECT_EQ(Expand("$(who): -$(dmg) at +$(speed)", &list), "Ayla: -9 at +2.5");
    list.Clear();
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(Expand("$(dmg)", &list), "");
    list.Push(nullptr);
    EXPECT_EQ(list.GetHead(), nullptr);
}

TEST(TextTemplate, ProvidersNest)
{
    TEXT_PARAMS list;
    list.AddInt("gold", 150);
    list.AddString("name", CString("list name"));
    UnitParam unit(&list);
    EXPECT_EQ(Expand("$(name) has *$(hp) hp, -$(hp) and $(gold) gold; $(none).", &unit),
                     "Orc has 12 hp, +12 and 150 gold; .");

    // A list whose item is a whole provider of its own.
    class UnitItem : public TEXT_PARAMS_ITEM
    {
    public:
        UnitItem() : TEXT_PARAMS_ITEM("hp") {}
        void GetValue(CString& out, TextSlice name, int32_t flags) override { m_unit.GetValue(out, name, flags); }

    private:
        UnitParam m_unit{nullptr};
    };
    TEXT_PARAMS outer;
    outer.Push(new UnitItem);
    EXPECT_EQ(Expand("+$(hp) $(name)", &outer), "-12 ");
}

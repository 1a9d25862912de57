// Scene-object field tables: one row per field drives reading, writing,
// copying, keyword registration and the editor page.

#include "geometry/zp_go_fields.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"
#include "text_gui_support.h"

#include "kernel/zp_globals.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace geometry_test;

namespace {

// A block class of every row form the tables use.
class FieldSample : public ZPIGObject
{
public:
    // The rows are static, so they are built on the first call and outlive each table returned
    // from here.
    static GoFieldTable Fields()
    {
        using S = FieldSample;
        static const GoField rows[] = {
            GoSharedUid(),
            GoSharedDwFlags(true),
            GoMemberField<&S::count>(9001, "count").Edit(11),
            GoSetterField<&S::speed, &S::SetSpeed>(9002, "speed").Edit(12, "%.2f"),
            GoMemberField<&S::texture>(9003, "texture").When([](const ZPIGObject& o) {
                // The cast holds only while this table is used with FieldSample objects, since the
                // predicate receives the base class. While texture is empty its line is left out
                // of the written text.
                return !static_cast<const S&>(o).texture.IsEmpty();
            }),
            GoMemberField<&S::loop>(9004, "loop").Ends(';').Check(13),
            GoMemberField<&S::extent>(9005, "extent"),
            GoMemberField<&S::offset>(9006, "offset", GoFieldKind::Vec3Space).NoCopy(),
            GoMemberField<&S::fuzzy>(9007, "fuzzy", GoFieldKind::Flag),
            GoMemberField<&S::older>(9008, "older").NotWritten(),
            GoCopiedMember<&S::runState>(),
        };
        return rows;
    }
    // Negative values become 0. The speed row names this setter, so a value from a file or from
    // the editor page cannot get past the clamp, while tests that assign speed directly do.
    void SetSpeed(float value) { speed = value < 0.0f ? 0.0f : value; }

    int32_t count = 0;
    float speed = 0.0f;
    CString texture;
    bool loop = false;
    Vector3 extent;
    Vector3 offset;
    bool fuzzy = false;
    int32_t older = 0;
    // Its row gives neither token nor word, so the value travels through CopyGoFields but never
    // appears in the text.
    int32_t runState = 0;
};

std::string Written(FieldSample& object)
{
    // WriteGoFields allocates the text and updates both pointer and length. The caller owns the
    // buffer and must release it with MemFree, which is why the text is first copied into a
    // string.
    char* buffer = nullptr;
    uint32_t length = 0;
    WriteGoFields(FieldSample::Fields(), object, buffer, length, nullptr);
    std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    return text;
}

// Reads every line of text by the table, as a block reader does.
void ReadAll(FieldSample& object, const std::string& text)
{
    // The words must be registered before the first GetToken, because ReadGoField finds its row by
    // the token number the parser returns. It takes the row's values from the same parser, which
    // leaves the loop at the next keyword.
    ZP_PARSER parser;
    RegisterGoFields(FieldSample::Fields(), parser);
    parser.SetText(text.c_str(), int32_t(text.size()));
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA && token != INVALID_TOKEN; token = parser.GetToken())
        ReadGoField(FieldSample::Fields(), object, token, parser);
}

} // namespace

TEST(GoFields, TheRowsWriteTheirLinesInTableOrderAndReadThemBack)
{
    FieldSample object;
    object.uid.serial = 4;
    object.uid.object = 9;
    // The top bit is set so that a signed print would show: the line must read 2147483649, not a
    // negative number.
    object.dwflags = 0x80000001u;
    object.count = -3;
    object.speed = 1.5f;
    object.loop = true;
    object.extent = Vector3(1, 2, 3);
    object.offset = Vector3(4, 5, 6);
    object.fuzzy = true;
    object.older = 7;
    const std::string text = Written(object);
    // The kinds differ in form: extent is joined by commas, offset by spaces, loop ends in a
    // semicolon and fuzzy is a bare word. No texture line appears because the string is empty, and
    // older is missing although it holds 7.
    EXPECT_EQ(text, "\tuid 4 9\r\n\tdwflags 2147483649\r\n\tcount -3\r\n\tspeed 1.500000\r\n\tloop 1;\r\n"
                    "\textent 1.000000,2.000000,3.000000\r\n\toffset 4.000000 5.000000 6.000000\r\n\tfuzzy\r\n");

    FieldSample back;
    // The added speed line comes after the written one, so the later value wins: 1.5 is read
    // first, then -2 is clamped to 0.
    ReadAll(back, text + "\tolder 5\r\n\ttexture \"a b.tga\"\r\n\tspeed -2\r\n");
    EXPECT_EQ(back.count, -3);
    EXPECT_EQ(back.speed, 0.0f) << "read through the setter, which clamps";
    EXPECT_TRUE(back.loop);
    EXPECT_EQ(back.extent.z, 3.0f);
    EXPECT_EQ(back.offset.y, 5.0f);
    EXPECT_TRUE(back.fuzzy);
    EXPECT_EQ(back.older, 5) << "a row not written is still read";
    EXPECT_STREQ(back.texture.GetText(), "a b.tga");
    // With a texture read in, the row's condition now holds and its line is written.
    EXPECT_NE(Written(back).find("\ttexture \"a b.tga\"\r\n"), std::string::npos);
}

TEST(GoFields, CopyingTakesTheCopiedRowsOnly)
{
    FieldSample from;
    from.count = 5;
    from.speed = 2.0f;
    from.offset = Vector3(1, 1, 1);
    from.runState = 8;
    from.uid.serial = 77;
    FieldSample to;
    CopyGoFields(FieldSample::Fields(), from, to);
    EXPECT_EQ(to.count, 5);
    EXPECT_EQ(to.speed, 2.0f);
    EXPECT_EQ(to.runState, 8);
    EXPECT_EQ(to.offset.x, 0.0f) << "a NoCopy row stays";
    EXPECT_NE(to.uid.serial, 77u) << "the shared lines are not copied";
}

TEST(GoFields, TheEditorPageShowsAndTakesTheRowsControls)
{
    class PageGui : public TextKeepingGui
    {
    public:
        intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override
        {
            // The made-up handle encodes both page and control: control 11 on page 3 becomes 3 *
            // 100 + 11 = 311, the key under which its text is found below.
            if (message == kGoPanelFindControl)
                return index * 100 + wparam;
            if (message == kGoPanelSetCheck)
                checks[index] = int32_t(wparam);
            (void)lparam;
            return 0;
        }
        std::map<int32_t, int32_t> checks;
    } gui;
    // The field functions take no gui argument and reach it through g_gui, so it must point here
    // before the first call.
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    FieldSample object;
    object.count = 12;
    object.speed = 0.25f;
    object.loop = true;
    FillGoFieldControls(FieldSample::Fields(), object, 3);
    EXPECT_EQ(gui.texts[311], "12");
    EXPECT_EQ(gui.texts[312], "0.25");
    EXPECT_EQ(gui.checks[313], 1);

    gui.texts[50] = "-4.5";
    // 50 is the control whose text is read and 12 the row's control number. Speed held 0.25, so
    // the 0 can only come from the clamped -4.5.
    EXPECT_TRUE(OnGoFieldEvent(FieldSample::Fields(), object, kGoPanelTextEdited, 50, 12, 0));
    EXPECT_EQ(object.speed, 0.0f) << "the page sets through the setter too";
    gui.texts[50] = "31";
    EXPECT_TRUE(OnGoFieldEvent(FieldSample::Fields(), object, kGoPanelTextEdited, 50, 11, 0));
    EXPECT_EQ(object.count, 31);
    // Converting a double outside the int32 range is undefined in C++, so the value has to be
    // limited before it is stored in count.
    gui.texts[50] = "1e300";
    EXPECT_TRUE(OnGoFieldEvent(FieldSample::Fields(), object, kGoPanelTextEdited, 50, 11, 0));
    EXPECT_EQ(object.count, INT32_MAX) << "a number past the range is held at its end";
    gui.texts[50] = "-1e300";
    EXPECT_TRUE(OnGoFieldEvent(FieldSample::Fields(), object, kGoPanelTextEdited, 50, 11, 0));
    EXPECT_EQ(object.count, INT32_MIN);
    gui.texts[50] = "31";
    EXPECT_TRUE(OnGoFieldEvent(FieldSample::Fields(), object, kGoPanelTextEdited, 50, 11, 0));
    // A click flips the flag: loop was true and becomes false.
    EXPECT_TRUE(OnGoFieldEvent(FieldSample::Fields(), object, kGoPanelClicked, 0, 13, 0));
    EXPECT_FALSE(object.loop);
    EXPECT_FALSE(OnGoFieldEvent(FieldSample::Fields(), object, kGoPanelClicked, 0, 99, 0)) << "no row's control";
    EXPECT_FALSE(OnGoFieldEvent(FieldSample::Fields(), object, kGoPanelClicked, 0, 11, 0))
        << "a click on an edit box is no edit";
}

// Every class's table: no token twice, and each word the table writes is
// read back as the row's own token by a scene's keyword table.
TEST(GoFields, EveryClassTableWritesWordsTheSceneReadsAsItsTokens)
{
    // Counts the tables checked, so that an empty class list cannot let the test pass without
    // comparing anything.
    uint32_t tables = 0;
    for (ZPGoClassRegistrar* r = GoClassListHead(); r; r = r->GetNext())
    {
        const GoFieldTable table = r->GetFieldTable();
        if (table.empty())
            continue;
        ++tables;
        // Each class gets a fresh parser, so words of one class cannot hide or satisfy those of
        // another. Scene words and class words share it, which brings out a word that both use
        // with different tokens.
        ZP_PARSER parser;
        RegisterSceneKeywords(parser);
        RegisterGoFields(table, parser);
        std::set<int32_t> tokens;
        for (const GoField& row : table)
        {
            // Rows that are only copied have token 0. Several of them in one table are no
            // duplicates.
            if (row.token == 0)
                continue;
            EXPECT_TRUE(tokens.insert(row.token).second) << r->GetClassName() << ": token " << row.token << " twice";
            if (row.word)
            {
                const int32_t index = parser.FindKeyword(row.word);
                // This must stop the test, because a negative index would turn into a huge
                // unsigned one in the GetKeyword call.
                ASSERT_GE(index, 0) << r->GetClassName() << ": " << row.word << " is no keyword";
                EXPECT_EQ(parser.GetKeyword(uint32_t(index)).id, row.token) << r->GetClassName() << ": " << row.word;
            }
        }
    }
    EXPECT_GE(tables, 1u);
}

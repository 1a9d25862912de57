/*
 * Pins down the attribute list: named items that hold an int, a float, a text or no value yet.
 * Names are looked up without regard to case and the first match wins; the Set calls go through
 * that lookup and change an item in place, while the Add calls append even when the name exists.
 * Readers convert from whichever type is stored. The fixture captures the log, because a missing
 * name must stay silent while an item without a value must be reported. The list is also driven
 * through its interface and copied from another list.
 */
#include "kernel/zp_attr.h"
#include "kernel/zp_log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class AttrTest : public ::testing::Test
{
protected:
    LogCapture log;
    ZP_ATTRIBUTES list;
};

} // namespace

TEST_F(AttrTest, FindIgnoresCaseAndTheFirstOfTwoNamesWins)
{
    list.Add("Color");
    list.AddString("COLOR", "second");
    list.SetInt("other", 1);
    EXPECT_EQ(list.Find("color"), 0);
    EXPECT_EQ(list.Find("cOLOr"), 0);
    // A different ending and a mere prefix both miss, so the whole name has to match.
    EXPECT_EQ(list.Find("colour"), -1);
    EXPECT_EQ(list.Find("Colo"), -1);
    EXPECT_EQ(list.Find("other"), 2);
    // SetString reaches the first item and leaves the duplicate alone.
    list.SetString("color", "first");
    EXPECT_STREQ(list.GetStringAt(0, "color"), "first");
    EXPECT_STREQ(list.GetStringAt(1, "color"), "second");
}

TEST_F(AttrTest, SettingAnExistingNameChangesItInPlace)
{
    list.SetInt("a", 1);
    list.SetFloat("b", 2.0f);
    list.SetString("c", "three");
    // "A" finds the item "a" and turns it from int to text, yet the item keeps its place and its
    // first spelling.
    list.SetString("A", "one");
    list.SetInt("C", 3);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list.GetNameAt(0), "a");
    EXPECT_EQ(list.GetAt(0)->type, ATTRIBUTE_STRING);
    EXPECT_STREQ(list.GetString("a"), "one");
    EXPECT_STREQ(list.GetNameAt(2), "c");
    EXPECT_EQ(list.GetAt(2)->type, ATTRIBUTE_INT);
    EXPECT_EQ(list.GetInt("c"), 3);
    // A number keeps the text the item held before.
    EXPECT_EQ(list.GetAt(2)->text, "three");
}

TEST_F(AttrTest, ReadersConvertBetweenTheThreeTypes)
{
    struct Case
    {
        const char* label;
        int type;
        int32_t i;
        float f;
        const char* s;
        int32_t asInt;
        float asFloat;
        const char* asText;
    };
    // The type picks the setter: 1 for SetInt, 2 for SetFloat, anything else for SetString, and
    // the unused source fields are ignored. Conversion to int drops the fraction toward zero, so
    // -2.9 gives -2 and "  -4.75x" gives -4, and values above the range give 2147483647. The long
    // text for 1e20 is the exact value of the nearest float, printed with six decimals.
    const Case cases[] = {
        {"int", 1, 7, 0, nullptr, 7, 7.0f, "7"},
        {"negative int", 1, -12, 0, nullptr, -12, -12.0f, "-12"},
        {"float", 2, 0, 0.5f, nullptr, 0, 0.5f, "0.500000"},
        {"float truncates toward zero", 2, 0, -2.9f, nullptr, -2, -2.9f, "-2.900000"},
        {"float above int range saturates", 2, 0, 1e20f, nullptr, 2147483647, 1e20f,
         "100000002004087734272.000000"},
        {"text with trailing letters", 3, 0, 0, "12abc", 12, 12.0f, "12abc"},
        {"text with blanks and sign", 3, 0, 0, "  -4.75x", -4, -4.75f, "  -4.75x"},
        {"text without digits", 3, 0, 0, "abc", 0, 0.0f, "abc"},
        {"overlong number clamps", 3, 0, 0, "99999999999", 2147483647, 99999999999.0f, "99999999999"},
        {"empty text", 3, 0, 0, "", 0, 0.0f, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ZP_ATTRIBUTES one;
        if (c.type == 1)
            one.SetInt("v", c.i);
        else if (c.type == 2)
            one.SetFloat("v", c.f);
        else
            one.SetString("v", c.s);
        EXPECT_EQ(one.GetInt("v"), c.asInt);
        EXPECT_FLOAT_EQ(one.GetFloat("v"), c.asFloat);
        ASSERT_NE(one.GetString("v"), nullptr);
        EXPECT_STREQ(one.GetString("v"), c.asText);
    }
    // Even clamped numbers and text without digits convert without a log line.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(AttrTest, MissingNamesAreSilentAndUntypedItemsLog)
{
    EXPECT_EQ(list.GetInt("nothing"), 0);
    EXPECT_EQ(list.GetFloat("nothing"), 0.0f);
    EXPECT_EQ(list.GetString("nothing"), nullptr);
    EXPECT_EQ(log.Text(), "");

    // Add leaves the item without a type, so the name is found but there is nothing to convert.
    list.Add("Empty");
    EXPECT_EQ(list.GetInt("empty"), 0);
    EXPECT_EQ(list.GetFloat("empty"), 0.0f);
    EXPECT_EQ(list.GetString("empty"), nullptr);
    // One line per reader, and the name shown is the one asked for, "empty", not the stored
    // "Empty".
    EXPECT_EQ(log.Text(), "[EE] Attribute value not defined: 'empty'\r\n"
                   "[EE] Attribute value not defined: 'empty'\r\n"
                   "[EE] Attribute value not defined: 'empty'\r\n");
}

TEST_F(AttrTest, IndexReadersOutOfRange)
{
    list.SetInt("a", 5);
    // The list has one item, so 1 is the first index past the end.
    for (int32_t index : {-1, 1, 1000})
    {
        EXPECT_EQ(list.GetIntAt(index, "a"), 0);
        EXPECT_EQ(list.GetFloatAt(index, "a"), 0.0f);
        EXPECT_EQ(list.GetStringAt(index, "a"), nullptr);
        EXPECT_EQ(list.GetAt(index), nullptr);
    }
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(list.GetNameAt(3), nullptr);
    // The four readers above logged nothing, so this whole text comes from GetNameAt, which does
    // report a bad index.
    EXPECT_EQ(log.Text(), "[EE] ERROR: zp_attr, 122\r\n[EE] Invalid Attribute index\r\n");
    // Removing at a bad index must leave the single item alone.
    list.RemoveAt(5);
    list.RemoveAt(-1);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(AttrTest, StringOfATextItemIsPrivateToTheItem)
{
    list.SetString("a", "abc");
    ZP_ATTRIBUTES copy;
    copy.Copy(&list);
    // The copy shares the text until one side asks for a writable pointer.
    char* writable = const_cast<char*>(list.GetString("a"));
    // The write goes to text that GetString has already made private to this item; without that
    // step the copy would read "Xbc" too.
    writable[0] = 'X';
    EXPECT_STREQ(list.GetString("a"), "Xbc");
    EXPECT_STREQ(copy.GetString("a"), "abc");
}

TEST_F(AttrTest, NullTextsAndNames)
{
    // A null text is stored as an empty one, so the reader gives "" here and not the null that
    // stands for a missing name.
    list.SetString("a", nullptr);
    ASSERT_NE(list.GetString("a"), nullptr);
    EXPECT_STREQ(list.GetString("a"), "");
    list.AddString("b", nullptr);
    EXPECT_STREQ(list.GetString("b"), "");
    // A null name counts as the empty name, so both lookups below reach this item.
    list.SetInt(nullptr, 4);
    EXPECT_EQ(list.GetInt(""), 4);
    EXPECT_EQ(list.GetInt(nullptr), 4);
}

TEST_F(AttrTest, RemoveAtMovesLaterItemsDown)
{
    list.SetInt("a", 1);
    list.SetInt("b", 2);
    list.SetInt("c", 3);
    list.RemoveAt(1);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetNameAt(1), "c");
    EXPECT_EQ(list.Find("c"), 1);
    EXPECT_EQ(list.Find("b"), -1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Find("a"), -1);
}

TEST_F(AttrTest, CopyReplacesTheListKeepingTypesOrderAndDuplicates)
{
    ZP_ATTRIBUTES source;
    source.SetInt("i", 3);
    source.SetFloat("f", 1.5f);
    source.Add("untyped");
    // AddString does not look for the name, so "s" and "S" stay two items and the source ends up
    // with five.
    source.AddString("s", "x");
    source.AddString("S", "y");
    list.SetInt("old", 9);
    list.Copy(&source);
    ASSERT_EQ(list.GetCount(), 5);
    const char* names[] = {"i", "f", "untyped", "s", "S"};
    const int types[] = {1, 2, 0, 3, 3};
    for (int32_t k = 0; k < 5; ++k)
    {
        EXPECT_STREQ(list.GetNameAt(k), names[k]);
        EXPECT_EQ(list.GetAt(k)->type, types[k]);
        // The hash has to come across with the name, whichever way the copy is made.
        EXPECT_EQ(list.GetAt(k)->hash, source.GetAt(k)->hash);
    }
    EXPECT_EQ(list.Find("old"), -1);
    EXPECT_EQ(list.GetInt("i"), 3);
    EXPECT_FLOAT_EQ(list.GetFloat("f"), 1.5f);
    EXPECT_STREQ(list.GetStringAt(4, "S"), "y");

    // A null source changes nothing, and neither does copying a list onto itself; clearing the
    // target first would empty the list in the second case.
    list.Copy(nullptr);
    EXPECT_EQ(list.GetCount(), 5);
    list.Copy(&list);
    EXPECT_EQ(list.GetCount(), 5);
}

TEST_F(AttrTest, WorksThroughTheInterface)
{
    IATTRIBUTES* attributes = &list;
    attributes->SetFloat("gamma", 2.2f);
    attributes->SetInt("count", 2);
    // The float was set first, so this also shows that the lookup passes over an item whose name
    // differs.
    EXPECT_EQ(attributes->GetInt("GAMMA"), 2);
    EXPECT_STREQ(attributes->GetString("count"), "2");
    attributes->Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

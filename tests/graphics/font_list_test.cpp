// The graphics service's font list: reading the list file, lookups by id and
// path, the texture budget, the standard and current fonts.

#include "graphics/font_test_support.h"
#include "graphics/zp_font_list.h"
#include "support/log_capture.h"

using namespace font_test;

namespace {

// The four table fonts the constructor writes have identical bytes, so tests tell fonts apart by
// id, path and unload order, not by content.
class FontListTest : public FontTest
{
protected:
    FontListTest()
    {
        for (const char* name : {"a", "b", "c", "d"})
            WriteFile(std::string("Fonts\\") + name + ".fd", TableFontBytes());
    }

    // Returns the ids by rising index, so one comparison checks both which entries were kept and
    // their order.
    std::vector<std::string> Ids()
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            out.emplace_back(list.GetFont(i)->GetName());
        return out;
    }

    FontList list;
};

TEST_F(FontListTest, EntriesAreSortedByIdAndDuplicatesRefused)
{
    LogCapture log;
    // B is stored as b, its doubled backslash becomes one, a space before the comma is accepted,
    // and a missing number gives order 0. The second a is refused, so neither its path nor its
    // order 9 replaces the first. The line that starts with 42 adds no entry.
    list.ReadEntries("B \"Fonts\\\\b.fd\", 7\n"
                     "a \"Fonts\\a.fd\"\n"
                     "c \"Fonts\\c.fd\" , 3\n"
                     "a \"Fonts\\d.fd\", 9\n"
                     "42 \"skipped\"\n",
                     "Fonts\\fonts.list");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(log.Count("ZP_GRAPHICS::LoadFontsList - dublicate font name 'a' in 'Fonts\\fonts.list'."), 1u);
    EXPECT_STREQ(list.GetFont(0)->GetPath(), "Fonts\\a.fd");
    EXPECT_EQ(list.GetFont(0)->unloadOrder, 0);
    EXPECT_STREQ(list.GetFont(1)->GetPath(), "Fonts\\b.fd");
    EXPECT_EQ(list.GetFont(1)->unloadOrder, 7);
    EXPECT_EQ(list.GetFont(2)->unloadOrder, 3);
}

TEST_F(FontListTest, CreateFontFindsIdsAndPathsOrLogsTheMiss)
{
    list.ReadEntries("a \"Fonts\\a.fd\"\nb \"Fonts\\b.fd\"\n", "list");
    LogCapture log;
    // Case and surrounding white space do not count in an id, so this finds b at index 1 without a
    // warning.
    ZP_FONTX* byId = list.CreateFont("  B\t\r\n");
    ASSERT_EQ(byId, list.GetFont(1));
    EXPECT_FALSE(log.HasErrorOrWarning());
    EXPECT_EQ(byId->referenceCount, 1);
    // A path is matched after lower-casing and joining doubled backslashes, which is the form the
    // message shows. It still finds the font; the message only reports the style of the call.
    ZP_FONTX* byPath = list.CreateFont("FONTS\\\\A.FD");
    EXPECT_EQ(byPath, list.GetFont(0));
    EXPECT_TRUE(log.Contains("ZP_GRAPHICS::CreateFont - font 'fonts\\a.fd' is specified by pathname, should use id."))
        << log.Text();
    EXPECT_EQ(list.CreateFont("missing"), nullptr);
    EXPECT_TRUE(log.Contains("ZP_GRAPHICS::CreateFont - font 'missing' was not found in font list."));
    // A null name is handled like an empty one: a logged miss and a null result.
    EXPECT_EQ(list.CreateFont(nullptr), nullptr);
    EXPECT_TRUE(log.Contains("ZP_GRAPHICS::CreateFont - font '' was not found in font list."));
}

TEST_F(FontListTest, FontWithoutImplementationOrTextureIsNotHandedOut)
{
    // One file exists but gives no usable font, the other is never written. Being in the list is
    // therefore not enough for CreateFont to return an entry.
    WriteFile("Fonts\\plain.xyz", "");
    list.ReadEntries("odd \"Fonts\\plain.xyz\"\nmissing \"Fonts\\gone.fd\"\n", "list");
    EXPECT_EQ(list.CreateFont("odd"), nullptr);
    EXPECT_EQ(list.CreateFont("missing"), nullptr);
    fonts.loadSide = 0;
    list.ReadEntries("a \"Fonts\\a.fd\"\n", "list");
    ZP_FONTX* a = nullptr;
    // The search goes by name, so it does not depend on the index that the second ReadEntries call
    // gives to a.
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (std::string(list.GetFont(i)->GetName()) == "a")
            a = list.GetFont(i);
    ASSERT_NE(a, nullptr);
    // The device makes no texture of side 0.
    EXPECT_EQ(list.CreateFont("a"), nullptr);
    // A failed request must leave no reference behind, since the caller got no pointer to release.
    EXPECT_EQ(a->referenceCount, 0);
}

TEST_F(FontListTest, BudgetReleasesUnheldTexturesLargestOrderFirst)
{
    fonts.loadSide = 512; // 1 MB a texture
    list.ReadEntries("a \"Fonts\\a.fd\", 1\nb \"Fonts\\b.fd\", 5\nc \"Fonts\\c.fd\", 9\nd \"Fonts\\d.fd\", 0\n",
                     "list");
    ZP_FONTX* a = list.CreateFont("a");
    ZP_FONTX* b = list.CreateFont("b");
    ZP_FONTX* c = list.CreateFont("c");
    ASSERT_TRUE(a && b && c);
    list.ReleaseFont(a);
    list.ReleaseFont(b);
    list.ReleaseFont(c);
    // All three counts are back at 0, but 3 MB fits the fixture's budget of 16, so the textures
    // stay loaded.
    EXPECT_TRUE(fonts.released.empty());
    SetIntVar("MemoryForFonts", 2);
    ZP_FONTX* d = list.CreateFont("d");
    ASSERT_NE(d, nullptr);
    // Four megabytes over a budget of two: 9 goes, then 5; 1 and the new
    // font stay.
    EXPECT_EQ(c->GetImpl()->GetTextureMemory(), 0u);
    EXPECT_EQ(b->GetImpl()->GetTextureMemory(), 0u);
    // With c and b gone, 4 - 2 = 2 MB meets the budget, so the check stops there and a keeps its
    // texture although nobody holds it.
    EXPECT_NE(a->GetImpl()->GetTextureMemory(), 0u);
    EXPECT_NE(d->GetImpl()->GetTextureMemory(), 0u);
    EXPECT_EQ(fonts.released.size(), 2u);
    // Releasing the last reference of d runs the check again; the two
    // megabytes left fit.
    list.ReleaseFont(d);
    EXPECT_NE(d->GetImpl()->GetTextureMemory(), 0u);
    EXPECT_EQ(d->referenceCount, 0);
    // A release of a font not held changes nothing.
    list.ReleaseFont(d);
    EXPECT_EQ(d->referenceCount, 0);
}

TEST_F(FontListTest, NewlyPreparedFontCanLoseItsTextureAtOnce)
{
    fonts.loadSide = 512;
    SetIntVar("MemoryForFonts", 1);
    list.ReadEntries("a \"Fonts\\a.fd\", 1\nz \"Fonts\\b.fd\", 9\n", "list");
    ZP_FONTX* a = list.CreateFont("a");
    ASSERT_NE(a, nullptr);
    // The held font a already fills the 1 MB budget. Loading z makes 2 MB, and z, still at count
    // 0, is the one to lose its texture.
    ZP_FONTX* z = list.CreateFont("z");
    // The check runs before z's count rises: z has the larger order.
    ASSERT_NE(z, nullptr);
    // The caller still gets the font and a reference, so a non-null result does not prove that a
    // texture is loaded.
    EXPECT_EQ(z->referenceCount, 1);
    EXPECT_EQ(z->GetImpl()->GetTextureMemory(), 0u);
    EXPECT_NE(a->GetImpl()->GetTextureMemory(), 0u);
}

TEST_F(FontListTest, CurrentAndStandardFonts)
{
    list.ReadEntries("a \"Fonts\\a.fd\"\nb \"Fonts\\b.fd\"\nc \"Fonts\\c.fd\"\n", "list");
    SetStringVar("gStdFontName0", "b");
    SetStringVar("gStdFontName1", "c");
    SetStringVar("gStdFontName2", "a");
    // Slots 0 and 3 name the same font in different case, so b ends up with two references.
    SetStringVar("gStdFontName3", "B");
    list.CreateStandardFonts();
    EXPECT_EQ(list.GetStdFont(0), list.GetFont(1));
    EXPECT_EQ(list.GetStdFont(3), list.GetFont(1));
    EXPECT_EQ(list.GetFont(1)->referenceCount, 2);
    // The cache setting belongs to the font, not the slot: slot 3 shares b with slot 0 and so has
    // it off too.
    EXPECT_FALSE(list.GetStdFont(0)->IsCacheEnabled());
    EXPECT_TRUE(list.GetStdFont(1)->IsCacheEnabled());
    // The current font starts as the first list entry, a, and not as standard font 0, which is b.
    EXPECT_EQ(list.GetCurrentFont(), list.GetFont(0));
    // Slots run from 0 to 3, so 4 is the first index refused.
    EXPECT_FALSE(list.SelectStdFont(4));
    EXPECT_EQ(list.SetStdFont(4), nullptr);
    EXPECT_TRUE(list.SelectStdFont(1));
    EXPECT_EQ(list.GetCurrentFont(), list.GetFont(2));
    // Selecting the font that is already current also returns false, so false does not always mean
    // a bad slot.
    EXPECT_FALSE(list.SelectStdFont(1));
    EXPECT_FLOAT_EQ(list.GetCurrentFontHeight(), 16.0f);
    // Membership goes by the object, not the path: this font shares its path with a but is
    // refused. The call also moves the current font from c back to entry 0.
    ZP_FONTX stranger("stranger", "Fonts\\a.fd", false);
    EXPECT_FALSE(list.SetCurrentFont(&stranger));
    EXPECT_EQ(list.GetCurrentFont(), list.GetFont(0));
    // Both references to b are given back, one for each slot that held it, and the slots are
    // cleared.
    list.ReleaseStandardFonts();
    EXPECT_EQ(list.GetFont(1)->referenceCount, 0);
    EXPECT_EQ(list.GetStdFont(0), nullptr);
}

// With no entries there is no font to ask, so the height is 0 instead of a read through a null
// pointer.
TEST_F(FontListTest, EmptyListHasNoCurrentFontHeight)
{
    EXPECT_EQ(list.GetCurrentFont(), nullptr);
    EXPECT_EQ(list.GetCurrentFontHeight(), 0.0f);
}

TEST_F(FontListTest, ListFileComesFromTheFontsFolderThenTheSystemFolder)
{
    SetStringVar("Fonts", "Resources\\Fonts");
    WriteFile("System\\fonts.list", "sys \"Fonts\\a.fd\"\n");
    ASSERT_TRUE(list.LoadFontsList());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"sys"}));
    WriteFile("Resources\\Fonts\\fonts.list", "first \"Fonts\\a.fd\"\nsecond \"Fonts\\b.fd\"\n");
    // Once the fonts folder has a list, it wins over the system one. Loading again replaces the
    // entries, so sys is gone.
    ASSERT_TRUE(list.LoadFontsList());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(FontListTest, WithoutAListEveryStandardFontIsStdfont)
{
    WriteFile("system\\resources\\fonts\\Times New Roman_18_bold.tga", TgaFontBytes({}));
    EXPECT_FALSE(list.LoadFontsList());
    // With no list loaded, this call itself adds the single entry stdfont. Each of the four slots
    // takes a reference to it, hence the count of 4.
    list.CreateStandardFonts();
    ASSERT_EQ(list.GetCount(), 1u);
    ZP_FONTX* font = list.GetFont(0);
    EXPECT_STREQ(font->GetName(), "stdfont");
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetStdFont(i), font);
    EXPECT_EQ(font->referenceCount, 4);
}

} // namespace

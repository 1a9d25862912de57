// Scene-object text blocks: the write buffer, the shared lines, the
// animation lines, children and links, read and written through the scene.
#include "geometry/geometry_test_support.h"

#include "kernel/zp_heap.h"
#include "script/zp_parser.h"

#include <cstring>
#include <string>

using namespace geometry_test;

namespace {

// Drives scene-object text at three levels: the append functions that grow a buffer, the
// parser-level readers called directly, and whole scenes that are parsed and written back. Scene
// tests go through Read, look objects up by name with Find and check either their fields or the
// text from Written. The buffer and length members are shared by Written and the tests that call
// the append functions themselves, so whoever starts a new text must free and clear them first.
class BlockText : public GeometryTest
{
protected:
    // The helpers below use the scene member directly, so the accessor is called once before any
    // of them runs.
    BlockText() { Scene(); }
    // Frees whatever the last write left behind, so a test may end with a filled buffer.
    ~BlockText() override { MemFree(buffer); }

    bool Read(const std::string& text)
    {
        // The member copy keeps the characters in place after the call, even when the caller
        // passed a temporary string.
        m_text = text;
        return scene->ParseSceneBuffer(m_text.c_str(), int32_t(m_text.size()), "test.scene");
    }
    std::string Written()
    {
        // Writing appends to the buffer it is given, so the old text is freed and both pointer and
        // length are cleared; otherwise a second call would continue from the first result.
        MemFree(buffer);
        buffer = nullptr;
        length = 0;
        scene->WriteSceneText(buffer, length);
        return std::string(buffer ? buffer : "", length);
    }
    // The id is null when no object has that name, which the tests use to show that a block was
    // not read.
    ZPUID Find(const char* objectName)
    {
        ZPUID id;
        scene->FindObject(id, objectName, ZPUID());
        return id;
    }

    char* buffer = nullptr;
    uint32_t length = 0;

private:
    std::string m_text;
};

// Exactly six keys with isrotate first. The tests below depend on both the count and the first
// key, and the spelling of each key must match the keyword the parser knows.
const char* kAnimation = "\tisrotate 1, 0, 1;\r\n"
                         "\trotate 0.5, 0, -2;\r\n"
                         "\tapllyfluctuationtochildren 0;\r\n"
                         "\tisfluctuation 0, 1, 0;\r\n"
                         "\tfluctuation 0, 3, 0;\r\n"
                         "\tfluctuationamplitude 0, 0.25, 0;\r\n";

} // namespace

TEST_F(BlockText, WriteTextAppendsWhatItIsGiven)
{
    PlainSceneObject o(nullptr);
    // Null and empty text must not even allocate: the pointer stays null.
    o.WriteText(nullptr, buffer, length, 0);
    o.WriteText("", buffer, length, 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    // The last argument limits the count, and 0 means the whole string. Here 3 cuts "abcdef" to
    // "abc", while the 10 below goes past the end of "xy" and adds just its two characters.
    o.WriteText("abcdef", buffer, length, 3);
    ASSERT_EQ(length, 3u);
    EXPECT_STREQ(buffer, "abc");
    o.WriteText("xy", buffer, length, 10);
    EXPECT_STREQ(buffer, "abcxy");
    // WriteData counts bytes and does not stop at a zero, so the length goes from 5 to 7. The
    // comparison covers 8 bytes to include the terminator kept after the counted data.
    EXPECT_TRUE(o.WriteData("\0z", buffer, length, 2));
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(std::memcmp(buffer, "abcxy\0z", 8), 0);
    EXPECT_FALSE(o.WriteData(nullptr, buffer, length, 2));
    EXPECT_FALSE(o.WriteData("a", buffer, length, 0));
    EXPECT_EQ(length, 7u);
}

TEST_F(BlockText, ALineLongerThanTheFormatBufferIsWrittenWhole)
{
    // A long name must keep its closing quote, or the block no longer reads back.
    PlainSceneObject o(nullptr);
    // The fixed text adds 10 characters before the name and 2 after it, so the formatted lines are
    // 22, 1029, 1030 and 3012 characters long, before the line end that WriteLine adds itself.
    for (const size_t size : {size_t(10), size_t(1017), size_t(1018), size_t(3000)})
    {
        // WriteLine appends, so each size needs an empty buffer for the whole text to be compared.
        MemFree(buffer);
        buffer = nullptr;
        length = 0;
        const std::string name(size, 'n');
        o.WriteLine(buffer, length, " texture \"%s\";", name.c_str());
        EXPECT_EQ(std::string(buffer, length), " texture \"" + name + "\";\r\n") << size;
    }
}

TEST_F(BlockText, AFailedGrowthCopiesNothing)
{
    PlainSceneObject o(nullptr);
    // Gives the buffer real content, so the checks at the end can show that a refused write left
    // it untouched.
    o.WriteText("abc", buffer, length, 0);
    char small[4] = {'x', 'y', 'z', 0};
    // A count the buffer can never grow to: nothing may be read or written.
    EXPECT_FALSE(o.WriteData(small, buffer, length, 0xFFFFFFF8u));
    EXPECT_TRUE(log.Contains("ERROR: zp_igobject, 1226"));
    // A false length stands in for a buffer that is nearly full. It is a separate variable, so the
    // real length of 3 remains valid for the final checks.
    uint32_t huge = 0xFFFFFFF8u;
    char* kept = buffer;
    o.WriteText("more", buffer, huge, 0);
    EXPECT_TRUE(log.Contains("ERROR: zp_igobject, 1215"));
    // The old block must survive a failed growth: the pointer is still owned here, and the
    // destructor frees it.
    EXPECT_EQ(buffer, kept);
    EXPECT_EQ(huge, 0xFFFFFFF8u);
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(BlockText, TheFixtureOfThisTreeReadsBackUnchanged)
{
    ASSERT_TRUE(Read("goclass \"GeoTestObject\" \"top\" \n{\r\n" + std::string(kAnimation) +
                     "\tattr \"a\" \"1\"\r\n\tcoords 1,2,3,0,0,0\r\n"
                     "\tchild goclass \"GeoTestObject\" \"kid\" \n{\r\n\tdwflags 3\r\n}\r\n}\r\n"));
    // Ids are new at every load: the uid lines are compared apart.
    auto withoutIds = [](std::string text) {
        // Erases from the tab through the line end, then searches again from the same position,
        // because the following text has moved there.
        for (size_t at = text.find("\tuid "); at != std::string::npos; at = text.find("\tuid ", at))
            text.erase(at, text.find("\r\n", at) + 2 - at);
        return text;
    };
    std::string first = Written();
    // Empties the scene, so the second output can come only from the text of the first.
    scene->Clear();
    scene->Start();
    ASSERT_TRUE(Read(first));
    std::string second = Written();
    EXPECT_EQ(withoutIds(second), withoutIds(first));
    // Shows that uid lines were really written, so removing them before the comparison was not an
    // empty step.
    EXPECT_NE(second.find("\tuid "), std::string::npos);
    EXPECT_NE(first.find("\tchild \tgoclass \"GeoTestObject\" \"kid\" \n{\r\n"), std::string::npos) << first;
}

// Names and attributes read between single quotes may hold a double quote:
// the shared form writes them in the quote mark that reads them back, and
// the block after them stays as it was.
TEST_F(BlockText, NamesHoldingAQuoteMarkReadBackWhole)
{
    // Covers both directions: a name and a key holding double quotes need single quotes around
    // them, while the value it's needs double quotes. A wrong choice would end the string early
    // and upset the reading of the child block after it.
    ASSERT_TRUE(Read("goclass \"GeoTestObject\" 'the \"old\" top' \n{\r\n"
                     "\tattr 'say \"hi\"' \"it's\"\r\n\tcoords 1,2,3,0,0,0\r\n"
                     "\tchild goclass \"GeoTestObject\" \"kid\" \n{\r\n}\r\n}\r\n"));
    ASSERT_FALSE(Find("the \"old\" top").IsNull());
    const std::string first = Written();
    EXPECT_NE(first.find("goclass \"GeoTestObject\" 'the \"old\" top' \n{"), std::string::npos) << first;
    EXPECT_NE(first.find("\tattr 'say \"hi\"' \"it's\"\r\n"), std::string::npos) << first;
    scene->Clear();
    scene->Start();
    ASSERT_TRUE(Read(first));
    const ZPUID top = Find("the \"old\" top");
    ASSERT_FALSE(top.IsNull());
    EXPECT_FALSE(Find("kid").IsNull()) << "the child is still read as a child";
    const ZPIGObject* object = ZPIGObject::FromUid(top);
    ASSERT_NE(object, nullptr);
    // Exactly one attribute must come back; a key split at its inner quote could give another
    // count or another value.
    ASSERT_EQ(object->attributes.GetCount(), 1);
    EXPECT_STREQ(object->attributes.GetAt(0)->text.GetText(), "it's");
}

TEST_F(BlockText, ANotSavedObjectDropsOutWithItsSubtree)
{
    // Only "hidden" carries the flag value. "below" has no flags of its own, so its absence from
    // the output shows that the writer leaves out the whole branch and not just the flagged
    // object.
    ASSERT_TRUE(Read("goclass \"GeoTestObject\" \"kept\" \n{\r\n"
                     "\tchild goclass \"GeoTestObject\" \"hidden\" \n{\r\n\tdwflags 4194305\r\n"
                     "\tchild goclass \"GeoTestObject\" \"below\" \n{\r\n}\r\n}\r\n}\r\n"));
    // Makes sure the whole branch was read, so the missing text further down is the writer's
    // doing.
    ASSERT_FALSE(Find("below").IsNull());
    std::string text = Written();
    EXPECT_NE(text.find("\"kept\""), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.find("below"), std::string::npos);
    EXPECT_EQ(text.find("\tchild "), std::string::npos);
}

TEST_F(BlockText, SixAnimationKeysAreReadAndTheRestIsLeftToTheClass)
{
    // The six keys of kAnimation use up the base reader's count. The repeated fluctuation key,
    // transparent_final and plvl follow them, and the last two must still reach the object.
    ASSERT_TRUE(Read("goclass \"GeoTestObject\" \"spin\" \n{\r\n" + std::string(kAnimation) +
                     "\tapllyfluctuationtochildren 0;\r\n\ttransparent_final 1;\r\n\tplvl 7\r\n}\r\n"));
    ZPIGObject& o = Obj(Find("spin"));
    EXPECT_TRUE(o.rotationOn[0] && !o.rotationOn[1] && o.rotationOn[2]);
    EXPECT_EQ(o.rotationSpeed[2], -2.0f);
    EXPECT_TRUE(o.fluctuationOn[1]);
    EXPECT_EQ(o.fluctuationFrequency[1], 3.0f);
    EXPECT_EQ(o.fluctuationAmplitude[1], 0.25f);
    EXPECT_TRUE(o.transparencyBits & TRANSPARENCY_FINAL);
    EXPECT_EQ(o.plvl, 7);
}

TEST_F(BlockText, TheBaseReaderStopsAfterTheSixthCountedKey)
{
    // The base reader alone: after six keys the rest belongs to the class.
    ZP_PARSER parser(true);
    AddGoKeywords(parser);
    // The parser is set up by hand here because no scene is involved: the keywords must be known
    // before the text is set, or the keys would not be recognised as such.
    parser.SetLineMode(true);
    std::string text = std::string("{\r\n\ttransparent_final 1;\r\n") + kAnimation + "\tisrotate 0, 0, 0;\r\n}";
    parser.SetText(text.c_str(), int32_t(text.size()));
    PlainSceneObject o(nullptr);
    CDynamicArray<GoLinkRecord> links;
    // The first key is not isrotate: nothing is read.
    EXPECT_TRUE(o.ZPIGObject::ReadFromScript(ZPUID(), parser, links, nullptr));
    // The call returns true although it read nothing, and the unread key stays the current token
    // for whoever reads next.
    EXPECT_EQ(parser.GetToken(), GOKEY_TRANSPARENT_FINAL);
    std::string second = std::string("{\r\n") + kAnimation + "\tisrotate 0, 0, 0;\r\n}";
    parser.SetText(second.c_str(), int32_t(second.size()));
    // The qualified name calls the base version directly and bypasses any override in the test
    // class.
    EXPECT_TRUE(o.ZPIGObject::ReadFromScript(ZPUID(), parser, links, nullptr));
    EXPECT_TRUE(o.rotationOn[0]);
    // The seventh key is isrotate again, this time with zeros. The rotation staying on and the
    // token staying current both show that it was not consumed.
    EXPECT_EQ(parser.GetToken(), GOKEY_ISROTATE);
}

TEST_F(BlockText, AFirstKeyOtherThanIsrotateLeavesTheAnimationAlone)
{
    // With plvl first, the animation part is passed over as a whole, so the later rotate line
    // changes nothing, while plvl itself is still read.
    ASSERT_TRUE(Read("goclass \"GeoTestObject\" \"still\" \n{\r\n\tplvl 9\r\n\trotate 1, 1, 1;\r\n}\r\n"));
    ZPIGObject& o = Obj(Find("still"));
    EXPECT_EQ(o.plvl, 9);
    EXPECT_EQ(o.rotationSpeed[0], 0.0f);
    EXPECT_FALSE(o.rotationOn[0]);
}

TEST_F(BlockText, CoordsSetThePlaceAndWrapTheRotation)
{
    // A rotation of 7 is brought back by one full turn: 7 - 6.283185 = 0.716815, which is also the
    // value written out.
    ASSERT_TRUE(Read("goclass \"GeoTestObject\" \"c\" \n{\r\n\tcoords 1,2,3,0,0,7\r\n}\r\n"));
    ZPIGObject& o = Obj(Find("c"));
    Vector3 p, r;
    o.GetPosition(p);
    o.GetRotation(r);
    EXPECT_EQ(p, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(Near(r.z, 0.7168f)) << r.z;
    EXPECT_NE(Written().find("\tcoords 1.000000,2.000000,3.000000,0.000000,0.000000,0.716815\r\n"),
              std::string::npos);
}

TEST_F(BlockText, AKeywordAfterTheFirstChildIsNotTheParents)
{
    // The second plvl stands after the child's closing brace but inside the parent's block. It
    // must change neither object: the parent keeps 1, and the child, which has no plvl line, has
    // 512.
    ASSERT_TRUE(Read("goclass \"GeoTestObject\" \"p\" \n{\r\n\tplvl 1\r\n"
                     "\tchild goclass \"GeoTestObject\" \"k\" \n{\r\n}\r\n"
                     "\tplvl 99\r\n}\r\n"));
    EXPECT_EQ(Obj(Find("p")).plvl, 1);
    EXPECT_EQ(Obj(Find("k")).plvl, 512);
}

TEST_F(BlockText, LinksResolveToTheFirstMatchingRecord)
{
    // "one" and "two" claim the same uid, so the link of "user" has two candidates and takes the
    // earlier block. The link of "lost" matches no block and stays unset without making the read
    // fail.
    ASSERT_TRUE(Read("goclass \"GeoTestObject\" \"one\" \n{\r\n\tuid 7 8\r\n}\r\n"
                     "goclass \"GeoTestObject\" \"two\" \n{\r\n\tuid 7 8\r\n}\r\n"
                     "goclass \"GeoTestObject\" \"user\" \n{\r\n\tbonesuid 7 8\r\n}\r\n"
                     "goclass \"GeoTestObject\" \"lost\" \n{\r\n\tbonesuid 1 1\r\n}\r\n"));
    ZPUID bones;
    ASSERT_TRUE(Obj(Find("user")).GetBonesUid(bones));
    EXPECT_EQ(bones, Find("one"));
    EXPECT_FALSE(Obj(Find("lost")).GetBonesUid(bones));
    std::string text = Written();
    // The link is written with the ids the objects have now, not with the 7 8 of the source text.
    ZPUID one = Find("one");
    std::string line = "\tbonesuid " + std::to_string(one.serial) + " " + std::to_string(one.object) + "\r\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST_F(BlockText, UnknownClassesAndStrayBlocksAreSteppedOver)
{
    // The block of the unknown class holds nested braces and a child of a known class. The skip
    // has to match every brace, or "x" would be created or "after" would be swallowed.
    EXPECT_TRUE(Read("goclass \"Nobody\" \"n\" \n{ plvl 3 { child goclass \"GeoTestObject\" \"x\" { } } }\r\n"
                     "octree \"o\" { }\r\nportal \"p\" { }\r\n{ stray }\r\n"
                     "goclass \"GeoTestObject\" \"after\" \n{\r\n\tplvl 4\r\n}\r\n"));
    EXPECT_TRUE(Find("x").IsNull());
    EXPECT_EQ(Obj(Find("after")).plvl, 4);
    EXPECT_FALSE(Find("p").IsNull());
    EXPECT_FALSE(Find("o").IsNull());
    EXPECT_TRUE(log.Contains("unknown scene-object class \"Nobody\""));
    EXPECT_FALSE(log.Contains("unknown scene-object class \"ZPOctree\""));
}

TEST_F(BlockText, NestingBeyondTheLimitIsSkipped)
{
    // Each round opens one block inside the child line of the last, and the second loop closes as
    // many. Blocks beyond the limit must still have their braces matched, or "next" would not be
    // found at the top level.
    std::string text;
    for (int i = 0; i < ZP_SCENE::kMaxDepth + 5; ++i)
        text += "goclass \"GeoTestObject\" \"n" + std::to_string(i) + "\" \n{\r\n\tchild ";
    text += "goclass \"GeoTestObject\" \"deepest\" \n{\r\n}\r\n";
    for (int i = 0; i < ZP_SCENE::kMaxDepth + 5; ++i)
        text += "}\r\n";
    text += "goclass \"GeoTestObject\" \"next\" \n{\r\n}\r\n";
    ASSERT_TRUE(Read(text));
    EXPECT_TRUE(Find("deepest").IsNull());
    EXPECT_FALSE(Find("n0").IsNull());
    EXPECT_FALSE(Find("next").IsNull());
    EXPECT_TRUE(log.Contains("nested deeper than"));
}

TEST_F(BlockText, ARawBlockIsReadNoFurtherThanItsRealSize)
{
    // A raw block that claims more bytes than the text holds ends the text.
    std::string text = "goclass \"GeoTestObject\" \"r\" \n{\r\n\tfile @ ";
    // The explicit length is needed because the zero bytes would otherwise end the string. The
    // four bytes are a count with the lowest byte first, here 65535, while just three bytes
    // follow.
    text += std::string("\xFF\xFF\x00\x00", 4);
    text += "abc";
    ASSERT_TRUE(Read(text));
    // The object itself is kept although its block was never closed.
    EXPECT_FALSE(Find("r").IsNull());
    EXPECT_TRUE(log.Contains("raw data block"));
}

TEST_F(BlockText, TheRawBlockReaderTakesOnlyTheBytesThatAreThere)
{
    ZP_PARSER parser(true);
    AddGoKeywords(parser);
    struct Case
    {
        std::string text;
        bool found;
        std::string bytes;
    };
    // A raw block is an @, a space, a four-byte count with the lowest byte first, and the data. In
    // the second case the count says 16 but two bytes are left, so those two are returned. Its
    // literal is split before "ab" because a hex escape would otherwise take in both letters.
    const Case cases[] = {
        {std::string("@ \x03\x00\x00\x00xyz", 9) + " plvl", true, "xyz"},
        {std::string("@ \x10\x00\x00\x00" "ab", 8), true, "ab"},
        {std::string("@ \x00\x00\x00\x00", 6), true, ""},
        {"plvl 3", false, ""},
    };
    for (const Case& c : cases)
    {
        parser.SetText(c.text.c_str(), int32_t(c.text.size()));
        CDynamicArray<uint8_t> bytes;
        EXPECT_EQ(GoReadRawBlock(parser, bytes), c.found);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount()), c.bytes);
        if (!c.found)
        {
            // When there is no raw block, the token that was looked at stays current, so the
            // caller can still handle it.
            EXPECT_EQ(parser.GetToken(), GOKEY_PROCESS_LEVEL);
        }
    }
}

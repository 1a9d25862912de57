// The blocks of lights, octrees, portals, node grids and scene references,
// each field set away from its default: read through the scene, written,
// read into a fresh scene and written again, the text stays the same (but
// for the uid serials, new for every object made).
#include "geometry_test_support.h"

#include "kernel/zp_heap.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

// Feeds hand-written scene text through the parser and compares what the writer gives back. Each
// case runs two passes: the source text is parsed and written, then that output is parsed in a
// scene made anew and written again. The first output is searched for the expected fragments and
// then compared with the second, once the changing numbers are masked. Reset has to run before
// each parse, or objects of the previous pass would show up in the output.
class BlockFieldsRoundTrip : public GeometryTest
{
protected:
    std::string Written()
    {
        // The writer allocates the buffer and the caller frees it with MemFree, so the text is
        // copied out first. The pointer may still be null, which is read as an empty text.
        char* buffer = nullptr;
        uint32_t length = 0;
        Scene().WriteSceneText(buffer, length);
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    void Reset()
    {
        scene.reset();
        ClearSceneLists();
    }
};

// The text with the uid serials (new for every object made) left out.
std::string WithoutSerials(const std::string& text)
{
    // Only the first number after the tag is masked: "\tuid 3 30" becomes "\tuid # 30", so a
    // change in the second number still fails the comparison.
    static const std::regex serial("\t(uid|ochild) [0-9]+ ");
    return std::regex_replace(text, serial, "\t$1 # ");
}

struct BlockCase
{
    const char* name;
    const char* text;
    // A fragment may span several lines, which also fixes the order of the fields within it.
    std::vector<std::string> lines; // each in the written text
};

} // namespace

TEST_F(BlockFieldsRoundTrip, EveryFieldReadWrittenAndReadAgainIsTheSame)
{
    // The sources use plain "\n" and short numbers, while the expected text has "\r\n" and six
    // decimals; only the header line keeps its "\n". The octree case puts a mesh block first
    // because its ochild line refers to that mesh by uid 8 80, and it expects dwflags 3 to come
    // back as 2.
    const BlockCase cases[] = {
        {"light",
         "light \"lamp\" \n{\n\tuid 3 30\n\tdwflags 5\n\tcoords 1,2,3,0.5,0,0\n\ttype 3\n\tdiffuse 0.5,0.25,0.125\n"
         "\tambient 0.1,0.2,0.3\n\tspecular 0.7,0.8,0.9\n\trange 42.5\n\tfalloff 2\n\tattenuation 1,0.5,0.25\n"
         "\tcone 12,34\n\tattr \"k\" \"v\"\n}\n",
         {"light \"lamp\" \n{\r\n", "\tdwflags 5\r\n\tcoords 1.000000,2.000000,3.000000,0.500000,0.000000,0.000000\r\n",
          "\ttype 3\r\n\tdiffuse 0.500000,0.250000,0.125000\r\n\tambient 0.100000,0.200000,0.300000\r\n"
          "\tspecular 0.700000,0.800000,0.900000\r\n\trange 42.500000\r\n\tfalloff 2.000000\r\n"
          "\tattenuation 1.000000,0.500000,0.250000\r\n\tcone 12.000000,34.000000\r\n\tattr \"k\" \"v\"\r\n}\r\n"}},
        {"octree",
         "\tgoclass \"ZPMesh\" \"crate\"\n{\n\tuid 8 80\n\tfile \"box\" 0\n\tcoords 0,0,0,0,0,0\n\tdwflags 4097\n}\n"
         "octree \"tree\" \n{\n\tuid 9 90\n\tcoords 1,2,3,0,0.25,0\n\tdwflags 3\n\tplvl 7\n\tochild 8 80\n"
         "\tattr \"a\" \"b\"\n}\n",
         {"octree \"tree\" \n{\r\n", "\tdwflags 2\r\n\tplvl 7\r\n\tochild ", "\tattr \"a\" \"b\"\r\n}\r\n"}},
        {"portal",
         "portal \"door\" \n{\n\tsector 3,4,2.5,1\n\tuid 4 40\n\tdwflags 1\n\tcoords 1,0,2,0,1.5,0\n"
         "\tattr \"x\" \"y\"\n}\n",
         {"portal \"door\" \n{\r\n\tsector 3,4,2.500000,1.000000\r\n", "\tattr \"x\" \"y\"\r\n}\r\n"}},
        {"node grid",
         "\tgoclass \"ZPGoNodes\" \"grid\" \n{\n\tuid 5 50\n\tdwflags 1\n\tsizex 4\n\tsizez 2\n\tnodesize 1.5\n"
         "\tstack 3,17\n\tattr \"n\" \"m\"\n}\n",
         {"\tgoclass \"ZPGoNodes\" \"grid\" \n{\r\n",
          "\tsizex 4\r\n\tsizez 2\r\n\tnodesize 1.500000\r\n\tstack 3,17\r\n\tnodegeometry;@ ",
          "\tattr \"n\" \"m\"\r\n}\r\n"}},
        {"scene reference",
         "\tgoclass \"ZPGoReference\" \"rain\" \n{\n\tuid 6 60\n\tdwflags 1\n\tcoords 0,1,0,0,0,0\n"
         "\tsceneref \"other.scene\"\n\tattr \"r\" \"s\"\n}\n",
         {"\tgoclass \"ZPGoReference\" \"rain\" \n{\r\n", "\tsceneref \"other.scene\"\r\n\tattr \"r\" \"s\"\r\n}\r\n"}},
    };
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        const std::string source = c.text;
        ASSERT_TRUE(Scene().ParseSceneBuffer(source.c_str(), int32_t(source.size()), "first.scene"));
        const std::string first = Written();
        // Without these searches, a field lost in both passes would go unnoticed, since the two
        // outputs would still be equal.
        for (const std::string& line : c.lines)
            EXPECT_NE(first.find(line), std::string::npos) << line << "\nin:\n" << first;
        Reset();
        ASSERT_TRUE(Scene().ParseSceneBuffer(first.c_str(), int32_t(first.size()), "second.scene"));
        EXPECT_EQ(WithoutSerials(Written()), WithoutSerials(first));
    }
}

// Scene files as a modder or an attacker writes them: coordinates with
// exponents in text scenes, reals that are not finite in binary ones, and
// the conversion to the binary form of files that are not plain text.
#include "geometry/geometry_test_support.h"

#include "kernel/zp_resource_reader.h"
#include "script/zp_binary_tokens.h"
#include "script/zp_parser.h"
#include "support/temp_dir.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

using namespace geometry_test;

namespace {

// Ids of the scene words group, child, coords and dwflags, as they stand in a binary stream. They
// must agree with the scene parser's own numbers, or BinaryScene writes different words.
constexpr int32_t kGroupWord = 72;
constexpr int32_t kChildWord = 60;
constexpr int32_t kCoordsWord = 58;
constexpr int32_t kFlagsWord = 54;

class SceneHostileInput : public GeometryTest
{
protected:
    SceneHostileInput() { Scene(); }

    bool Load(const std::string& bytes)
    {
        // The size is passed because a binary scene holds zero bytes, at which a plain C string
        // would end.
        return scene->LoadSceneText(bytes.c_str(), int32_t(bytes.size()), "numbers.scene");
    }
    Vector3 PositionOf(const char* objectName)
    {
        ZPUID id;
        EXPECT_TRUE(scene->FindObject(id, objectName, nullptr)) << objectName;
        return Obj(id).position;
    }
    static std::string FileBytes(const std::string& path)
    {
        // Binary mode keeps line ends untranslated, so the result can be compared byte for byte
        // with what was written.
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    TempDir dir;
    // Local paths, outside any program folder.
    ScopedResourceReader loose{nullptr};
};

// A binary scene: group "R" holding group "a" at the given coordinates.
std::string BinaryScene(const float (&coords)[6])
{
    BinaryTokenWriter out;
    out.WriteBytes("\"BIN\"", 5);
    out.WriteToken(kGroupWord);
    out.WriteString("R");
    out.WriteToken(BLOCK_IN);
    out.WriteToken(kChildWord);
    out.WriteToken(kGroupWord);
    out.WriteString("a");
    out.WriteToken(BLOCK_IN);
    out.WriteToken(kCoordsWord);
    for (int i = 0; i < 6; ++i)
    {
        // Commas go between the values, not before the first: six reals are written with five
        // commas.
        if (i)
            out.WriteToken(COMMA);
        out.WriteFloat(coords[i]);
    }
    out.WriteToken(kFlagsWord);
    out.WriteNumber(1);
    out.WriteToken(BLOCK_OUT);
    out.WriteToken(BLOCK_OUT);
    out.WriteEnd();
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

} // namespace

TEST_F(SceneHostileInput, TextCoordinatesWithExponentsAreReadWhole)
{
    // The exponent takes either letter and an optional sign. 2.5E+2 must arrive as 250; a reader
    // that stopped at the E would give 2.5.
    ASSERT_TRUE(Load("group \"R\" { child group \"a\" { coords 1e-3,2.5E+2,-1e1,0,0,0 dwflags 1 } }"));
    const Vector3 p = PositionOf("a");
    EXPECT_FLOAT_EQ(p.x, 0.001f);
    EXPECT_FLOAT_EQ(p.y, 250.0f);
    EXPECT_FLOAT_EQ(p.z, -10.0f);
    EXPECT_EQ(log.Count("is not a real number"), 0u) << log.Text();
}

TEST_F(SceneHostileInput, BinaryCoordinatesThatAreNotFiniteReadAsZeroWithAWarning)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Four of the six values are not finite, hence the four warnings expected below. Three of them
    // fall on the position.
    ASSERT_TRUE(Load(BinaryScene({nan, inf, -inf, 0.0f, nan, 0.0f})));
    const Vector3 p = PositionOf("a");
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    ZPUID id;
    ASSERT_TRUE(scene->FindObject(id, "a", nullptr));
    // The fifth value, also not a number, lies outside the position, so the whole world matrix is
    // checked for anything that slipped through.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(Obj(id).worldMatrix.m[i])) << i;
    EXPECT_EQ(log.Count("is not a finite real number"), 4u) << log.Text();
    // Finite ones pass untouched.
    ASSERT_TRUE(Load(BinaryScene({1.5f, -2.0f, 3.25f, 0.0f, 0.0f, 0.0f})));
    // These values have exact binary forms, so they can be compared without a tolerance.
    const Vector3 q = PositionOf("a");
    EXPECT_EQ(q.x, 1.5f);
    EXPECT_EQ(q.y, -2.0f);
    EXPECT_EQ(q.z, 3.25f);
}

TEST_F(SceneHostileInput, ConvertingAFileThatIsBinaryAlreadyLeavesItAsItIs)
{
    const float at[6] = {1.5f, -2.0f, 3.25f, 0.0f, 0.0f, 0.0f};
    const std::string binary = BinaryScene(at);
    const std::string path = dir.Write("done.scene", binary);
    // A stream that is binary already counts as success, though nothing is converted; the log line
    // tells the two outcomes apart.
    EXPECT_TRUE(ConvertSceneToBinary(*scene, path.c_str()));
    EXPECT_EQ(FileBytes(path), binary);
    EXPECT_TRUE(log.Contains("is a binary scene already")) << log.Text();
    ASSERT_TRUE(Load(FileBytes(path)));
    EXPECT_EQ(PositionOf("a").z, 3.25f);
}

TEST_F(SceneHostileInput, ConvertingATextThatDoesNotReadWholeKeepsTheFile)
{
    // A string the end of the file cuts off, and a NUL byte inside the text.
    const std::string texts[] = {"group \"R\" { child group \"a\" { } }\nattr \"cut",
                                 std::string("group \"R\" { \0 child group \"a\" { } }", 35)};
    for (const std::string& text : texts)
    {
        const std::string path = dir.Write("broken.scene", text);
        EXPECT_FALSE(ConvertSceneToBinary(*scene, path.c_str())) << text;
        // The tokens before the break are readable, but a partly read text must not replace the
        // file.
        EXPECT_EQ(FileBytes(path), text);
    }
    // One message for each of the two texts, so neither conversion fails silently.
    EXPECT_EQ(log.Count("does not read whole"), 2u) << log.Text();
}

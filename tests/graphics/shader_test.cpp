// Standard shader constants, the bind rule, shared programs and links, the
// standard vertex declarations and grayscale, on the null back end with the
// sample data's shader sources.

#include "graphics/shader_test_support.h"

#include "graphics/zp_general_texture.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "graphics/zp_shader_cache.h"
#include "base/binary_io.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/stat.h>

using namespace graphics_test;

namespace {

// Reads back what the device holds, four floats per register. The -99 filling stays visible if the
// read fails, so it can't pass for a zero constant. Callers check the register first, as -1 would
// turn into a huge index.
std::vector<float> DeviceConstants(IDirect3DDevice9* device, bool vertex, int32_t reg, uint32_t count)
{
    std::vector<float> values(4 * count, -99.0f);
    if (vertex)
        device->GetVertexShaderConstantF(UINT(reg), values.data(), count);
    else
        device->GetPixelShaderConstantF(UINT(reg), values.data(), count);
    return values;
}

// Uses three constants that the bind treats differently: vColor stays unset, vOffsets starts as
// manual and vGrayscaleFactors is uploaded. The last cache test compiles the same text.
const char kManualPixel[] = R"(float4 vColor;
float4 vOffsets;
float4 vGrayscaleFactors;
float4 ps_main(float4 c : COLOR0) : COLOR { return c * vColor + vOffsets + vGrayscaleFactors; }
)";

} // namespace

TEST(ShaderConstants, LookupMatchesTheExactNameAfterTheHash)
{
    // The lookup compares hashes before names, so the hashes have to be computed first.
    ComputeConstantHashes();
    EXPECT_EQ(FindStandardShaderConstant("mWorld"), 0);
    EXPECT_EQ(FindStandardShaderConstant("mView"), 2);
    EXPECT_EQ(FindStandardShaderConstant("vgColor"), 65);
    EXPECT_EQ(FindStandardShaderConstant("mFixedTransform"), SHADER_CONSTANT_FIXED_TRANSFORM);
    EXPECT_EQ(FindStandardShaderConstant("vOffsets"), 110);
    // Same hash, other case: no match.
    EXPECT_EQ(FindStandardShaderConstant("mview"), -1);
    EXPECT_EQ(FindStandardShaderConstant("MVIEW"), -1);
    EXPECT_EQ(FindStandardShaderConstant("vNothing"), -1);
    EXPECT_EQ(FindStandardShaderConstant(nullptr), -1);
    // Looks up every name in the table. Two equal names, or a lookup that stops at the first equal
    // hash, would return the wrong id for one of them.
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        EXPECT_EQ(FindStandardShaderConstant(StandardShaderConstantName(id)), id) << id;
    // The count itself is the first id outside the table and gives null, not an empty name.
    EXPECT_EQ(StandardShaderConstantName(STANDARD_SHADER_CONSTANTS), nullptr);
}

TEST(ShaderConstants, StartStateIsZeroIdentityWithUploadedByTheirUsersManual)
{
    // The table is shared by the whole process and other tests write to it, so it is put back to
    // its start state first.
    ResetStandardShaderConstants();
    // Set by their users: two matrices (kind 3) and four vectors.
    const std::map<int32_t, uint32_t> manual = {{16, 3u}, {17, 3u}, {81, 0u}, {84, 0u}, {85, 0u}, {110, 0u}};
    // The ids in the map are plain numbers, so the names behind them are checked too. A shift in
    // the table then shows here and not as a puzzling flag further down.
    EXPECT_STREQ(StandardShaderConstantName(16), "mWorldArrayTranspose");
    EXPECT_STREQ(StandardShaderConstantName(17), "mTexTransform");
    EXPECT_STREQ(StandardShaderConstantName(81), "vSpriteCorners");
    EXPECT_STREQ(StandardShaderConstantName(84), "vSpriteMoveDirection");
    EXPECT_STREQ(StandardShaderConstantName(85), "vSpriteTextureRectangles");
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
    {
        const StandardShaderConstant* entry = GetStandardShaderConstant(id);
        ASSERT_NE(entry, nullptr);
        auto special = manual.find(id);
        // Kind 0 means that no value was set, and the bind skips such a constant. The two matrices
        // already start with kind 3 but are held back by their manual flag.
        EXPECT_EQ(entry->kind, special == manual.end() ? 0u : special->second) << id;
        EXPECT_EQ(entry->intValue, 0) << id;
        EXPECT_EQ(entry->manual, special == manual.end() ? 0 : 1) << id;
        EXPECT_TRUE(entry->matrixValue == IdentityMatrixStatic()) << id;
        for (float v : entry->vectorValue)
            EXPECT_EQ(v, 0.0f) << id;
    }
}

// The scan splits a text into words and looks each one up. It knows no shader syntax, so what
// counts as the end of a word decides what it finds.
TEST(ShaderConstants, ScanListsNamedConstantsOnceInFirstUseOrder)
{
    ComputeConstantHashes();
    struct Case
    {
        std::string text;
        std::vector<int32_t> ids;
    };
    // A word longer than 1100 characters that ends in a known name. It must be skipped as a whole,
    // with neither its tail nor a shortened form taken for mWorld, and the next word must still be
    // found.
    const std::string longWord = std::string(1100, 'x') + "mWorld";
    // Names must match in full and in case. Space, tab, line ends, ':', ';', '=', '.', '[', zero
    // and bytes such as 0x01 and 0x80 end a word, but a comma does not: in "vColor, vCamPos" the
    // first word is "vColor,", which is no name, so just 61 is found. mWorldArrayTranspose is not
    // listed even when it is named.
    const Case cases[] = {
        {"float4 vCamPos; vCamPos.x; vCamPos", {61}},
        {"mView mWorld mView", {2, 0}},
        {"mworld MWORLD mWorld_ xmWorld", {}},
        {"mWorldArrayTranspose mTexTransform", {17}},
        {"a:mView;b=vColor[2] vCamDir(", {2, 91}},
        {"vCamPos\tvColor\r\nmProj\x01mView\x80vOffsets", {61, 91, 6, 2, 110}},
        {std::string("mWorld\0mView", 12), {0, 2}},
        {"mView", {}},
        {"vColor, vCamPos", {61}},
        {longWord + " mView", {2}},
        {std::string(1023, 'y') + " " + std::string(1024, 'z') + " vColor ", {91}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        // A space closes the last word of each text. The row "mView" goes without it and so finds
        // nothing.
        std::string text = c.text + (c.text == "mView" ? "" : " ");
        EXPECT_EQ(ScanConstantNames(text.data(), text.size()), c.ids) << c.text.substr(0, 60);
    }
    // A word still open at the end names nothing; closed by the zero byte a
    // file's text ends with, it does.
    EXPECT_TRUE(ScanConstantNames("mView", 5).empty());
    // The sixth byte is the literal's own zero, which ends the word.
    EXPECT_EQ(ScanConstantNames("mView", 6), (std::vector<int32_t>{2}));
}

// The shader cache stores this list to notice changed constants, so order and separators matter as
// much as the names.
TEST(ShaderConstants, DumpHoldsEveryNameInIdOrderEachEndedByZero)
{
    std::vector<uint8_t> dump = DumpConstantNames();
    std::string expected;
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        expected += std::string(StandardShaderConstantName(id)) + '\0';
    // Compared as strings with a length, because the list is full of zero bytes.
    EXPECT_EQ(std::string(dump.begin(), dump.end()), expected);
}

TEST_F(ShaderService, SetShaderConstantIgnoresIdsOutsideTheTable)
{
    // Full copies, since the pointers returned for the entries refer to the live table.
    std::vector<StandardShaderConstant> before;
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        before.push_back(*GetStandardShaderConstant(id));
    // The valid ids run from 0 to 110, so 111 and -1 are the nearest ones outside. A missing check
    // would write next to the table, which the comparison with the copies may reveal at its ends.
    graphics->SetShaderConstant(111, ZPShaderValue::Vector(1, 2, 3, 4));
    graphics->SetShaderConstant(-1, ZPShaderValue::Int(5));
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
    {
        const StandardShaderConstant* entry = GetStandardShaderConstant(id);
        EXPECT_EQ(std::memcmp(entry->vectorValue, before[id].vectorValue, sizeof entry->vectorValue), 0) << id;
        EXPECT_EQ(entry->kind, before[id].kind) << id;
        EXPECT_EQ(entry->intValue, before[id].intValue) << id;
    }
    // The last valid id is accepted, so the limit is not one too low. A vector sets kind 2.
    graphics->SetShaderConstant(110, ZPShaderValue::Vector(1, 2, 3, 4));
    EXPECT_EQ(GetStandardShaderConstant(110)->kind, 2u);
    EXPECT_EQ(GetStandardShaderConstant(110)->vectorValue[3], 4.0f);
}

// The call answers with the constant's id, or -1 if the name is unknown. A name in another case
// must leave the flag of the real constant alone.
TEST_F(ShaderService, ManualFlagIsSetByTheExactNameOnly)
{
    EXPECT_EQ(graphics->SetShaderConstantManual("mview", true), -1);
    EXPECT_EQ(GetStandardShaderConstant(2)->manual, 0);
    EXPECT_EQ(graphics->SetShaderConstantManual(nullptr, true), -1);
    EXPECT_EQ(graphics->SetShaderConstantManual("mView", true), 2);
    EXPECT_EQ(GetStandardShaderConstant(2)->manual, 1);
    // vOffsets is manual from the start, and the flag can be taken away as well as set.
    EXPECT_EQ(graphics->SetShaderConstantManual("vOffsets", false), 110);
    EXPECT_EQ(GetStandardShaderConstant(110)->manual, 0);
}

// A bind has two parts: the program goes to the device only if it is not the current one, but the
// constants are uploaded on every call. Callers rely on that to pass on new values by binding the
// same program again.
TEST_F(ShaderService, SamePixelProgramTwiceUploadsTwiceAndBindsOnce)
{
    ShaderProgram* gray = State().grayscale;
    ASSERT_NE(gray, nullptr);
    graphics->SetShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS, ZPShaderValue::Vector(0.25f, 0, 0, 0));
    // Recording starts after the value is set, so the counts belong to the binds below.
    Trace();
    graphics->SetPixelShader(gray);
    graphics->SetPixelShader(gray);
    EXPECT_EQ(TraceCount("SetPixelShader(program)"), 1u);
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF("), 2u);
    int32_t reg = graphics->GetShaderConstantRegister(gray, "vGrayscaleFactors");
    ASSERT_GE(reg, 0);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, reg, 1), (std::vector<float>{0.25f, 0, 0, 0}));
    // A change after the bind reaches the device at the next bind only.
    graphics->SetShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS, ZPShaderValue::Vector(0.75f, 0, 0, 0));
    // Setting a constant changes the table alone. The device still holds 0.25 until the program is
    // bound once more.
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, reg, 1)[0], 0.25f);
    graphics->SetPixelShader(gray);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, reg, 1)[0], 0.75f);
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram(), gray);
    graphics->SetPixelShader(nullptr);
    // Binding null also clears the library's record, so the next bind of this program reaches the
    // device again.
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram(), nullptr);
    EXPECT_EQ(TraceCount("SetPixelShader(null)"), 1u);
}

TEST_F(ShaderService, KindZeroAndManualConstantsAreNotUploaded)
{
    ShaderProgram* program = Compile(kManualPixel, false);
    ASSERT_NE(program, nullptr);
    // The program lists all three ids. Whether a constant is uploaded is decided at each bind, not
    // when the program is made.
    ASSERT_EQ(program->GetConstantIds().size(), 3u);
    int32_t colour = graphics->GetShaderConstantRegister(program, "vColor");
    int32_t offsets = graphics->GetShaderConstantRegister(program, "vOffsets");
    int32_t factors = graphics->GetShaderConstantRegister(program, "vGrayscaleFactors");
    ASSERT_GE(colour, 0);
    EXPECT_EQ(graphics->GetShaderConstantRegister(program, "vNothing"), -1);
    // A manual constant still takes a value in the table. It is only held back, as the later bind
    // shows.
    graphics->SetShaderConstant(SHADER_CONSTANT_OFFSETS, ZPShaderValue::Vector(9, 9, 9, 9));
    graphics->SetShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS, ZPShaderValue::Vector(1, 2, 3, 4));
    Trace();
    graphics->SetPixelShader(program);
    // vColor was never set (kind 0), vOffsets is manual: one upload.
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF("), 1u);
    // Checks the register as well, so the single upload is known to be the one for
    // vGrayscaleFactors.
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF(" + std::to_string(factors) + ", 1)"), 1u);
    graphics->SetShaderConstantManual("vOffsets", false);
    // With the flag gone, the value stored earlier goes out although it was not set again and the
    // program was already bound.
    graphics->SetPixelShader(program);
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF(" + std::to_string(offsets) + ", 1)"), 1u);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, offsets, 1), (std::vector<float>{9, 9, 9, 9}));
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF(" + std::to_string(colour) + ", 1)"), 0u);
    // Unbound before the release, so that the library's current program is not one that is about
    // to be freed.
    graphics->SetPixelShader(nullptr);
    program->Release();
}

// A vertex program gets a matrix as its 16 floats in the order of the table, written into four
// registers in one call.
TEST_F(ShaderService, VertexMatrixGoesRawIntoFourRegisters)
{
    ShaderProgram* direct = graphics->LoadVertexShader("system\\shaders\\DirectVS.fx", "COLOR");
    ASSERT_NE(direct, nullptr);
    Matrix4 world;
    // Two entries off the diagonal make the matrix unsymmetrical, so a forgotten transpose or a
    // wrong order of the factors gives another result.
    world(3, 0) = 5.0f;
    world(0, 1) = 0.5f;
    graphics->SetObjectTransform(world);
    // The expected value is world times view times projection, transposed in place afterwards.
    // SetObjectTransform has to leave exactly this in the table.
    Matrix4 expected = MatrixMultiply(MatrixMultiply(world, graphics->GetViewMatrix()),
                                      graphics->GetProjectionMatrix());
    MatrixTranspose(expected);
    const StandardShaderConstant* entry = GetStandardShaderConstant(SHADER_CONSTANT_FIXED_TRANSFORM);
    EXPECT_EQ(entry->kind, 3u);
    // Compared without a tolerance, so the service must multiply in the same order as the test.
    EXPECT_TRUE(entry->matrixValue == expected);
    int32_t reg = graphics->GetShaderConstantRegister(direct, "mFixedTransform");
    ASSERT_GE(reg, 0);
    Trace();
    graphics->SetVertexShader(direct);
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(" + std::to_string(reg) + ", 4)"), 1u);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), true, reg, 4), std::vector<float>(expected.m, expected.m + 16));
    direct->Release();
}

// The same table value ends up in two layouts. A vertex program receives the floats as stored, and
// a pixel program goes through the D3DX constant table, which rearranges them.
TEST_F(ShaderService, OneMatrixGoesRawToAVertexProgramAndThroughTheTableToAPixelProgram)
{
    ShaderProgram* vertex = Compile("float4x4 mTemp;\n"
                                    "float4 vs_main(float4 p : POSITION) : POSITION { return mul(p, mTemp); }\n",
                                    true);
    ShaderProgram* pixel = Compile("float4x4 mTemp;\n"
                                   "float4 ps_main(float4 c : COLOR0) : COLOR { return mul(c, mTemp); }\n",
                                   false);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    Matrix4 value;
    // Sixteen different values, 1 to 16, so any change of order shows.
    for (int i = 0; i < 16; ++i)
        value.m[i] = float(i + 1);
    // Id 14 is mTemp, the name both programs use, so this single value feeds them both.
    graphics->SetShaderConstant(14, ZPShaderValue::Matrix(value));
    Trace();
    graphics->SetVertexShader(vertex);
    graphics->SetPixelShader(pixel);
    int32_t vreg = graphics->GetShaderConstantRegister(vertex, "mTemp");
    int32_t preg = graphics->GetShaderConstantRegister(pixel, "mTemp");
    ASSERT_GE(vreg, 0);
    ASSERT_GE(preg, 0);
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(" + std::to_string(vreg) + ", 4)"), 1u);
    // The first vertex register holds 1, 2, 3, 4, just as in memory.
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), true, vreg, 4), std::vector<float>(value.m, value.m + 16));
    // The table's matrix setter lays a column-major matrix out by columns.
    Matrix4 transposed = value;
    // After the transpose the first pixel register is expected to hold 1, 5, 9, 13.
    MatrixTranspose(transposed);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, preg, 4),
              std::vector<float>(transposed.m, transposed.m + 16));
    // Both are unbound before they are released, so neither stays recorded as current after it is
    // freed.
    graphics->SetVertexShader(nullptr);
    graphics->SetPixelShader(nullptr);
    vertex->Release();
    pixel->Release();
}

TEST_F(ShaderService, IntegerKindUsesTheTablesIntegerSetter)
{
    ShaderProgram* program = Compile("float4 vColor;\nfloat4 ps_main() : COLOR { return vColor; }\n", false);
    ASSERT_NE(program, nullptr);
    // Id 91 is vColor. The value is an integer although the shader declares a float vector.
    graphics->SetShaderConstant(91, ZPShaderValue::Int(7));
    graphics->SetPixelShader(program);
    int32_t reg = graphics->GetShaderConstantRegister(program, "vColor");
    // The integer arrives as the float 7.0 in the first component. Copying its bits unchanged
    // would give a tiny number instead.
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, reg, 1)[0], 7.0f);
    graphics->SetPixelShader(nullptr);
    program->Release();
}

// The library skips the device call when a program is already current. A shader set past it makes
// that record wrong, so the record has to be dropped.
TEST_F(ShaderService, RawVertexShaderMakesTheNextProgramBindAgain)
{
    ShaderProgram* direct = graphics->LoadVertexShader("system\\shaders\\DirectVS.fx", "");
    ASSERT_NE(direct, nullptr);
    ZP_SHADER_LIBRARY* library = graphics->GetShaderLibrary();
    Trace();
    graphics->SetVertexShader(direct);
    graphics->SetVertexShader(direct);
    EXPECT_EQ(TraceCount("SetVertexShader(program)"), 1u);
    // Also true while a program is bound, not just after a direct set. It turns false once the
    // device's shader is set to null.
    EXPECT_TRUE(library->IsRawVertexShader());
    // Sets the very shader that is already bound. The library must still forget its current
    // program, as it compares programs and not device shaders.
    graphics->SetDeviceVertexShader(direct->GetVertexShader());
    EXPECT_EQ(library->GetCurrentVertexProgram(), nullptr);
    EXPECT_TRUE(library->IsRawVertexShader());
    graphics->SetVertexShader(direct);
    // Three calls in all: the first bind, the direct set and the bind after it. The trace words a
    // direct set in the same way.
    EXPECT_EQ(TraceCount("SetVertexShader(program)"), 3u);
    graphics->SetDeviceVertexShader(nullptr);
    EXPECT_FALSE(library->IsRawVertexShader());
    direct->Release();
}

TEST_F(ShaderService, ProgramsAreSharedByKindNameAndDefinesAndCounted)
{
    ZP_SHADER_LIBRARY* library = graphics->GetShaderLibrary();
    // The start has loaded programs of its own, so the counts below are relative to this.
    uint32_t before = library->GetProgramCount();
    ShaderProgram* fresh = graphics->LoadPixelShader("system\\shaders\\grayscale.fx", "UNUSED");
    ShaderProgram* again = graphics->LoadPixelShader("system\\shaders\\grayscale.fx", "UNUSED");
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->HasShader());
    EXPECT_EQ(fresh, again);
    // Each load counts as one reference, including one that returns an existing program, and each
    // needs its own release.
    EXPECT_EQ(fresh->GetRefCount(), 2);
    EXPECT_EQ(library->GetProgramCount(), before + 1);
    // Other defines: a program of their own; the file named in another case
    // (file names are found without regard to case): the same program.
    ShaderProgram* defined = graphics->LoadPixelShader("system\\shaders\\grayscale.fx", "UNUSED,MORE");
    ShaderProgram* cased = graphics->LoadPixelShader("SYSTEM\\shaders\\grayscale.fx", "UNUSED");
    ASSERT_NE(defined, nullptr);
    ASSERT_NE(cased, nullptr);
    EXPECT_NE(defined, fresh);
    EXPECT_EQ(cased, fresh);
    EXPECT_EQ(fresh->GetRefCount(), 3);
    EXPECT_EQ(library->GetProgramCount(), before + 2);
    // Three releases free a program taken three times.
    fresh->Release();
    again->Release();
    // One of three references is left, so the program is still counted. The next release removes
    // it from the library.
    EXPECT_EQ(library->GetProgramCount(), before + 2);
    cased->Release();
    EXPECT_EQ(library->GetProgramCount(), before + 1);
    defined->Release();
    EXPECT_EQ(library->GetProgramCount(), before);
}

// A load always returns a program here, even when there is no shader in it. Keeping the failed one
// means that the file is not read and the error not logged at each request.
TEST_F(ShaderService, AProgramThatFailedIsKeptWithoutShaderAndReturnedAgain)
{
    ZP_SHADER_LIBRARY* library = graphics->GetShaderLibrary();
    LogCapture log;
    ShaderProgram* missing = graphics->LoadVertexShader("system\\shaders\\missing.fx", "");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->HasShader());
    EXPECT_EQ(log.Count("error create vertex shader system\\shaders\\missing.fx"), 1u) << log.Text();
    ShaderProgram* again = graphics->LoadVertexShader("system\\shaders\\missing.fx", "");
    EXPECT_EQ(again, missing);
    EXPECT_EQ(log.Count("error create vertex shader"), 1u) << "not tried again";
    uint32_t compiled = library->GetCompileCounts().compiled;
    // A vertex shader source loaded as a pixel program, so the file is found but the compile
    // fails. This is a different path from the missing file above.
    ShaderProgram* broken = graphics->LoadPixelShader("system\\shaders\\DirectVS.fx", "");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->HasShader());
    EXPECT_EQ(graphics->LoadPixelShader("system\\shaders\\DirectVS.fx", ""), broken);
    // A failed compile does not raise the counter, on the first load or on the second.
    EXPECT_EQ(library->GetCompileCounts().compiled, compiled);
    // Binding it binds no shader.
    graphics->SetPixelShader(broken);
    // It still becomes the current program. Code that asks for the current one can't conclude that
    // a shader is bound.
    EXPECT_EQ(library->GetCurrentPixelProgram(), broken);
    graphics->SetPixelShader(nullptr);
    // Four loads need four releases, two for each of the two programs.
    for (ShaderProgram* program : {missing, again, broken, broken})
        program->Release();
}

// These calls create a device shader directly and return null on failure, unlike the loads, which
// return a program without a shader.
TEST_F(ShaderService, FailuresAreLoggedWithTheirLines)
{
    LogCapture log;
    ZPShaderConstantSet constants;
    EXPECT_EQ(graphics->CreateVertexShader("system\\shaders\\missing.fx", "", constants), nullptr);
    // A null name is treated as an empty one: it fails and is logged without reading through the
    // pointer.
    EXPECT_EQ(graphics->CreatePixelShader(nullptr, "", constants), nullptr);
    EXPECT_TRUE(log.Contains("error create vertex shader system\\shaders\\missing.fx")) << log.Text();
    // The text is 26 characters long with its last blank. Comparing the end of the line proves
    // that nothing follows, so the name was logged as empty.
    bool emptyName = std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
        return line.size() >= 26 && line.compare(line.size() - 26, 26, "error create pixel shader ") == 0;
    });
    EXPECT_TRUE(emptyName) << log.Text();
    IDirect3DPixelShader9* shader = nullptr;
    ZP_SHADER_CACHE& cache = graphics->GetShaderLibrary()->GetCache();
    size_t entries = cache.GetEntryCount();
    // The parameter list is never closed, so the text can't compile. The entry count taken before
    // shows whether anything was stored on the way.
    EXPECT_FALSE(graphics->GetShaderLibrary()->CompileWithCache("float4 ps_main( : COLOR", "broken.fx", "A,B",
                                                                "broken.fx", false, false, nullptr, nullptr, nullptr,
                                                                &shader));
    EXPECT_EQ(shader, nullptr);
    EXPECT_TRUE(log.Contains("broken.fx (A,B) : ")) << log.Text();
    EXPECT_EQ(cache.GetEntryCount(), entries) << "a failed compile keeps nothing";
}

// The macro list is built from a string in which commas separate defines and blanks separate a
// name from its value.
TEST(ShaderMacros, DefinesSplitAtCommasAndBlanks)
{
    struct Case
    {
        const char* defines;
        std::vector<std::pair<std::string, std::string>> macros; // value "" for none
    };
    // Empty pieces are skipped and extra blanks ignored. A piece with three words, such as "A B
    // C", is dropped whole, while the pieces after it still count. A tab is no blank, so "A\tB" is
    // a single name.
    const Case cases[] = {
        {"", {}},
        {",,A", {{"A", ""}}},
        {"A,B 2", {{"A", ""}, {"B", "2"}}},
        {" COLOR ,  SCALE   2 ,,TEXTURE", {{"COLOR", ""}, {"SCALE", "2"}, {"TEXTURE", ""}}},
        {"A B C,D", {{"D", ""}}},
        {"A\tB", {{"A\tB", ""}}},
        {" , ,", {}},
    };
    for (const Case& c : cases)
    {
        // The macros hold pointers into these strings, so the strings must live, unchanged, as
        // long as the macros are used.
        std::vector<std::string> texts;
        std::vector<D3DXMACRO> macros;
        BuildMacros(c.defines, texts, macros);
        // One more than the defines, because D3DX finds the end of the list by an entry with null
        // pointers.
        ASSERT_EQ(macros.size(), c.macros.size() + 1) << c.defines;
        for (size_t i = 0; i < c.macros.size(); ++i)
        {
            EXPECT_EQ(macros[i].Name, c.macros[i].first) << c.defines;
            // A define without a value has a null definition, not an empty text.
            if (c.macros[i].second.empty())
                EXPECT_EQ(macros[i].Definition, nullptr) << c.defines;
            else
                EXPECT_STREQ(macros[i].Definition, c.macros[i].second.c_str()) << c.defines;
        }
        EXPECT_EQ(macros.back().Name, nullptr);
        EXPECT_EQ(macros.back().Definition, nullptr);
    }
}

TEST_F(ShaderService, DefinesReachTheCompiler)
{
    // The entry point exists only if A is defined, and its body needs SCALE. The compile therefore
    // succeeds only when both the plain define and the one with a value arrive.
    const char* source = "float4 vColor;\n"
                         "#ifdef A\nfloat4 ps_main() : COLOR { return vColor * SCALE; }\n#endif\n";
    ShaderProgram* program = graphics->GetShaderLibrary()->CompileProgram(source, "scaled.fx", ",,A,SCALE 2", false);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetConstantIds(), (std::vector<int32_t>{91}));
    program->Release();
    LogCapture log;
    // Without A there is no ps_main. CompileProgram answers null for that, where the loads by file
    // name would return a program without a shader.
    EXPECT_EQ(graphics->GetShaderLibrary()->CompileProgram(source, "scaled.fx", "SCALE 2", false), nullptr);
    EXPECT_TRUE(log.Contains("scaled.fx (SCALE 2) : ")) << log.Text();
}

TEST_F(ShaderService, VariadicLinkStopsAtTheFirstNull)
{
    // The count says three, but the list ends at the null. The third name is not used, as the
    // program's name shows.
    ShaderProgram* vertex = graphics->LinkVertexShaderNames(3, "fsh_transform_fixed", nullptr, "fsh_diffuse");
    ASSERT_NE(vertex, nullptr);
    EXPECT_STREQ(vertex->GetName().GetText(), "fsh_transform_fixed");
    EXPECT_EQ(vertex->GetConstantIds().size(), 1u);
    // Here the count ends the list: the third name is left out although it is a valid fragment.
    ShaderProgram* both = graphics->LinkVertexShaderNames(2, "fsh_transform_fixed", "fsh_diffuse", "fsh_texcoord");
    ASSERT_NE(both, nullptr);
    // The name is made by joining the fragment names with nothing in between.
    EXPECT_STREQ(both->GetName().GetText(), "fsh_transform_fixedfsh_diffuse");
    EXPECT_EQ(both->GetConstantIds(), (std::vector<int32_t>{SHADER_CONSTANT_FIXED_TRANSFORM}));
    ShaderProgram* pixel = graphics->LinkPixelShaderNames(2, "fsh_texture_modulate", "fsh_grayscale");
    ASSERT_NE(pixel, nullptr);
    EXPECT_FALSE(pixel->IsVertex());
    // The same list again: the same program, counted.
    ShaderProgram* same = graphics->LinkPixelShaderNames(2, "fsh_texture_modulate", "fsh_grayscale");
    // Linked programs are shared and counted like loaded ones, so the second link needs its own
    // release.
    EXPECT_EQ(same, pixel);
    EXPECT_EQ(pixel->GetRefCount(), 2);
    same->Release();
    EXPECT_EQ(pixel->GetConstantIds(), (std::vector<int32_t>{SHADER_CONSTANT_GRAYSCALE_FACTORS}));
    LogCapture log;
    // An unknown fragment gives null and a message that quotes the list.
    EXPECT_EQ(graphics->LinkPixelShaderNames(1, "fsh_nothing"), nullptr);
    EXPECT_TRUE(log.Contains("cant link fragment shader: \"fsh_nothing\"")) << log.Text();
    // An empty list: null, and nothing logged.
    EXPECT_EQ(graphics->LinkVertexShaderNames(0), nullptr);
    EXPECT_EQ(graphics->LinkVertexShader(CDynamicArray<CString>()), nullptr);
    // Still the one message from the unknown fragment, so the empty lists added none.
    EXPECT_EQ(log.Count("cant link"), 1u) << log.Text();
    vertex->Release();
    both->Release();
    pixel->Release();
}

// Switching grayscale on stores the factor and binds the program, in that order or the bind would
// upload the old factor. Switching it off binds null.
TEST_F(ShaderService, GrayscaleBindsItsProgramWithTheFactor)
{
    ASSERT_NE(State().grayscale, nullptr);
    EXPECT_TRUE(graphics->SetGrayscale(true, 0.5f));
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram(), State().grayscale);
    EXPECT_EQ(GetStandardShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS)->vectorValue[0], 0.5f);
    EXPECT_TRUE(graphics->SetGrayscale(false, 0.0f));
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram(), nullptr);
    // Without the program: false, and the factors stay as they were.
    State().grayscale->Release();
    // Cleared after the release so that the service no longer finds the freed program and nothing
    // releases it a second time.
    State().grayscale = nullptr;
    EXPECT_FALSE(graphics->SetGrayscale(true, 0.9f));
    // Still 0.5 and not 0.9, so the missing program is noticed before the factor is stored.
    EXPECT_EQ(GetStandardShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS)->vectorValue[0], 0.5f);
}

// The fade has no program or constant of its own. It binds the grayscale program with its amount
// as the factor, so the two can't be used independently at the same time.
TEST_F(ShaderService, TheGuiFadeIsTheGrayscaleProgramWithItsAmount)
{
    ASSERT_NE(State().grayscale, nullptr);
    struct
    {
        // Any value but 0 switches the fade on, as the row with 7 shows. When it is 0 the amount
        // has no influence on the binding, whether it is 1 or 0.
        int32_t on;
        float amount;
        bool bound;
    } cases[] = {{1, 0.25f, true}, {0, 1.0f, false}, {7, 1.0f, true}, {0, 0.0f, false}};
    for (const auto& c : cases)
    {
        graphics->SetGuiFade(c.on, c.amount);
        EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram() == State().grayscale, c.bound) << c.on;
        if (c.bound)
        {
            EXPECT_EQ(GetStandardShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS)->vectorValue[0], c.amount);
        }
    }
}

TEST_F(ShaderService, AssembledVertexShaderFromAFile)
{
    TempDir dir;
    {
        // The first source is a complete small program, the second has an instruction that does
        // not exist. Both streams are closed at the end of their statements.
        std::ofstream(dir.File("good.vsh")) << "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n";
        std::ofstream(dir.File("bad.vsh")) << "vs_1_1\nfrobnicate r0\n";
    }
    ZP_IO_SERVICE other(dir.Path().c_str());
    // The file is looked up through the global service at the time of the call, so replacing the
    // global is enough to redirect a graphics service that already exists.
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    IDirect3DVertexShader9* shader = graphics->CreateVertexShaderFromAsm("good.vsh");
    ASSERT_NE(shader, nullptr);
    shader->Release();
    LogCapture log;
    EXPECT_EQ(graphics->CreateVertexShaderFromAsm("bad.vsh"), nullptr);
    // The bracket opens the part that follows the file name, so the search text stops there and
    // does not depend on the assembler's wording.
    EXPECT_TRUE(log.Contains("cant assemble vertex shader: bad.vsh [")) << log.Text();
    EXPECT_EQ(graphics->CreateVertexShaderFromAsm("absent.vsh"), nullptr);
}

// The terrain texture is remembered by its object id, not by pointer, and is looked up anew at
// each use. That is how a texture that has gone is noticed.
TEST_F(ShaderService, TerrainDataTextureFallsBackToWhiteOnceItsObjectIsGone)
{
    GENERAL_TEXTURE* texture = graphics->CreateTexture(5, 4, 4, 1, false, false, false, false);
    ASSERT_NE(texture, nullptr);
    // The id is valid only while the object is registered under the texture kind.
    ZPUID id = kernel.RegisterObject(texture, GENERAL_TEXTURE_OBJECT_KIND);
    const float params[4] = {0.0f, 0.0f, 2.0f, 4.0f};
    graphics->SetTerrainDataTexture(id, params);
    ZPUID out;
    float back[4] = {};
    ASSERT_TRUE(graphics->GetTerrainDataTexture(out, back));
    EXPECT_TRUE(out == id);
    EXPECT_EQ(back[3], 4.0f);
    EXPECT_TRUE(graphics->ApplyTerrainDataTexture(3));
    EXPECT_EQ(graphics->GetStageTexture(3), texture);
    const float* terrain = graphics->GetStandardConstant(SHADER_CONSTANT_TERRAIN_DATA);
    // The third and fourth parameters, 2 and 4, arrive as their reciprocals 0.5 and 0.25. The
    // other two are 0 here and stay 0.
    EXPECT_EQ(std::vector<float>(terrain, terrain + 4), (std::vector<float>{0.5f, 0.25f, 0.0f, 0.0f}));
    // Only the registration ends. The test still holds the texture itself, so the fallback depends
    // on the id and not on freed memory.
    kernel.UnregisterObject(id);
    EXPECT_FALSE(graphics->GetTerrainDataTexture(out, back));
    EXPECT_FALSE(graphics->ApplyTerrainDataTexture(3));
    // The stage gets a white texture and not null, so whatever samples it reads a neutral value.
    GENERAL_TEXTURE* white = graphics->GetStageTexture(3);
    ASSERT_NE(white, nullptr);
    EXPECT_NE(white, texture);
    void* bits = nullptr;
    ASSERT_TRUE(white->Lock(&bits));
    // The first pixel with all four channels at full value.
    EXPECT_EQ(*static_cast<uint32_t*>(bits), 0xffffffffu);
    white->Unlock();
    // The same pointer as before is read again, as it refers to the live table. The scale is reset
    // to 0 along with the texture.
    EXPECT_EQ(std::vector<float>(terrain, terrain + 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    // An id of another kind is no texture.
    ZPUID other = kernel.RegisterObject(&kernel, 3);
    // The id is valid, but it belongs to an object of another kind. Treating that object as a
    // texture would be a wrong cast, so the kind has to be checked as well.
    graphics->SetTerrainDataTexture(other, params);
    EXPECT_FALSE(graphics->ApplyTerrainDataTexture(3));
    kernel.UnregisterObject(other);
    // Clears the stage before the texture is released.
    graphics->SetTexture(nullptr, 3);
    texture->Release();
}

// Loads the same source twice, before and after the setting is switched on, and looks for the
// listing on disk.
TEST_F(ShaderService, DisassemblySettingWritesADumpNamedAfterTheSourceAndMacros)
{
    TempDir dir;
    // The entry point exists only with both macros, and SKIN is used as a number, so the macros
    // must really have been passed on.
    dir.Write("shaders/model.fx", "float4x4 mFixedTransform;\n"
                                  "#if defined(SKIN) && defined(FOG)\n"
                                  "float4 vs_main(float4 p : POSITION) : POSITION { return mul(p, mFixedTransform) * SKIN; }\n"
                                  "#endif\n");
    // The listing is written relative to the working folder, so that folder is moved into the
    // temporary one for the test.
    WorkingFolder program(dir.Path());
    ASSERT_TRUE(program.Ok());
    ZP_IO_SERVICE other(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    // The name is made of the source's base name and the names of the macros. The value in "SKIN
    // 1" does not appear in it.
    const std::string dump = dir.File("System/Shaders/Temp/model_SKIN_FOG.htm");
    ShaderProgram* plain = graphics->LoadVertexShader("shaders\\model.fx", "SKIN 1,FOG");
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->HasShader());
    struct stat info;
    EXPECT_NE(stat(dump.c_str(), &info), 0) << "no dump without the setting";
    kernel.CreateScriptVariable("DebugDisassemlyShader", "int", 1, 0);
    SetInt("DebugDisassemlyShader", 1);
    // The blank after the comma makes this another defines string and so another program, although
    // the macros are the same. With the first string the load would return the existing program
    // and write no listing.
    ShaderProgram* listed = graphics->LoadVertexShader("shaders\\model.fx", "SKIN 1, FOG");
    ASSERT_NE(listed, nullptr);
    std::ifstream in(dump, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looks for the constant's name, so the listing is known to have content that belongs to this
    // shader.
    EXPECT_NE(text.find("mFixedTransform"), std::string::npos) << text;
    plain->Release();
    listed->Release();
}

TEST_F(ShaderService, IncludesComeThroughTheFileServiceNextToTheSourceFirst)
{
    TempDir dir;
    // One include lies next to the source and the other at the top of the folder, so both places
    // have to be searched.
    dir.Write("fx/common.fxh", "float4 vColor;\n");
    dir.Write("tint.fxh", "float4 vGrayscaleFactors;\n");
    dir.Write("fx/main.fx", "#include \"common.fxh\"\n#include \"tint.fxh\"\n"
                            "float4 ps_main() : COLOR { return vColor + vGrayscaleFactors; }\n");
    dir.Write("fx/lost.fx", "#include \"absent.fxh\"\nfloat4 ps_main() : COLOR { return 1; }\n");
    ZP_IO_SERVICE other(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    ShaderProgram* program = graphics->LoadPixelShader("fx\\main.fx", "");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->HasShader());
    EXPECT_GE(graphics->GetShaderConstantRegister(program, "vColor"), 0);
    // Both constants have a register, which means that both declarations came in through the
    // includes. The source itself declares neither.
    EXPECT_GE(graphics->GetShaderConstantRegister(program, "vGrayscaleFactors"), 0);
    // In order of first use: vColor is 91 and vGrayscaleFactors 92.
    EXPECT_EQ(program->GetConstantIds(), (std::vector<int32_t>{91, 92}));
    program->Release();
    LogCapture log;
    ZPShaderConstantSet constants;
    EXPECT_EQ(graphics->CreatePixelShader("fx\\lost.fx", "", constants), nullptr);
    // The defines are empty, so the brackets after the name are too. The message names the source,
    // not the missing include.
    EXPECT_TRUE(log.Contains("fx\\lost.fx () : ")) << log.Text();
}

// Uses libraries of its own over a small folder. Fragments are gathered from the files in
// system/fxf at first use, and one bad file must not spoil the rest.
TEST_F(ShaderService, FragmentFilesThatDoNotCompileAreNamedAndTheOthersKept)
{
    EXPECT_GE(graphics->GetShaderLibrary()->GetFragmentCount(), 7u);
    TempDir dir;
    // Two fragments in one file, with one constant that just the first uses. The checks below
    // depend on this to tell fragments from files.
    dir.Write("system/fxf/fsh_one.fx", "float4 vColor;\nvoid fsh_one(inout float4 c : COLOR0) { c *= vColor; }\n"
                                       "void fsh_two(float2 uv : TEXCOORD0, out float2 o : TEXCOORD0) { o = uv; }\n");
    // The second function's parameter list is not closed, which fails the file as a whole.
    // fsh_broken stands before it but is not gathered either.
    dir.Write("system/fxf/bad.fx", "void fsh_broken(inout float4 c) { c = 1; }\nvoid fsh_open(float4 c : COLOR0 {\n");
    dir.Write("system/fxf/notes.txt", "not a fragment file\n");
    WorkingFolder folder(dir.Path());
    ASSERT_TRUE(folder.Ok());
    ZP_IO_SERVICE other(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    // The cache is off, so nothing can be served from an earlier run and the gathering really
    // takes place.
    ZP_SHADER_LIBRARY library(std::make_unique<ZP_SHADER_CACHE>(std::string(), false));
    LogCapture log;
    library.InitFragmentLinker(graphics->GetDevice());
    // Gathered when first needed: the start pays nothing for them.
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment"), 0u) << log.Text();
    // This call is what starts the gathering. It finds two fragments, both from fsh_one.fx, and
    // nothing from the bad file or the text file.
    EXPECT_EQ(library.GetFragmentCount(), 2u);
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment: \"system\\fxf\\bad.fx\""), 1u) << log.Text();
    EXPECT_EQ(library.GetFragmentCount(), 2u);
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment"), 1u) << "gathered once";
    // One constant set per file that gathered, under its base name.
    ASSERT_NE(library.FindFragmentFile("fsh_one"), nullptr);
    EXPECT_EQ(library.FindFragmentFile("fsh_one")->constantIds, (std::vector<int32_t>{91}));
    EXPECT_EQ(library.FindFragmentFile("bad"), nullptr);
    // fsh_two is a fragment but not a file, and constant sets are kept per file.
    EXPECT_EQ(library.FindFragmentFile("fsh_two"), nullptr);
    // The file's constants go with the fragment of its name only.
    CDynamicArray<CString> names;
    names.Add(CString("fsh_one"));
    ShaderProgram* one = library.LinkPixelShader(names);
    ASSERT_NE(one, nullptr);
    // The fragment has the same name as its file, so it brings the constants of that file with it.
    EXPECT_EQ(one->GetConstantIds(), (std::vector<int32_t>{91}));
    ASSERT_EQ(one->GetConstants().handles.size(), 1u);
    // The handle must be resolved against the linked program. An id without a handle could not be
    // uploaded.
    EXPECT_NE(one->GetConstants().handles[0], nullptr);
    CDynamicArray<CString> second;
    second.Add(CString("fsh_two"));
    // Linked as a vertex program this time, as the stage is chosen by the link. No ids come along,
    // although its file does declare vColor.
    ShaderProgram* two = library.LinkVertexShader(second);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->GetConstantIds().empty());
    // A file added later, and one that is not there.
    dir.Write("extra/fsh_three.fx", "float4 vCamPos;\nvoid fsh_three(inout float4 c : COLOR0) { c += vCamPos; }\n");
    // The path lies outside system/fxf, so a file can be added from elsewhere. The new fragment
    // joins the two that are already there.
    EXPECT_TRUE(library.AddFragmentFile("extra\\fsh_three.fx"));
    EXPECT_EQ(library.GetFragmentCount(), 3u);
    ASSERT_NE(library.FindFragmentFile("fsh_three"), nullptr);
    EXPECT_EQ(library.FindFragmentFile("fsh_three")->constantIds, (std::vector<int32_t>{61}));
    EXPECT_FALSE(library.AddFragmentFile("extra\\absent.fx"));
    one->Release();
    two->Release();

    // A link as the first use gathers them too.
    ZP_SHADER_LIBRARY linkFirst(std::make_unique<ZP_SHADER_CACHE>(std::string(), false));
    linkFirst.InitFragmentLinker(graphics->GetDevice());
    ShaderProgram* program = linkFirst.LinkPixelShader(names);
    ASSERT_NE(program, nullptr);
    // One message per library, as the log covers both. The second library gathered because of the
    // link, without anyone asking for the count first.
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment"), 2u) << log.Text();
    EXPECT_EQ(linkFirst.GetFragmentCount(), 2u);
    program->Release();
}

// A link is stored under the text of the fragment files and the list of names. While neither
// changes, a new library can answer it without reading fragments into the linker.
TEST_F(ShaderService, LinkedProgramsComeFromTheCacheWhileTheFragmentFilesStayTheSame)
{
    TempDir dir;
    dir.Write("system/fxf/fsh_one.fx", "float4 vColor;\nvoid fsh_one(inout float4 c : COLOR0) { c *= vColor; }\n");
    dir.Write("system/fxf/fsh_two.fx", "void fsh_two(float2 uv : TEXCOORD0, out float2 o : TEXCOORD0) { o = uv; }\n");
    // The cache keeps nothing without its helper headers.
    dir.Write("System/Shaders/mesh_shader_helpers.h", "// mesh\n");
    dir.Write("System/Shaders/shadow_shader_helpers.h", "// shadow\n");
    WorkingFolder folder(dir.Path());
    ASSERT_TRUE(folder.Ok());
    ZP_IO_SERVICE other(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    std::string cachePath = dir.Path() + "/shaders.cache";
    CDynamicArray<CString> names;
    names.Add(CString("fsh_one"));
    LogCapture log;
    // One run of the library: whether its link gathered the files, the
    // program's constants and whether it has a shader.
    struct Run
    {
        // Tells a link that compiled the fragments from one that was served by the cache, as both
        // return a working program.
        bool gathered;
        std::vector<int32_t> ids;
        bool shader;
    };
    // The library ends with each call, which writes its cache for the next one. The program is
    // released before that, and the results are copied first.
    auto run = [&] {
        ZP_SHADER_LIBRARY library(std::make_unique<ZP_SHADER_CACHE>(cachePath, true));
        library.InitFragmentLinker(graphics->GetDevice());
        ShaderProgram* program = library.LinkPixelShader(names);
        // Asking for a file's constant set does not start the gathering, so a null answer means
        // that the link did not need it.
        Run result{library.FindFragmentFile("fsh_one") != nullptr, {}, false};
        if (program)
        {
            result.ids = program->GetConstantIds();
            // The sizes are compared before the first handle is read. This expects a program with
            // at least one constant, which holds for the fragments used here.
            result.shader = program->HasShader() && program->GetConstants().handles.size() == result.ids.size() &&
                            program->GetConstants().handles[0] != nullptr;
            program->Release();
        }
        return result;
    };
    Run first = run();
    EXPECT_TRUE(first.gathered);
    EXPECT_EQ(first.ids, (std::vector<int32_t>{91}));
    EXPECT_TRUE(first.shader);
    Run second = run();
    // The ids and handles were complete without gathering, so they are restored along with the
    // program.
    EXPECT_FALSE(second.gathered) << "the link came from the cache";
    EXPECT_EQ(second.ids, first.ids);
    EXPECT_TRUE(second.shader);

    // A damaged link in the cache is linked again and replaced.
    ShaderCacheFile file;
    std::string reason;
    ASSERT_TRUE(ReadShaderCacheFileAt(cachePath.c_str(), file, &reason)) << reason;
    // The fragment files are represented by one source of this name. Its text is taken from the
    // file because the lookup below must pass it unchanged, or the stored links would be dropped.
    auto fragmentsSource = std::find_if(file.sources.begin(), file.sources.end(),
                                        [](const ShaderCacheFile::Source& s) { return s.name == "##fragments##"; });
    ASSERT_NE(fragmentsSource, file.sources.end());
    {
        ZP_SHADER_CACHE cache(cachePath, true);
        int32_t id = cache.GetSourceId("##fragments##", fragmentsSource->text.data(), fragmentsSource->text.size());
        // Links are kept under their fragment names, each followed by a line end, in the place of
        // the defines.
        const std::vector<uint8_t>* linked = cache.Find(id, SHADER_CACHE_PIXEL, "fsh_one\n");
        ASSERT_NE(linked, nullptr);
        // Half of the program is copied out first. The pointer refers to the entry that the next
        // line replaces.
        std::vector<uint8_t> cut(linked->begin(), linked->begin() + linked->size() / 2);
        cache.Store(id, SHADER_CACHE_PIXEL, "fsh_one\n", cut.data(), cut.size());
    }
    Run damaged = run();
    EXPECT_EQ(log.Count("damaged linked shader 'fsh_one' in the shader cache"), 1u) << log.Text();
    // The cut program was rejected, so the link fell back to gathering the files.
    EXPECT_TRUE(damaged.gathered);
    EXPECT_EQ(damaged.ids, first.ids);
    EXPECT_TRUE(damaged.shader);
    EXPECT_FALSE(run().gathered) << "the entry was replaced";

    // A changed file links again, with its new constants.
    dir.Write("system/fxf/fsh_one.fx", "float4 vCamPos;\nvoid fsh_one(inout float4 c : COLOR0) { c += vCamPos; }\n");
    Run changed = run();
    EXPECT_TRUE(changed.gathered);
    // The new constant's id, 61, replaces 91. An old list of ids would have bound vColor to a
    // program that no longer has it.
    EXPECT_EQ(changed.ids, (std::vector<int32_t>{61}));
    EXPECT_TRUE(changed.shader);
    EXPECT_FALSE(run().gathered);

    // While a file does not gather, every run gathers and names it.
    dir.Write("system/fxf/bad.fx", "void fsh_open(float4 c : COLOR0 {\n");
    // A folder with a bad file is gathered at each run, so its error is reported again and not
    // hidden behind a cached link.
    EXPECT_TRUE(run().gathered);
    EXPECT_TRUE(run().gathered);
    // Two runs, two messages. The links themselves succeeded, since the fragment they need comes
    // from a good file.
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment: \"system\\fxf\\bad.fx\""), 2u) << log.Text();
    EXPECT_EQ(log.Count("cant link"), 0u) << log.Text();
}

// Puts damaged bytes in the place of a compiled program and expects one message, one compile and a
// repaired entry. The source text and the cache's other records stay valid.
TEST_F(ShaderService, ACompiledProgramThatIsNotOneWholeProgramInTheCacheIsCompiledAgainAndReplaced)
{
    TempDir dir;
    // The cache keeps nothing without its helper headers.
    dir.Write("System/Shaders/mesh_shader_helpers.h", "// mesh\n");
    dir.Write("System/Shaders/shadow_shader_helpers.h", "// shadow\n");
    WorkingFolder folder(dir.Path());
    ASSERT_TRUE(folder.Ok());
    ZP_IO_SERVICE other(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    std::string cachePath = dir.Path() + "/shaders.cache";
    const std::string text = kManualPixel;
    LogCapture log;
    struct Run
    {
        ShaderCompileCounts counts;
        bool made;
    };
    // One start of the game in small: a new library over the same file, one compile and the
    // counters. The library's end writes the cache.
    auto run = [&] {
        ZP_SHADER_LIBRARY library(std::make_unique<ZP_SHADER_CACHE>(cachePath, true));
        library.SetDevice(graphics->GetDevice());
        ID3DXConstantTable* table = nullptr;
        IDirect3DPixelShader9* shader = nullptr;
        bool ok = library.CompileWithCache(text, "manual.fx", "A", "manual.fx", false, false, &table, nullptr, nullptr,
                                           &shader);
        // Evaluated before the releases below. A shader without its constant table does not count
        // as made.
        Run result{library.GetCompileCounts(), ok && table && shader};
        if (table)
            table->Release();
        if (shader)
            shader->Release();
        return result;
    };
    // Opens the cache, overwrites the one entry and writes it back at the end of the call. Name
    // and text must equal those of the compile, or the source would be replaced and its entries
    // lost.
    auto store = [&](const std::vector<uint8_t>& bytes) {
        ZP_SHADER_CACHE cache(cachePath, true);
        int32_t id = cache.GetSourceId("manual.fx", text.data(), text.size());
        cache.Store(id, SHADER_CACHE_PIXEL, "A", bytes.data(), bytes.size());
    };
    ASSERT_TRUE(run().made);
    std::vector<uint8_t> whole;
    {
        ZP_SHADER_CACHE cache(cachePath, true);
        int32_t id = cache.GetSourceId("manual.fx", text.data(), text.size());
        const std::vector<uint8_t>* kept = cache.Find(id, SHADER_CACHE_PIXEL, "A");
        ASSERT_NE(kept, nullptr);
        // Copied because the cache that holds the bytes ends with this block.
        whole = *kept;
    }
    // The cuts below take 8 bytes off the end and keep 12 at the start, so a shorter program would
    // make them meaningless or go out of range.
    ASSERT_GT(whole.size(), 32u);
    Run cached = run();
    EXPECT_EQ(cached.counts.cacheHits, 1u);
    EXPECT_EQ(cached.counts.compiled, 0u);

    std::vector<uint8_t> cutShort(whole.begin(), whole.end() - 8);
    std::vector<uint8_t> cutWithItsSize = cutShort;
    // The size stands at byte 8 of the program. Here it is adjusted to the shortened length, so a
    // comparison of sizes finds nothing wrong and the damage must be noticed in the contents.
    StoreU32LE(cutWithItsSize.data() + 8, uint32_t(cutWithItsSize.size()));
    std::vector<uint8_t> oversized = whole;
    // 64 bytes are added behind a complete program. The header still states the old size, so
    // reading just that part would work, but the entry is not one whole program.
    oversized.resize(whole.size() + 64, 0x5a);
    // The first 12 bytes end right after the size, so the size can be read but nothing it covers
    // is there.
    std::vector<uint8_t> headerOnly(whole.begin(), whole.begin() + 12);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"cut short", cutShort},
        {"cut short with the size it claims", cutWithItsSize},
        {"oversized", oversized},
        {"a header cut short", headerOnly},
    };
    size_t logged = 0;
    for (const auto& [what, bytes] : cases)
    {
        store(bytes);
        Run damaged = run();
        EXPECT_EQ(damaged.counts.compiled, 1u) << what;
        EXPECT_EQ(damaged.counts.cacheHits, 0u) << what;
        EXPECT_TRUE(damaged.made) << what;
        // The counter goes up by one per row, as the log is shared: exactly one new message for
        // each damaged entry.
        EXPECT_EQ(log.Count("damaged compiled shader 'manual.fx' (A) in the shader cache"), ++logged) << what;
        Run replaced = run();
        EXPECT_EQ(replaced.counts.cacheHits, 1u) << what << ": the entry was replaced";
        EXPECT_EQ(replaced.counts.compiled, 0u) << what;
        EXPECT_TRUE(replaced.made) << what;
    }
    // The damage has to be found before the constant table is read from the program, so that step
    // never fails and never logs.
    EXPECT_EQ(log.Count("Error get constant table"), 0u) << log.Text();
}

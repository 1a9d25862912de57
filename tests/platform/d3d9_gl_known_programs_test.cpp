// The record of program texts the driver compiled before: its file, what a
// damaged file does, and programs made from a known text, which compile when
// first drawn.

#include "d3d9_gl_fixture.h"

#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/gl/gl_known_programs.h"
#include "platform/d3d9/gl/gl_program.h"
#include "platform/win32/win_file.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kDamagedNotice[] = "[WW] gl: the record of compiled programs '";

// Forgets the record however a test ends, so no other test finds it.
struct RecordFile
{
    explicit RecordFile(const std::string& path) { GlSetKnownProgramsFile(path.c_str()); }
    ~RecordFile() { GlSetKnownProgramsFile(nullptr); }
};

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path.c_str(), bytes, 1u << 20)) << path;
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(ReplaceFileContents(path.c_str(), bytes)) << path;
}

// A record file holding two texts of driver "A" and one of driver "B".
std::string WriteSampleRecord(const std::string& path)
{
    RecordFile record(path);
    GlRememberProgramText("A", "void main() {}");
    GlRememberProgramText("A", "void main() { gl_Position = vec4(0.0); }");
    GlRememberProgramText("B", "void main() {}");
    EXPECT_TRUE(GlSaveKnownPrograms());
    return ReadAll(path);
}

} // namespace

// The record's files and the kept pictures hold these digests: they never
// change, whole or given in parts.
TEST(GlKnownPrograms, DigestsStayTheSameWholeOrInParts)
{
    struct Case
    {
        const char* text;
        uint64_t a;
        uint64_t b;
    };
    const Case cases[] = {
        {"", 0x66C6CC804E4C2489ull, 0x9FFBD70DE9256101ull},
        {"a", 0xDD1256D7166BAFC1ull, 0x65FE3AA4B22A1004ull},
        {"program", 0x2024B44CF4BF385Full, 0x3A0BD334028D4DB1ull},
        {"12345678", 0x087157E6894C3EEFull, 0x82FBC9D122DC7CA7ull},
        {"the quick brown fox jumps over the lazy dog", 0x769A5AEEAA88809Cull, 0xD6B33B4D9DE3D9B6ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const size_t size = std::strlen(c.text);
        EXPECT_EQ(GlDigest(c.text, size), (std::array<uint64_t, 2>{c.a, c.b}));
        // Every split whose first part is a multiple of 8 bytes.
        for (size_t first = 0; first <= size; first += 8)
        {
            GlDigester digester(size);
            EXPECT_TRUE(digester.Add(c.text, first));
            EXPECT_TRUE(digester.Add(c.text + first, size - first));
            EXPECT_EQ(digester.Finish(), (std::array<uint64_t, 2>{c.a, c.b})) << "split at " << first;
        }
    }
    const char* text = "the quick brown fox jumps over the lazy dog";
    GlDigester unaligned(43);
    EXPECT_TRUE(unaligned.Add(text, 5));
    EXPECT_FALSE(unaligned.Add(text + 5, 38)) << "a part after one of 5 bytes";
    GlDigester overlong(8);
    EXPECT_FALSE(overlong.Add(text, 9));
    EXPECT_TRUE(overlong.Add(text, 8));
    GlDigester shortOfIt(43);
    EXPECT_TRUE(shortOfIt.Add(text, 40));
    EXPECT_EQ(shortOfIt.Finish(), (std::array<uint64_t, 2>{0, 0}));
}

TEST(GlKnownPrograms, TheRecordKeepsTextsPerDriverThroughItsFile)
{
    TempDir dir;
    const std::string path = dir.File("gl_programs.cache");
    {
        RecordFile record(path);
        EXPECT_FALSE(GlProgramTextKnown("A", "void main() {}")) << "no file yet";
        GlRememberProgramText("A", "void main() {}");
        GlRememberProgramText("A", "void main() {}");
        GlRememberProgramText("B", "void main() { }");
        EXPECT_EQ(GlKnownProgramCount("A"), 1u);
        ASSERT_TRUE(GlSaveKnownPrograms());
    }
    EXPECT_FALSE(GlProgramTextKnown("A", "void main() {}")) << "a forgotten record knows nothing";
    GlRememberProgramText("A", "ignored without a file");
    EXPECT_EQ(GlKnownProgramCount("A"), 0u);

    RecordFile again(path);
    EXPECT_TRUE(GlProgramTextKnown("A", "void main() {}"));
    EXPECT_TRUE(GlProgramTextKnown("B", "void main() { }"));
    // Another driver, or a text differing by one character, is not known.
    EXPECT_FALSE(GlProgramTextKnown("B", "void main() {}"));
    EXPECT_FALSE(GlProgramTextKnown("A", "void main() { }"));
    EXPECT_FALSE(GlProgramTextKnown("A", "void main() {}\n"));
    EXPECT_FALSE(GlProgramTextKnown("C", "void main() {}"));
    EXPECT_EQ(GlKnownProgramDrivers(), (std::vector<std::string>{"A", "B"}));
}

TEST(GlKnownPrograms, SavingWithoutChangesLeavesTheFileAlone)
{
    TempDir dir;
    const std::string path = dir.File("gl_programs.cache");
    const std::string bytes = WriteSampleRecord(path);
    RecordFile record(path);
    GlRememberProgramText("A", "void main() {}"); // already known
    WriteAll(path, "left alone");
    ASSERT_TRUE(GlSaveKnownPrograms());
    EXPECT_EQ(ReadAll(path), "left alone");
    GlRememberProgramText("A", "a new text");
    ASSERT_TRUE(GlSaveKnownPrograms());
    EXPECT_NE(ReadAll(path), "left alone");
    EXPECT_GT(ReadAll(path).size(), bytes.size());
}

TEST(GlKnownPrograms, ADamagedRecordIsIgnoredWithANoticeAndReplaced)
{
    struct Damage
    {
        const char* name;
        std::function<void(std::string&)> apply;
    };
    const std::vector<Damage> damages = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"magic only", [](std::string& b) { b.resize(8); }},
        {"one byte short", [](std::string& b) { b.pop_back(); }},
        {"one byte more", [](std::string& b) { b.push_back('\0'); }},
        {"half", [](std::string& b) { b.resize(b.size() / 2); }},
        {"other magic", [](std::string& b) { b[0] = 'X'; }},
        {"driver count", [](std::string& b) { b[8] ^= 0x01; }},
        {"identity byte", [](std::string& b) { b[16] ^= 0x20; }},
        {"text digest", [](std::string& b) { b[b.size() - 20] ^= 0x01; }},
        {"record digest", [](std::string& b) { b.back() ^= 0x80; }},
        {"foreign file", [](std::string& b) { b = "[Shaders]\r\ncount = 3\r\n"; }},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        const std::string path = dir.File("gl_programs.cache");
        std::string bytes = WriteSampleRecord(path);
        damage.apply(bytes);
        WriteAll(path, bytes);
        LogCapture log;
        RecordFile record(path);
        EXPECT_EQ(log.Count(kDamagedNotice), 1u) << log.Text();
        EXPECT_TRUE(log.Contains(path)) << log.Text();
        EXPECT_FALSE(GlProgramTextKnown("A", "void main() {}"));
        EXPECT_TRUE(GlKnownProgramDrivers().empty());
        // The next save puts a whole record in its place.
        GlRememberProgramText("A", "void main() {}");
        ASSERT_TRUE(GlSaveKnownPrograms());
        GlSetKnownProgramsFile(path.c_str());
        EXPECT_TRUE(GlProgramTextKnown("A", "void main() {}"));
        EXPECT_EQ(log.Count(kDamagedNotice), 1u) << log.Text();
    }
}

TEST(GlKnownPrograms, AMissingFileIsAnEmptyRecordWithoutANotice)
{
    TempDir dir;
    LogCapture log;
    RecordFile record(dir.File("never written"));
    EXPECT_TRUE(GlKnownProgramDrivers().empty());
    EXPECT_FALSE(log.Contains(kDamagedNotice)) << log.Text();
}

namespace {

class GlKnownProgramDevice : public GlDeviceTest
{
protected:
    // The composed text of a pixel program record, as the device keys it.
    static std::string PixelText(const std::vector<uint8_t>& bytes)
    {
        ProgramRecord record;
        std::string error;
        const D3DCAPS9 caps = D3DDeviceCaps(D3DAdapterLimits{});
        EXPECT_NE(AcceptProgramRecord(bytes.data(), ProgramStage::Pixel, caps.PixelShaderVersion, record, error), 0u)
            << error;
        return ComposeProgramSource(record, false, false, false);
    }

    HRESULT MakePixel(const std::vector<uint8_t>& bytes, IDirect3DPixelShader9** shader)
    {
        return device->CreatePixelShader(reinterpret_cast<const DWORD*>(bytes.data()), shader);
    }

    // Draws a quad over the whole target with the pixel program; the draw's
    // result and the colour in the middle.
    HRESULT DrawWith(IDirect3DPixelShader9* shader, uint32_t& middle)
    {
        UseQuadPrograms(false);
        device->SetPixelShader(shader);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        const HRESULT drawn = DrawVertices(GlKit::Quad(0, 0, float(kWidth), float(kHeight), 0xFFFFFFFF));
        device->EndScene();
        device->SetPixelShader(nullptr);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        middle = pixels.empty() ? 0 : pixels[(kHeight / 2) * kWidth + kWidth / 2];
        return drawn;
    }
};

constexpr char kBluePixelGlsl[] = R"(
layout(location = 0) out vec4 ps_color;
void main() { ps_color = vec4(0.0, 0.0, 1.0, 1.0); }
)";

constexpr char kBrokenPixelGlsl[] = "void main() { this is no GLSL }";

} // namespace

// A program made a second time from a text the driver compiled before is made
// without compiling and draws as the first did.
TEST_F(GlKnownProgramDevice, AProgramOfAKnownTextCompilesWhenFirstDrawn)
{
    TempDir dir;
    RecordFile record(dir.File("gl_programs.cache"));
    const std::vector<uint8_t> blue = PixelRecord(kBluePixelGlsl, false);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        IDirect3DPixelShader9* shader = nullptr;
        ASSERT_EQ(MakePixel(blue, &shader), D3D_OK);
        const std::vector<std::string> drivers = GlKnownProgramDrivers();
        ASSERT_EQ(drivers.size(), 1u);
        EXPECT_TRUE(GlProgramTextKnown(drivers[0], PixelText(blue)));
        uint32_t middle = 0;
        EXPECT_EQ(DrawWith(shader, middle), D3D_OK);
        EXPECT_EQ(middle, 0xFF0000FFu);
        shader->Release();
    }
}

// The driver refusing a text the record says it took: the program is made,
// its draws are refused, and the refusal is told once, as making it would
// have told it.
TEST_F(GlKnownProgramDevice, AKnownTextTheDriverRefusesIsToldOnceWhenDrawn)
{
    TempDir dir;
    RecordFile record(dir.File("gl_programs.cache"));
    const std::vector<uint8_t> broken = PixelRecord(kBrokenPixelGlsl, false);
    IDirect3DPixelShader9* shader = nullptr;
    // A program that compiles names the driver in the record.
    ASSERT_EQ(MakePixel(PixelRecord(kBluePixelGlsl, false), &shader), D3D_OK);
    shader->Release();
    shader = nullptr;
    {
        LogCapture log;
        EXPECT_EQ(MakePixel(broken, &shader), D3DERR_INVALIDCALL) << "not known yet: compiled and refused";
        EXPECT_EQ(log.Count("[WW] gl: pixel program refused: "), 1u) << log.Text();
    }
    const std::vector<std::string> drivers = GlKnownProgramDrivers();
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_FALSE(GlProgramTextKnown(drivers[0], PixelText(broken))) << "a refused text is not remembered";
    GlRememberProgramText(drivers[0], PixelText(broken));

    LogCapture log;
    ASSERT_EQ(MakePixel(broken, &shader), D3D_OK);
    EXPECT_EQ(log.Count("program refused"), 0u) << log.Text();
    for (int draw = 0; draw < 2; ++draw)
    {
        uint32_t middle = 0;
        EXPECT_NE(DrawWith(shader, middle), D3D_OK) << draw;
        EXPECT_EQ(middle, 0xFF000000u) << draw;
    }
    EXPECT_EQ(log.Count("[WW] gl: pixel program refused: "), 1u) << log.Text();
    shader->Release();
}

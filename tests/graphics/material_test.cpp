// The material list: the reader's rules, the writer's form, the name scans
// and applying a material with the last-applied index.

#include "graphics/shader_test_support.h"

#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace graphics_test;

namespace {

// Exercises the material list first as a bare object and then inside a running service. ParseCase
// pairs a source text with one line per record that Parse and Describe should produce, so whole
// lists are compared at once. The other list tests check the writer and the name scans, where
// positions matter because a material's index is its handle. The service tests apply, edit, save
// and reload materials and count SetMaterial calls in a device trace; the remembered last index
// decides whether a call is sent, so their order of calls matters.
struct ParseCase
{
    const char* text;
    // name:diffuse:specular:ambient:emissive:power:flags per material
    std::vector<std::string> expected;
};

// Colours print as at least six hex digits, so 255,128,0 reads ff8000, and a value in the top byte
// would show as extra digits. %g keeps the power short: 12.5, not 12.500000.
std::string Describe(const MaterialRecord& r)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s:%06x:%06x:%06x:%06x:%g:%u", r.name.GetText(), r.diffuse, r.specular, r.ambient,
                  r.emissive, double(r.power), r.flags);
    return line;
}

// The text goes in with its length, so a NUL byte inside it doesn't end it.
std::vector<std::string> Parse(const std::string& text)
{
    MaterialList list;
    list.Parse(text.data(), uint32_t(text.size()), "test.s");
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(Describe(list.Get(i)));
    return out;
}

} // namespace

TEST(MaterialList, ReaderRules)
{
    // Whatever a text leaves out shows the defaults: white diffuse, the other colours black, power
    // and flags 0. In the low byte case 256 becomes 00, -1 becomes ff and 511 becomes ff, hence
    // 00ffff. The text that ends after 7,7 still gives a record, with blue 0, while the word
    // material without a name gives none.
    const ParseCase cases[] = {
        {"material \"a\" { diffuse 255,128,0; }", {"a:ff8000:000000:000000:000000:0:0"}},
        // Keywords in any case, any single separator, comments skipped.
        {"// list\nMATERIAL \"B\"\n{\nSpecular 1 ; 2 ; 3;\nAMBIENT 4/5/6; /* x */ power 12.5;\n}",
         {"B:ffffff:010203:040506:000000:12.5:0"}},
        // Numbers keep their low byte.
        {"material c { emissive 256,-1,511; }", {"c:ffffff:000000:000000:00ffff:0:0"}},
        {"material d { specular_enable; }", {"d:ffffff:000000:000000:000000:0:1"}},
        // Without "{" only the property after the name is read.
        {"material e diffuse 1,2,3; ambient 9,9,9; material f { }",
         {"e:010203:000000:000000:000000:0:0", "f:ffffff:000000:000000:000000:0:0"}},
        // Nested braces are counted; words outside a material are skipped.
        {"junk 5; material g { { diffuse 1,1,1; } emissive 2,2,2; } power 3;",
         {"g:010101:000000:000000:020202:0:0"}},
        // A name of another kind of token, and a text that ends early.
        {"material 42 { diffuse 7,7", {"42:070700:000000:000000:000000:0:0"}},
        {"material", {}},
        {"", {}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

// A NUL byte inside the list is skipped with a warning, as the settings
// reader does; the materials after it are read.
TEST(MaterialList, NulByteIsSkippedWithAWarning)
{
    LogCapture log;
    // The NUL is appended as a single char. Inside the literal it would end the text there,
    // because std::string reads a C string up to its first NUL.
    const std::string text = std::string("material a { diffuse 1,2,3; }\n") + '\0' + "material b { power 2; }\n";
    EXPECT_EQ(Parse(text), (std::vector<std::string>{"a:010203:000000:000000:000000:0:0",
                                                     "b:ffffff:000000:000000:000000:2:0"}));
    EXPECT_TRUE(log.Contains("NUL byte skipped")) << log.Text();
    EXPECT_TRUE(log.Contains("test.s")) << log.Text();
}

TEST(MaterialList, WriterRoundTripsNamesColoursAndPowersButNotFlags)
{
    MaterialList list;
    ASSERT_EQ(list.Add("Alpha"), 0);
    ASSERT_EQ(list.Add("beta two"), 1);
    float power = 17.125f;
    uint32_t powerBits;
    // Set takes six 32-bit words, so the power travels as the bits of the float. A plain
    // conversion would pass the integer 17 instead.
    std::memcpy(&powerBits, &power, 4);
    // The order is diffuse, specular, ambient, emissive, power, flags. The 0xff in diffuse's top
    // byte has no place in the written form: 0xff102030 is written as 16,32,48 and read back as
    // 0x00102030.
    const uint32_t values[6] = {0xff102030u, 0x00405060u, 0x00708090u, 0x00a0b0c0u, powerBits, 1};
    ASSERT_TRUE(list.Set(1, values));
    std::string text = list.Write();
    // rfind with start position 0 can match only at the beginning, so this checks how the text
    // starts.
    EXPECT_EQ(text.rfind("// MATERIALS DESCRIPTION file\r\nmaterial \"Alpha\"\r\n{\r\ndiffuse 255,255,255;\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("diffuse 16,32,48;\r\nspecular 64,80,96;\r\nambient 112,128,144;\r\nemissive 160,176,192;\r\n"
                        "power 17.125000;\r\n}\r\n"),
              std::string::npos)
        << text;
    MaterialList back;
    back.Parse(text.data(), uint32_t(text.size()), "saved.s");
    ASSERT_EQ(back.GetCount(), 2u);
    EXPECT_STREQ(back.Get(1).name.GetText(), "beta two");
    EXPECT_EQ(back.Get(1).diffuse, 0x00102030u);
    EXPECT_EQ(back.Get(1).emissive, 0x00a0b0c0u);
    EXPECT_FLOAT_EQ(back.Get(1).power, 17.125f);
    // Flag 1 was set before writing, but the text has no line for it, so the reader leaves the
    // default 0.
    EXPECT_EQ(back.GetFlags(1), 0);
    EXPECT_EQ(back.Write(), MaterialList(back).Write());
}

TEST(MaterialList, ScansCompareWithoutCaseAndReportEmptyNames)
{
    MaterialList list;
    std::string text = "material \"\" { } material \"Stone\" { }";
    list.Parse(text.data(), uint32_t(text.size()), "t.s");
    ASSERT_EQ(list.GetCount(), 2u);
    // Capture starts after Parse, so the single warning counted below comes from the scan in Find.
    LogCapture log;
    // The scan meets the empty name at index 0, reports it and goes on to the match at 1.
    EXPECT_EQ(list.Find("stone"), 1);
    EXPECT_EQ(log.Count("invalid name in materials list"), 1u);
    // Add refuses a name already in the list, whatever its case, so -1 here means a duplicate and
    // not a full list.
    EXPECT_EQ(list.Add("STONE"), -1);
    EXPECT_EQ(list.Find(nullptr), -1);
    EXPECT_EQ(list.Add(nullptr), -1);
    EXPECT_EQ(list.Add("Sand"), 2);
    EXPECT_EQ(list.GetFlags(3), 0);
    // The flags word 0x101 comes back as 1, since GetFlags returns only the low byte.
    const uint32_t values[6] = {1, 2, 3, 4, 0, 0x101};
    EXPECT_FALSE(list.Set(3, values));
    EXPECT_TRUE(list.Set(2, values));
    EXPECT_EQ(list.GetFlags(2), 1);
    list.Remove("stone");
    EXPECT_EQ(list.GetCount(), 2u);
    // Removing index 1 moves Sand from 2 to 1, so an index kept from before a Remove may point to
    // another material.
    EXPECT_EQ(list.Find("sand"), 1);
}

TEST_F(ShaderService, InitReadsTheSampleListAndAppliesMaterialZero)
{
    EXPECT_EQ(graphics->FindMaterial("default"), 0);
    EXPECT_EQ(graphics->FindMaterial("GOLD"), 2);
    EXPECT_EQ(graphics->GetMaterialFlags(2), 1);
    EXPECT_EQ(graphics->GetMaterialFlags(3), 0);
    EXPECT_EQ(State().lastMaterial, 0);
    D3DMATERIAL9 material;
    ASSERT_EQ(graphics->GetDevice()->GetMaterial(&material), D3D_OK);
    // The factor is about 1/255 and maps a colour byte to 0..1, so 255 gives roughly 1.
    EXPECT_FLOAT_EQ(material.Diffuse.r, 255 * 0.00392157f);
    EXPECT_EQ(material.Diffuse.a, 0.0f);
}

TEST_F(ShaderService, ApplyMaterialSkipsTheLastAppliedAndResetForgetsIt)
{
    for (const char* name : {"default", "stone", "gold", "ember"})
        ASSERT_GE(graphics->FindMaterial(name), 0);
    // Leaves three materials, indexes 0 to 2; the calls below with 3 and 5 rely on that.
    graphics->RemoveMaterial("ember");
    ASSERT_EQ(graphics->FindMaterial("ember"), -1);
    Trace();
    EXPECT_TRUE(graphics->ApplyMaterial(2));
    // Still answers true, though nothing is sent: the index equals the last applied one.
    EXPECT_TRUE(graphics->ApplyMaterial(2));
    EXPECT_EQ(TraceCount("SetMaterial("), 1u);
    D3DMATERIAL9 material;
    graphics->GetDevice()->GetMaterial(&material);
    EXPECT_FLOAT_EQ(material.Power, 32.0f);
    EXPECT_FLOAT_EQ(material.Emissive.b, 0.0f);
    // Past the end: material 0.
    EXPECT_TRUE(graphics->ApplyMaterial(5));
    // The index remembered is the one really applied, 0 and not 5. That is why the next
    // ApplyMaterial(0) sends nothing and the count stays at 2.
    EXPECT_EQ(State().lastMaterial, 0);
    EXPECT_TRUE(graphics->ApplyMaterial(0));
    EXPECT_EQ(TraceCount("SetMaterial("), 2u);
    // After a reset material 0 is sent again.
    Controls()->InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    // Processing the frame handles the lost device. A reset device no longer has its material, so
    // 0 must go out again although it was the last one applied.
    graphics->Process(1);
    EXPECT_EQ(TraceCount("SetMaterial("), 3u);
    const uint32_t values[6] = {0x00ff0000u, 0, 0, 0, 0, 0};
    EXPECT_TRUE(graphics->SetMaterial(1, values));
    EXPECT_FALSE(graphics->SetMaterial(3, values));
    EXPECT_EQ(graphics->AddMaterial("Stone"), -1);
    EXPECT_EQ(graphics->AddMaterial("clay"), 3);
}

TEST_F(ShaderService, EmptyListAppliesNothing)
{
    State().materials.Clear();
    Trace();
    // An index past the end falls back to material 0, which an empty list doesn't have, so the
    // answer is false.
    EXPECT_FALSE(graphics->ApplyMaterial(0));
    EXPECT_EQ(TraceCount("SetMaterial("), 0u);
}

TEST_F(ShaderService, SaveMaterialsWritesTheSystemFolderOfTheCurrentFolder)
{
    TempDir folder;
    ASSERT_EQ(mkdir(folder.File("System").c_str(), 0700), 0);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    bool saved = graphics->SaveMaterials();
    // The current folder belongs to the whole process. It is restored before saved is checked,
    // because a fatal failure would otherwise leave later tests in the temporary folder.
    ASSERT_EQ(chdir(here), 0);
    ASSERT_TRUE(saved);
    std::string text = ReadWholeFile(folder.File("System/materials.s"));
    EXPECT_EQ(text, State().materials.Write());
    EXPECT_NE(text.find("material \"gold\"\r\n"), std::string::npos);
}

TEST_F(ShaderService, MissingListLeavesItEmpty)
{
    TempDir folder;
    ZP_IO_SERVICE other(folder.Path().c_str());
    // Declared after other, so it is destroyed first and the global stops pointing to that service
    // before the service goes away.
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    EXPECT_FALSE(graphics->LoadMaterials());
    // The sample list read at start is gone as well: a failed load leaves no old materials behind.
    EXPECT_EQ(State().materials.GetCount(), 0u);
    EXPECT_FALSE(graphics->ApplyMaterial(0));
}

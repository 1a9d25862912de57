// Technique files: the keyword lines and their values, line counting and the
// error messages, the name hash, the writer and its round trip, and the
// sample data's techniques.

#include "graphics/zp_technique_manager.h"

#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

const ZPTechnique& Read(ZP_TECHNIQUE_MANAGER& manager, const std::string& text, const char* name = "t")
{
    int32_t id = manager.LoadTechniqueText(-1, name, text.data(), uint32_t(text.size()));
    return manager.Get(id);
}

float Real(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// "r7=1 s0.6=2 t1.1=14": render, sampler (stage.type) and texture-stage
// states in file order.
std::string Describe(const ZPTechnique& technique)
{
    std::ostringstream out;
    for (const ZPTechniqueState& s : technique.RenderStates)
        out << " r" << s.State << "=" << s.Value;
    for (const ZPTechniqueStageState& s : technique.StageStates)
        out << " t" << s.Stage << "." << s.Type << "=" << s.Value;
    for (const ZPTechniqueStageState& s : technique.SamplerStates)
        out << " s" << s.Stage << "." << s.Type << "=" << s.Value;
    return out.str().empty() ? "" : out.str().substr(1);
}

bool SameRecords(const ZPTechnique& a, const ZPTechnique& b)
{
    if (a.RenderStates.size() != b.RenderStates.size() || a.StageStates.size() != b.StageStates.size() ||
        a.SamplerStates.size() != b.SamplerStates.size() || a.Blended != b.Blended)
        return false;
    for (size_t i = 0; i < a.RenderStates.size(); ++i)
    {
        const ZPTechniqueState& x = a.RenderStates[i];
        const ZPTechniqueState& y = b.RenderStates[i];
        if (x.State != y.State || x.Value != y.Value || x.StateToken != y.StateToken ||
            x.ValueToken != y.ValueToken || std::memcmp(x.Colour, y.Colour, 4) != 0)
            return false;
    }
    for (auto list : {&ZPTechnique::StageStates, &ZPTechnique::SamplerStates})
        for (size_t i = 0; i < (a.*list).size(); ++i)
        {
            const ZPTechniqueStageState& x = (a.*list)[i];
            const ZPTechniqueStageState& y = (b.*list)[i];
            if (x.Stage != y.Stage || x.Type != y.Type || x.Value != y.Value || x.TypeToken != y.TypeToken ||
                x.ValueToken != y.ValueToken)
                return false;
        }
    return true;
}

} // namespace

TEST(TechniqueFile, ValueWordsMapToTheirDirect3DValues)
{
    struct Case
    {
        const char* line;
        const char* states;
        bool error;
    };
    const Case cases[] = {
        // "enable" is 0 and "disnable" 1.
        {"zwriteenable = enable", "r14=0", false},
        {"zwriteenable = disnable", "r14=1", false},
        // The short "linear" is the fog mode (3), out of the filter range.
        {"minfilter [0] = linear", "s0.6=3", true},
        {"minfilter [0] = d3dtexf_linear", "s0.6=2", false},
        {"mipfilter [0] = d3dtexf_anisotropic", "s0.7=3", true},
        {"magfilter [1] = D3DTEXF_POINT", "s1.5=1", false},
        // Case does not matter.
        {"D3DRS_ZENABLE = TRUE", "r7=1", false},
        {"zenable = true", "r7=1", false},
        {"ZeNaBlE = D3DZB_USEW", "r7=2", false},
        // A number where a keyword belongs.
        {"zenable = 1", "r7=4294967295", true},
        {"cullmode = cw", "r22=2", false},
        {"cullmode = less", "r22=2", true},
        {"srcblend = d3dblend_blendfactor", "r19=14", false},
        {"srcblend = blendfactor", "r19=193", true},
        {"fogtablemode = d3dfog_none", "r35=0", false},
        {"stencilzfail = wireframe", "r54=2", false},
        {"vertexblend = tweening", "r151=255", false},
        {"colorarg1 [0] = d3dta_constant", "t0.2=6", false},
        {"colorarg1 [0] = modulate", "t0.2=4", true},
        {"texturetransformflags [0] = projected", "t0.24=256", false},
        {"texcoordindex [1] = spheremap", "t1.11=262144", false},
        {"texcoordindex [1] = 0x10001", "t1.11=65537", false},
        {"addressw [3] = address_mirroronce", "s3.3=5", false},
        {"maxmiplevel [0] = -2", "s0.9=4294967294", false},
        {"stencilref = 7", "r57=7", false},
        {"blendop = blendop_revsubtract", "r171=3", false},
        {"clipplaneenable = clipplane5", "r152=32", false},
    };
    for (const Case& c : cases)
    {
        ZP_TECHNIQUE_MANAGER manager;
        LogCapture log;
        EXPECT_EQ(Describe(Read(manager, c.line)), c.states) << c.line;
        EXPECT_EQ(log.Contains("technique error, \"t\", line 0"), c.error) << c.line;
    }
}

TEST(TechniqueFile, EveryLineFormKeepsItsValueAndMarkers)
{
    ZP_IO_SERVICE files((SourceDir() + "/tests/data/technique").c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZP_TECHNIQUE_MANAGER manager;
    LogCapture log;
    const ZPTechnique& t = manager.Get(manager.LoadTechniqueFile(-1, "all_forms"));
    EXPECT_FALSE(log.Contains("technique error")) << log.Text();
    EXPECT_EQ(t.Name.GetText(), std::string("all_forms"));
    EXPECT_TRUE(t.Blended);
    ASSERT_EQ(t.RenderStates.size(), 7u);
    EXPECT_EQ(t.RenderStates[0].ValueToken, 156);
    EXPECT_EQ(t.RenderStates[1].Value, 0x80u);
    EXPECT_EQ(t.RenderStates[1].ValueToken, TECHNIQUE_VALUE_INTEGER);
    EXPECT_EQ(Real(t.RenderStates[2].Value), 1.5f);
    EXPECT_EQ(t.RenderStates[2].ValueToken, TECHNIQUE_VALUE_REAL);
    // a, r, g, b packed as ARGB; the bytes kept as R, G, B, A.
    EXPECT_EQ(t.RenderStates[3].Value, 0xFF010203u);
    EXPECT_EQ(t.RenderStates[3].ValueToken, TECHNIQUE_VALUE_COLOUR);
    EXPECT_EQ(std::memcmp(t.RenderStates[3].Colour, "\x01\x02\x03\xFF", 4), 0);
    // The channel mask applies every channel; the numbers stay for the writer.
    EXPECT_EQ(t.RenderStates[4].State, uint32_t(D3DRS_COLORWRITEENABLE));
    EXPECT_EQ(t.RenderStates[4].Value, 15u);
    EXPECT_EQ(std::memcmp(t.RenderStates[4].Colour, "\x00\x01\x00\x01", 4), 0);
    EXPECT_EQ(t.RenderStates[5].Value, uint32_t(D3DCMP_GREATEREQUAL));
    ASSERT_EQ(t.StageStates.size(), 4u);
    EXPECT_EQ(Real(t.StageStates[1].Value), -0.25f);
    EXPECT_EQ(t.StageStates[2].Value, 0x10000u);
    EXPECT_EQ(t.StageStates[2].ValueToken, 288);
    EXPECT_EQ(t.StageStates[3].Value, 1u);
    EXPECT_EQ(t.StageStates[3].ValueToken, TECHNIQUE_VALUE_INTEGER);
    ASSERT_EQ(t.SamplerStates.size(), 4u);
    EXPECT_EQ(Real(t.SamplerStates[2].Value), 1.0f);
    EXPECT_EQ(t.SamplerStates[3].Stage, 2u);
    EXPECT_EQ(t.SamplerStates[3].Value, 0x80102040u);
    EXPECT_EQ(t.SamplerStates[3].ValueToken, TECHNIQUE_VALUE_COLOUR);
}

TEST(TechniqueFile, BlendLinesDecideByTheirOrder)
{
    struct Case
    {
        const char* text;
        bool blended;
    };
    const Case cases[] = {
        {"alphablendenable = true\nblend 0\n", false},
        {"blend 0\nalphablendenable = true\n", true},
        {"blend 5\n", true},
        {"alphablendenable = false\n", false},
        {"alphablendenable = d3dblend_zero\n", true},  // the value 1
        // "=" is read as the number: a parser warning and 0.
        {"alphablendenable = true\nblend = 1\n", false},
    };
    for (const Case& c : cases)
    {
        ZP_TECHNIQUE_MANAGER manager;
        LogCapture log;
        EXPECT_EQ(Read(manager, c.text).Blended, c.blended) << c.text;
    }
}

TEST(TechniqueFile, ErrorsNameTheLineCountedFromZero)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"zenable = 1\n", "technique error, \"t\", line 0"},
        {"// comment\n\nzenable = 1\n", "technique error, \"t\", line 2"},
        {"zenable = true\r\nzfunc = linear\r\n", "technique error, \"t\", line 1"},
        {"/* two\nlines */ zenable = 1", "technique error, \"t\", line 0"},
        {"zenable = true\rzenable = 3\n", "technique error, \"t\", line 1"},
    };
    for (const Case& c : cases)
    {
        ZP_TECHNIQUE_MANAGER manager;
        LogCapture log;
        Read(manager, c.text);
        EXPECT_EQ(log.Count("technique error"), 1u) << c.text << log.Text();
        EXPECT_TRUE(log.Contains(c.message)) << c.text << log.Text();
    }
}

TEST(TechniqueFile, LinesCutShortByTheEndStopThere)
{
    // Every prefix of a file with every line form: a technique each time, and
    // (under the sanitizers) no read past the text.
    ZP_IO_SERVICE files((SourceDir() + "/tests/data/technique").c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    const std::string all =
        ReadWholeFile(SourceDir() + "/tests/data/technique/System/Technique/all_forms.tch");
    ASSERT_FALSE(all.empty());
    ZP_TECHNIQUE_MANAGER manager;
    LogCapture log;
    for (size_t n = 0; n <= all.size(); ++n)
    {
        std::string cut = all.substr(0, n);
        int32_t id = manager.LoadTechniqueText(-1, "cut", cut.data(), uint32_t(cut.size()));
        EXPECT_EQ(id, int32_t(n));
    }
    const ZPTechnique& t = manager.Get(manager.LoadTechniqueFile(-1, "cut_short"));
    EXPECT_EQ(Describe(t), "r7=4294967295 r27=1 r34=16908288 t0.1=4");
    EXPECT_TRUE(t.Blended);
}

TEST(TechniqueFile, MissingFileGivesAnEmptyTechniqueWithoutAMessage)
{
    ZP_IO_SERVICE files((SourceDir() + "/tests/data/technique").c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZP_TECHNIQUE_MANAGER manager;
    LogCapture log;
    int32_t id = manager.LoadTechniqueFile(-1, "no_such_file");
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Describe(manager.Get(id)), "");
    EXPECT_EQ(manager.Find("NO_SUCH_FILE"), id);
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    // A reload fills the same record again.
    EXPECT_EQ(manager.LoadTechniqueFile(id, "all_forms"), id);
    EXPECT_EQ(manager.Get(id).RenderStates.size(), 7u);
    EXPECT_EQ(manager.LoadTechniqueFile(id, "no_such_file"), id);
    EXPECT_EQ(Describe(manager.Get(id)), "");
    EXPECT_FALSE(manager.Get(id).Blended);
}

TEST(TechniqueNames, HashFindsTheFirstOfANameWithoutRegardToCase)
{
    ZP_TECHNIQUE_MANAGER manager;
    EXPECT_EQ(manager.Find(nullptr), -1);
    EXPECT_EQ(Read(manager, "", "Alpha").Index, 0);
    EXPECT_EQ(Read(manager, "", "beta").Index, 1);
    // A second "ALPHA" is a technique of its own, but the name finds the first.
    EXPECT_EQ(Read(manager, "", "ALPHA").Index, 2);
    EXPECT_EQ(manager.Find("alpha"), 0);
    EXPECT_EQ(manager.FindRecord("alpha")->Index, 0);
    EXPECT_FALSE(manager.AddToHash("aLpHa", 2));
    EXPECT_TRUE(manager.AddToHash("gamma", 1));
    EXPECT_EQ(manager.Find("gamma"), -1) << "the record's own name decides";
    EXPECT_EQ(Read(manager, "", "").Index, 3);
    EXPECT_FALSE(manager.AddToHash("", 3));
    for (uint32_t size : {1u, 4u, 256u})
    {
        manager.SetHashSize(size);
        EXPECT_EQ(manager.Find("ALPHA"), 0) << size;
        EXPECT_EQ(manager.Find("Beta"), 1) << size;
        EXPECT_EQ(manager.Find("none"), -1) << size;
    }
    EXPECT_EQ(manager.Get(99).Name.GetText(), std::string());
    EXPECT_EQ(manager.GetRecord(99), nullptr);
}

TEST(TechniqueWriter, PrintsTokenNamesAndValueForms)
{
    ZP_TECHNIQUE_MANAGER manager;
    const ZPTechnique& t = Read(manager,
                                "alphafunc = always\nzenable = true\nzenable = 5\nfogend = 2.5\n"
                                "ambient = argb (1, 2, 3, 4)\ncolorwriteenable3 = argb (0, 1, 1, 0)\n"
                                "colorop [1] = lerp\nbordercolor [0] = argb (9, 8, 7, 6)\nmaxanisotropy [2] = 8\n"
                                "texcoordindex [0] = 3\n");
    EXPECT_EQ(manager.WriteTechniqueText(t),
              "// technique generate by editor\n"
              "// -----------------------------------------------------------------------\n"
              "\tD3DRS_ALPHAFUNC\t=\tD3DCMP_ALWAYS\n"
              "D3DRS_ZENABLE\t=\tTRUE\n"
              "D3DRS_ZENABLE\t=\tNUMBER\n"
              "D3DRS_FOGEND\t=\t2.500000\n"
              "D3DRS_AMBIENT\t=\targb (1,2,3,4)\n"
              "D3DRS_COLORWRITEENABLE3\t=\targb (0,1,1,0)\n"
              "\n"
              "D3DTSS_COLOROP\t[1]\t\t\t=\tD3DTOP_LERP\n"
              "D3DTSS_TEXCOORDINDEX\t[0]\t\t\t=\t3\n"
              "D3DSAMP_BORDERCOLOR\t[0]\t\t\t=\targb (9,8,7,6)\n"
              "D3DSAMP_MAXANISOTROPY\t[2]\t\t\t=\t8\n");
    EXPECT_STREQ(manager.GetTokenName(400), "Unknown token");
    EXPECT_STREQ(manager.GetTokenName(154), "Unknown token");
    EXPECT_STREQ(manager.GetTokenName(16), "EQUAL");
    EXPECT_STREQ(manager.GetTokenName(155), "FALSE");
    EXPECT_STREQ(manager.GetTokenName(222), "ENABLE");
}

TEST(TechniqueWriter, WrittenFilesReadBackToTheSameRecords)
{
    ZP_IO_SERVICE files((SourceDir() + "/tests/data/technique").c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZP_TECHNIQUE_MANAGER manager;
    LogCapture log;
    const ZPTechnique& t = manager.Get(manager.LoadTechniqueFile(-1, "all_forms"));
    const std::string text = manager.WriteTechniqueText(t);
    const ZPTechnique& back = Read(manager, text, "back");
    EXPECT_TRUE(SameRecords(t, back)) << text;
    EXPECT_EQ(manager.WriteTechniqueText(back), text);
    EXPECT_FALSE(log.Contains("technique error")) << log.Text();
}

TEST(TechniqueWriter, FileIsReplacedWholeOrLeftAlone)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    ZP_TECHNIQUE_MANAGER manager;
    const ZPTechnique& t = Read(manager, "zenable = false\n");
    // No folder yet: nothing written.
    EXPECT_FALSE(manager.WriteTechniqueFile(t, "out"));
    std::filesystem::create_directories(dir.Path() + "/System/Technique");
    dir.Write("System/Technique/out.tch", "old");
    EXPECT_TRUE(manager.WriteTechniqueFile(t, "out"));
    EXPECT_EQ(ReadWholeFile(dir.File("System/Technique/out.tch")), manager.WriteTechniqueText(t));
    // A folder in the file's place stays as it was.
    std::filesystem::create_directories(dir.Path() + "/System/Technique/busy.tch/inner");
    EXPECT_FALSE(manager.WriteTechniqueFile(t, "busy"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/System/Technique/busy.tch/inner"));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() + "/System/Technique"))
        entries += entry.is_directory() || entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 2u) << "no temporary file is left";
}

// The techniques of the sample data hold the states the engine's drawing
// was made with, and the writer's text of each reads back to the same.
TEST(TechniqueData, SampleTechniquesHoldTheirStates)
{
    const std::string overlay = "r7=0 r14=0 r27=1 r19=5 r20=6 r15=0 r22=1 r137=0 r28=0 "
                                "t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0 ";
    const std::string video = "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 t0.1=2 t0.2=2 t0.4=2 t0.5=2 "
                              "s0.6=2 s0.5=2 s0.7=0 s0.1=3 s0.2=3";
    // Linear filtering without mip levels, then the address mode across
    // (s0.1) and down (s0.2): 1 wrap, 2 mirror, 3 clamp.
    const std::string linear = "s0.6=2 s0.5=2 s0.7=0 s0.1=";
    const std::string gui = overlay + linear;
    // The technique preview's rows: depth tested and written, opaque, unlit.
    const std::string editorRow = "r7=1 r14=1 r27=0 r15=0 r22=1 r137=0 r28=0 ";
    std::map<std::string, std::string> expected = {
        {"default", "r7=1 r14=1 r23=4 r27=0 r15=0 r22=3 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0 "
                    "s0.6=2 s0.5=2 s0.7=2"},
        {"font", overlay + "s0.6=2 s0.5=2 s0.7=0 s0.1=1 s0.2=1"},
        {"font_clamp", overlay + "s0.6=2 s0.5=2 s0.7=0 s0.1=3 s0.2=3"},
        {"interface", overlay + "s0.6=2 s0.5=2 s0.7=0 s0.1=3 s0.2=3"},
        {"interface_nofiltering", overlay + "s0.6=1 s0.5=1 s0.7=0 s0.1=3 s0.2=3"},
        {"cursor", overlay + "s0.6=1 s0.5=1 s0.7=0 s0.1=3 s0.2=3"},
        {"line", "r7=1 r14=0 r27=1 r19=5 r20=6 r22=1 r137=0 t0.1=3 t0.3=0 t0.4=3 t0.6=0"},
        {"noz", "r7=0 r14=0"},
        {"sampnone", "s0.6=1 s0.5=1 s1.6=1 s1.5=1"},
        {"video", video},
        {"bink_video", video},
        {"multiframedblend",
         "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=2 t0.4=2 t0.5=2 t0.11=0 t1.1=14 t1.2=1 t1.3=2 "
         "t1.4=14 t1.5=1 t1.6=2 t1.11=1 t2.1=1 t2.4=1 s0.6=1 s0.5=1 s0.7=0 s0.1=3 s0.2=3 s1.6=1 s1.5=1 s1.7=0 "
         "s1.1=3 s1.2=3"},
        {"nozwrite", "r14=0"},
        {"nolighting", "r137=0"},
        {"nocull", "r22=1"},
        // The procedural trees: opaque tubes; twig sprites and leaf cards
        // cut round by the alpha test, both faces.
        {"trunk", "r7=1 r14=1 r27=0 r15=0 r22=1 r137=0"},
        {"leaves", "r7=1 r14=1 r27=0 r15=1 r24=100 r25=7 r22=1 r137=0"},
        {"branch", "r7=1 r14=1 r27=0 r15=1 r24=100 r25=7 r22=1 r137=0"},
        {"leavesSM", "r7=1 r14=1 r27=0 r15=1 r24=100 r25=7 r22=1 r137=0"},
        {"diffalpha", "r27=1 r19=5 r20=6 t0.4=2 t0.5=0"},
        {"lighting", "r137=1"},
        // The procedural box: opaque, depth tested, its vertex colour as the
        // material's diffuse and ambient.
        {"model_diffuse", "r7=1 r14=1 r23=4 r27=0 r15=0 r22=3 r137=1 r141=1 r145=1 r147=1 r146=0 r148=0 r143=1 "
                          "r28=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0 t1.1=1 t1.4=1"},
        {"fog", "r28=1"},
        {"specular", "r29=1"},
        {"transparent", "r27=1 r19=5 r20=6 r14=0"},
        {"particles", "r27=1 r19=5 r20=2 r14=0 r22=1 r137=0"},
        {"rain", "r27=1 r19=5 r20=6 r14=0 r22=1 r137=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"overclamp", "r27=1 r19=2 r20=2"},
        {"clockwise", "r22=2"},
        {"in_shadow", "r137=0 r27=0 r22=1"},
        {"copy_filter", "r7=0 r14=0 r27=0 r28=0 r22=1 r137=0 t0.1=2 t0.2=2 t0.4=2 t0.5=2 s0.6=1 s0.5=1 s0.7=0"},
        {"diffuse_fill", "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"copyclamp", "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=2 t0.4=2 t0.5=2 " + linear + "3 s0.2=3"},
        {"InterfaceShadowTex", "r7=0 r14=0 r27=1 r19=5 r20=6 r15=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=0 t0.4=4 t0.5=2 "
                               "t0.6=0 " + linear + "3 s0.2=3"},
        {"ialpha", gui + "3 s0.2=3"},
        {"InterfaceTex", gui + "3 s0.2=3"},
        {"kvunitbar", gui + "3 s0.2=3"},
        // Stage 1 adds the glow picture to the tinted image.
        {"interface_kv_glow_item", overlay + "t1.1=7 t1.2=2 t1.3=1 t1.4=2 t1.5=1 " + linear +
                                       "1 s0.2=1 s1.6=2 s1.5=2 s1.7=0 s1.1=1 s1.2=1"},
        {"interface_clamp", gui + "3 s0.2=3"},
        {"interface_clamp_u", gui + "3 s0.2=1"},
        {"interface_clamp_v", gui + "1 s0.2=3"},
        {"interface_clamp_u_mirror_v", gui + "3 s0.2=2"},
        {"interface_clamp_v_mirror_u", gui + "2 s0.2=3"},
        {"interface_mirror_u", gui + "2 s0.2=1"},
        {"interface_mirror_v", gui + "1 s0.2=2"},
        {"interface_mirror_uv", gui + "2 s0.2=2"},
        {"xshader_AlphaBlend", "r27=1 r19=5 r20=6 r14=0"},
        {"xshader_AlphaTest", "r15=1 r24=100 r25=7"},
        {"xshader_blendMin", "r27=1 r19=2 r20=2 r171=4 r14=0"},
        {"xshader_blendAdd", "r27=1 r19=5 r20=2 r14=0"},
        {"xshader_abshadow", "r27=0 r15=1 r24=128 r25=7"},
        {"nofog", "r28=0"},
        {"nodes", "r27=1 r19=5 r20=6 r14=0 r22=1 r137=0 t0.1=2 t0.2=2 t0.4=2 t0.5=2 t1.1=4 t1.2=2 t1.3=1 t1.4=4 "
                  "t1.5=2 t1.6=1 s0.1=1 s0.2=1 s1.1=3 s1.2=3"},
        {"sysfont", "r27=1 r19=5 r20=6 r14=0 r22=1 r137=0 t0.1=3 t0.3=0 t0.4=3 t0.6=0"},
        {"ReflectEnvironment", "r7=0 r14=0 r27=0 r22=1 r137=0 r28=0 s0.6=2 s0.5=2 s1.6=2 s1.5=2"},
        {"separate_alpha", "r206=1 r207=2 r208=1"},
        {"hexmap_blending", "r27=1 r19=5 r20=6"},
        {"hexmap_border_main", "r27=1 r19=9 r20=1 r14=0"},
        {"hexmap_border", "r22=1"},
        {"hexmap_border_blend", "r27=1 r19=5 r20=6 r14=0"},
        {"HexmapGrass", "r27=1 r19=5 r20=6 r22=1"},
        // Grass sprites: depth tested and written, alpha tested and blended,
        // the atlas times the vertex shade, both sides.
        {"grass", "r7=1 r14=1 r27=1 r19=5 r20=6 r15=1 r24=60 r25=7 r22=1 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 "
                  "t0.6=0 s0.6=2 s0.5=2 s0.7=2 s0.1=3 s0.2=3"},
        {"hexmap_shadow", "s7.6=1 s7.5=1 s7.7=0 s7.1=3 s7.2=3"},
        {"contour", "r27=0 r28=0 r137=0"},
        {"contour_blur", "r7=0 r14=0 r27=0 r22=1 r28=0 s0.6=2 s0.5=2 s0.7=0 s0.1=3 s0.2=3"},
        {"contour_draw", "r7=0 r14=0 r27=1 r19=5 r20=6 r22=1 r28=0 s0.6=2 s0.5=2 s0.7=0 s0.1=3 s0.2=3 s1.6=1 s1.5=1 "
                         "s2.6=1 s2.5=1"},
        {"contour_fill_stencil", "r27=1 r19=1 r20=2 r52=1 r56=8 r55=3 r57=1"},
        {"contour_check_stencil", "r52=1 r56=6 r55=1 r57=1"},
        // The scene's models, depth tested and written (the UV tile picker's
        // screen quad turns the test off itself); the picker's mark and the
        // video window's copy.
        {"model", "r7=1 r14=1 r23=4 r27=0 r15=0 r22=1 r137=0 r28=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0 " + linear +
                      "1 s0.2=1"},
        {"interfaceforuvtile", "r7=0 r14=0 r27=1 r19=5 r20=6 r15=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"copy", "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=2 t0.4=2 t0.5=2 " + linear + "3 s0.2=3"},
        {"mrv_icon_clamp", gui + "3 s0.2=3"},
        {"ialphadmg", gui + "1 s0.2=1"},
        {"interface_nofiltering2", overlay + "s0.6=1 s0.5=1 s0.7=0 s0.1=1 s0.2=1"},
        {"mrv_frame_clamp", gui + "3 s0.2=3"},
        // The materials' techniques.
        {"xShader_model", "r7=1 r14=1 r27=0 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0"},
        {"difract", "r7=1 r14=0 r27=0 s1.1=3 s1.2=3"},
        {"normalalpha", "r27=1 r19=5 r20=6 r14=0"},
        // Lightmaps: baking the surface, and drawing a texture times a lightmap.
        {"lmbuild", "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 r28=0"},
        {"df_lm_nm", "r7=1 r14=1 r27=0 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=2 t0.5=2 t0.11=0 t1.1=4 t1.2=2 t1.3=1 t1.4=2 "
                     "t1.5=1 t1.11=1"},
        {"modelalpha", "r27=1 r19=5 r20=6 r14=0 r137=0"},
        // Cliff pieces of the tile terrain: cut-out edges, depth written.
        {"modelalphatest", "r7=1 r14=1 r27=0 r15=1 r24=128 r25=7 r22=3 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=2 t0.5=2"},
        {"death", "r27=1 r19=5 r20=6 r14=0"},
        {"clamp_ts3", "s3.1=3 s3.2=3"},
        // The tile terrain: its patches clamped, its border skirts, its cliffs seen through.
        {"clamp", "s0.1=3 s0.2=3"},
        {"terrain_walls", "r27=0 r22=1 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"transparent_cliff", "r27=1 r19=5 r20=6 r14=0"},
        // Smoke and dust sprites blended over the scene by their alpha.
        {"particles_blend", "r27=1 r19=5 r20=6 r14=0 r22=1 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0"},
        // The weapon trail: blended by its alpha, clamped along and across.
        {"weapontrace", "r27=1 r19=5 r20=6 r14=0 r22=1 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0 s0.1=3 "
                        "s0.2=3"},
        // The sun's disc over everything, and its flares, halo and streaks
        // depth tested, both added to the scene by their alpha.
        {"sunnodepth", "r27=1 r19=5 r20=2 r7=0 r14=0 r22=1 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0"},
        {"lenseflare", "r27=1 r19=5 r20=2 r7=1 r14=0 r22=1 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0"},
        {"nodraw", "r27=1 r19=1 r20=2 r14=1"},
        {"ghost", "r27=1 r19=5 r20=6 r14=0"},
        // The editors' model previews and their rows.
        {"_techeditor0", editorRow + "t0.1=2 t0.2=2 t0.4=2 t0.5=2 t1.1=1 s0.6=2 s0.5=2 s0.1=1 s0.2=1"},
        {"_techeditor1", editorRow + "t0.1=3 t0.3=0 t1.1=2 t1.2=2 t1.4=2 t1.5=2 t2.1=1 s1.6=2 s1.5=2 s1.1=1 s1.2=1"},
        {"_techeditor2", editorRow + "t0.1=3 t0.3=0 t1.1=3 t1.3=1 t2.1=2 t2.2=2 t2.4=2 t2.5=2 t3.1=1 s2.6=2 "
                                       "s2.5=2 s2.1=1 s2.2=1"},
        {"_techeditor3", editorRow + "t0.1=3 t0.3=0 t1.1=3 t1.3=1 t2.1=3 t2.3=1 t3.1=2 t3.2=2 t3.4=2 t3.5=2 "
                                       "s3.6=2 s3.5=2 s3.1=1 s3.2=1"},
        {"diffuse_fill_alpha", "r7=0 r14=0 r27=1 r19=5 r20=6 r15=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        // The post-process effects' passes.
        {"postfx", "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 r28=0 s0.6=2 s0.5=2 s0.7=0 s0.1=3 s0.2=3"},
        {"blur_fill", "r27=0"},
        {"blur_add", "r27=1 r19=2 r20=2"},
        {"add", "r27=1 r19=2 r20=2 t0.1=2 t0.2=2 t0.4=2 t0.5=2"},
        {"charstencil", "r52=1 r56=8 r55=3 r57=1"},
        {"charzfail", "r7=0 r14=0 r27=0 r22=1 r52=1 r56=3 r57=1 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"charborder", "r7=0 r14=0 r27=1 r19=5 r20=6 r22=1 t0.1=2 t0.2=2 t0.4=2 t0.5=2 s0.1=3 s0.2=3"},
        {"modelpsr", "r27=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=3 t0.4=2 t0.5=3"},
        {"projectedshadow", "r27=1 r19=5 r20=6 r14=0 r137=0 t0.1=2 t0.2=2 t0.4=4 t0.5=2 t0.6=0 t1.1=2 t1.2=1 t1.4=4 "
                            "t1.5=1 t1.6=3 s0.1=3 s0.2=3"},
        {"projectedshadow_m2", "r27=1 r19=1 r20=3 r14=0 r137=0 t0.1=2 t0.2=2 t0.4=2 t0.5=0 s0.1=3 s0.2=3"},
        {"hexwater", "r27=1 r19=5 r20=6 r7=1 r14=0 r22=1 s0.1=1 s0.2=1 s1.1=1 s1.2=1 s0.6=2 s0.5=2 s1.6=2 s1.5=2"},
        // The hex map's shore foam, blended objects and shadow-map objects.
        {"foam", "r27=1 r19=5 r20=6 r14=0 r22=1 s0.1=1 s0.2=1"},
        {"hexmap_obj_alpha", "r27=1 r19=5 r20=6 r14=0 r7=1"},
        {"shadow", "r27=0 r137=0 r22=1"},
        {"WaterTrace", "r27=1 r19=5 r20=6 r7=1 r14=0 r22=1 s0.1=3 s0.2=3 s1.1=3 s1.2=3 s0.6=2 s0.5=2 s1.6=2 s1.5=2"},
        {"glowzone", "r7=0 r14=0 r27=1 r19=2 r20=2 r22=1 t0.1=2 t0.2=2 t0.4=2 t0.5=2 s0.1=3 s0.2=3"},
        {"normals", "r137=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"wireframe", "r8=2 r137=0"},
        // The mesh objects' transparent list and its alpha pass.
        {"transparent_model", "r7=1 r14=0 r23=4 r27=1 r19=5 r20=6 r15=0 r22=3 r137=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 "
                               "t0.6=3 s0.6=2 s0.5=2 s0.7=2"},
        {"modelalphavr", "r7=1 r14=0 r27=1 r19=5 r20=6 r22=3 r137=0 t0.1=2 t0.2=2 t0.4=2 t0.5=3"},
        // The hex map's selected area in the minimap layer, written as it is.
        {"SelectedAreaToMinimap", "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 r28=0"},
        // The hex map's fog of war: sprites opening and closing the mask, the
        // darkening layer, the mask's frame and the dark quad under the map.
        {"AddFogOfWar", "r27=1 r19=5 r20=2 r171=1 r206=1 r207=1 r208=2"},
        {"HideFogOfWar", "r27=1 r19=5 r20=2 r171=3 r206=1 r207=1 r208=2"},
        {"graymap", "r27=1 r19=5 r20=6 r206=1 r207=1 r208=2 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"diffuse", "r27=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"hexmap_fog_border", "r27=1 r19=5 r20=6 r14=0 r22=1"},
        {"PlanarMapOverlay", "r7=0 r14=0 r22=1 r27=1 r19=5 r20=6"},
        {"hexmap_captions", "r7=0 r14=0 r27=1 r19=5 r20=6 r206=1 r207=2 r208=6 r15=0 r22=1 r137=0 r28=0 "
                            "t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0 s0.6=2 s0.5=2 s0.7=0 s0.1=3 s0.2=3"},
        {"hexmap_minimap", "r7=0 r14=0 r27=0 r15=0 r22=1 r137=0 r28=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        // The game core's minimap: the background under the territory, the
        // signs, the land picture, the fade outside the camera's view and its
        // outline.
        {"minimap2", "r7=0 r14=0 r15=0 r22=1 r137=0 r28=0 r27=0 t0.1=2 t0.2=2 t0.4=2 t0.5=2 t1.1=13 t1.2=2 "
                     "t1.3=1 t1.4=2 t1.5=1 s0.6=2 s0.5=2 s0.7=0 s0.1=3 s0.2=3 s1.6=2 s1.5=2 s1.7=0 s1.1=3 s1.2=3"},
        {"copya_diffuse", "r7=0 r14=0 r15=0 r22=1 r137=0 r28=0 r27=1 r19=5 r20=6 t0.1=4 t0.2=2 t0.3=0 t0.4=4 "
                          "t0.5=2 t0.6=0 " + linear + "3 s0.2=3"},
        {"copya", "r7=0 r14=0 r15=0 r22=1 r137=0 r28=0 r27=1 r19=5 r20=6 t0.1=2 t0.2=2 t0.4=2 t0.5=2 " + linear +
                      "3 s0.2=3"},
        {"BlendSelectedArea", "r7=0 r14=0 r15=0 r22=1 r137=0 r28=0 r27=1 r19=5 r20=6 t0.1=2 t0.2=2 t0.4=2 "
                              "t0.5=2 " + linear + "3 s0.2=3"},
        {"minimap_fade", "r7=0 r14=0 r15=0 r22=1 r137=0 r28=0 r27=1 r19=1 r20=5 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"minimap_unfade", "r7=0 r14=0 r15=0 r22=1 r137=0 r28=0 r27=1 r19=9 r20=3 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        {"linesmooth", "r7=0 r14=0 r15=0 r22=1 r137=0 r28=0 r27=1 r19=5 r20=6 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        // The spell lines: added, darkened then added, the distortion pass
        // and the editor's spiral.
        {"spel_line", "r7=1 r14=0 r27=1 r19=5 r20=2 r22=1 r137=0 r28=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0 "
                      "s0.1=1 s0.2=3"},
        {"spel_line_ab1", "r7=1 r14=0 r27=1 r19=1 r20=6 r22=1 r137=0 r28=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 "
                          "t0.6=0 s0.1=1 s0.2=3"},
        {"spel_line_ab2", "r7=1 r14=0 r27=1 r19=5 r20=2 r22=1 r137=0 r28=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 "
                          "t0.6=0 s0.1=1 s0.2=3"},
        {"spel_line_dif", "r7=1 r14=0 r27=0 r22=1 r137=0 r28=0 s0.1=1 s0.2=3 s1.1=3 s1.2=3"},
        {"spel_spiral2", "r7=1 r14=0 r27=1 r19=5 r20=2 r22=1 r137=0 r28=0 t0.1=2 t0.2=0 t0.4=2 t0.5=0"},
        // Spell spheres: added, depth tested, not written.
        {"spell_sphere", "r7=1 r14=0 r27=1 r19=5 r20=2 r22=1 r137=0 r28=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0 "
                         "s0.1=1 s0.2=3"},
        {"pmmask", "r7=1 r14=0 r22=1 r137=0 r28=0 r27=1 r19=5 r20=6 t0.4=2 t0.5=0"},
        // The cloud disc seen in the water.
        {"clouds", "r27=1 r19=5 r20=6 r7=1 r14=0 r22=1 r137=0 r28=0 t0.1=4 t0.2=2 t0.3=0 t0.4=4 t0.5=2 t0.6=0 "
                   "s0.6=2 s0.5=2 s0.1=1 s0.2=1"},
    };
    // One clamp and one point technique per texture stage.
    for (int stage = 0; stage < 8; ++stage)
    {
        const std::string n = std::to_string(stage);
        expected["xshader_t" + n + "clamp"] = "s" + n + ".1=3 s" + n + ".2=3";
        expected["xshader_t" + n + "point"] = "s" + n + ".6=1 s" + n + ".5=1 s" + n + ".7=0";
    }
    // The techniques that set blending on.
    const std::set<std::string> blendedNames = {"font",
                                                "font_clamp",
                                                "interface",
                                                "interface_nofiltering",
                                                "cursor",
                                                "line",
                                                "diffalpha",
                                                "transparent",
                                                "overclamp",
                                                "InterfaceShadowTex",
                                                "ialpha",
                                                "InterfaceTex",
                                                "kvunitbar",
                                                "interface_kv_glow_item",
                                                "interface_clamp",
                                                "interface_clamp_u",
                                                "interface_clamp_v",
                                                "interface_clamp_u_mirror_v",
                                                "interface_clamp_v_mirror_u",
                                                "interface_mirror_u",
                                                "interface_mirror_v",
                                                "interface_mirror_uv",
                                                "xshader_AlphaBlend",
                                                "xshader_blendMin",
                                                "xshader_blendAdd",
                                                "particles",
                                                "rain",
                                                "nodes",
                                                "sysfont",
                                                "hexmap_blending",
                                                "hexmap_border_main",
                                                "hexmap_border_blend",
                                                "HexmapGrass",
                                                "grass",
                                                "contour_draw",
                                                "contour_fill_stencil",
                                                "interfaceforuvtile",
                                                "mrv_icon_clamp",
                                                "ialphadmg",
                                                "interface_nofiltering2",
                                                "mrv_frame_clamp",
                                                "normalalpha",
                                                "modelalpha",
                                                "death",
                                                "ghost",
                                                "nodraw",
                                                "diffuse_fill_alpha",
                                                "blur_add",
                                                "add",
                                                "charborder",
                                                "glowzone",
                                                "hexwater",
                                                "WaterTrace",
                                                "projectedshadow",
                                                "projectedshadow_m2",
                                                "transparent_model",
                                                "modelalphavr",
                                                "foam",
                                                "clouds",
                                                "hexmap_obj_alpha",
                                                "AddFogOfWar",
                                                "HideFogOfWar",
                                                "graymap",
                                                "hexmap_fog_border",
                                                "PlanarMapOverlay",
                                                "hexmap_captions",
                                                "copya_diffuse",
                                                "copya",
                                                "BlendSelectedArea",
                                                "minimap_fade",
                                                "minimap_unfade",
                                                "linesmooth",
                                                "spel_line",
                                                "spel_line_ab1",
                                                "spel_line_ab2",
                                                "spel_spiral2",
                                                "spell_sphere",
                                                "pmmask",
                                                "transparent_cliff",
                                                "particles_blend",
                                                "weapontrace",
                                                "sunnodepth",
                                                "lenseflare"};
    ZP_IO_SERVICE files((SourceDir() + "/data").c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    WorkingFolder program(SourceDir() + "/data");
    ASSERT_TRUE(program.Ok());
    ZP_TECHNIQUE_MANAGER manager;
    LogCapture log;
    ASSERT_TRUE(manager.LoadAll());
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    EXPECT_EQ(manager.GetCount(), int32_t(expected.size()));
    for (const auto& [name, states] : expected)
    {
        int32_t id = manager.Find(name.c_str());
        ASSERT_GE(id, 0) << name;
        const ZPTechnique& t = manager.Get(id);
        EXPECT_EQ(Describe(t), states) << name;
        EXPECT_EQ(t.Blended, blendedNames.count(name) == 1) << name;
        const std::string text = manager.WriteTechniqueText(t);
        ZP_TECHNIQUE_MANAGER other;
        EXPECT_TRUE(SameRecords(t, Read(other, text, name.c_str()))) << name << "\n" << text;
    }
}

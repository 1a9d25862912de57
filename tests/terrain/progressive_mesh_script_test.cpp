// The sculpted terrain's scene block and side files: what is written, what
// reads back, and what a broken text is refused with.
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include "kernel/zp_heap.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "terrain_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {


// Returns what the terrain writes as a string and frees the writer's buffer. The string is built
// with the length because the raw runs may contain zero bytes.
std::string BlockText(ZPProgressiveMesh& mesh)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    mesh.WriteToScript(buffer, length, nullptr);
    // The buffer stays null when nothing was written, and std::string must not be built from a
    // null pointer.
    std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    return text;
}

// Reads a block as the scene reader hands it over: after its class name.
void ReadBlockText(ZPProgressiveMesh& mesh, const std::string& text)
{
    const std::string head = "\"ZPProgressiveMesh\"";
    const size_t at = text.find(head);
    // Text without the class name is used as it stands, so a test can also pass a handwritten
    // block that starts at the object's name.
    const std::string body = at == std::string::npos ? text : text.substr(at + head.size());
    ZP_PARSER parser(true);
    mesh.RegisterKeywords(parser);
    parser.SetText(body.c_str(), int32_t(body.size()));
        parser.SetLineMode(true);
    CDynamicArray<GoLinkRecord> links;
    // The result is ignored and no scene reader is passed, so callers judge by the state of the
    // mesh and the text may not hold child objects.
    mesh.ReadFromScript(ZPUID(), parser, links, nullptr);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(PmsSceneBlock, AnUnsavedTerrainWritesNothing)
{
    ZPProgressiveMesh mesh(nullptr);
    // The flag suppresses the block altogether, not just its contents, which is why the expected
    // text is empty.
    mesh.dwflags |= GOFLAG_NOT_SAVED;
    EXPECT_EQ(BlockText(mesh), "");
}

TEST(PmsSceneBlock, TextureEntriesWriteOnlyTheirSetFields)
{
    ZPProgressiveMesh mesh(nullptr);
    // Leaves one entry at index 0, which the next line renames. The texture added after it is
    // therefore index 1.
    mesh.ResetTextures();
    mesh.textures[0]->file = "plain.tga";
    mesh.AddTexture("full.tga");
    mesh.textures[1]->hasMaskColour = 1;
    // Written as a signed decimal number: 0xFF808080 - 2^32 = -8355712. Reading must give back the
    // same 32 bits.
    mesh.textures[1]->maskColour = 0xFF808080u;
    mesh.textures[1]->paintLock = 1;
    mesh.textures[1]->setName = "rocks";
    const std::string text = BlockText(mesh);
    // The optional lines follow the texture line they belong to. The plain entry has none, so the
    // second texture line comes directly after it.
    EXPECT_NE(text.find("\r\n texture \"plain.tga\";\r\n texture \"full.tga\";\r\nmask_color -8355712;\r\n"
                        "paintlock 1;\r\ntexsetname \"rocks\";\r\nauto_relax_uv 1\r\n"),
              std::string::npos);
    ZPProgressiveMesh back(nullptr);
    ReadBlockText(back, text);
    ASSERT_EQ(back.textures.size(), 2u);
    EXPECT_EQ(back.textures[0]->hasMaskColour, 0);
    EXPECT_EQ(back.textures[0]->paintLock, 0);
    // No texsetname line was written for this entry, so it belongs to no set and keeps -1.
    EXPECT_EQ(back.textures[0]->setIndex, -1);
    EXPECT_EQ(back.textures[1]->maskColour, 0xFF808080u);
    EXPECT_EQ(back.textures[1]->paintLock, 1);
    // Reading the texsetname line creates the set "rocks" as set 0 and enters texture 1 as its
    // first member.
    EXPECT_EQ(back.textures[1]->setIndex, 0);
    ASSERT_EQ(back.textureSets.size(), 1u);
    EXPECT_EQ(back.textureSets[0]->members[0].textureIndex, 1);
}

TEST(PmsSceneBlock, WrittenTerrainReadsBackTheSame)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.name = "hills";
    // Two blocks of 4 x 4 cells side by side. The values changed below are spread over both blocks
    // and both levels, so data read into the wrong place would show.
    ASSERT_TRUE(mesh.InitGrid(2, 1, 4, 4, 2.0f));
    mesh.AddLevel();
    mesh.SetLevel(1, false, false);
    mesh.Block(1)->Level(0)->positions[7].y = 2.5f;
    // Vertex 30 exists only on level 1: level 0 has 5 * 5 = 25 vertices, level 1 has 9 * 9 = 81.
    mesh.Block(1)->Level(1)->paint[30] = 3;
    mesh.Block(0)->Level(1)->cellColours[5] = PMS_CELL_OPEN;
    mesh.Block(0)->Level(0)->AddStampLayer(9);
    // The layer's 4 wins over the paint at vertex 2, which is how GetEffectivePaint proves further
    // down that the layer came back.
    mesh.Block(0)->Level(0)->FindStampLayer(9)->values[2] = 4;
    mesh.Block(1)->lightmapName = "hills_1.t";
    mesh.autoRelaxUv = 0;
    mesh.createWater = 1;
    mesh.lmBufferStore = "hills.lmb";
    mesh.FindNodeLayer(16)->map[0] = 0; // 8 x 4 cells: one node of step 16
    auto macro = std::make_unique<Macro>();
    macro->name = "m";
    macro->steps.push_back({});
    mesh.macros.push_back(std::move(macro));
    const std::string text = BlockText(mesh);
    ZPProgressiveMesh back(nullptr);
    ReadBlockText(back, text);
    EXPECT_STREQ(back.name.GetText(), "hills");
    EXPECT_EQ(back.blocks.size(), 2u);
    EXPECT_EQ(back.levelCount, 2u);
    EXPECT_EQ(back.currentLevel, 1u);
    EXPECT_EQ(back.cellSize, 2.0f);
    EXPECT_EQ(back.Block(1)->Level(0)->positions[7].y, 2.5f);
    EXPECT_EQ(back.Block(1)->Level(1)->paint[30], 3);
    EXPECT_EQ(back.Block(0)->Level(1)->cellColours[5], PMS_CELL_OPEN);
    ASSERT_NE(back.Block(0)->Level(0)->FindStampLayer(9), nullptr);
    EXPECT_EQ(back.Block(0)->Level(0)->GetEffectivePaint(2), 4);
    EXPECT_STREQ(back.Block(1)->lightmapName.GetText(), "hills_1.t");
    EXPECT_EQ(back.autoRelaxUv, 0);
    EXPECT_EQ(back.createWater, 1);
    // Not changed in this test: the value a new terrain starts with has to survive the round trip
    // too.
    EXPECT_EQ(back.createProjector, 1);
    EXPECT_STREQ(back.lmBufferStore.GetText(), "hills.lmb");
    EXPECT_EQ(back.FindNodeLayer(16)->map[0], 0);
    ASSERT_EQ(back.macros.size(), 1u);
    EXPECT_EQ(back.macros[0]->steps.size(), 1u);
    // The same state writes the same text.
    EXPECT_EQ(BlockText(back), text);
}

TEST(PmsSceneBlock, NodeLayerRunsOfTheWrongLengthAreRefused)
{
    // A 2 x 2 grid of 16-cell blocks: (32 / 16 + 1)^2 = 9 nodes.
    const struct
    {
        const char* name;
        // Only a run of exactly nine bytes is accepted. One byte less or more leaves all nodes at
        // 255.
        std::string run;
        bool read;
        uint8_t node0;
    } cases[] = {{"whole", TerrainRawRun(std::string(9, '\x02')), true, 2},
                 {"short", TerrainRawRun(std::string(8, '\x02')), false, 255},
                 {"long", TerrainRawRun(std::string(10, '\x02')), false, 255},
                 {"no run", "7;", false, 255}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        mesh.InitGrid(2, 2, 16, 16, 1.0f);
        // ReadNodeLayer starts behind its keyword, at the node step, so the text begins with 16.
        const std::string text = "16 stampvmap " + c.run;
        ZP_PARSER parser(true);
        mesh.RegisterKeywords(parser);
        parser.SetText(text.c_str(), int32_t(text.size()));
        parser.SetLineMode(true);
        EXPECT_EQ(mesh.ReadNodeLayer(parser), c.read) << c.name;
        // A refused run must not resize the map either: the 10-byte run still leaves nine nodes.
        ASSERT_EQ(mesh.FindNodeLayer(16)->map.size(), 9u) << c.name;
        for (uint8_t v : mesh.FindNodeLayer(16)->map)
            ASSERT_EQ(v, c.read ? 2 : 255) << c.name;
        EXPECT_EQ(mesh.FindNodeLayer(16)->map[0], c.node0) << c.name;
    }
}

TEST(PmsSceneBlock, BadGridSizesAreRefused)
{
    // Each line has one bad value: no blocks, a cell size of 0, a 9 in sixth place, a block count
    // of 10,000,000,000 that does not fit 32 bits, and a negative count.
    const char* cases[] = {"0,1,16,16,1.0,1,0;", "1,1,16,16,0.0,1,0;", "1,1,16,16,1.0,9,0;",
                           "100000,100000,16,16,1.0,1,0;", "-1,1,16,16,1.0,1,0;"};
    for (const char* c : cases)
    {
        // Made anew in each round, so the count of error lines below belongs to one case only.
        LogCapture log;
        ZPProgressiveMesh mesh(nullptr);
        ReadBlockText(mesh, std::string("\"t\" {\n\tinitdata ") + c + "\n}");
        // The 16 blocks of a new terrain are still there, so the refusal comes before the old grid
        // is given up.
        EXPECT_EQ(mesh.blocks.size(), 16u) << c;
        EXPECT_EQ(log.Count("ERROR: zp_go_progressive_mesh"), 1u) << c;
    }
}

TEST(PmsSideFiles, MacroFilesTakeTheirExtensionOnce)
{
    TempDir dir;
    const struct
    {
        const char* given;
        // The ending is compared with regard to case: "terrain.PMM" does not count as having it
        // and gets ".pmm" added, while "t2.pmm" stays as it is.
        const char* written;
    } cases[] = {{"terrain", "terrain.pmm"}, {"terrain.PMM", "terrain.PMM.pmm"}, {"t2.pmm", "t2.pmm"}};
    ZPProgressiveMesh mesh(nullptr);
    // Without macros the call fails and leaves no file behind.
    EXPECT_FALSE(mesh.WriteMacrosFile(dir.File("empty").c_str()));
    EXPECT_FALSE(Exists(dir.File("empty.pmm")));
    // One macro without a name or steps is enough for the file to be written.
    mesh.macros.push_back(std::make_unique<Macro>());
    for (const auto& c : cases)
    {
        ASSERT_TRUE(mesh.WriteMacrosFile(dir.File(c.given).c_str())) << c.given;
        EXPECT_TRUE(Exists(dir.File(c.written))) << c.given;
    }
    EXPECT_FALSE(mesh.WriteMacrosFile(nullptr));
}

TEST(PmsSideFiles, AnEmptyTextureListWritesNoFile)
{
    TempDir dir;
    ZPProgressiveMesh mesh(nullptr);
    // A new terrain already has one texture, so the list must be emptied to reach this case.
    mesh.textures.clear();
    EXPECT_FALSE(mesh.WriteTextureSetFile(dir.File("sets").c_str()));
    EXPECT_FALSE(Exists(dir.File("sets.pmt")));
}

TEST(PmsSideFiles, MacroRunCountsItsStepBytes)
{
    ZPProgressiveMesh mesh(nullptr);
    Macro macro;
    macro.name = "m";
    MacroStep image;
    image.kind = MACRO_BRUSH_IMAGE;
    image.imageFile = "b.tga";
    MacroStep paint;
    paint.kind = MACRO_PAINT;
    paint.textureIndex = 2;
    macro.steps = {image, paint};
    char* buffer = nullptr;
    uint32_t length = 0;
    mesh.WriteMacro(macro, buffer, length);
    const std::string text(buffer, length);
    MemFree(buffer);
    const std::string head = "\tmacros \"m\",2\r\n@ ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    // The image step takes 1 kind byte, 5 characters and the closing zero, 7 in all. The paint
    // step takes 20, which makes 27.
    EXPECT_EQ(uint8_t(text[head.size()]), 27);
    // After the mark come four bytes of count and the 27 step bytes, then nothing more.
    EXPECT_EQ(text.size(), head.size() + 4 + 27);
}

TEST(PmsSideFiles, MacrosAndTextureSetsReadBack)
{
    TempDir dir;
    ZPProgressiveMesh mesh(nullptr);
    auto macro = std::make_unique<Macro>();
    macro->name = "ridge";
    MacroStep sculpt;
    sculpt.direction = {0.0f, 1.0f, 0.0f};
    sculpt.radius = 3.0f;
    sculpt.mode = 2;
    MacroStep image;
    image.kind = MACRO_BRUSH_IMAGE;
    image.imageFile = "soft.tga";
    macro->steps = {sculpt, image};
    mesh.macros.push_back(std::move(macro));
    mesh.AddTexture("grass.tga");
    // Index 1, as index 0 is the texture a new terrain starts with.
    mesh.textures[1]->setName = "meadow";
    mesh.textures[1]->paintLock = 1;
    ASSERT_TRUE(mesh.WriteMacrosFile(dir.File("hills").c_str()));
    ASSERT_TRUE(mesh.WriteTextureSetFile(dir.File("sets").c_str()));

    ZPProgressiveMesh back(nullptr);
    ASSERT_TRUE(back.ReadMacrosFile(dir.File("hills.pmm").c_str(), false));
    // With true the file's macros are added to those present, with false they replace them. The
    // same file read twice gives two here, and the later read with false goes back to one.
    ASSERT_TRUE(back.ReadMacrosFile(dir.File("hills.pmm").c_str(), true));
    ASSERT_EQ(back.macros.size(), 2u);
    ASSERT_EQ(back.macros[1]->steps.size(), 2u);
    EXPECT_EQ(back.macros[1]->steps[0].mode, 2);
    EXPECT_EQ(back.macros[1]->steps[0].radius, 3.0f);
    EXPECT_STREQ(back.macros[1]->steps[1].imageFile.GetText(), "soft.tga");
    ASSERT_TRUE(back.ReadMacrosFile(dir.File("hills.pmm").c_str(), false));
    EXPECT_EQ(back.macros.size(), 1u);
    // A missing file fails before the list is emptied, so the macro read earlier survives.
    EXPECT_FALSE(back.ReadMacrosFile(dir.File("missing.pmm").c_str(), false));
    EXPECT_EQ(back.macros.size(), 1u);

    ASSERT_TRUE(back.ReadTextureSetFile(dir.File("sets.pmt").c_str(), false));
    // Two and not three: reading with false replaced the terrain's own first texture instead of
    // adding to it.
    ASSERT_EQ(back.textures.size(), 2u);
    EXPECT_EQ(back.textures[1]->paintLock, 1);
    EXPECT_EQ(back.textures[1]->setIndex, 0);
    // Read with true, so "a.tga" is appended as texture 2 and "pair" becomes set 1. No texture has
    // the name "b.tga", so that member gets -1.
    const std::string sets = dir.Write("block.pmt", " texture \"a.tga\";\r\ntexset \"pair\" { \"a.tga\" \"b.tga\" }\r\n");
    ASSERT_TRUE(back.ReadTextureSetFile(sets.c_str(), true));
    ASSERT_EQ(back.textureSets.size(), 2u);
    EXPECT_EQ(back.textureSets[1]->members[0].textureIndex, 2);
    EXPECT_EQ(back.textureSets[1]->members[1].textureIndex, -1);
}

TEST(PmsSideFiles, BrokenMacroRunsAreRefusedWhole)
{
    // A sculpt step is 36 bytes with kind 0 in front, a paint step 20 bytes with kind 1.
    std::string sculpt(36, '\0');
    std::string paint(20, '\0');
    paint[0] = 1;
    // One bad step refuses the whole run, even when a good one precedes it. The image literal is
    // split because "\x03abc" would be read as a single hex escape, and its length of 4 leaves out
    // the closing zero.
    const struct
    {
        const char* name;
        std::string run;
        bool read;
    } cases[] = {
        {"two whole steps", sculpt + paint, true},
        {"empty run", "", true},
        {"kind 2", sculpt + std::string(20, '\x02'), false},
        {"sculpt cut short", sculpt.substr(0, 35), false},
        {"paint cut short", sculpt + paint.substr(0, 19), false},
        {"image without its end", std::string("\x03" "abc", 4), false},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        ZPProgressiveMesh mesh(nullptr);
        // A macro that is already there shows that a refused run neither adds to the list nor
        // removes from it.
        mesh.macros.push_back(std::make_unique<Macro>());
        // The line announces one step in each case, yet runs of two steps and of none are read.
        // The bytes of the run decide, not this number.
        const std::string text = "\"m\",1\r\n" + TerrainRawRun(c.run);
        ZP_PARSER parser(true);
        mesh.RegisterKeywords(parser);
        parser.SetText(text.c_str(), int32_t(text.size()));
        parser.SetLineMode(true);
        EXPECT_EQ(mesh.ReadMacro(parser), c.read) << c.name;
        EXPECT_EQ(mesh.macros.size(), c.read ? 2u : 1u) << c.name;
        // A refusal logs exactly one line, a good run logs nothing.
        EXPECT_EQ(log.Lines().size(), c.read ? 0u : 1u) << c.name;
    }
}

TEST(PmsSideFiles, StampFilesLoadOnce)
{
    TempDir dir;
    const std::string rock = dir.Write("rock.stamp",
                                       "name \"Rock\";\nblocksize 32;\nheight 4.5;\nzerolevel 0.5;\nstamptiled;\n"
                                       "mtlcolor 255,1,2,3,\"moss\";\nmtltransparentcolor 0,0,0,0;\n"
                                       "variant\n{\n\tlightmap \"l.tga\";\n\theightmap \"h.raw\";\n}\n"
                                       "variant { mtlmask \"m.tga\"; }\n");
    const std::string sand = dir.Write("sand.stamp", "name \"Sand\";\n");
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.LoadStampFile(rock.c_str()));
    ASSERT_EQ(mesh.stamps.size(), 1u);
    const Stamp& s = *mesh.stamps[0];
    EXPECT_STREQ(s.name.GetText(), "Rock");
    EXPECT_EQ(s.blockSize, 32u);
    EXPECT_EQ(s.height, 4.5f);
    EXPECT_EQ(s.zeroLevel, 0.5f);
    EXPECT_EQ(s.tiled, 1);
    ASSERT_EQ(s.materials.size(), 2u);
    // The four numbers are alpha, red, green and blue: 255,1,2,3 packs to 0xFF010203.
    EXPECT_EQ(s.materials[0].colour, 0xFF010203u);
    EXPECT_STREQ(s.materials[0].name.GetText(), "moss");
    // The mtltransparentcolor line adds a material of its own behind "moss", marked as
    // transparent.
    EXPECT_EQ(s.materials[1].transparent, 1);
    ASSERT_EQ(s.variants.size(), 2u);
    EXPECT_STREQ(s.variants[0]->heightmapFile.GetText(), "h.raw");
    EXPECT_STREQ(s.variants[1]->maskFile.GetText(), "m.tga");
    // Block size 32 on the 64 x 64 cells of a new terrain: 2 x 2 cells.
    ASSERT_EQ(s.cellMap.size(), 4u);
    EXPECT_EQ(s.cellMap[3], 255);

    ASSERT_TRUE(mesh.LoadStampFile(sand.c_str()));
    EXPECT_EQ(mesh.currentStamp, 1);
    // The file is already loaded, so its stamp becomes the current one again and the list stays at
    // two.
    ASSERT_TRUE(mesh.LoadStampFile(rock.c_str()));
    EXPECT_EQ(mesh.stamps.size(), 2u);
    EXPECT_EQ(mesh.currentStamp, 0);
    // A block size of 0 has no cells: it is refused with one line and the
    // stamp keeps its default.
    const std::string zero = dir.Write("zero.stamp", "blocksize 0;\nheight 2;\n");
    {
        // Has its own scope so that it counts only the lines of this one load.
        LogCapture zeroLog;
        ASSERT_TRUE(mesh.LoadStampFile(zero.c_str()));
        EXPECT_EQ(mesh.stamps[2]->blockSize, 16u);
        // The default block size of 16 gives 64 / 16 = 4 cells a side, 16 in all.
        EXPECT_EQ(mesh.stamps[2]->cellMap.size(), 16u);
        EXPECT_EQ(zeroLog.Lines().size(), 1u);
    }
    LogCapture log;
    // A missing file, unlike a bad value inside a file, makes the call fail and adds no stamp.
    EXPECT_FALSE(mesh.LoadStampFile(dir.File("none.stamp").c_str()));
    EXPECT_TRUE(log.Contains("Cant load stamp file: "));
    EXPECT_EQ(mesh.stamps.size(), 3u);
}

TEST(PmsSideFiles, AStampLineNamingALoadedFileSetsThatStamp)
{
    TempDir dir;
    const std::string rock = dir.Write("rock.stamp", "name \"Rock\";\n");
    const std::string sand = dir.Write("sand.stamp", "name \"Sand\";\n");
    ZPProgressiveMesh mesh(nullptr);
    // A stampdeformmode line goes to the stamp named last. Rock gets 1, sand gets 2, and naming
    // rock again selects it, so that 3 replaces its 1.
    const std::string text = "\"t\" {\n\tstamp \"" + rock + "\";\n\tstampdeformmode 1;\n\tstamp \"" + sand +
                             "\";\n\tstampdeformmode 2;\n\tstamp \"" + rock + "\";\n\tstampdeformmode 3;\n}";
    ReadBlockText(mesh, text);
    ASSERT_EQ(mesh.stamps.size(), 2u);
    EXPECT_EQ(mesh.stamps[0]->deformMode, 3);
    EXPECT_EQ(mesh.stamps[1]->deformMode, 2);
}

namespace {

// Reads the child's block as the scene reader would: up to and with the
// brace that closes the parent.
class ChildSkippingReader : public ZPSceneReader
{
public:
    bool FindBonesUid(ZPUID&, const ZPUID&) override { return false; }
    // Depth starts at 0 inside the parent. For "{ } }" it goes to 1, back to 0 and then to -1,
    // which is the parent's own brace, and reading stops with that brace consumed. The end of the
    // text stops it too.
    bool ReadSceneObjects(const ZPUID&, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>&, int32_t) override
    {
        ++calls;
        int32_t depth = 0;
        for (int32_t t = parser.GetToken(); t != TOKEN_END; t = parser.GetToken())
        {
            if (t == BLOCK_IN)
                ++depth;
            else if (t == BLOCK_OUT && --depth < 0)
                break;
        }
        return true;
    }
    void WriteChild(const ZPUID&, char*&, uint32_t&) override {}
    int32_t GetKeywordId(const char*, const char*) override { return -1; }
    int32_t GetMode() override { return 0; }
    int calls = 0;
};

} // namespace

TEST(PmsSceneBlock, AChildLineEndsTheTerrainsOwnReading)
{
    const struct
    {
        const char* name;
        // 8388609 is 0x800001, bit 23 and bit 0. The projector line stands before the child in
        // both texts, so it is read either way.
        const char* text;
        bool projector;
        uint8_t shadows;
    } cases[] = {
        {"without a child", "\"t\" {\n\tdwflags 8388609\n\tcreate_projector;\n}", true, 1},
        {"with a child", "\"t\" {\n\tdwflags 8388609\n\tcreate_projector;\n\tchild group \"g\" {\n}\n}", true, 0},
    };
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        ChildSkippingReader reader;
        const std::string text = c.text;
        ZP_PARSER parser(true);
        mesh.RegisterKeywords(parser);
        parser.SetText(text.c_str(), int32_t(text.size()));
        parser.SetLineMode(true);
        CDynamicArray<GoLinkRecord> links;
        // In the second case the child reader has already consumed the terrain's closing brace, so
        // the terrain must return without looking for another one. It still reports success.
        ASSERT_TRUE(mesh.ReadFromScript(ZPUID(), parser, links, &reader)) << c.name;
        EXPECT_EQ(mesh.createProjector, c.projector ? 1 : 0) << c.name;
        // The shadow switch follows dwflags bit 23 only when the block was
        // read to its end.
        EXPECT_EQ(mesh.Block(0)->shadowsEnabled, c.shadows) << c.name;
    }
}

TEST(PmsSceneBlock, RelaxingFollowsTheAutoRelaxLine)
{
    ZPProgressiveMesh source(nullptr);
    ASSERT_TRUE(source.InitGrid(1, 1, 4, 4, 1.0f));
    // Row 0 has five vertices. Raising all but the first stretches only the first span, to sqrt(1
    // + 4) = 2.24, against 1 for the others.
    for (uint32_t v = 1; v < 5; ++v)
        source.Block(0)->Level(0)->positions[v].y = 2.0f;
    for (uint8_t relax : {uint8_t(0), uint8_t(1)})
    {
        source.autoRelaxUv = relax;
        ZPProgressiveMesh back(nullptr);
        // The stretched coordinate can only come from reading: the source itself is never relaxed
        // here.
        ReadBlockText(back, BlockText(source));
        const ZPPmsBlockSubdivision& level = *back.Block(0)->Level(0);
        // u of vertex 1 on the flat grid is 0.125; the step before it
        // stretches it when the coordinates are relaxed.
        if (relax)
        {
            EXPECT_GT(level.uvs[2], 0.125f);
        }
        else
        {
            // An exact comparison is possible because 0.125 is a power of two.
            EXPECT_EQ(level.uvs[2], 0.125f);
        }
        EXPECT_EQ(back.autoRelaxUv, relax);
    }
}

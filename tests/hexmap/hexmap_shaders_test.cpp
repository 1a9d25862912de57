// The hex map's shader permutations: define lists, the permutation a draw
// picks, the two registered model shaders and the map's device resources
// compiled from the sample shaders.

#include "hexmap/hex_graphics_fixture.h"
#include "hexmap/zp_hexmap_groups.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_globals.h"

#include <set>
#include <string>

namespace {

// Checks the hex map's shader permutations at three levels. Plain tests compare the define list
// built for an index, then the index picked from material bytes and draw state, with tables of
// expected values. The fixture tests then compile the permutations on a graphics device and load
// sample xshaders to see which model shader each gets. The lists depend on the global parallax
// setting, so a scoped object changes it and puts the old value back when a row or test ends.
class ScopedParallax
{
public:
    explicit ScopedParallax(int32_t on) : m_old(g_hexmapSettings.HexmapParallaxEnable)
    {
        g_hexmapSettings.HexmapParallaxEnable = on;
    }
    ~ScopedParallax() { g_hexmapSettings.HexmapParallaxEnable = m_old; }

private:
    int32_t m_old;
};

// Copies the list into a std::string so that the expectations compare characters rather than
// pointers, and a failure prints both lists.
std::string Text(const CString& s)
{
    return s.GetText();
}

// Every terrain list starts with one of these two prefixes. The pixel prefix also opens the
// HexShader pixel lists, while the batch and HexModel lists are built up from their own
// beginnings.
const std::string kTerrainPs = "HEX_NODE, TILES, SHADOW, CLOUDS_SHADOW";
const std::string kTerrainVs = "WORLD_COORDINATES, NOT_HAS_COLOR, HEX_NODE, SHADOW, CLOUDS_SHADOW";

} // namespace

// The index is a set of bits. For pixels 1 adds BORDER, 2 BUMP, 4 LIGHTMAP and 8 TILES_ALPHA_MASK;
// for vertices 1 swaps HEX_ALIGN_POINTS for BORDER, 2 adds BUMP and 4 LIGHTMAP. The defines come
// out in a fixed order, not in bit order: pixel index 9 is 8 + 1 and gives TILES_ALPHA_MASK,
// BORDER.
TEST(HexShaderDefines, TerrainListsAppendTheirDefinesInTableOrder)
{
    struct Row
    {
        bool pixel;
        uint32_t index;
        int32_t parallax;
        const char* expected;  // null: not made
    };
    // The joined strings need names that live until the end of the test, because the rows keep
    // only the c_str() pointers into them.
    const std::string ps = kTerrainPs, vs = kTerrainVs;
    const std::string rows2 = ps + ", BUMP, PARALLAX";
    const std::string rows9 = ps + ", TILES_ALPHA_MASK, BORDER";
    const std::string rows14 = ps + ", TILES_ALPHA_MASK, BUMP, LIGHTMAP";
    const std::string rows0v = vs + ", HEX_ALIGN_POINTS";
    const std::string rows3v = vs + ", BORDER, BUMP";
    const std::string rows6v = vs + ", HEX_ALIGN_POINTS, BUMP, PARALLAX, LIGHTMAP";
    // The refused indices are those with BORDER and LIGHTMAP together (5, 7, 13 and 15 for pixels,
    // 5 and 7 for vertices) and the first index past each table, 16 and 8.
    const Row rows[] = {
        {true, 0, 0, ps.c_str()},        {true, 2, 1, rows2.c_str()},     {true, 9, 0, rows9.c_str()},
        {true, 14, 0, rows14.c_str()},   {true, 5, 0, nullptr},           {true, 7, 0, nullptr},
        {true, 13, 0, nullptr},          {true, 15, 0, nullptr},          {true, 16, 0, nullptr},
        {false, 0, 0, rows0v.c_str()},   {false, 3, 0, rows3v.c_str()},   {false, 6, 1, rows6v.c_str()},
        {false, 5, 0, nullptr},          {false, 7, 0, nullptr},          {false, 8, 0, nullptr},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << (r.pixel ? "ps " : "vs ") << r.index);
        // Set anew for each row, since PARALLAX joins the list only when the index has BUMP and
        // the setting is on. Index 2 with the setting at 1 therefore ends in BUMP, PARALLAX.
        ScopedParallax parallax(r.parallax);
        CString list;
        const bool made = r.pixel ? HexTerrainPixelDefines(r.index, list) : HexTerrainVertexDefines(r.index, list);
        EXPECT_EQ(made, r.expected != nullptr);
        // A refused index must also leave the list empty, not half built.
        EXPECT_EQ(Text(list), r.expected ? r.expected : "");
    }
}

// Flag defines are appended with a bare comma and index defines with a comma and a space, and then
// the first character is cut. With no flags and index 1, ", BUMP" becomes " BUMP", so the leading
// space in the expected text is intended.
TEST(HexShaderDefines, BatchListsDropTheirFirstCharacter)
{
    struct Row
    {
        uint32_t flags;
        bool vertex;
        uint32_t index;
        const char* expected;  // null: not made
    };
    // Vertex index bit 1 adds BUMP and bit 2 HEX_ALIGN_POINTS; pixel index bits 1, 2 and 4 add
    // BUMP, TILES_ALPHA_MASK and UNDERGROUND. Aligned points need the HEX_NODE flag 0x0400, so
    // vertex indices 2 and 3 are refused for flags 0x0004. The rows with BUMP expect the parallax
    // setting to be off on entry.
    const Row rows[] = {
        {0x0404, true, 2, "HEX_NODE,SHADOW,CLOUDS_SHADOW, HEX_ALIGN_POINTS"},
        {0x0004, true, 2, nullptr},
        {0x0004, true, 3, nullptr},
        {0x0004, true, 1, "SHADOW,CLOUDS_SHADOW, BUMP"},
        {0, false, 0, ""},
        {0, true, 1, " BUMP"},
        {0, true, 0, ""},
        {0xFFFF, true, 3,
         "HEX_NODE,LIGHTMAP,SHADOW,CLOUDS_SHADOW,ALPHA_MASK,ALPHA_MASK2,SELF_ILLUMINATION,SPECULAR,REFLECTION, BUMP, "
         "HEX_ALIGN_POINTS"},
        {0x0008, false, 7, "LIGHTMAP, BUMP, TILES_ALPHA_MASK, UNDERGROUND"},
        {0x0040, false, 4, "ALPHA_MASK, UNDERGROUND"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << r.flags << (r.vertex ? " vs " : " ps ") << r.index);
        CString list;
        bool made = true;
        // Only the vertex builder can refuse an index. The pixel builder returns its list
        // directly, so made stays true for pixel rows.
        if (r.vertex)
            made = HexBatchVertexDefines(r.flags, r.index, list);
        else
            list = HexBatchPixelDefines(r.flags, r.index);
        EXPECT_EQ(made, r.expected != nullptr);
        EXPECT_EQ(Text(list), r.expected ? r.expected : "");
    }
    // Parallax follows every bump, also in the batch lists.
    ScopedParallax parallax(1);
    EXPECT_EQ(Text(HexBatchPixelDefines(0, 1)), " BUMP, PARALLAX");
}

// Model vertex indices are mixed numbers: bones (0 to 4) + 5 * point lights (0 or 1) + 10 *
// feature bits. For HexShader 78 is 7 * 10 + 5 + 3, which means all three features, one light and
// three bones. The lists with BUMP again assume that parallax is off.
TEST(HexShaderDefines, ModelShaderListsCoverEveryIndexOnce)
{
    EXPECT_EQ(Text(HexShaderPixelDefines(15)), kTerrainPs + ", TILES_ALPHA_MASK, UNDERGROUND, BUMP, LIGHTMAP");
    EXPECT_EQ(Text(HexShaderVertexDefines(0)), "MESH, HEX_NODE, SHADOW, CLOUDS_SHADOW, BONES0, POINT_LIGHTS0");
    EXPECT_EQ(Text(HexShaderVertexDefines(7 * 10 + 5 + 3)),
              "MESH, HEX_NODE, SHADOW, CLOUDS_SHADOW, BONES3, POINT_LIGHTS1, BUMP, LIGHTMAP, HEX_ALIGN_POINTS");
    EXPECT_EQ(Text(HexModelPixelDefines(0)), "TILES");
    EXPECT_EQ(Text(HexModelPixelDefines(0x81)), "TILES, LIGHTMAP, UNDERGROUND");
    EXPECT_EQ(Text(HexModelPixelDefines(0x12)), "TILES, SHADOW, CLOUDS_SHADOW, ALPHA_MASK");
    // 63 sets all six feature bits of HexModel. SPECULAR and REFLECTION share the highest of them
    // on the vertex side, so they appear together here, although the pixel index keeps them apart.
    EXPECT_EQ(Text(HexModelVertexDefines(63 * 10 + 4)),
              "MESH, BONES4, POINT_LIGHTS0, LIGHTMAP, SHADOW, CLOUDS_SHADOW, NO_LIGHT, SCROLL_UV, HEX_ALIGN_POINTS, "
              "SPECULAR, REFLECTION");
    // A set drops duplicates, so its size equals the index count only if no two indices give the
    // same define list.
    std::set<std::string> seen;
    for (uint32_t i = 0; i < HexModel::kVertexCount; ++i)
        seen.insert(Text(HexModelVertexDefines(i)));
    EXPECT_EQ(seen.size(), HexModel::kVertexCount);
    seen.clear();
    for (uint32_t i = 0; i < HexModel::kPixelCount; ++i)
        seen.insert(Text(HexModelPixelDefines(i)));
    EXPECT_EQ(seen.size(), HexModel::kPixelCount);
    seen.clear();
    for (uint32_t i = 0; i < HexShader::kVertexCount; ++i)
        seen.insert(Text(HexShaderVertexDefines(i)));
    EXPECT_EQ(seen.size(), HexShader::kVertexCount);
}

// Runs the index arithmetic the other way, from a material and a draw to the four indices. Both
// shaders read the same inputs but ignore different ones: HexModel takes no notice of bump or
// TILES_ALPHA_MASK, and HexShader none of the shadow receiver bit.
TEST(HexShaderChoice, MaterialBytesPickThePermutation)
{
    struct Row
    {
        uint8_t first, second;
        bool bump, aligned;
        int32_t lights, bones;
        uint32_t shaderPixel, shaderVertex, modelPixel, modelVertex;
    };
    // In the second row bump, one light and two bones give HexShader 10 * 1 + 5 + 2 = 17, but
    // HexModel only 5 + 2 = 7. In the third, lightmap and aligned points give 10 * (2 + 4) = 60
    // and 10 * (1 + 16) = 170, as the feature bits have other places in each shader.
    const Row rows[] = {
        {0, 0, false, false, 0, 0, 0, 0, 0, 0},
        {0, 0, true, false, 1, 2, 1, 17, 0, 7},
        {HEXMAT_LIGHTMAP, 0, false, true, 0, 0, 2, 60, 1, 170},
        {HEXMAT_TILES_ALPHA_MASK, HEXMAT2_UNDERGROUND, false, false, 0, 0, 12, 0, 128, 0},
        {HEXMAT_SHADOW_RECEIVER, 0, false, false, 0, 0, 0, 0, 2, 20},
        {HEXMAT_SHADOW_RECEIVER | HEXMAT_ALPHA_MASK, 0, false, false, 0, 0, 0, 0, 18, 20},
        {HEXMAT_ALPHA_MASK, 0, false, false, 0, 0, 0, 0, 0, 0},  // the mask only counts with shadows
        {0, HEXMAT2_NO_LIGHT | HEXMAT2_SELF_ILLUMINATION, false, false, 0, 0, 0, 0, 12, 40},
        {0, HEXMAT2_SCROLL_UV, false, false, 0, 0, 0, 0, 0, 80},
        {0, HEXMAT2_SPECULAR, false, false, 0, 0, 0, 0, 32, 320},
        {0, HEXMAT2_REFLECTION, false, false, 0, 0, 0, 0, 64, 320},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << int(r.first) << " " << int(r.second));
        HexMaterialParams m;
        m.first = r.first;
        m.second = r.second;
        m.bump = r.bump;
        HexDrawChoice d;
        d.hexAlignedPoints = r.aligned;
        d.pointLights = r.lights;
        d.bones = r.bones;
        EXPECT_EQ(HexShader::PixelIndex(m), r.shaderPixel);
        EXPECT_EQ(HexShader::VertexIndex(m, d), r.shaderVertex);
        EXPECT_EQ(HexModel::PixelIndex(m), r.modelPixel);
        EXPECT_EQ(HexModel::VertexIndex(m, d), r.modelVertex);
    }
}

using HexShaders = hexmap_test::HexGraphicsTest;

// Asks for each permutation by index, so a define list that the sample shader source can't compile
// shows up with its number.
TEST_F(HexShaders, BothModelShadersRegisterAndCompileEveryPermutation)
{
    // The unique_ptr owns the shader that the lookup hands out, and the cast below only borrows
    // it.
    std::unique_ptr<ZPModelShader> made(FindModelShader("HexShader"));
    auto* shader = dynamic_cast<HexShader*>(made.get());
    ASSERT_NE(shader, nullptr);
    for (uint32_t i = 0; i < HexShader::kPixelCount; ++i)
        EXPECT_TRUE(shader->GetPixelProgram(i) && shader->GetPixelProgram(i)->HasShader()) << i;
    for (uint32_t i = 0; i < HexShader::kVertexCount; ++i)
        EXPECT_TRUE(shader->GetVertexProgram(i) && shader->GetVertexProgram(i)->HasShader()) << i;
    EXPECT_GE(shader->GetShadowTechnique(), 0);

    // The lower case name is deliberate: the shader is registered as HexModel and the lookup must
    // ignore case.
    std::unique_ptr<ZPModelShader> madeModel(FindModelShader("hexmodel"));
    auto* model = dynamic_cast<HexModel*>(madeModel.get());
    ASSERT_NE(model, nullptr);
    for (uint32_t i = 0; i < HexModel::kPixelCount; ++i)
        EXPECT_TRUE(model->GetPixelProgram(i) && model->GetPixelProgram(i)->HasShader()) << i;
    for (uint32_t i = 0; i < HexModel::kVertexCount; ++i)
        EXPECT_TRUE(model->GetVertexProgram(i) && model->GetVertexProgram(i)->HasShader()) << i;
    // Each name is registered once.
    EXPECT_FALSE(RegisterModelShader("HexShader", &HexShader::Create));
    EXPECT_FALSE(RegisterModelShader("HexModel", &HexModel::Create));
}

// Builds the map's device resources without setting a size or terrain first, then goes through the
// fixed slots and, at the end, the permutations of render batches.
TEST_F(HexShaders, DeviceResourcesCompileEveryTerrainAndBatchPermutation)
{
    auto map = std::make_unique<ZPHexmap>();
    ASSERT_TRUE(map->CreateDeviceResources());
    const HexDeviceResources& r = *map->deviceResources;
    for (IDirect3DVertexDeclaration9* d : r.declarations)
        EXPECT_NE(d, nullptr);
    for (int32_t t : r.techniques)
        EXPECT_GE(t, 0);
    uint32_t madePixel = 0, madeVertex = 0;
    for (uint32_t i = 0; i < 16; ++i)
    {
        const HexShaderSlot& s = r.terrainPixel[i];
        madePixel += s.asked ? 1 : 0;
        // Comparing with s.asked accepts an empty slot for a refused index, but an asked slot must
        // hold a compiled shader.
        EXPECT_EQ(s.asked && s.program && s.program->HasShader(), s.asked) << i;
    }
    for (uint32_t i = 0; i < 8; ++i)
    {
        const HexShaderSlot& s = r.terrainVertex[i];
        madeVertex += s.asked ? 1 : 0;
        EXPECT_EQ(s.asked && s.program && s.program->HasShader(), s.asked) << i;
    }
    // Of 16 pixel indices four combine BORDER with LIGHTMAP, which leaves 12. Of 8 vertex indices
    // two do, which leaves 6. A change to the refusal rule has to change these counts too.
    EXPECT_EQ(madePixel, 12u);
    EXPECT_EQ(madeVertex, 6u);
    const HexShaderSlot* others[] = {&r.objectVertex,     &r.objectPixel,     &r.treeVertex,
                                     &r.treeLightmapVertex, &r.treeLightmapShadowVertex, &r.treeShadowMapVertex,
                                     &r.fogBorderVertex,  &r.fogBorderPixel,  &r.foamVertex1,
                                     &r.foamVertex2,      &r.foamPixel,       &r.shadowMapVertex,
                                     &r.shadowMapPixel,   &r.borderVertex,    &r.borderPixel,
                                     &r.waterBorderVertex, &r.waterBorderPixel};
    for (const HexShaderSlot* s : others)
        EXPECT_TRUE(s->program && s->program->HasShader()) << s->defines.GetText();
    // Every batch flag word the render flags can form compiles.
    for (uint32_t bits = 0; bits < 256; ++bits)
    {
        // These are the eight render flags that add defines to a batch list. Each of the 256
        // values of bits picks a subset of them: bits = 5 takes entries 0 and 2, giving 0x0400 |
        // 0x0004 = 0x0404.
        const uint32_t table[8] = {0x0400, 0x0008, 0x0004, 0x0040, 0x0080, 0x1000, 0x4000, 0x8000};
        HexmapRenderProxy batch;
        for (uint32_t k = 0; k < 8; ++k)
            if (bits >> k & 1u)
                batch.renderFlags |= table[k];
        ASSERT_TRUE(HexmapRenderProxy::LoadShaderPermutations(&batch));
        for (uint32_t j = 0; j < 4; ++j)
        {
            const HexShaderSlot& s = batch.vertexShaders[j];
            // Bit 2 of j asks for aligned points, which need the HEX_NODE flag 0x0400. Without
            // that flag only j = 0 and 1 are asked for, with it all four.
            EXPECT_EQ(s.asked, !((j & 2) && !(batch.renderFlags & 0x0400))) << bits << " vs " << j;
            EXPECT_EQ(s.program && s.program->HasShader(), s.asked) << bits << " vs " << j;
        }
        for (uint32_t j = 0; j < 8; ++j)
            EXPECT_TRUE(batch.pixelShaders[j].program && batch.pixelShaders[j].program->HasShader())
                << bits << " ps " << j;
    }
    // A null batch must be reported as a failure, not dereferenced.
    EXPECT_FALSE(HexmapRenderProxy::LoadShaderPermutations(nullptr));
}

// Loads each xshader by file name and looks at the dynamic type of its model shader. The
// transparent one must still have a model shader, just neither of the two hex types.
TEST_F(HexShaders, TheSampleXShadersHandTheirDrawsToTheHexModelShaders)
{
    auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics->GetXShaderManager());
    ASSERT_NE(manager, nullptr);
    struct Row
    {
        const char* file;
        bool hexShader;  // else HexModel; neither for the transparent slices
        bool hexModel;
    };
    const Row rows[] = {
        {"system\\xshader\\hex_nodes.xshader", true, false},
        {"System\\XShader\\HexMapModel.xshader", false, true},
        {"System\\XShader\\hill.xshader", false, true},
        {"System\\XShader\\hill_sm.xshader", false, true},
        {"system\\xshader\\dif_light_transparent.xshader", false, false},
    };
    for (const Row& r : rows)
    {
        ZPUID id = manager->LoadXShader(r.file, nullptr);
        ZPXShader* shader = ResolveXShader(id);
        ASSERT_NE(shader, nullptr) << r.file;
        ASSERT_NE(shader->ModelShader, nullptr) << r.file;
        EXPECT_EQ(dynamic_cast<HexShader*>(shader->ModelShader.get()) != nullptr, r.hexShader) << r.file;
        EXPECT_EQ(dynamic_cast<HexModel*>(shader->ModelShader.get()) != nullptr, r.hexModel) << r.file;
        // Gives back the reference from LoadXShader, so shader must not be used after this call.
        manager->ReleaseXShader(id);
    }
}

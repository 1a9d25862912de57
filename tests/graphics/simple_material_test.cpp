// The small material classes drawing a mesh part on the recording device.

#include "graphics/shader_test_support.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_globals.h"
#include "shaders/zp_fragment_manager.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_simple_materials.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace graphics_test;

namespace {

// A part of four vertices and two triangles on the device, with or without
// its index buffer.
class TestPart : public ZPMeshPart
{
public:
    TestPart(IDirect3DDevice9* device, bool indexed)
    {
        device->CreateVertexBuffer(4 * 36, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
        if (indexed)
            device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END(),
        };
        device->CreateVertexDeclaration(elements, &declaration);
    }
    ~TestPart() override
    {
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
        if (declaration)
            declaration->Release();
    }
    IDirect3DVertexBuffer9* GetVertexBuffer(uint32_t& count) override
    {
        count = vertices ? 4 : 0;
        return vertices;
    }
    IDirect3DIndexBuffer9* GetIndexBuffer(uint32_t& count) override
    {
        count = indices ? 2 : 0;
        return indices;
    }
    ZPTextureSet* GetTextureSet() override { return nullptr; }
    IDirect3DVertexDeclaration9* GetVertexDeclaration() override { return declaration; }
    uint32_t GetVertexStride() override { return 36; }
    void BindExtraStreams(IDirect3DDevice9*) override { ++extraBinds; }
    uint32_t GetBonesPerVertex() override { return 0; }
    uint32_t GetBonePaletteSize() override { return 1; }
    int32_t GetDefaultTechnique() override { return -1; }
    void Draw(ZPXShaderClass* material, GeometryNodeRecord* record) override { material->Render(this, record); }

    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    int32_t extraBinds = 0;
};

class GlowGeometry : public ZP_GEOMETRY
{
public:
    bool IsPostProcessGlowEnabled() override { return glow; }
    bool glow = false;
};

class SimpleMaterialTest : public ShaderService
{
protected:
    void SetUp() override
    {
        ShaderService::SetUp();
        graphics->RegisterXShaderClasses();
        geometry = std::make_unique<GlowGeometry>();
        g_geometry = geometry.get();
        part = std::make_unique<TestPart>(graphics->GetDevice(), true);
    }
    void TearDown() override
    {
        part.reset();
        g_geometry = nullptr;
        geometry.reset();
        ShaderService::TearDown();
    }
    template <class T>
    T* Material(const char* name)
    {
        return static_cast<T*>(graphics->FindMaterialClass(name));
    }
    size_t Draws(ZPXShaderClass* material, ZPMeshPart* drawn, GeometryNodeRecord& record)
    {
        Trace();
        material->Render(drawn, &record);
        Controls()->SetTraceEnabled(false);
        return TraceCount("DrawIndexedPrimitive");
    }
    ShaderProgram* BoundVertex() { return graphics->GetShaderLibrary()->GetCurrentVertexProgram(); }
    ShaderProgram* BoundPixel() { return graphics->GetShaderLibrary()->GetCurrentPixelProgram(); }

    std::unique_ptr<GlowGeometry> geometry;
    std::unique_ptr<TestPart> part;
};

TEST_F(SimpleMaterialTest, TdifDrawsIndexedPartsOnly)
{
    auto* tdif = Material<ZPXShaderTdif>("xshader_tdif");
    ASSERT_NE(tdif, nullptr);
    GeometryNodeRecord record;
    EXPECT_EQ(Draws(tdif, part.get(), record), 1u);
    EXPECT_EQ(BoundVertex(), nullptr);
    EXPECT_EQ(BoundPixel(), nullptr);
    TestPart unindexed(graphics->GetDevice(), false);
    EXPECT_EQ(Draws(tdif, &unindexed, record), 0u);
    EXPECT_EQ(Draws(tdif, nullptr, record), 0u);
}

TEST_F(SimpleMaterialTest, DifractMovesThePartToTheDistortionPass)
{
    auto* difract = Material<ZPXShaderDifract>("xshader_difract");
    ASSERT_NE(difract, nullptr);
    GeometryNodeRecord record;
    difract->SetParams(&record.attributes);
    // Glow post-processing off: drawn plainly, without programs.
    ShaderProgram* bound = graphics->LoadVertexShader("system\\shaders\\model_alphanormal.fx", "");
    graphics->SetVertexShader(bound);
    EXPECT_EQ(Draws(difract, part.get(), record), 1u);
    EXPECT_EQ(record.passMask, 8u);
    EXPECT_EQ(BoundVertex(), nullptr);
    // On, with no distortion effect to draw for: nothing.
    geometry->glow = true;
    record.passMask = 1;
    EXPECT_EQ(Draws(difract, part.get(), record), 0u);
    EXPECT_EQ(record.passMask, 8u);
    if (bound)
        bound->Release();
}

TEST_F(SimpleMaterialTest, AlphaByNormalDrawsThroughItsVertexProgramAndUnbindsIt)
{
    auto* material = Material<ZPXShaderAlphaByNormal>("xshader_alphabynormal");
    ASSERT_NE(material, nullptr);
    GeometryNodeRecord record;
    Trace();
    material->Render(part.get(), &record);
    Controls()->SetTraceEnabled(false);
    EXPECT_EQ(TraceCount("DrawIndexedPrimitive"), 1u);
    EXPECT_GE(TraceCount("SetVertexShader"), 1u);
    EXPECT_EQ(BoundVertex(), nullptr);
}

TEST_F(SimpleMaterialTest, BlockShaderLoadsEachNameOnceAndSkipsMissingFiles)
{
    auto* block = Material<ZPXShaderBlock>("xshader_blockshader");
    ASSERT_NE(block, nullptr);
    GeometryNodeRecord record;
    record.attributes.SetString("xshader", "missing_graph");
    LogCapture log;
    EXPECT_EQ(Draws(block, part.get(), record), 0u);
    const std::string first = log.Text();
    EXPECT_NE(first.find("missing_graph"), std::string::npos) << first;
    EXPECT_EQ(Draws(block, part.get(), record), 0u);
    EXPECT_EQ(log.Text(), first);
    ASSERT_EQ(block->GetCache().size(), 1u);

    block->SetParams(&record.attributes);
    EXPECT_EQ(Draws(block, part.get(), record), 1u);
    EXPECT_EQ(Draws(block, part.get(), record), 1u);
    ASSERT_EQ(block->GetCache().size(), 2u);
    EXPECT_STREQ(block->GetCache()[1].name.GetText(), "test");
    EXPECT_EQ(part->extraBinds, 2);
}

TEST_F(SimpleMaterialTest, FragmentDrawsWithTheCompositionOfItsIndexOnly)
{
    auto* fragment = Material<ZPXShaderFragment>("xshader_fragment");
    ASSERT_NE(fragment, nullptr);
    ASSERT_NE(g_fragmentManager, nullptr);
    struct Case
    {
        int32_t index;
        size_t draws;
    };
    const Case cases[] = {{-1, 0}, {0, 1}, {g_fragmentManager->GetCount(), 0}};
    for (const Case& c : cases)
    {
        GeometryNodeRecord record;
        record.fragment = c.index;
        EXPECT_EQ(Draws(fragment, part.get(), record), c.draws) << c.index;
    }
    // The draw leaves no vertex program bound.
    EXPECT_EQ(BoundVertex(), nullptr);
}

TEST_F(SimpleMaterialTest, DeathAndPlanarLmDrawThroughTheirOwnLists)
{
    auto* death = Material<ZPXShaderDeath>("xshader_death");
    auto* planar = Material<ZPXShaderPlanarLm>("xshader_planarlm");
    ASSERT_NE(death, nullptr);
    ASSERT_NE(planar, nullptr);
    ASSERT_GE(death->GetFragmentIndex(), 0);
    ASSERT_GE(planar->GetFragmentIndex(), 0);
    EXPECT_TRUE(g_fragmentManager->Get(death->GetFragmentIndex())->Name == "system\\fragment\\death.fr");
    EXPECT_TRUE(g_fragmentManager->Get(planar->GetFragmentIndex())->Name == "system\\fragment\\planarlm.fr");
    GeometryNodeRecord record;
    EXPECT_EQ(Draws(death, part.get(), record), 1u);
    EXPECT_EQ(Draws(planar, part.get(), record), 1u);
    EXPECT_EQ(BoundVertex(), nullptr);
    EXPECT_EQ(BoundPixel(), nullptr);
}

TEST_F(SimpleMaterialTest, GlowAlphaDrawsInTheGlowPassWithItsTechnique)
{
    auto* glow = Material<ZPXShaderGlowAlpha>("xshader_glowalpha");
    ASSERT_NE(glow, nullptr);
    GeometryNodeRecord record;
    glow->SetParams(&record.attributes);
    EXPECT_EQ(Draws(glow, part.get(), record), 0u);
    geometry->SetGlowPass(true);
    EXPECT_EQ(Draws(glow, part.get(), record), 1u);
    EXPECT_EQ(part->extraBinds, 1);
}

} // namespace

// The mesh object's shading: the xshader handles it holds from the xshader
// manager, the transparency an alpha-blending active xshader gives it, and
// its shadow texture.
#include "mesh_part_test_support.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "objects/model/zp_go_mesh.h"
#include "shaders/zp_xshader_manager.h"

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mesh_test;

namespace {

constexpr const char* kDefault = "system\\xshader\\default.xshader";
constexpr const char* kTransparent = "system\\xshader\\transparent.xshader";

int32_t References(const ZPUID& id)
{
    const ZPXShader* shader = ResolveXShader(id);
    return shader ? shader->RefCount : -1;
}

class MeshXShader : public MeshPartTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_NE(g_xshaderManager, nullptr);
        geometry = std::make_unique<ZP_GEOMETRY>();
    }
    void TearDown() override { geometry.reset(); }

    std::unique_ptr<ZPMesh> MakeMesh()
    {
        auto mesh = std::make_unique<ZPMesh>(geometry.get());
        mesh->AddToScene();
        return mesh;
    }

    std::unique_ptr<ZP_GEOMETRY> geometry;
};

TEST_F(MeshXShader, TheObjectHoldsHandlesOfItsXShadersAndReleasesThem)
{
    auto first = MakeMesh();
    const MeshRenderRecord& record = first->GetMeshRecord();
    const ZPUID main = record.xshaderHandles[0], transparent = record.xshaderHandles[1];
    ASSERT_FALSE(main.IsNull());
    ASSERT_FALSE(transparent.IsNull());
    EXPECT_TRUE(record.xshaderHandles[2].IsNull());
    EXPECT_STREQ(ResolveXShader(main)->Name.GetText(), NormalizeXShaderName(kDefault).GetText());
    EXPECT_STREQ(ResolveXShader(transparent)->Name.GetText(), NormalizeXShaderName(kTransparent).GetText());
    const int32_t mainBefore = References(main), transparentBefore = References(transparent);

    // A second object shares the loaded xshaders; changing its main xshader
    // moves its reference, and deleting it gives every reference back.
    auto second = MakeMesh();
    EXPECT_EQ(References(main), mainBefore + 1);
    EXPECT_EQ(References(transparent), transparentBefore + 1);
    second->SetMainXShader(kTransparent);
    EXPECT_EQ(References(main), mainBefore);
    EXPECT_EQ(References(transparent), transparentBefore + 2);
    second->SetAuxXShader(kDefault);
    EXPECT_EQ(References(main), mainBefore + 1);
    second.reset();
    EXPECT_EQ(References(main), mainBefore);
    EXPECT_EQ(References(transparent), transparentBefore);
}

TEST_F(MeshXShader, AnAlphaBlendingActiveXShaderMakesTheObjectTransparent)
{
    struct Case
    {
        const char* main;
        const char* transparent;
        float alpha;
        uint8_t baseBits; // bits 2 and 3 of the base flag byte
        bool expected;
    };
    // Without a mesh and with no technique the other rules stay out of the
    // way.
    const Case cases[] = {
        {kDefault, kTransparent, 1.0f, 0x00, false},    // the main one, which does not blend
        {kTransparent, kDefault, 1.0f, 0x00, true},     // the main one blends
        {kDefault, kTransparent, 0.5f, 0x00, true},     // below 1.0 the transparent one is active
        {kDefault, kDefault, 0.5f, 0x00, false},        // ... and here it does not blend
        {kDefault, kTransparent, 0.5f, 0x04, false},    // bit 2 keeps the main one active
        {kDefault, kTransparent, 0.5f, 0x08, false},    // so does bit 3
        {kTransparent, kDefault, 0.5f, 0x08, true},     // and the main one blends
        {"system\\xshader\\missing.xshader", kDefault, 1.0f, 0x00, false},
    };
    for (const Case& c : cases)
    {
        auto made = MakeMesh();
        ZPMesh& mesh = *made;
        mesh.transparencyBits = uint8_t((mesh.transparencyBits & ~0x0C) | c.baseBits);
        mesh.SetMainXShader(c.main);
        mesh.SetXShader(c.transparent);
        mesh.SetAlpha(c.alpha, false);
        EXPECT_EQ(mesh.IsTransparent(), c.expected) << c.main << " " << c.transparent << " " << c.alpha;
        EXPECT_EQ(mesh.renderGroup, c.expected ? 1u : 0u) << c.main << " " << c.transparent << " " << c.alpha;
    }
}

TEST_F(MeshXShader, TheShadowTextureIsHeldLoadedAgainAndReleased)
{
    WorkingFolder program(SourceDir() + "/data");
    ASSERT_TRUE(program.Ok());
    constexpr const char* kShadow = "resources\\roundshadow.t";
    auto mesh = MakeMesh();
    EXPECT_FALSE(mesh->IsShadowTextureEnabled());
    EXPECT_EQ(mesh->GetShadowTexture(), nullptr);

    mesh->LoadShadowTexture(kShadow);
    GENERAL_TEXTURE* first = mesh->GetShadowTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(mesh->GetShadowTextureName(), kShadow);
    // The test's own reference keeps the texture alive throughout.
    first->AddRef();
    const uint32_t held = first->GetRefCount();

    struct Case
    {
        const char* name; // the stored name before the call
        bool on;
        bool loaded;
    };
    // Whatever the flag, a stored name is loaded again and an empty one lets
    // the texture go.
    const Case cases[] = {{kShadow, false, true}, {kShadow, true, true}, {"", true, false}, {"", false, false}};
    for (const Case& c : cases)
    {
        mesh->LoadShadowTexture(kShadow);
        mesh->SetShadowTextureName(c.name);
        mesh->EnableShadowTexture(c.on);
        EXPECT_EQ(mesh->IsShadowTextureEnabled(), c.on) << c.name << c.on;
        EXPECT_EQ(mesh->GetShadowTexture() != nullptr, c.loaded) << c.name << c.on;
        // The texture is shared by name: one reference is the object's.
        EXPECT_EQ(first->GetRefCount(), c.loaded ? held : held - 1) << c.name << c.on;
    }

    // A texture given is kept as it is; a load of no name releases it.
    first->AddRef();
    mesh->SetShadowTexture(first);
    EXPECT_EQ(mesh->GetShadowTexture(), first);
    mesh->LoadShadowTexture(nullptr);
    EXPECT_EQ(mesh->GetShadowTexture(), nullptr);
    EXPECT_STREQ(mesh->GetShadowTextureName(), "");
    EXPECT_EQ(first->GetRefCount(), held - 1);

    // The object lets its texture go when it ends.
    mesh->LoadShadowTexture(kShadow);
    EXPECT_EQ(first->GetRefCount(), held);
    mesh.reset();
    EXPECT_EQ(first->GetRefCount(), held - 1);
    first->Release();
}

TEST_F(MeshXShader, WithoutALightmapTextureTheLightmapAnswersAreEmpty)
{
    auto mesh = MakeMesh();
    uint32_t width = 7, height = 7;
    EXPECT_FALSE(mesh->GetLightmapSize(width, height));
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(mesh->GetLightmapName(), nullptr);
    ZPUID id(1, 2, 3, 4);
    EXPECT_FALSE(mesh->GetLightmapTextureUid(id));
    EXPECT_EQ(id.kind, 0xFFFFFFFFu);
    EXPECT_EQ(id.slot, 0xFFFFFFFFu);
}

} // namespace

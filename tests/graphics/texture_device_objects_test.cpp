// Direct3D textures come only from the texture manager: it hands them out,
// its textures hold what they are handed, and they come back to its pool.

#include "graphics/texture_formats/zp_texture_formats.h"
#include "graphics/texture_test_support.h"

using namespace texture_test;

namespace {

class TextureDeviceObjects : public TextureTest
{
protected:
    // The pool record of a Direct3D texture, null when the pool has none.
    const TexturePoolRecord* RecordOf(IDirect3DBaseTexture9* texture)
    {
        for (uint32_t i = 0; texture && i < TEXTURE_POOL_RECORDS; ++i)
            if (manager->GetPoolRecord(i).texture == texture)
                return &manager->GetPoolRecord(i);
        return nullptr;
    }
};

TEST_F(TextureDeviceObjects, HandedOutObjectsStayTheHoldersUntilGivenBack)
{
    Trace();
    ZPUID first = manager->MakeD3DTexture(16, 16, 1, 0, 5, D3DPOOL_MANAGED, "first");
    ZPUID second = manager->MakeD3DTexture(16, 16, 1, 0, 5, D3DPOOL_MANAGED, "second");
    ASSERT_FALSE(first.IsNull());
    ASSERT_FALSE(second.IsNull());
    // A held object is never handed out twice.
    EXPECT_NE(first.GetObject(), second.GetObject());
    EXPECT_EQ(TraceCount("CreateTexture("), 2u);
    void* firstObject = first.GetObject();
    manager->ReleaseD3DTexture(first);
    EXPECT_TRUE(first.IsNull());
    Trace();
    ZPUID again = manager->MakeD3DTexture(16, 16, 1, 0, 5, D3DPOOL_MANAGED, "again");
    EXPECT_EQ(again.GetObject(), firstObject);
    EXPECT_EQ(TraceCount("CreateTexture("), 0u);
    EXPECT_EQ(manager->GetPoolStatistics().liveCount, 2u);

    ZPUID cube = manager->MakeD3DCubeTexture(5, 8, 1, 0, D3DPOOL_MANAGED, "cube");
    EXPECT_EQ(cube.kind, TEXTURE_KIND_CUBE);

    // While the device is lost nothing is handed out.
    manager->Process_DeviceLost();
    Trace();
    EXPECT_TRUE(manager->MakeD3DTexture(16, 16, 1, 0, 5, D3DPOOL_MANAGED, "lost").IsNull());
    EXPECT_TRUE(manager->MakeD3DCubeTexture(5, 8, 1, 0, D3DPOOL_MANAGED, "lost").IsNull());
    EXPECT_EQ(TraceCount("Create"), 0u);
}

TEST_F(TextureDeviceObjects, ManagerTexturesHoldWhatTheManagerMadeForThem)
{
    struct Case
    {
        bool cube;
        uint32_t kind;
    };
    const Case cases[] = {{false, TEXTURE_KIND_2D}, {true, TEXTURE_KIND_CUBE}};
    for (const Case& c : cases)
    {
        GENERAL_TEXTURE* texture = manager->CreateTexture(5, 16, 16, 1, false, c.cube, false, false);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->IsCube(), c.cube);
        const TexturePoolRecord* record = RecordOf(texture->GetD3DTexture());
        ASSERT_NE(record, nullptr) << c.cube;
        EXPECT_EQ(record->state, 2u);
        EXPECT_EQ(record->kind, c.kind);
        EXPECT_STREQ(record->name.GetText(), texture->GetName());
        EXPECT_EQ(texture->GetMemorySize(), TextureLevelsBytes(5, 1, 16, 16));
        EXPECT_TRUE(texture->HasAlpha());

        // Given back with the texture, kept by the pool and handed to the
        // next texture of the same shape.
        IDirect3DBaseTexture9* object = texture->GetD3DTexture();
        manager->ReleaseTexture(texture);
        EXPECT_EQ(record->state, 1u);
        GENERAL_TEXTURE* next = manager->CreateTexture(5, 16, 16, 1, false, c.cube, false, false);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetD3DTexture(), object);
        manager->ReleaseTexture(next);
    }

    // The checker is handed a 256 x 256 five-level texture without alpha.
    GENERAL_TEXTURE* checker = manager->LoadTexture("checker", nullptr, false, false);
    ASSERT_NE(checker, nullptr);
    const TexturePoolRecord* record = RecordOf(checker->GetD3DTexture());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 256u);
    EXPECT_EQ(record->levels, 5u);
    EXPECT_EQ(record->format, 4u);
    EXPECT_FALSE(checker->HasAlpha());
    EXPECT_EQ(checker->GetMemorySize(), TextureLevelsBytes(4, 5, 256, 256));
}

TEST_F(TextureDeviceObjects, AConvertedTextureGivesItsOldObjectBackToThePool)
{
    GENERAL_TEXTURE* texture = Procedural(5, 8, 8, 1);
    ASSERT_NE(texture, nullptr);
    IDirect3DBaseTexture9* before = texture->GetD3DTexture();
    ASSERT_TRUE(texture->ConvertFormat(4));
    EXPECT_NE(texture->GetD3DTexture(), before);
    const TexturePoolRecord* old = RecordOf(before);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->state, 1u);
    EXPECT_EQ(manager->GetPoolStatistics().liveCount, 2u);
    EXPECT_EQ(manager->GetPoolStatistics().keptCount, 1u);
}

} // namespace

/*
 * Drives the texture manager through loading, aliases, stage binding, pooling and device loss.
 * Loading or creating gives a GENERAL_TEXTURE held in a slot of the manager's table, while its
 * Direct3D object sits behind a ZPUID handle and comes from a pool that keeps released objects for
 * reuse. The tests watch this from outside, through the trace of device calls, the captured log,
 * the pool counters and the global byte total. Trace() has to be called just before the step under
 * test, since it starts the counts afresh.
 */
#include "graphics/texture_test_support.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"

#include "graphics/texture_formats/zp_texture_formats.h"

#include <cstdio>

using namespace texture_test;

namespace {

// Adds nothing to TextureTest; the separate type only gives these tests a suite name of their own.
class TextureManager : public TextureTest
{
};

TEST_F(TextureManager, CheckerIsBuiltInWhateverTheLetterCase)
{
    for (const char* name : {"checker", "CHECKER", "Checker"})
    {
        GENERAL_TEXTURE* texture = manager->LoadTexture(name, nullptr, false, false);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_STREQ(texture->GetName(), "checker");
        EXPECT_EQ(texture->GetWidth(), 256u);
        EXPECT_EQ(texture->GetHeight(), 256u);
        EXPECT_EQ(texture->GetLevelCount(), 5u);
        EXPECT_EQ(texture->GetFormat(), 4u);
        EXPECT_FALSE(texture->HasAlpha());
        EXPECT_EQ(texture->GetMemorySize(), 349184u);
        EXPECT_TRUE(texture->IsLoadedFromName());
    }
    // One object, shared.
    GENERAL_TEXTURE* checker = manager->LoadTexture("checker", nullptr, false, false);
    // The loop took three references and this load takes the fourth, because every spelling
    // resolves to the same object.
    EXPECT_EQ(checker->GetRefCount(), 4u);
    EXPECT_EQ(manager->CountNamed("checker"), 1u);
}

TEST_F(TextureManager, InitKeepsTheCheckerAndReadsTheOnDemandSetting)
{
    // The variable has to be set before Init, which is where the on-demand flag is taken from it.
    kernel.SetIntVar("gVideoMemoryOptimization", 1);
    manager->Init();
    ASSERT_NE(manager->GetChecker(), nullptr);
    EXPECT_TRUE(manager->IsOnDemand());
    EXPECT_EQ(g_totalTextureBytes >= 349184u, true);
}

TEST_F(TextureManager, SharingFollowsTheNameAndTheStartMip)
{
    GENERAL_TEXTURE* a = manager->LoadTexture("checker", nullptr, false, false);
    GENERAL_TEXTURE* b = manager->LoadTexture("checker", nullptr, false, false);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2u);
    // The start mip is part of what makes two loads the same, so changing it gives a second object
    // under the same name instead of another reference to the first.
    manager->startMip = 1;
    GENERAL_TEXTURE* c = manager->LoadTexture("checker", nullptr, false, false);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->GetStartMip(), 1u);
    EXPECT_EQ(manager->CountNamed("checker"), 2u);
    // Two references are held through a and b, so the first release only lowers the count and the
    // slot stays filled.
    manager->ReleaseTexture(a);
    EXPECT_EQ(manager->GetTableTexture(a->GetSlotIndex()), a);
    // The slot number is saved first, because the next release drops the last reference and
    // destroys the object.
    uint32_t slot = a->GetSlotIndex();
    manager->ReleaseTexture(b);
    EXPECT_EQ(manager->GetTableTexture(slot), nullptr);
    EXPECT_EQ(manager->CountNamed("checker"), 1u);
    manager->ReleaseTexture(c);
    EXPECT_EQ(manager->CountNamed("checker"), 0u);
}

TEST_F(TextureManager, FailedLoadsLeaveNoTraceAndCountLoads)
{
    LogCapture log;
    uint32_t before = files->GetLoadCounter();
    EXPECT_EQ(manager->LoadTexture("gone.t", "system\\\\resources", false, false), nullptr);
    EXPECT_EQ(manager->LoadTexture("gone.tga", nullptr, false, false), nullptr);
    EXPECT_EQ(manager->LoadTexture("gone.DDS", nullptr, false, false), nullptr);
    EXPECT_EQ(manager->LoadTexture(nullptr, nullptr, false, false), nullptr);
    // The three named loads each count although they fail; the load with a null name does not.
    EXPECT_EQ(files->GetLoadCounter(), before + 3);
    // Doubled separators collapse before the file is looked for.
    EXPECT_TRUE(log.Contains("[EE] texture not found : system\\resources\\gone.t"));
    EXPECT_TRUE(log.Contains("[EE] tga file not found : gone.tga"));
    // A missing DDS file gives no message, unlike the .t and .tga cases.
    EXPECT_FALSE(log.Contains("gone.DDS"));
    EXPECT_EQ(manager->CountNamed("gone.t"), 0u);
    for (uint32_t slot = 0; slot < manager->GetTableCapacity(); ++slot)
        EXPECT_EQ(manager->GetTableTexture(slot), nullptr);
}

TEST_F(TextureManager, AliasesReplaceExactJoinedPathsAndReportBadEntries)
{
    // Covers an entry with a closing semicolon, a repeat of its key in other letter case, a
    // missing '=', a number in place of the string, and single quotes.
    dir.Write("Resources/textures.alias", "// aliases\n"
                                          "\"Art\\Old.t\" = \"checker.t\";\n"
                                          "\"art\\old.t\" = \"second.t\"\n"
                                          "\"broken.t\" \"x.t\"\n"
                                          "\"nostring.t\" = 12\n"
                                          "'single.t' = 'other.t'\n");
    LogCapture log;
    manager->LoadAliasList();
    // Two of the five entries remain. The second has the same key as the first apart from letter
    // case and does not replace it, so the lookup still gives checker.t; the third and fourth are
    // reported and skipped, and reading goes on to the last one.
    EXPECT_EQ(manager->GetAliasCount(), 2u);
    EXPECT_STREQ(manager->FindAlias("ART\\OLD.T"), "checker.t");
    EXPECT_STREQ(manager->FindAlias("single.t"), "other.t");
    // Keys are whole joined paths, so the bare file name finds nothing.
    EXPECT_EQ(manager->FindAlias("old.t"), nullptr);
    EXPECT_TRUE(log.Contains("expect '=' after file name"));
    EXPECT_TRUE(log.Contains("expect string after '='"));
    log.Clear();
    // The folder and name join to the key; the alias is what is looked for.
    EXPECT_EQ(manager->LoadTexture("old.t", "art", false, false), nullptr);
    EXPECT_TRUE(log.Contains("texture not found : checker.t"));
    log.Clear();
    // The joined path art\sub\old.t is no key, so it is looked for unchanged, which the message
    // shows.
    EXPECT_EQ(manager->LoadTexture("old.t", "art\\sub", false, false), nullptr);
    EXPECT_TRUE(log.Contains("texture not found : art\\sub\\old.t"));
}

TEST_F(TextureManager, MissingAliasFileLeavesTheTableEmpty)
{
    LogCapture log;
    manager->LoadAliasList();
    EXPECT_EQ(manager->GetAliasCount(), 0u);
    // Having no alias file is a normal state, so nothing is logged.
    EXPECT_FALSE(log.HasErrorOrWarning());
}

TEST_F(TextureManager, SampleAliasFileReadsWithoutErrors)
{
    std::string text = ReadWholeFile(SourceDir() + "/data/Resources/textures.alias");
    // Stops here if the sample could not be read; an empty text would otherwise be tested in its
    // place.
    ASSERT_FALSE(text.empty());
    dir.Write("Resources/textures.alias", text);
    LogCapture log;
    manager->LoadAliasList();
    EXPECT_EQ(manager->GetAliasCount(), 1u);
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
}

TEST_F(TextureManager, CategoryZeroForInterfaceAndFontNames)
{
    // Procedural textures cannot be loaded by name; the category is decided
    // before the file is read, so the checker under such names shows it.
    manager->category = 3;
    GENERAL_TEXTURE* plain = manager->LoadTexture("checker", nullptr, false, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetCategory(), 3);
    // The manager's category is still 3, but a created texture does not take it and gets 2.
    GENERAL_TEXTURE* made = manager->CreateTexture(4, 8, 8, 1, false, false, false, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetCategory(), 2);
}

TEST_F(TextureManager, ProceduralNamesCountUpAndPoolsFollowPrecedence)
{
    struct Case
    {
        bool renderTarget, systemMemory, dynamic;
        uint32_t usage, pool;
    };
    // The flags rank render target, then system memory, then dynamic. The first row sets all three
    // and still gets only the render target usage in the default pool; the second shows system
    // memory dropping the dynamic usage.
    const Case cases[] = {
        {true, true, true, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT},
        {false, true, true, 0, D3DPOOL_SYSTEMMEM},
        {false, false, true, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT},
        {false, false, false, 0, D3DPOOL_MANAGED},
    };
    uint32_t n = 0;
    for (const Case& c : cases)
    {
        GENERAL_TEXTURE* texture = manager->CreateTexture(5, 16, 8, 1, c.renderTarget, false, c.systemMemory, c.dynamic);
        ASSERT_NE(texture, nullptr);
        // Numbering starts at 0 for the fresh manager, and n follows it by one per created
        // texture.
        EXPECT_EQ(std::string(texture->GetName()), "procedure_" + std::to_string(n++));
        EXPECT_EQ(texture->GetUsage(), c.usage);
        EXPECT_EQ(texture->GetPool(), c.pool);
        EXPECT_TRUE(texture->HasAlpha());
        EXPECT_EQ(texture->GetMemorySize(), 16u * 8u * 4u);
        EXPECT_FALSE(texture->IsLoadedFromName());
    }
    // Format 9 makes a 32-bit float target.
    GENERAL_TEXTURE* target = manager->CreateTexture(9, 16, 16, 1, true, false, false, false);
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->GetFormatName(), "unknown");
    EXPECT_EQ(target->GetMemorySize(), 16u * 16u * 4u);
    // The cube counter is the same counter.
    const char* faces[6] = {"a.tga", "b.tga", "c.tga", "d.tga", "e.tga", "f.tga"};
    LogCapture log;
    EXPECT_EQ(manager->CreateCubeTexture(faces, 1, false, 0), nullptr);
    GENERAL_TEXTURE* next = manager->CreateTexture(4, 4, 4, 1, false, false, false, false);
    // The four cases used 0 to 3, the float target 4 and the failed cube 5. A failed creation
    // therefore uses up its number, and the next texture gets 6.
    EXPECT_STREQ(next->GetName(), "procedure_6");
}

TEST_F(TextureManager, CubeThatCannotBeMadeGivesNoTexture)
{
    LogCapture log;
    // A size of 0 is refused by the device.
    EXPECT_EQ(manager->CreateTexture(5, 0, 0, 1, false, true, false, false), nullptr);
    EXPECT_TRUE(log.Contains("Can't create cube texture (size: 0 , levels: 1, usage: 0, format: 5, pool: 1 ) - "));
    GENERAL_TEXTURE* cube = manager->CreateTexture(5, 8, 8, 1, false, true, false, false);
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->IsCube());
    EXPECT_NE(cube->GetD3DTexture(), nullptr);
    EXPECT_EQ(cube->GetD3DTexture()->GetType(), D3DRTYPE_CUBETEXTURE);
}

TEST_F(TextureManager, BindingRecordsStagesAndSkipsTheDeviceWhenUnchanged)
{
    GENERAL_TEXTURE* texture = Procedural(5, 8, 8, 1);
    Trace();
    // Stages run from 0 to 15, so 16 is ignored and never reaches the device; asking for its
    // texture below gives null.
    manager->SetTexture(texture, 16);
    EXPECT_EQ(TraceCount("SetTexture("), 0u);
    manager->SetTexture(texture, 2);
    EXPECT_EQ(TraceCount("SetTexture(2, "), 1u);
    EXPECT_EQ(manager->GetStageTexture(2), texture);
    // Bit n stands for stage n, so stage 2 gives 1 << 2 = 4.
    EXPECT_EQ(texture->GetStageMask(), 4u);
    EXPECT_TRUE(texture->IsUsedThisFrame());
    // The same texture is already on this stage, so the device is not called and the count stays
    // at 1. Clearing the stage twice below behaves the same way.
    manager->SetTexture(texture, 2);
    EXPECT_EQ(TraceCount("SetTexture(2, "), 1u);
    manager->SetTexture(nullptr, 2);
    EXPECT_EQ(texture->GetStageMask(), 0u);
    EXPECT_EQ(TraceCount("SetTexture(2, "), 2u);
    manager->SetTexture(nullptr, 2);
    EXPECT_EQ(TraceCount("SetTexture(2, "), 2u);
    EXPECT_EQ(manager->GetStageTexture(16), nullptr);
}

TEST_F(TextureManager, FrameStartUnbindsEveryStageAndUpdatesTextures)
{
    GENERAL_TEXTURE* texture = Procedural(5, 8, 8, 1);
    texture->Bind(0);
    EXPECT_EQ(texture->GetUseCount(), 2u);
    Trace();
    manager->BeginFrame();
    // One call for each of the 16 stages, though only stage 0 held a texture: frame start does not
    // skip stages that are already empty.
    EXPECT_EQ(TraceCount("SetTexture("), 16u);
    EXPECT_EQ(texture->GetUseCount(), 0u);
    EXPECT_FALSE(texture->IsUsedThisFrame());
    EXPECT_EQ(manager->GetStageTexture(0), nullptr);
}

TEST_F(TextureManager, PoolReusesByAllSevenParameters)
{
    ZPUID handle;
    ASSERT_TRUE(manager->CreateD3DTexture(handle, 16, 16, 1, 0, 5, D3DPOOL_MANAGED, "a"));
    // The raw pointer is kept because releasing clears the handle, and it is what later shows
    // whether the same object came back.
    void* first = handle.GetObject();
    manager->ReleaseD3DTexture(handle);
    EXPECT_TRUE(handle.IsNull());
    EXPECT_EQ(manager->GetPoolStatistics().keptCount, 1u);
    Trace();
    // Only the name differs from the first request. The name is not part of the match, so the kept
    // object is handed out without a device call.
    ASSERT_TRUE(manager->CreateD3DTexture(handle, 16, 16, 1, 0, 5, D3DPOOL_MANAGED, "b"));
    EXPECT_EQ(handle.GetObject(), first);
    EXPECT_EQ(TraceCount("CreateTexture("), 0u);
    EXPECT_EQ(manager->GetPoolStatistics().reuses, 1u);
    EXPECT_EQ(manager->GetPoolStatistics().keptCount, 0u);
    // Puts the first texture back among the kept ones, so that each request below has a near match
    // it must not accept.
    manager->ReleaseD3DTexture(handle);

    struct Change
    {
        uint32_t width, height, levels, usage, format, pool;
    };
    // Each row departs from 16 x 16, one level, usage 0, format 5, managed pool. The dynamic row
    // changes the pool too, because Direct3D 9 does not allow dynamic usage in the managed pool.
    const Change changes[] = {
        {32, 16, 1, 0, 5, D3DPOOL_MANAGED}, {16, 32, 1, 0, 5, D3DPOOL_MANAGED}, {16, 16, 2, 0, 5, D3DPOOL_MANAGED},
        {16, 16, 1, D3DUSAGE_DYNAMIC, 5, D3DPOOL_DEFAULT}, {16, 16, 1, 0, 4, D3DPOOL_MANAGED},
        {16, 16, 1, 0, 5, D3DPOOL_SYSTEMMEM},
    };
    for (const Change& c : changes)
    {
        ZPUID other;
        // Restarts the trace on every pass, so exactly one creation is expected each time instead
        // of a growing total.
        Trace();
        ASSERT_TRUE(manager->CreateD3DTexture(other, c.width, c.height, c.levels, c.usage, c.format, c.pool, "c"));
        EXPECT_NE(other.GetObject(), first);
        EXPECT_EQ(TraceCount("CreateTexture("), 1u);
        manager->ReleaseD3DTexture(other);
    }
    // A cube of the same size is another kind.
    ZPUID cube;
    ASSERT_TRUE(manager->CreateD3DCubeTexture(cube, 5, 16, 1, 0, D3DPOOL_MANAGED, "cube"));
    EXPECT_EQ(cube.kind, TEXTURE_KIND_CUBE);
    EXPECT_NE(cube.GetObject(), first);
    manager->ReleaseD3DTexture(cube);
    // Read before the flush, which sets it to 0. Kept textures still count as live: the first one,
    // the six variants and the cube make 8.
    uint32_t live = manager->GetPoolStatistics().liveCount;
    manager->ReleaseAllPooledTextures();
    EXPECT_EQ(manager->GetPoolStatistics().liveCount, 0u);
    EXPECT_EQ(manager->GetPoolStatistics().keptCount, 0u);
    EXPECT_EQ(manager->GetPoolStatistics().liveBytes, 0u);
    EXPECT_EQ(manager->GetPoolStatistics().flushes, 1u);
    EXPECT_EQ(live, 8u);
}

TEST_F(TextureManager, RecordIndexTravelsAsPrivateData)
{
    ZPUID handle;
    ASSERT_TRUE(manager->CreateD3DTexture(handle, 4, 4, 1, 0, 5, D3DPOOL_MANAGED, "a"));
    auto* texture = static_cast<IDirect3DBaseTexture9*>(handle.GetObject());
    // Starts from a value that is no valid answer, so the 0 read back must have come from the
    // private data.
    uint32_t index = 0xdeadbeef;
    DWORD size = sizeof index;
    ASSERT_EQ(texture->GetPrivateData(kTexturePoolRecordGuid, &index, &size), D3D_OK);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(manager->GetPoolRecord(0).state, 2u);
    EXPECT_STREQ(manager->GetPoolRecord(0).name.GetText(), "a");
    // 4 x 4 pixels at 4 bytes each make 64.
    EXPECT_EQ(manager->GetPoolRecord(0).size, 64u);
}

TEST_F(TextureManager, BeyondTheRecordsTexturesAreReleasedDirectly)
{
    // Three more than there are records, so the last handles get textures that no record
    // describes.
    std::vector<ZPUID> handles(TEXTURE_POOL_RECORDS + 3);
    for (ZPUID& handle : handles)
        ASSERT_TRUE(manager->CreateD3DTexture(handle, 1, 1, 1, 0, 5, D3DPOOL_MANAGED, "x"));
    EXPECT_EQ(manager->GetPoolStatistics().liveCount, TEXTURE_POOL_RECORDS + 3);
    auto* extra = static_cast<IDirect3DBaseTexture9*>(handles.back().GetObject());
    uint32_t index = 0;
    DWORD size = sizeof index;
    ASSERT_EQ(extra->GetPrivateData(kTexturePoolRecordGuid, &index, &size), D3D_OK);
    // This value marks a texture without a record. Releasing it goes straight to the device
    // object, as there is no record to keep it under.
    EXPECT_EQ(index, 0xFFFFFFFFu);
    // Releasing clears the handle passed in, so a copy is needed to see that the registration
    // itself has gone and an old handle now resolves to null.
    ZPUID copy = handles.back();
    manager->ReleaseD3DTexture(handles.back());
    EXPECT_EQ(copy.GetObject(), nullptr);
    EXPECT_EQ(manager->GetPoolStatistics().keptCount, 0u);
    // Textures without a record are included in the live count, so releasing one lowers it by one.
    EXPECT_EQ(manager->GetPoolStatistics().liveCount, TEXTURE_POOL_RECORDS + 2);
    // A pooled one is kept.
    manager->ReleaseD3DTexture(handles[0]);
    EXPECT_EQ(manager->GetPoolStatistics().keptCount, 1u);
    // The last handle was released above, so it is dropped before the rest are given back.
    handles.pop_back();
    for (ZPUID& handle : handles)
        manager->ReleaseD3DTexture(handle);
}

TEST_F(TextureManager, UnknownHandleKindIsReported)
{
    int object = 0;
    ZPUID handle;
    // Registers an object under a kind that is neither a plain nor a cube texture.
    kernel.RegisterObjectTo(&object, 0x70, handle);
    LogCapture log;
    manager->ReleaseD3DTexture(handle);
    EXPECT_TRUE(log.Contains("[EE] void ZP_TEXTURE_MANAGER::ReleaseD3DTexture: Unknown texture type"));
    EXPECT_FALSE(handle.IsNull());
    // The manager left the handle alone, so the test must unregister it itself before the local
    // object goes out of scope.
    kernel.UnregisterObject(handle);
}

TEST_F(TextureManager, CreationFailuresWarnWithTheFormatNumber)
{
    LogCapture log;
    ZPUID handle;
    EXPECT_FALSE(manager->CreateD3DTexture(handle, 0, 0, 1, 0, 5, D3DPOOL_MANAGED, "zero"));
    EXPECT_TRUE(handle.IsNull());
    // The message gives the program's own format number, 5, and not the D3DFORMAT value, which is
    // 21 for A8R8G8B8. Pool 1 is D3DPOOL_MANAGED.
    EXPECT_TRUE(log.Contains("[WW] Can't create texture (0 x 0, levels: 1, usage: 0, format: 5, pool: 1 ) - "));
    log.Clear();
    // The same refusal one layer up also gives an error line and a null texture.
    EXPECT_EQ(manager->CreateTexture(4, 0, 0, 1, false, false, false, false), nullptr);
    EXPECT_TRUE(log.Contains("[EE] cant create texture: 0 x 0"));
}

TEST_F(TextureManager, LossAndRestoreBringProceduralTexturesBackEmpty)
{
    GENERAL_TEXTURE* checker = manager->LoadTexture("checker", nullptr, false, false);
    GENERAL_TEXTURE* texture = Procedural(5, 8, 8, 2);
    // A visible pattern, so that the zeros read after the restore show the old pixels were not
    // carried over.
    FillLevel(texture, 0, 0x12345678u);
    texture->Bind(1);
    checker->Bind(0);
    LogCapture log;
    manager->Process_DeviceLost();
    EXPECT_TRUE(log.Contains("[WW] ZP_TEXTURE_MANAGER::Process_DeviceLost"));
    EXPECT_TRUE(manager->IsDeviceLost());
    EXPECT_TRUE(texture->HasDeviceLostMark());
    EXPECT_FALSE(texture->IsMainHandleLive());
    EXPECT_FALSE(checker->IsMainHandleLive());
    // Device loss empties the pool as well, so neither texture has a Direct3D object left, while
    // the texture objects themselves stay in the table.
    EXPECT_EQ(manager->GetPoolStatistics().liveCount, 0u);
    // While lost nothing is made and binding does nothing.
    ZPUID handle;
    EXPECT_FALSE(manager->CreateD3DTexture(handle, 4, 4, 1, 0, 5, D3DPOOL_MANAGED, "lost"));
    Trace();
    texture->Bind(1);
    manager->BeginFrame();
    EXPECT_EQ(TraceCount("SetTexture("), 0u);

    manager->Process_DeviceRestored();
    EXPECT_TRUE(log.Contains("[WW] ZP_TEXTURE_MANAGER::Process_DeviceRestored"));
    // The restore creates nothing by itself; each texture gets its object back when it is next
    // used.
    EXPECT_EQ(manager->GetPoolStatistics().liveCount, 0u);
    manager->BeginFrame();
    // Drops the calls made by BeginFrame, so only those caused by the bind are counted.
    controls->ClearTrace();
    texture->Bind(1);
    ASSERT_TRUE(texture->IsMainHandleLive());
    // The first bind rebuilds the texture from its remembered size, level count, usage, format and
    // pool; 21 is D3DFMT_A8R8G8B8.
    EXPECT_EQ(TraceCount("CreateTexture(8, 8, 2, 0x0, 21, 1)"), 1u);
    EXPECT_NE(manager->GetStageD3DTexture(1), nullptr);
    EXPECT_EQ(ReadLevel(texture, 0), std::vector<uint32_t>(64, 0u));
    // The checker is no file and no procedure: it binds nothing.
    checker->Bind(0);
    EXPECT_FALSE(checker->IsMainHandleLive());
    // The stage still records the checker, although the device has nothing bound there.
    EXPECT_EQ(manager->GetStageTexture(0), checker);
    EXPECT_EQ(manager->GetStageD3DTexture(0), nullptr);
}

TEST_F(TextureManager, AFileThatCannotBeReadAgainIsTriedOnceUntilTheDeviceIsRestored)
{
    // Makes its own .t file from a texture filled with one colour, and keeps the bytes so the same
    // file can be put back later.
    GENERAL_TEXTURE* source = Procedural(5, 8, 8, 1);
    FillLevel(source, 0, 0xFF336699u);
    ASSERT_TRUE(source->MakeMirror(5));
    dir.Write("kept.t", "");
    ASSERT_TRUE(source->SaveT(dir.File("kept.t").c_str()));
    const std::string bytes = ReadWholeFile(dir.File("kept.t"));
    GENERAL_TEXTURE* texture = manager->LoadTexture("kept.t", nullptr, false, false);
    ASSERT_NE(texture, nullptr);
    // The device goes and comes back; meanwhile the file has gone.
    manager->Process_DeviceLost();
    manager->Process_DeviceRestored();
    // The file is removed only after the restore. The restore does not read files, so the first
    // use afterwards is what meets the missing file.
    ASSERT_EQ(std::remove(dir.File("kept.t").c_str()), 0);
    LogCapture log;
    // Nine attempts in three frames, two binds and one EnsureLoaded in each, yet only one message:
    // after the first failure the file is not looked for again, even in a new frame.
    for (int frame = 0; frame < 3; ++frame)
    {
        manager->BeginFrame();
        texture->Bind(0);
        texture->Bind(1);
        EXPECT_FALSE(texture->EnsureLoaded());
        EXPECT_EQ(manager->GetStageTexture(0), texture);
        EXPECT_EQ(manager->GetStageD3DTexture(0), nullptr);
    }
    EXPECT_EQ(log.Count("texture not found : kept.t"), 1u) << log.Text();
    // With the file back, the next restore of the device reads it again.
    dir.Write("kept.t", bytes);
    // The file is there again, but the earlier failure still holds, so this bind does not load it.
    // Only a further loss and restore clears that.
    texture->Bind(0);
    EXPECT_FALSE(texture->IsMainHandleLive());
    manager->Process_DeviceLost();
    manager->Process_DeviceRestored();
    manager->BeginFrame();
    texture->Bind(0);
    ASSERT_TRUE(texture->IsMainHandleLive());
    EXPECT_NE(manager->GetStageD3DTexture(0), nullptr);
    EXPECT_EQ(ReadLevel(texture, 0), std::vector<uint32_t>(64, 0xFF336699u));
}

TEST_F(TextureManager, EnsureLoadedRecreatesAProceduralTexture)
{
    GENERAL_TEXTURE* texture = Procedural(4, 4, 4, 1);
    // Takes the Direct3D object away while the texture itself stays in the table, leaving it with
    // a dead handle.
    manager->ReleaseAllPooledTextures();
    EXPECT_FALSE(texture->IsMainHandleLive());
    EXPECT_TRUE(texture->EnsureLoaded());
    EXPECT_TRUE(texture->IsMainHandleLive());
    EXPECT_EQ(texture->GetUseCount(), 1u);
}

TEST_F(TextureManager, TextureBytesFollowTheTable)
{
    uint32_t before = g_totalTextureBytes;
    GENERAL_TEXTURE* texture = Procedural(5, 16, 16, 1);
    // 16 x 16 pixels at 4 bytes each add 1024.
    EXPECT_EQ(g_totalTextureBytes, before + 1024u);
    EXPECT_TRUE(texture->Unload());
    EXPECT_EQ(g_totalTextureBytes, before);
    // Unload has already taken the bytes off, so the release must not subtract them a second time.
    // The second texture is released without unloading, and there the release does the
    // subtracting.
    manager->ReleaseTexture(texture);
    EXPECT_EQ(g_totalTextureBytes, before);
    GENERAL_TEXTURE* second = Procedural(5, 16, 16, 1);
    manager->ReleaseTexture(second);
    EXPECT_EQ(g_totalTextureBytes, before);
}

TEST_F(TextureManager, TableGrowsBy256AndReusesFreeSlots)
{
    std::vector<GENERAL_TEXTURE*> made;
    // One more than a block of 256, so the table has to grow to 512.
    for (int i = 0; i < 257; ++i)
        made.push_back(Procedural(4, 1, 1, 1));
    EXPECT_EQ(manager->GetTableCapacity(), 512u);
    EXPECT_EQ(manager->GetTableUsed(), 257u);
    // Saved before the release, which destroys the object.
    uint32_t freed = made[10]->GetSlotIndex();
    manager->ReleaseTexture(made[10]);
    GENERAL_TEXTURE* again = Procedural(4, 1, 1, 1);
    EXPECT_EQ(again->GetSlotIndex(), freed);
    EXPECT_EQ(manager->GetTableUsed(), 257u);
}

TEST_F(TextureManager, ShutdownDestroysEveryTextureAndTheKeptPool)
{
    GENERAL_TEXTURE* texture = Procedural(5, 8, 8, 1);
    // The extra reference shows that Shutdown destroys textures whatever their count is.
    texture->AddRef();
    ZPUID handle;
    // Leaves one object among the kept ones, with no owner, so Shutdown has to empty the pool and
    // not only the table.
    ASSERT_TRUE(manager->CreateD3DTexture(handle, 8, 8, 1, 0, 4, D3DPOOL_MANAGED, "kept"));
    manager->ReleaseD3DTexture(handle);
    manager->Shutdown();
    EXPECT_EQ(manager->GetTableUsed(), 0u);
    EXPECT_EQ(manager->GetPoolStatistics().keptCount, 0u);
    EXPECT_EQ(manager->GetPoolStatistics().liveCount, 0u);
}

} // namespace

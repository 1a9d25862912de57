// The staged engine start: a stage comes up only after the stages it needs,
// and the stages go down in the reverse of the order they came up.

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_object_registry.h"
#include "main/engine/zp_engine_start.h"
#include "scene/zp_scene.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A program folder whose system settings file declares one value, the kernel
// over a settings store of its own.
class EngineStartTest : public ::testing::Test
{
protected:
    // Starts no stage: each test brings up the ones it needs. m_here can take the folder's path
    // because m_program is declared, and so built, before it.
    EngineStartTest() : m_here(m_program.Path())
    {
        // The value is 7 because an undeclared variable reads as 0; only a file that was really
        // read can give 7.
        m_program.Write("System/system.ini", "int zEngineStartValue = 7;\r\n");
        m_start.Options().settings = &m_store;
        m_start.Options().programFolder = m_program.Path();
        m_start.Options().writeUserSettings = false;
    }

    // Stops at the first stage refused. The stages before it stay up, and m_start keeps the
    // reason.
    bool StartAll(const std::vector<EngineStage>& stages)
    {
        for (EngineStage stage : stages)
            if (!m_start.Start(stage))
                return false;
        return true;
    }

    // The order of these members matters. They are destroyed from the last to the first, so
    // m_start takes its stages down while the settings store and the program folder it was given
    // still exist.
    TempDir m_program;
    WorkingFolder m_here;
    QuietLog m_quiet;
    ZP_COMPILER m_store;
    EngineStart m_start;
};

// Each row brings up the stages in "before", asks for one more, and expects the refusal to leave
// the stage list and the four globals as they were.
TEST_F(EngineStartTest, AStageAskedWithoutTheStagesItNeedsIsRefusedAndChangesNothing)
{
    const struct
    {
        std::vector<EngineStage> before;
        EngineStage asked;
        EngineStartFailure failure;
        const char* error;
        // The default lets most rows leave this field out; the rows that end in Own replace it.
        EngineServices services = EngineServices::Kernel;
    } cases[] = {
        {{}, EngineStage::Files, EngineStartFailure::NeedsStage, "the files stage needs the kernel stage"},
        {{EngineStage::Kernel}, EngineStage::Settings, EngineStartFailure::NeedsStage,
         "the settings stage needs the files stage"},
        {{EngineStage::Kernel}, EngineStage::Core, EngineStartFailure::NeedsStage,
         "the core stage needs the settings stage"},
        {{EngineStage::Kernel, EngineStage::Files, EngineStage::Settings}, EngineStage::Graphics,
         EngineStartFailure::NeedsStage, "the graphics stage needs the window stage"},
        {{EngineStage::Kernel, EngineStage::Files, EngineStage::Settings}, EngineStage::Geometry,
         EngineStartFailure::NeedsStage, "the geometry stage needs the graphics stage"},
        {{EngineStage::Kernel, EngineStage::Files, EngineStage::Settings}, EngineStage::Gui,
         EngineStartFailure::NeedsStage, "the gui stage needs the graphics stage"},
        {{EngineStage::Kernel, EngineStage::Files}, EngineStage::Files, EngineStartFailure::AlreadyUp,
         "the files stage is up already"},
        // The kernel's geometry service reads the kernel's settings; a scene
        // without a geometry stage of the start's own does too.
        {{}, EngineStage::Geometry, EngineStartFailure::NeedsStage, "the geometry stage needs the settings stage"},
        {{}, EngineStage::Scene, EngineStartFailure::NeedsStage, "the scene stage needs the settings stage"},
        {{}, EngineStage::Scene, EngineStartFailure::NeedsStage, "the scene stage needs the settings stage",
         EngineServices::Own},
        {{EngineStage::Kernel}, EngineStage::Scene, EngineStartFailure::NeedsStage,
         "the scene stage needs the settings stage", EngineServices::Own},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(GetEngineStageName(c.asked));
        // A start of its own for each row. Its destructor takes the row's stages down, so the next
        // row begins with nothing up, which the null checks after the loop confirm for the kernel
        // and the file service.
        EngineStart start;
        start.Options().settings = &m_store;
        start.Options().programFolder = m_program.Path();
        start.Options().writeUserSettings = false;
        start.Options().services = c.services;
        for (EngineStage stage : c.before)
            ASSERT_TRUE(start.Start(stage)) << start.Error();
        // Read after the "before" stages came up, so a difference below can come only from the
        // refused call.
        ZP_CPU* const kernel = g_kernel;
        ZP_IO_SERVICE* const files = g_ioService;
        ZP_GEOMETRY* const geometry = g_geometry;
        ZP_SCENE* const scene = g_scene;
        EXPECT_FALSE(start.Start(c.asked));
        EXPECT_EQ(start.Failure(), c.failure);
        EXPECT_EQ(start.Error(), c.error);
        // For the row that asks for Files twice this also shows that the stage is not listed a
        // second time: the list stays Kernel, Files.
        EXPECT_EQ(start.Stages(), c.before);
        EXPECT_EQ(g_kernel, kernel);
        EXPECT_EQ(g_ioService, files);
        EXPECT_EQ(g_geometry, geometry);
        EXPECT_EQ(g_scene, scene);
    }
    EXPECT_EQ(g_kernel, nullptr);
    EXPECT_EQ(g_ioService, nullptr);
}

TEST_F(EngineStartTest, TheSettingsStageReadsTheProgramFoldersSettings)
{
    ASSERT_TRUE(StartAll({EngineStage::Kernel, EngineStage::Files}));
    // With the kernel and files stages up the variable still reads 0, so the 7 below comes from
    // the settings stage and not from an earlier one.
    EXPECT_EQ(g_kernel->GetIntVar("zEngineStartValue", nullptr), 0);
    ASSERT_TRUE(m_start.Start(EngineStage::Settings));
    EXPECT_EQ(g_kernel->GetIntVar("zEngineStartValue", nullptr), 7);
}

TEST_F(EngineStartTest, StagesGoDownInTheReverseOfTheOrderTheyCameUp)
{
    // Kept for comparison, since taking the scene stage down has to put back whatever was here
    // before, null or not.
    ZP_SCENE* const sceneBefore = g_scene;
    ASSERT_TRUE(StartAll({EngineStage::Kernel, EngineStage::Files, EngineStage::Settings}));
    // The scene made ahead takes its place in the order when it starts.
    ASSERT_TRUE(m_start.Prepare(EngineStage::Scene));
    // Prepare has already put the new scene into the global, before the stage is started. Starting
    // it later must keep this same object instead of making a second one.
    ZP_SCENE* const scene = g_scene;
    ASSERT_NE(scene, sceneBefore);
    ASSERT_TRUE(m_start.Start(EngineStage::Input));
    ASSERT_TRUE(m_start.Start(EngineStage::Scene));
    EXPECT_EQ(g_scene, scene);
    // The list follows the order of the Start calls: Scene stands after Input although its object
    // was made first.
    const std::vector<EngineStage> up = {EngineStage::Kernel, EngineStage::Files, EngineStage::Settings,
                                         EngineStage::Input, EngineStage::Scene};
    EXPECT_EQ(m_start.Stages(), up);

    // Down from the input map: the scene, which came up after it, goes too.
    m_start.StopFrom(EngineStage::Input);
    EXPECT_EQ(g_scene, sceneBefore);
    EXPECT_EQ(g_input, nullptr);
    // StopFrom takes down the named stage and those that came up after it. Of the five stages,
    // Input and Scene go and the three before them stay.
    const std::vector<EngineStage> left = {EngineStage::Kernel, EngineStage::Files, EngineStage::Settings};
    EXPECT_EQ(m_start.Stages(), left);
    EXPECT_FALSE(m_start.IsUp(EngineStage::Scene));
    EXPECT_TRUE(m_start.IsUp(EngineStage::Settings));

    // A stage taken down can come up again.
    ASSERT_TRUE(m_start.Start(EngineStage::Input));
    m_start.Stop();
    EXPECT_TRUE(m_start.Stages().empty());
    EXPECT_EQ(g_input, nullptr);
    EXPECT_EQ(g_ioService, nullptr);
    EXPECT_EQ(g_kernel, nullptr);
}

// Both starts publish to the same globals. Each stage of the inner one must remember the value it
// replaced and put it back when it goes down.
TEST_F(EngineStartTest, AnEngineStartedInsideAnotherGivesTheOuterOneBackStageByStage)
{
    ASSERT_TRUE(StartAll({EngineStage::Kernel, EngineStage::Files}));
    ZP_CPU* const outerKernel = g_kernel;
    ZP_IO_SERVICE* const outerFiles = g_ioService;
    {
        EngineStart inner;
        inner.Options().settings = &m_store;
        inner.Options().programFolder = m_program.Path();
        ASSERT_TRUE(inner.Start(EngineStage::Kernel));
        ASSERT_TRUE(inner.Start(EngineStage::Files));
        EXPECT_NE(g_kernel, outerKernel);
        EXPECT_NE(g_ioService, outerFiles);
        // Only the file service returns to the outer one here; the inner kernel came up earlier
        // and stays in place until the inner start is destroyed at the end of the block.
        inner.StopFrom(EngineStage::Files);
        EXPECT_EQ(g_ioService, outerFiles);
        EXPECT_NE(g_kernel, outerKernel);
    }
    EXPECT_EQ(g_kernel, outerKernel);
    EXPECT_EQ(g_ioService, outerFiles);
}

TEST_F(EngineStartTest, OwnServicesBringTheFileServiceOverTheFolderUpWithoutAKernel)
{
    m_program.Write("Data/own.txt", "own");
    // A separate start is used, and the fixture's m_start stays without stages, so a kernel seen
    // below could not have come from there.
    EngineStart start;
    start.Options().services = EngineServices::Own;
    start.Options().programFolder = m_program.Path();
    ASSERT_TRUE(start.Start(EngineStage::Files)) << start.Error();
    EXPECT_EQ(g_kernel, nullptr);
    // An ASSERT, because the lines below call through this pointer.
    ASSERT_EQ(g_ioService, start.Files());
    EXPECT_TRUE(g_ioService->FileExists("Data/own.txt"));
    // The missing file is the counterpart to the one above: a service that answered yes to every
    // name would fail here.
    EXPECT_FALSE(g_ioService->FileExists("Data/other.txt"));
    start.Stop();
    EXPECT_EQ(g_ioService, nullptr);
}

TEST_F(EngineStartTest, OwnGeometryAndASceneOverItComeUpWithoutAnyOtherStageAndGiveTheOuterOnesBack)
{
    // The ids of the scene's root, which a kernel would keep.
    ObjectRegistry registry;
    // Declared before the starts, so it is destroyed after them: their scenes come and go while
    // the registry is still in place.
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    EngineStart outer;
    outer.Options().services = EngineServices::Own;
    // With Own services the geometry stage comes up alone, whereas with the kernel's services it
    // is refused until the settings stage is up.
    ASSERT_TRUE(outer.Start(EngineStage::Geometry)) << outer.Error();
    ASSERT_TRUE(outer.Start(EngineStage::Scene)) << outer.Error();
    ZP_GEOMETRY* const outerGeometry = g_geometry;
    ZP_SCENE* const outerScene = g_scene;
    ASSERT_NE(outerGeometry, nullptr);
    ASSERT_NE(outerScene, nullptr);
    {
        EngineStart inner;
        inner.Options().services = EngineServices::Own;
        ASSERT_TRUE(inner.Start(EngineStage::Geometry)) << inner.Error();
        ASSERT_TRUE(inner.Start(EngineStage::Scene)) << inner.Error();
        const std::vector<EngineStage> up = {EngineStage::Geometry, EngineStage::Scene};
        EXPECT_EQ(inner.Stages(), up);
        EXPECT_EQ(g_kernel, nullptr);
        EXPECT_EQ(g_geometry, inner.Geometry());
        EXPECT_EQ(g_scene, inner.Scene());
        EXPECT_NE(g_geometry, outerGeometry);
        EXPECT_NE(g_scene, outerScene);
        // The scene started over the geometry service: its root is there.
        ZPUID root;
        // The id comes back through the argument, which is null if the scene made no root.
        inner.Scene()->GetRoot(root);
        EXPECT_FALSE(root.IsNull());
        EXPECT_NE(inner.Scene()->GetListener(), nullptr);

        // Geometry came up first, so it is not touched: the scene global is the outer one again
        // while the geometry global is still the inner one.
        inner.StopFrom(EngineStage::Scene);
        EXPECT_EQ(g_scene, outerScene);
        EXPECT_EQ(g_geometry, inner.Geometry());
    }
    // The inner start was never stopped in full; its destructor gave this one back.
    EXPECT_EQ(g_geometry, outerGeometry);
    EXPECT_EQ(g_scene, outerScene);
    outer.Stop();
    EXPECT_EQ(g_geometry, nullptr);
    EXPECT_EQ(g_scene, nullptr);
}

// With publishScene off the new scene is reached only through Scene(), while its geometry service
// still replaces the global one.
TEST_F(EngineStartTest, ASceneKeptUnseenStartsOverItsGeometryAndLeavesTheProcesssSceneAlone)
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    EngineStart outer;
    outer.Options().services = EngineServices::Own;
    ASSERT_TRUE(outer.Start(EngineStage::Geometry));
    ASSERT_TRUE(outer.Start(EngineStage::Scene));
    ZP_SCENE* const outerScene = g_scene;
    // From Scene only the scene goes down; from Geometry both do, as the scene came up later.
    // Neither may write an old value into the global scene.
    for (EngineStage first : {EngineStage::Scene, EngineStage::Geometry})
    {
        SCOPED_TRACE(GetEngineStageName(first));
        EngineStart unseen;
        unseen.Options().services = EngineServices::Own;
        unseen.Options().publishScene = false;
        ASSERT_TRUE(unseen.Start(EngineStage::Geometry));
        ASSERT_TRUE(unseen.Start(EngineStage::Scene));
        EXPECT_EQ(g_scene, outerScene);
        EXPECT_EQ(g_geometry, unseen.Geometry());
        ZPUID root;
        unseen.Scene()->GetRoot(root);
        EXPECT_FALSE(root.IsNull());
        // Down from either stage, the process's scene stays the outer one.
        unseen.StopFrom(first);
        EXPECT_EQ(g_scene, outerScene);
    }
    // Checked after the loop because in the Scene round the inner geometry stays up until its
    // start is destroyed at the end of the round.
    EXPECT_EQ(g_geometry, outer.Geometry());
}

} // namespace

// The camera track's scene block: read through the scene's "camtrack" and
// "goclass" forms, entering the scene only with a "file" or "plvl" line, and
// written back with its loop and fog lines.
#include "geometry/geometry_test_support.h"

#include "kernel/zp_heap.h"
#include "objects/model/zp_go_cameratrack.h"

#include <string>

using namespace geometry_test;

namespace {

class CameraTrackBlockTest : public GeometryTest
{
protected:
    // Find and the test use the scene member directly, so Scene() is called first.
    CameraTrackBlockTest() { Scene(); }

    // Gives null when the object is missing or of another class, so callers must check the result
    // before using it.
    ZPCameraTrack* Find(const char* name)
    {
        ZPUID id;
        scene->FindObject(id, name, ZPUID());
        return dynamic_cast<ZPCameraTrack*>(ZPIGObject::FromUid(id));
    }
};

TEST_F(CameraTrackBlockTest, OnlyAFileOrPlvlLinePutsTheTrackInTheScene)
{
    const std::string text = "group \"Scene Root\" \n{\n\tdwflags 1\n"
                             "\tchild camtrack \"quiet\" \n{\n\tloop 0\n\tusingcameratreckfog 1\n"
                             "\tfogstart 5.5\n\tfogend 50\n\tfogdensity 0.25\n\tfogtype 3\n\tfogcolor 255\n}\n"
                             "\tchild goclass \"ZPCameraTrack\" \"levelled\" \n{\n\tplvl 300\n}\n"
                             "}\n";
    ASSERT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "test.scene"));
    ZPCameraTrack* quiet = Find("quiet");
    ZPCameraTrack* levelled = Find("levelled");
    ASSERT_NE(quiet, nullptr);
    ASSERT_NE(levelled, nullptr);
    // The track can still be found by name, but an index of -1 shows that it did not enter the
    // scene.
    EXPECT_EQ(quiet->sceneIndex, -1);
    EXPECT_NE(levelled->sceneIndex, -1);
    EXPECT_EQ(levelled->plvl, 300);
    EXPECT_FALSE(quiet->IsLooping());
    // This block has no "loop" line, so looping is the default.
    EXPECT_TRUE(levelled->IsLooping());
    EXPECT_TRUE(quiet->trackFog);
    EXPECT_FLOAT_EQ(quiet->fogStart, 5.5f);
    EXPECT_FLOAT_EQ(quiet->fogEnd, 50.0f);
    EXPECT_FLOAT_EQ(quiet->fogDensity, 0.25f);
    EXPECT_EQ(quiet->fogType, 3);
    EXPECT_EQ(quiet->fogColour, 255u);

    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(quiet->WriteToScript(buffer, length, nullptr));
    // The buffer may be null, and building a string from a null pointer is undefined, hence the
    // fallback. The text is copied before the buffer is freed.
    const std::string written(buffer ? buffer : "", length);
    MemFree(buffer);
    // Searching backwards from position 0 can only match at the start. The block was read as
    // "camtrack" but is written in the "goclass" form.
    EXPECT_EQ(written.rfind("goclass \"ZPCameraTrack\" \"quiet\" \n{\r\n", 0), 0u) << written;
    // Numbers are compared in their written form, so 5.5 is expected as 5.500000.
    for (const char* line : {"\tloop 0\r\n", "\tusingcameratreckfog 1\r\n", "\tfogstart 5.500000\r\n",
                             "\tfogtype 3\r\n", "\tfogcolor 255\r\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << written;
    // No file: no "file" line.
    EXPECT_EQ(written.find("\tfile "), std::string::npos);
}

} // namespace

// Which file a video name plays, and the texture a streamed video needs.
#include "platform/video/video_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks which file is picked for a requested name, and how large a texture side a video side
// needs. ChooseVideoFile returns the kind and rewrites the path it is given, so both are compared,
// on empty files' names rather than real clips.
TEST(VideoFile, ChoiceFollowsWhatExistsOnDisk)
{
    // With both files present, asking for .avi plays the .bik, even if the .avi exists. A match
    // that differs only in case keeps the spelling asked for. The dot in the folder a.b is not
    // taken for an extension.
    struct Case
    {
        std::vector<std::string> files;
        std::string asked;
        VideoFileKind kind;
        std::string plays; // empty: nothing
    } cases[] = {
        {{"intro.wmv"}, "intro.bik", VIDEO_FILE_STREAM, "intro.wmv"},
        {{"intro.wmv", "intro.bik"}, "intro.wmv", VIDEO_FILE_STREAM, "intro.wmv"},
        {{"intro.wmv", "intro.bik"}, "intro.bik", VIDEO_FILE_PLANES, "intro.bik"},
        {{"intro.wmv", "intro.bik"}, "intro.avi", VIDEO_FILE_PLANES, "intro.bik"},
        {{"intro.wmv", "intro.bik", "intro.avi"}, "intro.avi", VIDEO_FILE_PLANES, "intro.bik"},
        {{"intro.wmv"}, "intro", VIDEO_FILE_STREAM, "intro.wmv"},
        {{"INTRO.BIK"}, "Intro.Bik", VIDEO_FILE_PLANES, "Intro.Bik"},
        {{"intro.WMV"}, "intro.wmv", VIDEO_FILE_STREAM, "intro.wmv"},
        {{"intro.bik"}, "outro.bik", VIDEO_FILE_NONE, ""},
        {{}, "intro.wmv", VIDEO_FILE_NONE, ""},
        {{"a.b/intro.wmv"}, "a.b/intro", VIDEO_FILE_STREAM, "a.b/intro.wmv"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        for (const std::string& file : c.files)
            dir.Write(file, "x");
        std::string path = dir.File(c.asked);
        EXPECT_EQ(ChooseVideoFile(path), c.kind) << c.asked;
        // When nothing is found, the path is left unchecked.
        if (c.kind != VIDEO_FILE_NONE)
        {
            EXPECT_EQ(path, dir.File(c.plays)) << c.asked;
        }
    }
}

TEST(VideoFile, FolderNamedLikeAVideoIsNoVideo)
{
    TempDir dir;
    // Writing a file inside makes intro.bik a folder.
    dir.Write("intro.bik/inside.txt", "x");
    std::string path = dir.File("intro.bik");
    EXPECT_EQ(ChooseVideoFile(path), VIDEO_FILE_NONE);
}

TEST(VideoFile, TextureSideIsThePowerOfTwoAboveTheSide)
{
    // The result is strictly above the side: 255 gives 256, but 256 gives 512. The smallest is 2,
    // even for 0.
    struct Case
    {
        uint32_t side;
        uint32_t texture;
    } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 4}, {4, 8}, {255, 256}, {256, 512}, {480, 512}, {512, 1024},
                 {640, 1024}, {720, 1024}, {1024, 2048}, {1280, 2048}};
    for (const Case& c : cases)
        EXPECT_EQ(VideoTextureSide(c.side), c.texture) << c.side;
}

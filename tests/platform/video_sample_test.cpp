// The sample videos of data/Resources/Video play to their ends.
#include "platform/video/bink.h"
#include "platform/video/video_file.h"
#include "platform/video/video_stream.h"
#include "support/zptool_runner.h"
#include "video_clips.h"

#include <gtest/gtest.h>

TEST(VideoSample, IntroAskedAsBinkPlaysTheWindowsMediaFileOnBothDecoders)
{
    std::string path = SourceDir() + "/data/Resources/Video/Intro.bik";
    // The choice rewrites path in place: asked for Intro.bik, it leaves Intro.wmv there, and both
    // decoders below open that name.
    ASSERT_EQ(ChooseVideoFile(path), VIDEO_FILE_STREAM);
    EXPECT_EQ(path, SourceDir() + "/data/Resources/Video/Intro.wmv");

    VideoStream stream(nullptr);
    // The chain stops at the first step that fails, and Error then gives its reason.
    ASSERT_TRUE(stream.Open(path) && stream.CreateSurface(D3DFMT_X8R8G8B8) && stream.Run()) << stream.Error();
    VideoStreamFormat format;
    ASSERT_TRUE(stream.GetFormat(format));
    EXPECT_EQ(format.width, 640);
    EXPECT_EQ(format.height, 480);
    uint32_t shown = 0;
    while (stream.Update() == VideoStreamResult::Ok)
        ++shown;
    // Equality with the file's own count shows that the loop ended at the end of the stream and
    // that no frame was dropped.
    EXPECT_EQ(shown, format.frameCount);
    const uint8_t* bits = nullptr;
    int pitch = 0;
    ASSERT_TRUE(stream.LockSurface(bits, pitch));
    // Pixel (8, 8) lies 8 rows down and 8 x 4 bytes in. Colours count from 0, so the last one is
    // shown - 1.
    EXPECT_TRUE(SameColour(bits + 8 * pitch + 8 * 4, ClipFrameColour(shown - 1)));

    HBINK video = BinkOpen(path.c_str(), 0);
    ASSERT_NE(video, nullptr) << BinkGetError();
    EXPECT_EQ(video->frames, format.frameCount);
    while (BinkDoFrame(video) == 0 && video->frameNum < video->frames)
        BinkNextFrame(video);
    EXPECT_EQ(video->frameNum, format.frameCount);
    BinkClose(video);
}

TEST(VideoSample, LogoIsAShortWindowsMediaVideo)
{
    ToolResult info = RunZptool("video", ShellQuote("info") + " " + ShellQuote(SourceDir() + "/data/Resources/Video/Logo.wmv"));
    ASSERT_EQ(info.code, 0) << info.err;
    // The texture sides are powers of two that hold the picture: 320 goes to 512 and 240 to 256.
    EXPECT_EQ(info.out, "kind 1 320 x 240 frames 25 fps 25 texture 512 x 256\n");
}

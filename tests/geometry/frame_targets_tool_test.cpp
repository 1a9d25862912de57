// zptool objects on the frame targets: the contour alpha cut and scale, the
// shadow map's texel offsets, and the log of a device lost and restored.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

TEST(FrameTargetsZptool, ContourAlphaScaleShadowMapAndDeviceLoss)
{
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    // Each row gives the arguments and the whole expected output, compared exactly. The contour
    // alpha cut lies between the first two rows: 16 is dropped, 17 is queued. From 640x480 to
    // 800x600 both sides grow by 1.25, and so does the scale, 0.5 to 0.625. In the shadow map row
    // 0.00390625 is 1/256 and 0.00781250 is 1/128; a zero width gives zeros throughout.
    struct
    {
        std::string args, out;
    } cases[] = {
        {"contour-alpha 0x1AFFFFFF", "dropped 16\n"},
        {"contour-alpha 0x1DFFFFFF", "queued 17\n"},
        {"contour-alpha 0xFF00FF00 --object-alpha 0.5", "queued 76\n"},
        {"contour-scale 640x480", "0.500000\n"},
        {"contour-scale 800x600", "0.625000\n"},
        {"shadowmap --set TXShadowMapFrame_X=256 --set TXShadowMapFrame_Y=128",
         "supported 1\ntexel-offsets 256.00000000 128.00000000 0.00781250 0.00390625 0.00195312 0.00390625 "
         "0.00390625 0.00585938 0.00195312 0.01171875 0.01171875 0.00585938\n"},
        {"shadowmap --set TXShadowMapFrame_X=0",
         "supported 0\ntexel-offsets 0.00000000 0.00000000 0.00000000 0.00000000 0.00000000 0.00000000 0.00000000 "
         "0.00000000 0.00000000 0.00000000 0.00000000 0.00000000\n"},
        {"device-loss --twice", "lights-on 0 of 8\nframe-target restored\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult result = RunZptool("objects", c.args + program);
        // A failed run ends the whole table here, so later rows are not tried.
        ASSERT_EQ(result.code, 0) << c.args << "\n" << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
        // 11 is the length of "device-loss", so the row matches with its --twice argument too.
        if (c.args.compare(0, 11, "device-loss") == 0)
        {
            const size_t lost = result.err.find("[WW] ZP_GEOMETRY::Process_DeviceLost\n");
            EXPECT_NE(lost, std::string::npos) << result.err;
            // The search resumes one character past the first hit, so a second loss line would be
            // found: with --twice the loss must still be logged just once.
            EXPECT_EQ(result.err.find("[WW] ZP_GEOMETRY::Process_DeviceLost\n", lost + 1), std::string::npos);
            EXPECT_NE(result.err.find("[WW] ZP_GEOMETRY::Process_DeviceRestored - complite"), std::string::npos);
        }
    }
}

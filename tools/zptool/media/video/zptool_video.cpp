// zptool video: sample clips and what the video decoders see in a file.
#include "zptool.h"
#include "zptool_video_play.h"

#include "kit/clip_writer.h"
#include "platform/video/plane_decoder.h"
#include "platform/video/video_file.h"
#include "platform/video/video_stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Whole numbers exactly; decimals to a thousandth ("29.97" is 29970/1000).
bool ParseRate(const std::string& text, int& num, int& den)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 1.0 && value <= 120.0))
        return false;
    if (value == std::floor(value))
    {
        num = int(value);
        den = 1;
    }
    else
    {
        num = int(std::lround(value * 1000.0));
        den = 1000;
    }
    return true;
}

std::string RateText(int num, int den)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", double(num) / den);
    std::string out = text;
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.')
        out.pop_back();
    return out;
}

int MakeWmv(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("video");
    ClipSpec spec;
    bool size = false, frames = false, fps = false;
    for (size_t i = 2; i < args.size(); ++i)
    {
        const std::string& option = args[i];
        if (i + 1 >= args.size())
            return ToolFail("video make-wmv: %s needs a value", option.c_str());
        const std::string& value = args[++i];
        bool ok;
        if (option == "--size")
            ok = size = ToolParsePair(value, "xX", 1, 65536, spec.width, spec.height);
        else if (option == "--frames")
            ok = frames = ToolParseInt(value, 1, 100000, spec.frames);
        else if (option == "--fps")
            ok = fps = ParseRate(value, spec.rateNum, spec.rateDen);
        else if (option == "--tone")
            ok = ToolParseInt(value, 1, 11000, spec.toneHz);
        else if (option == "--level")
        {
            char* end = nullptr;
            spec.toneLevel = std::strtod(value.c_str(), &end);
            ok = !value.empty() && *end == '\0' && spec.toneLevel >= 0.0 && spec.toneLevel <= 1.0;
        }
        else
            return ToolFail("video make-wmv: unknown option %s", option.c_str());
        if (!ok)
            return ToolFail("video make-wmv: bad value for %s: %s", option.c_str(), value.c_str());
    }
    if (!size || !frames || !fps)
        return ToolFail("video make-wmv: --size, --frames and --fps are needed");
    std::string error;
    if (!WriteClip(args[1], spec, error))
        return ToolFail("video make-wmv: %s: %s", args[1].c_str(), error.c_str());
    std::printf("%s: %d x %d, %d frames at %s fps\n", args[1].c_str(), spec.width, spec.height, spec.frames,
                RateText(spec.rateNum, spec.rateDen).c_str());
    return 0;
}

int Info(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("video");
    std::string path = args[1];
    VideoFileKind kind = ChooseVideoFile(path);
    if (kind == VIDEO_FILE_NONE)
        return ToolFail("video info: %s: no video file", args[1].c_str());
    int width = 0, height = 0, rateNum = 0, rateDen = 1;
    uint32_t frames = 0;
    if (kind == VIDEO_FILE_STREAM)
    {
        VideoStream stream(nullptr);
        VideoStreamFormat format;
        if (!stream.Open(path) || !stream.GetFormat(format))
            return ToolFail("video info: %s: %s", path.c_str(), stream.Error().c_str());
        width = format.width;
        height = format.height;
        rateNum = format.rateNum;
        rateDen = format.rateDen;
        frames = format.frameCount;
    }
    else
    {
        PlaneDecoder decoder(nullptr);
        if (!decoder.Open(path))
            return ToolFail("video info: %s: %s", path.c_str(), decoder.Error().c_str());
        width = int(decoder.Width());
        height = int(decoder.Height());
        rateNum = int(decoder.RateNum());
        rateDen = int(decoder.RateDen());
        frames = decoder.FrameCount();
    }
    std::printf("kind %d %d x %d frames %u fps %s texture %u x %u\n", int(kind), width, height, frames,
                RateText(rateNum, rateDen).c_str(), VideoTextureSide(uint32_t(width)),
                VideoTextureSide(uint32_t(height)));
    return 0;
}

} // namespace

namespace {
const ZpToolVerb kVideoVerbs[] = {
    {"make-wmv", "OUT.wmv --size WxH --frames N --fps F [--tone HZ] [--level L]",
     "a generated clip (wmv2 and wmav2 in ASF)", MakeWmv},
    {"info", "FILE", "the file a video name plays: kind, size, frames, frame rate and texture", Info},
    {"place", "--screen WxH --video WxH", "where the plane path puts a video on a screen", RunVideoPlay},
    {"play", "NAME [--program DIR] [--backend gl|null] [--size WxH] [--frames N] [OPTIONS]",
     "a video played headless through the graphics service's video player", RunVideoPlay,
     "prints its log lines, 'notify CODE A B' and 'event NAME ARG'\n"
     "--every K --out-dir DIR: write every K-th frame it shows as frame_NNNN.png\n"
     "--in-scene: play it in a scene\n"
     "--filtered: a stretched stream video filtered by the driver instead of on the processor\n"
     "--documents DIR: keep the user folder (compiled shaders, the gl program record) in DIR"},
};
} // namespace

ZPTOOL_GROUP("video", "video files and the video player", kVideoVerbs, nullptr);

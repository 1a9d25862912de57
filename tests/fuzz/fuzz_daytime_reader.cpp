// Reads any input as an arena list's daytime blocks, as the arena list
// reader does, and applies every time of day. "main.ini" is the whole input;
// see fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVDaytimeLighting.h"
#include "game/units/gmMRVProfileReading.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cmath>
#include <cstdlib>

namespace fuzz_daytime_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.ini", data, size);
    MRV_DAYTIME_LIGHTING lighting;
    ZP_PARSER parser(true);
    parser.AddKeyword(MRV_DAYTIME_KEYWORD, "daytime", "MRVDAYTIME");
    SFDaytimeParserInit(parser);
    parser.SetLineMode(true);
    char* text = nullptr;
    if (parser.LoadFile("main.ini", &text, true))
    {
        for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
        {
            if (token == SRC_FILE_NAME)
                SkipProfileFileMarker(parser);
            else if (token == MRV_DAYTIME_KEYWORD)
                MRV_DAYTIME_LIGHTING::ReadDaytime(parser, lighting);
        }
    }
    if (text)
        MemFree(text);
    for (int32_t d = 0; d < 4; ++d)
        for (float t : {0.0f, 0.5f, 1.0f})
        {
            lighting.Apply(d, t, ZPUID());
            const MRVDAYTIMEPROFILE& b = lighting.profiles[4];
            // Blended colours carry no alpha.
            if ((b.diffuse | b.ambient | b.fogColor | b.unitLight) >> 24)
                std::abort();
        }
    return 0;
}

} // namespace fuzz_daytime_reader

ZP_FUZZ_TARGET(fuzz_daytime_reader)

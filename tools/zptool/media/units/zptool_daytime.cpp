// zptool daytime: the daytime lighting blocks of an arena list applied on the
// null device, and the sun's matrix.
#include "zptool.h"
#include "zptool_units_data.h"

#include "game/units/gmMRVDaytimeLighting.h"
#include "game/units/gmMRVProfileReading.h"
#include "graphics/zp_global_settings.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads the file's "daytime" blocks as the arena list reader does.
bool ReadArenaList(const char* fileName, MRV_DAYTIME_LIGHTING& lighting)
{
    // The keywords are registered before the first token is fetched, since the loop below tells
    // the blocks apart by keyword token.
    ZP_PARSER parser(true);
    parser.AddKeyword(MRV_DAYTIME_KEYWORD, "daytime", "MRVDAYTIME");
    SFDaytimeParserInit(parser);
    parser.SetLineMode(true);
    char* text = nullptr;
    if (!parser.LoadFile(fileName, &text, true))
        return false;
    // Stops at either end token. A token that is neither a file marker nor the daytime keyword
    // matches no branch and is passed over, so other content of the list does not stop the
    // reading.
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        if (token == SRC_FILE_NAME)
            SkipProfileFileMarker(parser);
        else if (token == MRV_DAYTIME_KEYWORD)
            MRV_DAYTIME_LIGHTING::ReadDaytime(parser, lighting);
    // The buffer came back through LoadFile and is this function's to free, which it does only
    // once the last token has been read.
    if (text)
        MemFree(text);
    return true;
}

void Color(const char* key, uint32_t value) { std::printf("%s 0x%08X\n", key, value); }
void Number(const char* key, float value) { std::printf("%s %.6f\n", key, double(value)); }

void PrintProfile(const MRVDAYTIMEPROFILE& p)
{
    std::printf("glow %d %d\n", p.glowA, p.glowB);
    Number("glow_power", p.glowPower);
    Number("glow_offset", p.glowOffset);
    Number("blur_burn", p.blurBurn);
    std::printf("glow_color %.6f %.6f %.6f\n", double(p.glowColor[0]), double(p.glowColor[1]), double(p.glowColor[2]));
    Color("diffuse", p.diffuse);
    Color("specular", p.specular);
    Color("ambient", p.ambient);
    std::printf("fog_range %.6f %.6f\n", double(p.fogStart), double(p.fogEnd));
    Number("fog_density", p.fogDensity);
    Color("fog_color", p.fogColor);
    std::printf("fog_type %d\n", p.fogType);
    Color("shadow_color", p.shadowColor);
    Color("unit_light", p.unitLight);
    Number("shadow_int", p.shadowIntensity);
    Number("light_azimuth", p.lightAzimuth);
    Number("light_height", p.lightHeight);
    std::printf("environment_map %s\n", p.environmentMap.GetText());
}

// Reads the blocks into a lighting object, applies them for D and T, then prints a profile and the
// render settings that result.
int Apply(const ZpToolArgs& args)
{
    std::vector<std::string> rest;
    std::string file;
    // --file is taken out before the shared option parser sees the arguments. If it is given twice
    // the last one wins; as the very last word it has no value and goes to rest like any other
    // word.
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--file" && i + 1 < args.size())
            file = args[++i];
        else
            rest.push_back(args[i]);
    UnitsOptions options;
    // Parsing starts at index 0, so the verb counts as a word: "apply 2 0.5" gives three, with D
    // at index 1 and T at index 2.
    if (!ParseUnitsOptions(rest, 0, options) || options.words.size() != 3 || file.empty())
        return ToolUsage("daytime");
    int32_t d = 0;
    float t = 0.0f;
    if (!ToolParseInt(options.words[1], INT32_MIN, INT32_MAX, d) || !ToolParseFloat(options.words[2], t))
        return ToolUsage("daytime");
    UnitsData session;
    if (!session.Open(options) || !session.OpenGraphics())
        return 1;
    // The log lines of the reading and the apply, not those of the start.
    const size_t first = session.Lines().size();
    // Looks up the number of lines at each call, so it prints whatever was logged between first
    // and that moment. Both the failed reading and the finished apply use it.
    auto printLog = [&session, first]() {
        for (size_t i = first; i < session.Lines().size(); ++i)
            std::printf("%s\n", session.Lines()[i].c_str());
    };
    MRV_DAYTIME_LIGHTING lighting;
    if (!ReadArenaList(file.c_str(), lighting))
    {
        printLog();
        return ToolFail("cannot read '%s'", file.c_str());
    }
    lighting.Apply(d, t, ZPUID());
    printLog();
    PrintProfile(lighting.profiles[4]);
    GLOBALSETTINGS params;
    // Read back from the graphics service after Apply, so these lines show the settings in force
    // and not the values of the file.
    g_graphics->GetRenderParams(params);
    std::printf("time_of_day %d\n", params.timeOfDay);
    Number("time_of_day_blend", params.timeOfDayBlend);
    std::printf("environment_maps %s,%s,%s,%s\n", params.timeOfDayMaps[0].GetText(), params.timeOfDayMaps[1].GetText(),
                params.timeOfDayMaps[2].GetText(), params.timeOfDayMaps[3].GetText());
    Color("ambient_color", params.ambientColor);
    Color("fog_color", params.fogColor);
    return 0;
}

int DaytimeCommand(const ZpToolArgs& args)
{
    // Only the first word is checked here because apply also takes options; matrix takes exactly
    // two numbers and nothing else.
    if (!args.empty() && args[0] == "apply")
        return Apply(args);
    if (args.size() == 3 && args[0] == "matrix")
    {
        float height = 0.0f, azimuth = 0.0f;
        if (!ToolParseFloat(args[1], height) || !ToolParseFloat(args[2], azimuth))
            return ToolUsage("daytime");
        Matrix4 m;
        BuildLightMatrix(m, height, azimuth);
        // Four rows of three columns are printed; the fourth column is left out.
        for (int32_t r = 0; r < 4; ++r)
            std::printf("%.6f %.6f %.6f\n", double(m(r, 0)), double(m(r, 1)), double(m(r, 2)));
        return 0;
    }
    return ToolUsage("daytime");
}

} // namespace

namespace {
// Describes the verbs only. DaytimeCommand compares the words itself, so a new verb needs an entry
// here and a branch there.
const ZpToolVerb kDaytimeVerbs[] = {
    {"apply", "D T --file FILE [--program DIR] [--set NAME=VALUE]...", "the daytime lighting blocks of an arena list applied on the null device", nullptr,
     "FILE: an arena list with daytime blocks, read through the program folder"},
    {"matrix", "HEIGHT AZIMUTH", "the sun's matrix", nullptr},
};
} // namespace

ZPTOOL_GROUP("daytime", "arena daytime lighting", kDaytimeVerbs, DaytimeCommand);

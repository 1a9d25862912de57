#include "scene/zp_lvio_grs.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_global_settings.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum SettingsKeyword : int32_t
{
    KEY_ATTR = 55,
    KEY_FOV = 92,
    KEY_WATERLEVEL = 184,
    KEY_SHADOWINT = 186,
    KEY_FARPLANE = 442,
    KEY_NEARPLANE = 443,
    KEY_FOGPARAMS = 444,
    KEY_TOOLSSCALE = 445,
    KEY_AMBCOLOR = 446,
    KEY_SHADOWCOLOR = 447,
    KEY_PORTALRM = 448,
    KEY_OCTREEFILE = 449,
    KEY_CONTOURFILE = 450,
    KEY_GUICAMERA = 451,
    KEY_POSTPROCESS = 452,
    KEY_POSTPROCESS_GLOW = 453,
    KEY_POSTPROCESS_BLUR = 454,
    KEY_BLUR_BURN = 456,
    KEY_GLOW_POWER = 457,
    KEY_GLOW_OFFSET = 458,
    KEY_GLOW_COLOR = 459,
    KEY_LOAD_COUNTER = 460,
    KEY_ENVIRONMENT_MAP = 461,
    KEY_ENVIRONMENT_MAP_NIGHT = 465,
};

bool IsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// A real number followed by one skipped separator token.
float FloatAndSeparator(ZP_PARSER& parser)
{
    float value = parser.GetFloat();
    parser.GetToken();
    return value;
}

void Append(char*& buffer, uint32_t& length, const std::string& text)
{
    if (text.empty())
        return;
    uint64_t size = uint64_t(length) + text.size() + 1;
    void* grown = size <= 0xFFFFFFF0u ? MemRealloc(uint32_t(size), buffer) : nullptr;
    if (!grown)
    {
        ZP_LOG_CHECK_FAILED("zp_lvio_grs");
        return;
    }
    buffer = static_cast<char*>(grown);
    std::memcpy(buffer + length, text.data(), text.size());
    length += uint32_t(text.size());
    buffer[length] = 0;
}

// One line, written whole however long (a long briefing keeps its closing
// quote), with CR LF after it.
void Line(char*& buffer, uint32_t& length, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Line(char*& buffer, uint32_t& length, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (size > 0)
    {
        text.resize(size_t(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(size));
    }
    va_end(again);
    Append(buffer, length, text + "\r\n");
}

// 64 characters: random digits at the even places, the build sign from the
// last odd place backwards.
std::string BuildLine()
{
    char value[65] = {};
    for (int i = 0; i < 64; i += 2)
        value[i] = char('0' + crt_rand() * 10 / 32768);
    const char* sign = GetBuildSign();
    for (int k = 0; k < 32; ++k)
        value[63 - 2 * k] = sign[k];
    return value;
}

const char* Text(const CString& text)
{
    return text.GetText();
}

} // namespace

GlobalSettingsIO::GlobalSettingsIO(bool headerOnly) : geometry(g_geometry), graphics(g_graphics)
{
    if (headerOnly)
        return;
    if (!geometry)
    {
        ZP_LOG_CHECK_FAILED("zp_lvio_grs");
        LogError("no geometry service");
    }
    if (!graphics)
    {
        ZP_LOG_CHECK_FAILED("zp_lvio_grs");
        LogError("no render service");
    }
}

void ParseGlobalSettings(ZP_PARSER& parser, bool inBlock, GlobalSettingsBlock& out)
{
    GLOBALSETTINGS& settings = out.settings;
    for (int32_t token = inBlock ? parser.GetToken() : TOKEN_END; !IsEnd(token) && token != BLOCK_OUT;
         token = parser.GetToken())
    {
        switch (token)
        {
        case KEY_ATTR:
        {
            CString name(parser.GetString());
            CString value(parser.GetString());
            // A name may come several times (a network map lists each of
            // its races): every pair is kept, in file order.
            settings.attributes.AddString(name.GetText(), value.GetText());
            break;
        }
        case KEY_FOV: settings.fov = parser.GetFloat(); break;
        case KEY_WATERLEVEL: settings.waterLevel = parser.GetFloat(); break;
        case KEY_SHADOWINT: settings.shadowIntensity = parser.GetFloat(); break;
        case KEY_FARPLANE: settings.farPlane = parser.GetFloat(); break;
        case KEY_NEARPLANE: settings.nearPlane = parser.GetFloat(); break;
        case KEY_TOOLSSCALE: settings.toolsScale = parser.GetFloat(); break;
        case KEY_BLUR_BURN: settings.blurBurn = parser.GetFloat(); break;
        case KEY_GLOW_POWER: settings.glowPower = parser.GetFloat(); break;
        case KEY_GLOW_OFFSET: settings.glowOffset = parser.GetFloat(); break;
        case KEY_AMBCOLOR: settings.ambientColor = uint32_t(parser.GetInt()); break;
        case KEY_SHADOWCOLOR: settings.shadowColor = uint32_t(parser.GetInt()); break;
        case KEY_POSTPROCESS: settings.postProcess = parser.GetInt() != 0; break;
        case KEY_POSTPROCESS_GLOW: settings.postProcessGlow = parser.GetInt() != 0; break;
        case KEY_POSTPROCESS_BLUR: settings.postProcessBlur = parser.GetInt() != 0; break;
        case KEY_FOGPARAMS:
            settings.fogKind = parser.GetInt();
            parser.GetToken();
            settings.fogColor = uint32_t(parser.GetInt());
            parser.GetToken();
            settings.fogDensity = parser.GetFloat();
            parser.GetToken();
            settings.fogStart = parser.GetFloat();
            parser.GetToken();
            settings.fogEnd = parser.GetFloat();
            break;
        case KEY_GLOW_COLOR:
            for (float& channel : settings.glowColor)
                channel = FloatAndSeparator(parser);
            break;
        case KEY_LOAD_COUNTER:
            out.loadCounter = parser.GetInt();
            out.counterSeen = true;
            break;
        case KEY_OCTREEFILE: parser.GetToken(); break;
        case KEY_GUICAMERA:
        {
            float v[6];
            for (float& value : v)
                value = FloatAndSeparator(parser);
            out.hasCamera = true;
            out.cameraEye = Vector3(v[0], v[1], v[2]);
            out.cameraTarget = Vector3(v[3], v[4], v[5]);
            // Three vectors and a number for the scene's GUI camera, which
            // nothing uses.
            for (int i = 0; i < 10; ++i)
                FloatAndSeparator(parser);
            break;
        }
        default:
            if (token >= KEY_ENVIRONMENT_MAP && token <= KEY_ENVIRONMENT_MAP_NIGHT)
            {
                CString map(parser.GetString());
                if (token == KEY_ENVIRONMENT_MAP)
                    settings.environmentMap = map;
                else
                    settings.timeOfDayMaps[token - KEY_ENVIRONMENT_MAP - 1] = map;
            }
            break;
        }
    }
    settings.loadCounter = out.loadCounter;
}

bool ReadGlobalSettings(ZP_PARSER& parser, GlobalSettingsIO& io, bool keep, GLOBALSETTINGS* header)
{
    const bool headerOnly = keep && header;
    if (!headerOnly && (!io.geometry || !io.graphics))
    {
        ZP_LOG_CHECK_FAILED("zp_lvio_grs");
        ZP_LOG_CHECK_FAILED("zp_lvio_grs");
        LogError(!io.geometry ? "no geometry service" : "no render service");
        return false;
    }
    int32_t first = parser.GetToken();
    bool inBlock = header != nullptr || first == BLOCK_IN;
    if (!inBlock)
        parser.UngetToken();
    GlobalSettingsBlock block;
    ParseGlobalSettings(parser, inBlock, block);
    GLOBALSETTINGS& settings = block.settings;
    if (block.hasCamera && !keep)
        io.graphics->SetCameraLookAt(block.cameraEye, block.cameraTarget, Vector3(0.0f, 1.0f, 0.0f));
    if (!keep)
        io.graphics->SetRenderParams(settings, false);
    else if (header)
    {
        auto text = [&](const char* name) {
            int32_t index = settings.attributes.Find(name);
            const ZP_ATTRIBUTE* item = index >= 0 ? settings.attributes.GetAt(index) : nullptr;
            return CString(item ? item->text.GetText() : "");
        };
        CString briefing = text("briefing"), mission = text("mission_name");
        if (g_kernel)
        {
            g_kernel->DeclareEvent("briefing", "ss", briefing.GetText(), mission.GetText());
            if (settings.attributes.Find("playerside") >= 0)
            {
                CString side = text("playerside");
                g_kernel->DeclareEvent("playerside", "sls", "playerside", block.loadCounter, side.GetText());
            }
        }
        *header = settings;
    }
    if (block.counterSeen && g_kernel)
        g_kernel->DeclareEvent("LoadCounter", "l", block.loadCounter);
    return true;
}

void SF_LVIO_GRS_Out(GLOBALSETTINGS& s, char*& buffer, uint32_t& length)
{
    Line(buffer, length, "globalsettings \n{");
    Line(buffer, length, "\tfov %f;", double(s.fov));
    Line(buffer, length, "\tfarplane %f;", double(s.farPlane));
    Line(buffer, length, "\tnearplane %f;", double(s.nearPlane));
    Line(buffer, length, "\twaterlevel %f;", double(s.waterLevel));
    Line(buffer, length, "\tshadowint %f;", double(s.shadowIntensity));
    Line(buffer, length, "\ttoolsscale %f;", double(s.toolsScale));
    Line(buffer, length, "\tambcolor %d;", int32_t(s.ambientColor));
    Line(buffer, length, "\tshadowcolor %d;", int32_t(s.shadowColor));
    Line(buffer, length, "\tpostprocess %d;", s.postProcess ? 1 : 0);
    Line(buffer, length, "\tpostprocess_glow %d;", s.postProcessGlow ? 1 : 0);
    Line(buffer, length, "\tpostprocess_blur %d;", s.postProcessBlur ? 1 : 0);
    Line(buffer, length, "\tenvironment_map \"%s\";", Text(s.environmentMap));
    Line(buffer, length, "\tenvironment_map_morning \"%s\";", Text(s.timeOfDayMaps[0]));
    Line(buffer, length, "\tenvironment_map_noon \"%s\";", Text(s.timeOfDayMaps[1]));
    Line(buffer, length, "\tenvironment_map_evening \"%s\";", Text(s.timeOfDayMaps[2]));
    Line(buffer, length, "\tenvironment_map_night \"%s\";", Text(s.timeOfDayMaps[3]));
    Line(buffer, length, "\tfogparams %d,%d,%f,%f,%f;", s.fogKind, int32_t(s.fogColor), double(s.fogDensity),
         double(s.fogStart), double(s.fogEnd));
    Line(buffer, length, "\tglobals \"%s\";", BuildLine().c_str());
    Line(buffer, length, "\tblur_burn %f;", double(s.blurBurn));
    Line(buffer, length, "\tglow_power %f;", double(s.glowPower));
    Line(buffer, length, "\tglow_offset %f;", double(s.glowOffset));
    Line(buffer, length, "\tglow_color %f,%f,%f;", double(s.glowColor[0]), double(s.glowColor[1]),
         double(s.glowColor[2]));
    Line(buffer, length, "\tload_counter %d;", s.loadCounter);
    for (int32_t i = 0; i < s.attributes.GetCount(); ++i)
        if (const ZP_ATTRIBUTE* item = s.attributes.GetAt(i))
            Line(buffer, length, "\tattr \"%s\" \"%s\"", item->name.GetText(), item->text.GetText());
    Line(buffer, length, "}");
    Append(buffer, length, "\r\n");
}

bool WriteGlobalSettings(GlobalSettingsIO& io, char*& buffer, uint32_t& length)
{
    if (!io.graphics)
    {
        ZP_LOG_CHECK_FAILED("zp_lvio_grs");
        LogError("no render service");
        return false;
    }
    GLOBALSETTINGS settings;
    io.graphics->GetRenderParams(settings);
    SF_LVIO_GRS_Out(settings, buffer, length);
    return true;
}

// The geometry brush library reader over the sample library and a text of
// every keyword: the brushes read are those kept in tests/data/keywords/,
// which the reader gave before it read through its keyword table.
#include "geometry/zp_geobrush_library.h"
#include "script/zp_parser.h"
#include "support/keyword_table_check.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace geobrush_reading_digest {

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Q(const CString& text) { return std::string("'") + text.GetText() + "'"; }

std::string V(const Vector3& v)
{
    std::ostringstream out;
    out.precision(9);
    out << v.x << "," << v.y << "," << v.z;
    return out.str();
}

int32_t g_graphsLoaded = 0;
int32_t g_graphsReleased = 0;

std::string Digest(const GeobrushLibrary& library)
{
    std::string out;
    for (uint32_t i = 0; i < library.GetCount(); ++i)
    {
        const GeobrushEntry& e = *library.Get(i);
        out += "brush " + Q(e.name) + " model " + Q(e.modelFile) + " tech " + Q(e.techniqueName) + " " +
               std::to_string(e.technique) + " icon " + Q(e.icon) + " land " + Q(e.landType) + " object " +
               Q(e.objectType) + " action " + Q(e.actionClass) + " " + Q(e.actionClassScript) + "\n";
        out += " flags " + std::to_string(e.randomYaw) + std::to_string(e.castShadow) +
               std::to_string(e.receiveShadow) + std::to_string(e.waveAnimation) +
               std::to_string(e.cameraTransparency) + std::to_string(e.snap) + std::to_string(e.inOctree) +
               " node " + std::to_string(e.nodeSize) + " graph " + std::to_string(!e.shaderGraph.IsNull()) + "\n";
        out += " spacing " + V(e.spacing) + " " + V(e.spacingJitter) + " scale " + V(e.scale) + " " +
               V(e.scaleJitter) + "\n";
    }
    return out;
}

constexpr const char kEveryKeyword[] = "model \"early.mesh\" zpxshader \"graph\" \"early.xshader\" nodesize 9\n"
                                       "geobrush \"all\"\n"
                                       "model \"all.mesh\"\n"
                                       "tech \"no_such_technique\"\n"
                                       "random_ay\n"
                                       "spacing 1.5, 2.5, 3.5\n"
                                       "spacing_rnd 0.25 0.5 0.75\n"
                                       "scale 2, 3, 4\n"
                                       "scale_rnd 0.1; 0.2; 0.3\n"
                                       "icon \"all.t\"\n"
                                       "cast_shadow\n"
                                       "recieve_shadow\n"
                                       "wave_animation\n"
                                       "camera_transparency\n"
                                       "zpxshader \"graph\" \"first.xshader\"\n"
                                       "zpxshader \"graph\" \"second.xshader\"\n"
                                       "action_class \"chest\"\n"
                                       "action_class_script \"chest.rs\"\n"
                                       "inoctree\n"
                                       "landtype \"elves\"\n"
                                       "objecttype \"tree\"\n"
                                       "snap\n"
                                       "nodesize 3\n"
                                       "mystery 4\n"
                                       "geobrush \"second\" nodesize 1 }\n"
                                       "geobrush \"after the end\"\n";

ZPUID LoadGraph(const char*)
{
    ++g_graphsLoaded;
    return ZPUID(1u, 1u, uint32_t(g_graphsLoaded), 0u);
}

void ReleaseGraph(ZPUID& id)
{
    ++g_graphsReleased;
    id = ZPUID();
}

TEST(GeobrushReadingDigest, TheSampleLibraryAndEveryKeywordReadAsBefore)
{
    GeobrushShaderGraphHooks& hooks = GeobrushLibrary::ShaderGraphHooks();
    const GeobrushShaderGraphHooks saved = hooks;
    hooks.load = &LoadGraph;
    hooks.release = &ReleaseGraph;
    LogCapture log;
    std::string read;
    const std::string sample = FileText(SourceDir() + "/data/Resources/Maps/GBrushes/gbrushes.gbs");
    ASSERT_FALSE(sample.empty());
    {
        GeobrushLibrary library;
        EXPECT_TRUE(library.ParseBrushLibrary(sample.c_str(), int32_t(sample.size()), "gbrushes.gbs"));
        read += "== sample\n" + Digest(library);
    }
    {
        GeobrushLibrary library;
        EXPECT_TRUE(library.ParseBrushLibrary(kEveryKeyword, int32_t(sizeof kEveryKeyword - 1), "all.gbs"));
        read += "== keywords\n" + Digest(library);
    }
    read += "== graphs " + std::to_string(g_graphsLoaded) + " " + std::to_string(g_graphsReleased) + "\n";
    read += "== log\n" + log.Text();
    hooks = saved;
    EXPECT_EQ(read, FileText(SourceDir() + "/tests/data/keywords/geobrush.txt"));
}

// Every keyword of the library has one row, registered with its token.
TEST(GeobrushKeywordTable, EveryKeywordHasOneRowAndEveryRowIsRegistered)
{
    ZP_PARSER parser;
    RegisterGeobrushKeywords(parser);
    const std::vector<KeywordWord> rows = GetGeobrushKeywords();
    EXPECT_FALSE(rows.empty());
    std::string faults;
    const auto own = [](int32_t id) { return id >= FIRST_FORMAT_KEYWORD; };
    for (const std::string& fault : KeywordTableFaults(rows, parser, own))
        faults += fault + "\n";
    EXPECT_EQ(faults, "");
}

} // namespace geobrush_reading_digest

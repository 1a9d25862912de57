// The model objects' blocks: each class's block, with its fields set away
// from their defaults, read into a fresh object and written again is the
// same text.
#include "geometry/geometry_test_support.h"

#include "kernel/zp_heap.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <string>

using namespace geometry_test;

namespace {

class ModelBlocks : public GeometryTest
{
protected:
    ~ModelBlocks() override { ZP_GEOMETRY::DeferredLoadingSwitch() = false; }

    // The object's block read from text (which starts at the object's
    // name, after the opening words) and written again.
    static std::string ReadAndWrite(ZPIGObject& object, const ZPUID& id, const std::string& text)
    {
        ZP_PARSER parser(true);
        RegisterSceneKeywords(parser);
        object.RegisterKeywords(parser);
        // As the scene reads its text.
        parser.SetLineMode(true);
        parser.SetExponentNumbers(true);
        parser.SetText(text.c_str(), int32_t(text.size()));
        CDynamicArray<GoLinkRecord> links;
        object.ReadFromScript(id, parser, links, nullptr);
        char* buffer = nullptr;
        uint32_t length = 0;
        object.WriteToScript(buffer, length, nullptr);
        std::string written(buffer ? buffer : "", length);
        MemFree(buffer);
        return written;
    }

    static std::string UidLine(const ZPUID& id)
    {
        char line[64];
        std::snprintf(line, sizeof line, "\tuid %d %d\r\n", int32_t(id.serial), int32_t(id.object));
        return line;
    }
};

// The lines the base writes first for the classes that animate, up to the
// "transparent_final" line.
const char* const kAnimationLines = "\tisrotate 1, 0, 1;\r\n"
                                    "\trotate 0.500000, 0.000000, 0.250000;\r\n"
                                    "\tapllyfluctuationtochildren 0;\r\n"
                                    "\tisfluctuation 0, 1, 0;\r\n"
                                    "\tfluctuation 0.000000, 2.000000, 0.000000;\r\n"
                                    "\tfluctuationamplitude 0.000000, 1.500000, 0.000000;\r\n"
                                    "\tapllyfluctuationtochildren 0;\r\n";

TEST_F(ModelBlocks, EveryClassReadsBackTheBlockItWrites)
{
    struct Case
    {
        const char* className;
        const char* opening; // the words before the name
        bool deferredLoading; // levels keep their files' names unloaded
        std::string body;    // the lines after the uid line
        // The base's lines before the uid line, with this "transparent_final"
        // line; none when null.
        const char* transparentFinal;
    };
    const Case cases[] = {
        {"ZPLocator", "locator", false,
         "\tcoords 1.000000,2.000000,3.000000,0.500000,0.250000,0.125000\r\n\tdwflags 16\r\n\tplvl 300\r\n"
         "\tattr \"kind\" \"door\"\r\n",
         nullptr},
        {"ZPGroup", "group", false,
         "\tcoords 4.000000,0.000000,-2.000000,0.000000,1.000000,0.000000\r\n"
         "\tobbdata -1.000000,-2.000000,-3.000000,4.000000,5.000000,6.000000\r\n\tdwflags 512\r\n\tplvl 200\r\n"
         "\tlodgroup 1\r\n\tlodrange 0.000000,2\r\n\tlodrange 25.000000,0\r\n\tlodrange 60.000000,1\r\n"
         "\tattr \"a\" \"b\"\r\n",
         "\ttransparent_final 1;\r\n"},
        {"ZPMesh", "gobj", true,
         "\tdwflags 4160\r\n\tmesh_lods 2\r\n\t\"resources\\rock.g\" 3 0.000000\r\n"
         "\t\"resources\\rock_far.g\" 1 80.500000\r\n"
         "\tcoords 1.000000,2.000000,3.000000,0.000000,0.500000,0.000000\r\n"
         "\tshadow_texture \"shade.tga\",0.500000,2.000000\r\n\tfragmentshader \"system\\fragment\\rock.fr\"\r\n"
         "\ttransparentshader \"system\\xshader\\glass.xshader\";\r\n\talphainrendertoshadowmap 1;\r\n"
         "\tblockshader \"system\\xshader\\stone.xshader\"\r\n\tlights_num 2\r\n\tplvl 100\r\n"
         "\tauv 1,0.250000, -0.500000\r\n\tuvwave 1,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000\r\n"
         "\tattr \"clipdistance\" \"90\"\r\n",
         // The base's reader stops before the line and the mesh's own
         // reader skips it: the flag is not read.
         "\ttransparent_final 0;\r\n"},
        {"ZPBones", "bones", false,
         "\tcoords 0.000000,1.000000,0.000000,0.000000,0.000000,0.000000\r\n\tdwflags 3\r\n"
         "\tfile \"(null)\"\r\n\tplvl 700\r\n\tattr \"rig\" \"elf\"\r\n\tlooktocamera 1;\r\n",
         nullptr},
        {"ZPCameraTrack", "goclass \"ZPCameraTrack\"", false,
         "\tcoords 0.000000,5.000000,0.000000,0.000000,0.000000,0.000000\r\n\tdwflags 8\r\n\tplvl 400\r\n"
         "\tattr \"shot\" \"intro\"\r\n\tloop 0\r\n\tusingcameratreckfog 1\r\n\tfogstart 5.500000\r\n"
         "\tfogend 50.000000\r\n\tfogdensity 0.250000\r\n\tfogtype 3\r\n\tfogcolor -16711936\r\n",
         nullptr},
        {"ZPGo2DRender", "\tgoclass \"ZPGo2DRender\"", false,
         "\tdwflags 1\r\n\tpolysize 2.500000\r\n\tanimationtime 1.250000\r\n\tanimationframe 16\r\n"
         "\tcoords 1.000000,0.000000,1.000000,0.000000,0.000000,0.000000\r\n\tuidrenderobj 77 78\r\n"
         "\tnumside 4\r\n\tyoffset 0.750000\r\n\txnumframe 4\r\n\tynumframe 2\r\n\tfov 0.250000\r\n"
         "\taspect 1.500000\r\n\tattr \"size\" \"small\"\r\n",
         nullptr},
        {"ZPGoAnimation", "\tgoclass \"ZPGoAnimation\"", false,
         "\tdwflags 1\r\n\tcoords 0.000000,0.000000,2.000000,0.000000,0.000000,0.000000\r\n"
         "\tattr \"clip\" \"walk\"\r\n\txmeshuid 5 6\r\n\txbonesuid 7 8\r\n\tmorphfile \"walk.morph\"\r\n",
         nullptr},
        {"ZPGoMeshLinker", "\tgoclass \"ZPGoMeshLinker\"", false,
         "\tdwflags 1\r\n\tcoords 3.000000,0.000000,0.000000,0.000000,0.000000,0.000000\r\n\tmeshtype 1\r\n"
         "\tattr \"batch\" \"walls\"\r\n",
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        ZP_GEOMETRY::DeferredLoadingSwitch() = c.deferredLoading;
        const ZPUID id = Make("fresh", c.className);
        // The uid line names the object's own id, which the read gives it
        // again.
        const std::string animation = c.transparentFinal ? std::string(kAnimationLines) + c.transparentFinal : "";
        const std::string block = "\"fresh\" \n{\r\n" + animation + UidLine(id) + c.body + "}\r\n\r\n";
        EXPECT_EQ(ReadAndWrite(Obj(id), id, block), std::string(c.opening) + " " + block);
        ZP_GEOMETRY::DeferredLoadingSwitch() = false;
    }
}

} // namespace

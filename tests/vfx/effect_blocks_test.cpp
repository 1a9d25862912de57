// The blocks of the effect objects with every field set: what a block is
// written as, and that the written text reads back into a fresh scene and is
// written again the same.
#include "effect_block_support.h"

#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_beamsun.h"
#include "objects/effects/zp_go_line.h"
#include "objects/effects/zp_go_line2.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/effects/zp_go_particles_flow.h"
#include "objects/effects/zp_go_shockwave.h"
#include "objects/effects/zp_go_sphere.h"
#include "objects/effects/zp_go_sun.h"
#include "scene/zp_scene.h"

#include <memory>
#include <string>
#include <vector>

using namespace geometry_test;

namespace effect_blocks_test {

// Checks the effect objects from two sides: their text blocks, and what the editor asks of them.
// For the blocks, a row of kCases is loaded into a scene, found by name and written out; the
// result must hold the expected lines, and must give the same text again after a trip through a
// fresh scene. The remaining tests build objects directly on the render service, without a scene,
// and look at editor page names, check box clicks and the copying of settings. The fixture adds
// nothing to its base, which starts the services and the scene before a test and shuts the scene
// down after it.
class EffectBlocks : public effect_block_test::EffectBlockTest
{
};

struct BlockCase
{
    // Must equal the name inside the block, because the object is looked up by it after loading.
    const char* objectName;
    // The text to load, with plain "\n" ends. A ps_spline_track gives a name, two numbers and a
    // key count, then that many groups of four numbers, each closed by a semicolon:
    // "Radius1",0,4,2 is followed by two groups.
    const char* block;
    // Lines the first writing holds, each ended by "\r\n".
    std::vector<const char*> lines;
};

// Where the written text differs from the input, the rows show how. Fractions get six decimals.
// The sun's streaknum of 12.7 comes out as 12.000000, its empty flare texture as "(null)", and the
// third lightcolor row, not given in the block, is written with default values. Tracks missing
// from a block are still written with one key, such as Radius0 of the wave. The beam's full
// texture path is cut to start at "resources". beams2 sets only an empty texture, so its bones
// link and TECH are defaults.
const BlockCase kCases[] = {
    {"sun1",
     "SUN \"sun1\" \n{\n\tdwflags 3\n\tcoords 1,2,3,0.1,0.2,0.3\n\ttexturesun \"resources\\a\\sun.t\"\n"
     "\ttextureflare \"\"\n\tfadetime 2.5\n\tgennum 7\n\tusingskycoordinat 1\n\tradius 12.5\n\ttimeofday 90\n"
     "\thaloalpha 0.5\n\ttexturehalo \"resources\\a\\halo.t\"\n\ttexturestreak \"resources\\a\\streak.t\"\n"
     "\tstreakalphamin 0.1\n\tstreakalphamax 0.9\n\tstreakrotatemin 0.2\n\tstreakrotatemax 0.8\n\tstreakwmin 0.3\n"
     "\tstreakwmax 0.7\n\tstreakhmin 0.01\n\tstreakhmax 0.02\n\tstreakminwidth 0.25\n\tstreakhidetime 3\n"
     "\tstreaknum 12.7\n\tsunsize 2\n\tsunsizek 0.75\n\tflareminsize 0.4\n\tflarefadetime 1.5\n"
     "\tlightcolor\n\t 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9\n\t 1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9\n"
     "\tsunpos 2.2\n\tflareelement 0.5 0.25 1.5 0 0 0.5 0.5\n\tflareelement 0.75 -0.5 0.5 0.5 0.5 1 1\n"
     "\tattr \"kind\" \"sun\"\n}\n",
     {"SUN \"sun1\" \n{", "\tdwflags 3", "\tcoords 1.000000,2.000000,3.000000,0.100000,0.200000,0.300000",
      "\ttextureflare \"(null)\"", "\tgennum 7", "\tusingskycoordinat 1", "\tradius 12.500000",
      "\tstreaknum 12.000000", "\tflarefadetime 1.500000\r\n\tlightcolor",
      "\t 1.100000 1.200000 1.300000 1.400000 1.500000 1.600000 1.700000 1.800000 1.900000\r\n"
      "\t 0.400000 0.400000 0.400000 0.100000 0.100000 0.100000 0.000000 0.000000 0.000000",
      "\tsunpos 2.200000\r\n\tflareelement 0.500000 0.250000 1.500000 0.000000 0.000000 0.500000 0.500000",
      "\tflareelement 0.750000 -0.500000 0.500000 0.500000 0.500000 1.000000 1.000000\r\n\tattr \"kind\" \"sun\"\r\n}"}},
    {"wave1",
     "\tgoclass \"ZPGoShockWave\" \"wave1\" \n{\n\tdwflags 5\n\tcoords 1,0,0,0,0.5,0\n\tplvl 77\n"
     "\ttexture \"resources\\fx\\ring.tga\"\n\ttech \"spel_line\"\n\tteselation 12\n\ttextureteselation 2.5\n"
     "\tage 3\n\ttimeresp 0.25\n\ttimeresprandom 0.5\n\tanglerandomx 0.1\n\tanglerandomz 0.2\n\tnumwave 4\n"
     "\tloop 0\n\tcilindernormal 1\n\tdistortion 1\n\tnormalalpha 0\n\tbaserender 0\n\talphablend 1\n\tvertile 2\n"
     "\tlooktocamera 1\n\tfog_of_war 1\n\tignorelooktocameraparent 1\n\tlocalwave 1\n\tdontdie 1\n\tnorotate 1\n"
     "\trotate90 1\n\talways_in_frustum 1\n\tboneslink \"hand\"\n"
     "\tps_spline_track \"Radius1\",0,4,2;0,1,0,0;1,3,0.5,0.5;\n\tattr \"a\" \"b\"\n}\n",
     {"\tgoclass \"ZPGoShockWave\" \"wave1\" \n{", "\tplvl 77\r\n\ttexture \"resources\\fx\\ring.tga\"",
      "\ttech \"spel_line\"\r\n\tteselation 12\r\n\ttextureteselation 2.500000", "\tnumwave 4\r\n\tloop 0",
      "\trotate90 1\r\n\talways_in_frustum 1\r\n\tboneslink \"hand\"\r\n"
      "\tps_spline_track \"Radius0\",0.000000,1.000000,1;0.000000,0.000000,0.000000,0.000000;",
      "\tps_spline_track \"Radius1\",0.000000,4.000000,2;0.000000,1.000000,0.000000,0.000000;"
      "1.000000,3.000000,0.500000,0.500000;",
      "\tattr \"a\" \"b\"\r\n}"}},
    {"line1",
     "\tgoclass \"ZPGoLine2\" \"line1\" \n{\n\tdwflags 9\n\tcoords 0,1,0,0,0,0.25\n\ttexture \"resources\\fx\\line.tga\"\n"
     "\tdisttexture \"resources\\fx\\dist.tga\"\n\ttech \"spel_line_ab1\"\n\trotatepersec 1.5\n\ttileperlen 2\n"
     "\tsegmentpersec 50\n\tlenpersec 0.75\n\tautodir 0\n\trotatedir 1\n\tblendrender 1\n\tbaserender 0\n"
     "\tdistort 1\n\tdistortme 1\n\tloop 1\n\tnummatrix 12\n\ttrajectorytypet 1\n"
     "\ttrackfile \"resources\\fx\\track.trk\"\n\tspeed 3\n\tnumtrajectory 2\n\trandomradius 0.5\n\tcoil 2\n"
     "\ttimeresp 0.1\n\tlineuidfrom 3 4\n\tlineuidto 5 6\n\tcoilrandoffest 1\n"
     "\tps_spline_track \"Width\",0,1,2;0,1,0,0;1,2,0,0;\n\tattr \"x\" \"y\"\n}\n",
     {"\tgoclass \"ZPGoLine2\" \"line1\" \n{", "\ttexture \"resources\\fx\\line.tga\"\r\n"
      "\tdisttexture \"resources\\fx\\dist.tga\"\r\n\ttech \"spel_line_ab1\"",
      "\tdistortme 1\r\n\tloop 1\r\n\tnummatrix 12\r\n\ttrajectorytypet 1",
      "\tcoilrandoffest 1\r\n\tps_spline_track \"Width\",0.000000,1.000000,2;0.000000,1.000000,0.000000,0.000000;"
      "1.000000,2.000000,0.000000,0.000000;", "\tattr \"x\" \"y\"\r\n}"}},
    {"sphere1",
     "\t goclass \"ZPGoSphere\" \"sphere1\" \n{\n\tdwflags 4194305\n\tcoords 0,0,2,0,0,0\n"
     "\tTEXTURE \"resources\\fx\\sphere.tga\"\n\tTECH \"particles\"\n\tTESELATION 12\n\tAGE 2\n\tTIMERESP 0.5\n"
     "\tTIMERESPRANDOM 0.25\n\tNUMSPHERE 3\n\tLOOP 0\n\tDONTDIE 0\n\tALPHATOCAMERA 1\n\tLOOKTOCAMERA 1\n"
     "\tREFRACTION 1\n\tPOLUSALPHANULL 1\n\tlocalmode 1\n\tps_spline_track \"pos_y\",0,2,2;0,0,0,0;1,1.5,0,0;\n"
     "\tattr \"s\" \"t\"\n}\n",
     {"\t goclass \"ZPGoSphere\" \"sphere1\" \n{", "\tdwflags 4194305",
      "\tTEXTURE \"resources\\fx\\sphere.tga\"\r\n\tTECH \"particles\"\r\n\tTESELATION 12\r\n\tAGE 2.000000",
      "\tNUMSPHERE 3", "\tPOLUSALPHANULL 1\r\n\tlocalmode 1\r\n"
      "\tps_spline_track \"Radius\",0.000000,1.000000,1;0.000000,1.000000,0.000000,0.000000;",
      "\tps_spline_track \"pos_y\",0.000000,2.000000,2;0.000000,0.000000,0.000000,0.000000;"
      "1.000000,1.500000,0.000000,0.000000;", "\tattr \"s\" \"t\"\r\n}"}},
    {"movie1",
     "\tgoclass \"ZPGoMovie2\" \"movie1\" \n{\n\tdwflags 1\n\tcoords 1,2,3,0.3,0,0\n\tplayinpivot 1\n\tloop 1\n"
     "\tleght 4.5\n\tlinktobones 1\n\tbonesname \"Bip01 Head\"\n\tfade 1\n\tfadetime 0.75\n\tobjects 2\n"
     "\t23 5 6 0.1 0.9\n\t31 7 8 0.25 0.5\n\tobjectslinkcaster\n\t 1 \"hand\"\n\t 0 \"(null)\"\n"
     "\tobjectsrender\n\t 1\n\t 0\n\tattr \"m\" \"n\"\n}\n",
     {"\tgoclass \"ZPGoMovie2\" \"movie1\" \n{",
      "\tcoords 1.000000,2.000000,3.000000,0.300000,0.000000,0.000000\r\n\tplayinpivot 1\r\n\tloop 1\r\n"
      "\tleght 4.500000\r\n\tlinktobones 1\r\n\tbonesname \"Bip01 Head\"\r\n\tfade 1\r\n\tfadetime 0.750000\r\n"
      "\tobjects 2\r\n\t23 5 6 0.100000 0.900000\r\n\t31 7 8 0.250000 0.500000\r\n\tobjectslinkcaster\r\n"
      "\t 1 \"hand\"\r\n\t 0 \"(null)\"\r\n\tobjectsrender\r\n\t 1\r\n\t 0\r\n\tattr \"m\" \"n\"\r\n}"}},
    {"beams1",
     "\tgoclass \"ZPGoBeamSun\" \"beams1\" \n{\n\tdwflags 3;\n\tcoords 0,4,0,0,0,0;\n\tboneslink \"spine\"\n"
     "\tTEXTURE \"c:\\game\\resources\\fx\\beam.tga\";\n\tTECH \"spel_line\";\n\tAGE 2.5;\n\tTIMERESP 0.2;\n"
     "\tTIMERESPRANDOM 0.3;\n\tLOOP 0;\n\tBEAMNUM 17;\n\tSYSTEMAGE 6;\n\tFRANDOMRADIUS0 0.4;\n\tFRANDOMRADIUS1 0.6;\n"
     "\tps_spline_track \"Width\",0,1,2;0,0.1,0,0;1,0.2,0,0;\n\tattr \"k\" \"v\"\n}\n",
     {"\tgoclass \"ZPGoBeamSun\" \"beams1\" \n{",
      "\tdwflags 3;\r\n\tcoords 0.000000,4.000000,0.000000,0.000000,0.000000,0.000000;\r\n\tboneslink \"spine\"\r\n"
      "\tTEXTURE \"resources\\fx\\beam.tga\";\r\n\tTECH \"spel_line\";\r\n\tAGE 2.500000;",
      "\tLOOP 0;\r\n\tBEAMNUM 17;\r\n\tSYSTEMAGE 6.000000;\r\n\tFRANDOMRADIUS0 0.400000;",
      "\tps_spline_track \"Width\",0.000000,1.000000,2;0.000000,0.100000,0.000000,0.000000;"
      "1.000000,0.200000,0.000000,0.000000;",
      "\tattr \"k\" \"v\"\r\n}"}},
    {"beams2", "\tgoclass \"ZPGoBeamSun\" \"beams2\" \n{\n\tTEXTURE \"\";\n}\n",
     {"\tboneslink \" \"\r\n\tTEXTURE \"\";\r\n\tTECH \"particles\";"}},
};

} // namespace effect_blocks_test

using effect_blocks_test::EffectBlocks;
using effect_blocks_test::kCases;

TEST_F(EffectBlocks, EveryFieldIsWrittenInItsFormAndReadBackToTheSameText)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.objectName);
        // The fixture has already started the scene, and later rows find the previous row's
        // objects in it, so it is restarted to begin empty.
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
        ASSERT_TRUE(LoadText(c.block));
        ZPIGObject* object = Find(c.objectName);
        ASSERT_NE(object, nullptr);
        // Copied into a string because the object is gone after the shutdown below, while this
        // text is still needed.
        const std::string first = Written(*object);
        // The "\r\n" is added here, so an entry must reach the end of its line: "\tdwflags 3" does
        // not match a line that goes on with more digits. An entry of several lines also pins that
        // they follow each other directly.
        for (const char* line : c.lines)
            EXPECT_NE(first.find(std::string(line) + "\r\n"), std::string::npos) << line << "\nin\n" << first;

        // With the first object gone, the lookup by name below can only find the one read from the
        // written text.
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
        ASSERT_TRUE(LoadText(first));
        ZPIGObject* back = Find(c.objectName);
        ASSERT_NE(back, nullptr) << first;
        // The second writing is compared with the first, not with the row's block, whose line ends
        // and number format differ. The uid lines are left out, since they change with each load.
        EXPECT_EQ(WithoutUid(Written(*back)), WithoutUid(first));
    }
}

// Each class's editor pages: the three every object has, then its own; none
// past the count it gives.
TEST_F(EffectBlocks, ScrollPagesAreTheSharedThreeThenTheClassesOwn)
{
    const struct
    {
        // Owned by the table, so the objects live until the end of the test.
        std::unique_ptr<ZPIGObject> object;
        // In page order, without the shared three.
        std::vector<const char*> own;
    } cases[] = {
        {std::make_unique<ZPGoSun>(geometry.get()),
         {"system\\tools\\scrollsun.rs", "system\\tools\\ScrollSunFlare.rs", "system\\tools\\ScrollSunStreak.rs"}},
        {std::make_unique<ZPGoShockWave>(geometry.get()),
         {"system\\tools\\scrolltech.rs", "system\\tools\\scrollshockwave.rs"}},
        {std::make_unique<ZPGoLine2>(geometry.get()),
         {"system\\tools\\scrolltech.rs", "system\\tools\\scrollline2.rs", "system\\tools\\scrolltraj.rs",
          "system\\tools\\scrolltrajpf.rs", "system\\tools\\scrolltrajspiral.rs"}},
        {std::make_unique<ZPGoSphere>(geometry.get()),
         {"system\\tools\\scrolltech.rs", "system\\tools\\scrollsphere.rs"}},
        {std::make_unique<ZPGoMovie2>(geometry.get()), {"system\\tools\\scrollmovie2.rs"}},
        {std::make_unique<ZPGoBeamSun>(geometry.get()),
         {"system\\tools\\scrolltech.rs", "system\\tools\\scrollbeamsun.rs"}},
        {std::make_unique<ZPGoLine>(geometry.get()), {"system\\tools\\scrollline.rs"}},
        {std::make_unique<ZPParticlesFlow>(geometry.get()), {"system\\tools\\scrollparticleflow.rs"}},
    };
    // These take indexes 0 to 2 for each class in the table, so a class's own pages start at 3.
    const char* const shared[] = {"system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",
                                  "system\\tools\\scrolllink.rs"};
    for (const auto& c : cases)
    {
        ZPIGObject& object = *c.object;
        SCOPED_TRACE(object.GetClassName());
        const int32_t count = object.GetEditorScrollCount();
        // An ASSERT, because the loop below uses count to index own and would run past its end if
        // the class gave too many.
        ASSERT_EQ(count, int32_t(3 + c.own.size()));
        // For ZPGoLine2, with five pages of its own, count is 8: index 3 is own[0], the scrolltech
        // page, and index 7 is own[4], the spiral one.
        for (int32_t i = 0; i < count; ++i)
            EXPECT_STREQ(object.GetEditorScrollName(i), i < 3 ? shared[i] : c.own[size_t(i - 3)]) << i;
        // The first index past the end and a negative one both answer null, so a caller can rely
        // on null for a page that is not there.
        EXPECT_EQ(object.GetEditorScrollName(count), nullptr);
        EXPECT_EQ(object.GetEditorScrollName(-1), nullptr);
    }
}

// The timeline page's check boxes set their fields from the click's value;
// other messages and controls are not taken.
TEST_F(EffectBlocks, TimelinePageCheckBoxesSetTheirFields)
{
    // One object serves for the whole test, so the steps below build on the state the earlier ones
    // leave.
    ZPGoMovie2 movie(geometry.get());
    const struct
    {
        int32_t control;
        // A pointer to member, which lets the loop read the field that belongs to the control
        // without a branch for each box.
        bool ZPGoMovie2::*field;
    } boxes[] = {
        {1002, &ZPGoMovie2::loop},
        {1003, &ZPGoMovie2::linkToBones},
        {1005, &ZPGoMovie2::fade},
        {1008, &ZPGoMovie2::playInPivot},
    };
    for (const auto& box : boxes)
    {
        SCOPED_TRACE(box.control);
        // Message 2 is the click. Clearing first gives the following steps a known false to start
        // from, whatever the field's default is.
        EXPECT_TRUE(movie.OnEditorEvent(2, box.control, 0, 0));
        EXPECT_FALSE(movie.*box.field);
        // Sent with value 1, so a handler that ignored the message number would set the field and
        // fail the next check.
        EXPECT_FALSE(movie.OnEditorEvent(15, box.control, 1, 0)) << "an edit is no click";
        EXPECT_FALSE(movie.*box.field);
        // Seven stands for a value that is neither 0 nor 1: non-zero means checked.
        EXPECT_TRUE(movie.OnEditorEvent(2, box.control, 7, 0));
        EXPECT_TRUE(movie.*box.field);
    }
    // 1004 lies between the controls of the table but is not handled, so the click is reported as
    // not taken.
    EXPECT_FALSE(movie.OnEditorEvent(2, 1004, 1, 0));
    // Value 0 turns the flag on and value 1 turns it off again, the reverse of what a check box
    // would do. This also relies on pickCaster being false in a new object.
    EXPECT_TRUE(movie.OnEditorEvent(2, 1007, 0, 0));
    EXPECT_TRUE(movie.pickCaster) << "the pick button toggles whatever the value";
    EXPECT_TRUE(movie.OnEditorEvent(2, 1007, 1, 0));
    EXPECT_FALSE(movie.pickCaster);
}

// A copied shock wave keeps its source's birth clock besides the block's
// fields, so a clone's next ring comes when the source's would.
TEST_F(EffectBlocks, ShockWaveCopyTakesTheBirthClock)
{
    ZPGoShockWave source(geometry.get());
    // The values are set directly on the fields, as no time passes in this test. They differ from
    // one another, so a mix-up between the fields would show.
    source.birthTimer = 0.375f;
    source.birthInterval = 1.25f;
    source.timeResp = 0.5f;
    ZPGoShockWave target(geometry.get());
    // An ASSERT, since the comparisons below mean nothing if the copy was refused.
    ASSERT_TRUE(source.CopySettingsTo(&target));
    EXPECT_FLOAT_EQ(target.birthTimer, 0.375f);
    EXPECT_FLOAT_EQ(target.birthInterval, 1.25f);
    // The block has this value as its timeresp line, so it stands for the ordinary settings that
    // must be copied along with the clock.
    EXPECT_FLOAT_EQ(target.timeResp, 0.5f);
}

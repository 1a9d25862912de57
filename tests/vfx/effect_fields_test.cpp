// The blocks of the effect objects written from their field tables: a block
// with every field away from its default is read into a fresh object and
// written again as it stood, and a new object's block reads back to itself.
#include "effect_block_support.h"

#include "geometry/text_gui_support.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_poly.h"
#include "scene/zp_scene.h"

#include <map>
#include <string>

using namespace geometry_test;

namespace effect_fields_test {

// The fixture adds nothing to its base, which supplies Load, Written, WithoutUid and geometry. The
// tests below share the kBlocks table: a case's block is loaded into an object, and the object is
// then written out, copied, shown on an editor page or edited there. Each result is judged by the
// text the object writes, or by what its page sends to the gui.
class EffectFields : public effect_block_test::EffectBlockTest
{
};

// One effect class with a complete block for it. The objectName has to repeat the second quoted
// string of the block's goclass line, because Load is handed both.
struct BlockCase
{
    // Doubles as the key by which BlockOf and the copy test find a case, so a class should stand
    // in the table once; with a second entry BlockOf would return the first and the copy test
    // would take the last.
    const char* className;
    const char* objectName;
    const char* block; // as the class writes it
};

// The lines a lightning bolt and a wing share: the line object's own.
#define LINE_OBJECT_LINES \
    "\tuid 1 2\r\n" \
    "\tdwflags 3\r\n" \
    "\tcoords 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\r\n" \
    "\ttexture \"\"\r\n" \
    "\tdisttexture \"\"\r\n" \
    "\ttech \"spel_line\"\r\n" \
    "\trotatepersec 6.283185\r\n" \
    "\ttileperlen 1.000000\r\n" \
    "\tsegmentpersec 100.000000\r\n" \
    "\tlenpersec 1.500000\r\n" \
    "\tautodir 1\r\n" \
    "\trotatedir 0\r\n" \
    "\tblendrender 0\r\n" \
    "\tbaserender 1\r\n" \
    "\tdistort 0\r\n" \
    "\tdistortme 1\r\n" \
    "\tloop 1\r\n" \
    "\tnummatrix 10\r\n" \
    "\ttrajectorytypet 0\r\n" \
    "\ttrackfile \"resources\\\\1.pt\"\r\n" \
    "\tspeed 1.500000\r\n" \
    "\tnumtrajectory 2\r\n" \
    "\trandomradius 0.000000\r\n" \
    "\tcoil 0.750000\r\n" \
    "\ttimeresp 0.500000\r\n" \
    "\tlineuidfrom 71 72\r\n" \
    "\tlineuidto 73 74\r\n" \
    "\tcoilrandoffest 1\r\n" \
    "\tps_spline_track \"Width\",0.000000,1.000000,1;0.000000,0.500000,0.000000,0.000000;\r\n" \
    "\tps_spline_track \"Radius\",0.000000,1.000000,1;0.000000,1.000000,0.000000,0.000000;\r\n" \
    "\tps_spline_track \"r\",0.000000,1.000000,1;0.000000,1.000000,0.000000,0.000000;\r\n" \
    "\tps_spline_track \"g\",0.000000,1.000000,1;0.000000,1.000000,0.000000,0.000000;\r\n" \
    "\tps_spline_track \"b\",0.000000,1.000000,1;0.000000,1.000000,0.000000,0.000000;\r\n" \
    "\tps_spline_track \"a\",0.000000,1.000000,1;0.000000,1.000000,0.000000,0.000000;\r\n"

// Every field of each block away from its default, in the writer's form.
const BlockCase kBlocks[] = {
    {"ZPGoRain", "r",
     "\tgoclass \"ZPGoRain\" \"r\" \n{\r\n"
     "\tuid 1 2\r\n"
     "\tdwflags 3\r\n"
     "\tcoords 1.000000,2.000000,3.000000,0.100000,0.200000,0.300000\r\n"
     "\tnumline 17\r\n"
     "\tspeedmin 0.250000\r\n"
     "\tspeedmax 2.500000\r\n"
     "\tlenmin 0.125000\r\n"
     "\tlenmax 3.500000\r\n"
     "\tlinecolor -16711936\r\n"
     "\tlinealpha 0.750000\r\n"
     "\tattr \"tag\" \"wet\"\r\n"
     "}\r\n\r\n"},
    {"ZPGoProjector", "p",
     "\tgoclass \"ZPGoProjector\" \"p\" \n{\r\n"
     "\tuid 1 2\r\n"
     "\tdwflags 3\r\n"
     "\tdiffuse 16711935\r\n"
     "\tradius 7.500000\r\n"
     "\tintensity 0.400000\r\n"
     "\tintensitymin 0.100000\r\n"
     "\tintensitymax 0.900000\r\n"
     "\tcoords 4.000000,5.000000,6.000000,0.000000,1.500000,0.000000\r\n"
     "\tattr \"a\" \"b\"\r\n"
     "}\r\n\r\n"},
    {"ZPGoEvent", "e",
     "\tgoclass \"ZPGoEvent\" \"e\" \n{\r\n"
     "\tuid 1 2\r\n"
     "\tdwflags 3\r\n"
     "\tcoords 1.000000,0.000000,-2.000000,0.000000,0.000000,0.500000\r\n"
     "\teventname \"cam_shake\"\r\n"
     "\tparam0 \"0.5\"\r\n"
     "\tparam1 \"two words\"\r\n"
     "}\r\n\r\n"},
    {"ZPGoLightShade", "s",
     "\tgoclass \"ZPGoLightShade\" \"s\" \n{\r\n"
     "\tuid 1 2\r\n"
     "\tdwflags 3\r\n"
     "\tcoords 0.000000,1.000000,0.000000,0.000000,0.000000,0.000000\r\n"
     "\tloop 0\r\n"
     "\tlifetime 2.500000\r\n"
     "\tps_spline_track \"Shade\",0.000000,1.000000,2;0.000000,0.500000,0.000000,0.000000;"
     "1.000000,0.250000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"GroupShade\",0.000000,1.000000,1;0.000000,0.750000,0.000000,0.000000;\r\n"
     "\tattr \"k\" \"v\"\r\n"
     "}\r\n\r\n"},
    {"ZPGoPoly", "q",
     "\tgoclass \"ZPGoPoly\" \"q\" \n{\r\n"
     "\tuid 1 2\r\n"
     "\tdwflags 3\r\n"
     "\tcoords 1.000000,2.000000,3.000000,0.000000,0.000000,0.000000\r\n"
     "\ttexture \"system\\\\missing.tga\"\r\n"
     "\ttech \"additive\"\r\n"
     "\tlifetime 4.000000\r\n"
     "\tloop 0\r\n"
     "\tlookatcamera 0\r\n"
     "\tpoffset 0.250000,-0.500000\r\n"
     "\tps_spline_track \"Spin\",0.000000,1.000000,1;0.000000,0.500000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"a\",0.000000,255.000000,1;0.000000,128.000000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"r\",0.000000,255.000000,1;0.000000,255.000000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"g\",0.000000,255.000000,1;0.000000,255.000000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"b\",0.000000,255.000000,1;0.000000,255.000000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"pos_x\",0.000000,1.000000,1;0.000000,0.000000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"pos_y\",0.000000,1.000000,1;0.000000,0.250000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"pos_z\",0.000000,1.000000,1;0.000000,0.000000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"hgh\",0.000000,10.000000,1;0.000000,2.000000,0.000000,0.000000;\r\n"
     "\tps_spline_track \"wdt\",0.000000,10.000000,1;0.000000,3.000000,0.000000,0.000000;\r\n"
     "\tattr \"x\" \"y\"\r\n"
     "\ttransparent_final 0;\r\n"
     "}\r\n"},
    {"ZPGoWeaponTrace", "w",
     "\tgoclass \"ZPGoWeaponTrace\" \"w\" \n{\r\n"
     "\tuid 1 2\r\n"
     "\tdwflags 3\r\n"
     "\tcoords 0.000000,0.000000,1.000000,0.000000,0.000000,0.000000\r\n"
     "\ttexture \"system\\\\trail.tga\"\r\n"
     "\ttech \"glow\"\r\n"
     "\tlifetime 0.500000\r\n"
     "\tmaxdist 0.250000\r\n"
     "\tbonetraceuid 41 42\r\n"
     "\tfadeonevent 1\r\n"
     "\tfadetime 2.000000\r\n"
     "\tboneid 3\r\n"
     "\tboneid 5\r\n"
     "}\r\n\r\n"},
    {"ZPGoWayObject", "way",
     "\tgoclass \"ZPGoWayObject\" \"way\" \n{\r\n"
     "\tuid 1 2\r\n"
     "\tdwflags 3\r\n"
     "\tcoords 1.000000,0.000000,0.000000,0.000000,0.000000,0.000000\r\n"
     "\tsetfrom 1\r\n"
     "\tcastcustombone \"hand\"\r\n"
     "\tuidcloneobj 51 52\r\n"
     "\tuidcloneobj 53 54\r\n"
     "\tRENDERTRAJECTORY 0\r\n"
     "\tloop 0\r\n"
     "\ttrajectorytypet 2\r\n"
     "\ttrackfile \"resources\\\\1.pt\"\r\n"
     "\tspeed 2.000000\r\n"
     "\tnumtrajectory 5\r\n"
     "\trandomradius 0.500000\r\n"
     "\tcoil 0.250000\r\n"
     "\ttimeresp 0.750000\r\n"
     "\tlineuidfrom 61 62\r\n"
     "\tlineuidto 63 64\r\n"
     "\tcoilrandoffest 1\r\n"
     "\tps_spline_track \"Radius\",0.000000,1.000000,2;0.000000,1.000000,0.000000,0.000000;"
     "1.000000,2.000000,0.000000,0.000000;\r\n"
     "\tattr \"k\" \"v\"\r\n"
     "}\r\n\r\n"},
    {"ZPGoLighting", "l",
     "\tgoclass \"ZPGoLighting\" \"l\" \n{\r\n"
     LINE_OBJECT_LINES
     "\tlightingresp 0.250000\r\n"
     "\tlightinglifetime 0.600000\r\n"
     "\tattr \"k\" \"v\"\r\n"
     "\tboneslink \"Bone01\"\r\n"
     "}\r\n\r\n"},
    {"ZPGoWing", "wing",
     "\tgoclass \"ZPGoWing\" \"wing\" \n{\r\n"
     LINE_OBJECT_LINES
     "\tlenwing 7.500000\r\n"
     "\tattr \"k\" \"v\"\r\n"
     "\tboneslink \"Bone02\"\r\n"
     "}\r\n\r\n"},
    {"ZPGoMovie", "m",
     "\tgoclass \"ZPGoMovie\" \"m\" \n{\r\n"
     "\tuid 1 2\r\n"
     "\tdwflags 3\r\n"
     "\tcoords 0.000000,2.000000,0.000000,0.000000,0.500000,0.000000\r\n"
     "\tfilemovie \"\"\r\n"
     "\tlooktocamera 1\r\n"
     "\tboneslink \"Bone03\"\r\n"
     "\tenablealphatrack;\r\n"
     "\tps_spline_track \"Alpha\",0.000000,1.000000,2;0.000000,1.000000,0.000000,0.000000;"
     "1.000000,0.000000,0.000000,0.000000;\r\n"
     "}\r\n"},
};

// Compares whole texts, so the order of the lines, six decimals, escaped paths and the block's
// ending all count: a rain block closes with an extra blank line, a polygon block does not. Adding
// a field to a class's writer means adding its line to the class's case at the same place.
TEST_F(EffectFields, ABlockWithEveryFieldSetIsWrittenBackAsItStood)
{
    for (const BlockCase& c : kBlocks)
    {
        // Every case runs through the same lines, so the class name is attached to failures to
        // tell which block went wrong.
        SCOPED_TRACE(c.className);
        ZPIGObject* object = Load(c.block, c.objectName);
        // A failed ASSERT leaves the whole test, so the cases after this one are then not tried;
        // the EXPECT checks below let the loop go on.
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetClassName(), c.className);
        // The uid lines are taken out of both sides, since an object's id need not be the one its
        // block was saved with.
        EXPECT_EQ(WithoutUid(Written(*object)), WithoutUid(c.block));
    }
}

// Covers the defaults, which the test above keeps away from: the object is created without a
// block, so what it writes comes from its constructor. Only the table's class and object names are
// used here, not its blocks.
TEST_F(EffectFields, ANewObjectsBlockReadsBackToItself)
{
    for (const BlockCase& c : kBlocks)
    {
        SCOPED_TRACE(c.className);
        ZPUID id;
        // CreateObject reports the new object through id, which is then turned into a pointer for
        // writing and used again for the deletion.
        ASSERT_TRUE(geometry->CreateObject(c.className, id, c.objectName));
        ZPIGObject* made = ZPIGObject::FromUid(id);
        ASSERT_NE(made, nullptr);
        const std::string first = Written(*made);
        // Two empty texts would compare equal further down, so a class that writes nothing has to
        // be stopped here.
        ASSERT_FALSE(first.empty());
        // The first object goes before its text is loaded under the same name. From here on made
        // must not be used; only the copied text is carried over.
        geometry->DeleteObject(id);
        ZPIGObject* back = Load(first, c.objectName);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(WithoutUid(Written(*back)), WithoutUid(first));
    }
}

// A copied sprite polygon takes every field its block holds past the shared
// lines, the tracks and the offset included.
TEST_F(EffectFields, ACopiedPolygonWritesTheSourcesFields)
{
    // Picks the case by class name instead of by position, so the table can be reordered freely.
    const BlockCase* polygon = nullptr;
    for (const BlockCase& c : kBlocks)
        if (std::string(c.className) == "ZPGoPoly")
            polygon = &c;
    ASSERT_NE(polygon, nullptr);
    // The cast gives null both when the load fails and when the object is of another class, and
    // the one check below catches either.
    auto* source = dynamic_cast<ZPGoPoly*>(Load(polygon->block, polygon->objectName));
    ASSERT_NE(source, nullptr);
    // Built directly on the stack and never loaded, so before the copy it holds the constructor's
    // settings and has no attributes of its own.
    ZPGoPoly target(geometry.get());
    // A null target is refused with false; the real copy afterwards shows that the refusal left
    // the source usable.
    EXPECT_FALSE(source->CopySettingsTo(nullptr));
    ASSERT_TRUE(source->CopySettingsTo(&target));
    const std::string from = Written(*source);
    const std::string to = Written(target);
    // The texture line is the first one after the shared uid, dwflags and coords lines, so the
    // compared run starts there in both texts. It ends at different keys: the source has an attr
    // line after its tracks, while the target, without attributes, goes straight on to
    // transparent_final.
    const size_t fromStart = from.find("\ttexture "), toStart = to.find("\ttexture ");
    // Both positions must be real before they are used, because substr throws when its start lies
    // past the end of the text.
    ASSERT_NE(fromStart, std::string::npos);
    ASSERT_NE(toStart, std::string::npos);
    // The attributes and the rest of the shared lines stay the target's own.
    EXPECT_EQ(to.substr(toStart, to.find("\ttransparent_final") - toStart),
              from.substr(fromStart, from.find("\tattr") - fromStart));
}

// A page whose controls are found at their own ids and keep what is set on
// them.
class PageGui : public TextKeepingGui
{
public:
    // Looking up a control answers with the id that was asked for, so a control's index equals its
    // id and the maps can be read with the ids from the tables. A check state arrives in wparam
    // and is kept; other messages are answered with 0.
    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t /*lparam*/) override
    {
        if (message == kGoPanelFindControl)
            return wparam;
        if (message == kGoPanelSetCheck)
            checks[index] = int32_t(wparam);
        return 0;
    }
    // Keyed by control id and holding the last state set. A missing key means the page never set
    // that box, which is different from a stored 0.
    std::map<int32_t, int32_t> checks;
};

// Has to return a reference even for an unknown class, so it falls back to the first case. Callers
// therefore compare the returned className with the one they asked for before using the block.
const BlockCase& BlockOf(const char* className)
{
    for (const BlockCase& c : kBlocks)
        if (std::string(c.className) == className)
            return c;
    return kBlocks[0];
}

// One control and what it shows after the page is filled from the class's block. A non-null text
// makes the row an edit and leaves check unused; a null text makes it a check box.
struct PageShows
{
    const char* className;
    int32_t control;
    const char* text;  // null: a check box
    int32_t check;
};

// What each page shows of its block case.
const PageShows kPageShows[] = {
    {"ZPGoRain", 1000, "17", 0},          {"ZPGoRain", 1001, "0.250", 0},
    {"ZPGoRain", 1002, "2.500", 0},       {"ZPGoRain", 1003, "0.125", 0},
    {"ZPGoRain", 1004, "3.500", 0},       {"ZPGoRain", 1006, "0.750", 0},
    {"ZPGoProjector", 1001, "7.500", 0},  {"ZPGoProjector", 1002, "0.400", 0},
    {"ZPGoProjector", 1003, "0.100", 0},  {"ZPGoProjector", 1004, "0.900", 0},
    {"ZPGoLightShade", 1001, "2.50", 0},  {"ZPGoLightShade", 1002, nullptr, 0},
    {"ZPGoPoly", 1001, "system\\\\missing.tga", 0}, {"ZPGoPoly", 1003, "4.000", 0},
    {"ZPGoPoly", 1004, nullptr, 0},       {"ZPGoPoly", 1006, nullptr, 0},
    {"ZPGoPoly", 1007, "0.250", 0},       {"ZPGoPoly", 1008, "-0.500", 0},
    {"ZPGoWayObject", 1002, nullptr, 0},  {"ZPGoWayObject", 1006, nullptr, 0},
    {"ZPGoWayObject", 1009, nullptr, 1},  {"ZPGoWayObject", 1010, "hand", 0},
};

// One event on a page and the line the block has afterwards. The line must differ from what the
// class's case in kBlocks already holds, or the test stops at its first check.
struct PageChange
{
    const char* className;
    int32_t message;
    int32_t control;
    const char* text; // typed, for an edit
    int32_t value;    // clicked, for a check box
    const char* line; // the line the block then writes
};

// The first row goes past a limit: 70000 typed as the line count is written as 65536. The poffset
// row edits one half of a pair: 1.5 replaces 0.25 while the -0.5 beside it stays.
const PageChange kPageChanges[] = {
    {"ZPGoRain", kGoPanelTextEdited, 1000, "70000", 0, "\tnumline 65536\r\n"},
    {"ZPGoRain", kGoPanelTextEdited, 1004, "1.5", 0, "\tlenmax 1.500000\r\n"},
    {"ZPGoProjector", kGoPanelTextEdited, 1001, "2", 0, "\tradius 2.000000\r\n"},
    {"ZPGoProjector", kGoPanelTextEdited, 1004, "0.5", 0, "\tintensitymax 0.500000\r\n"},
    {"ZPGoLightShade", kGoPanelTextEdited, 1001, "3", 0, "\tlifetime 3.000000\r\n"},
    {"ZPGoLightShade", kGoPanelClicked, 1002, nullptr, 1, "\tloop 1\r\n"},
    {"ZPGoPoly", kGoPanelTextEdited, 1007, "1.5", 0, "\tpoffset 1.500000,-0.500000\r\n"},
    {"ZPGoPoly", kGoPanelTextEdited, 1003, "6", 0, "\tlifetime 6.000000\r\n"},
    {"ZPGoPoly", kGoPanelClicked, 1006, nullptr, 1, "\tlookatcamera 1\r\n"},
    {"ZPGoWayObject", kGoPanelClicked, 1002, nullptr, 1, "\tRENDERTRAJECTORY 1\r\n"},
    {"ZPGoWayObject", kGoPanelClicked, 1006, nullptr, 1, "\tloop 1\r\n"},
};

// Loads a fresh object for each row, even when the class repeats, so that rows do not depend on
// each other or on their order.
TEST_F(EffectFields, TheEditorPagesShowTheBlocksFields)
{
    PageGui gui;
    // The pages reach their controls through g_gui, so it points at the recording page during the
    // test. The gui is declared first and is thus destroyed after useGui, which still refers to
    // it.
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    for (const PageShows& shows : kPageShows)
    {
        SCOPED_TRACE(std::string(shows.className) + " " + std::to_string(shows.control));
        const BlockCase& c = BlockOf(shows.className);
        // Catches the fallback of BlockOf: a misspelt class in the table would otherwise be
        // checked against the rain block.
        ASSERT_STREQ(c.className, shows.className);
        ZPIGObject* object = Load(c.block, c.objectName);
        ASSERT_NE(object, nullptr);
        // The classes reuse control ids, 1001 for instance, and one gui serves all rows. Without
        // clearing, a value left by an earlier row could pass for one that this page never sent.
        gui.texts.clear();
        gui.checks.clear();
        object->FillEditorPanel(7);
        if (shows.text)
            EXPECT_EQ(gui.texts[shows.control], shows.text);
        else
        {
            // The count comes first because operator[] would create a missing entry as 0, and 0 is
            // what most check box rows expect.
            ASSERT_EQ(gui.checks.count(shows.control), 1u);
            EXPECT_EQ(gui.checks[shows.control], shows.check);
        }
    }
}

// Sends one event to a freshly loaded object per row and looks for the changed line in its written
// block. The other lines are not compared, so side effects on them would go unnoticed here.
TEST_F(EffectFields, TheEditorPagesSetTheBlocksFields)
{
    PageGui gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    // The window the typed text is read from. It only has to stay clear of the control ids in the
    // table, which start at 1000.
    constexpr int32_t kTypedWindow = 500;
    for (const PageChange& change : kPageChanges)
    {
        SCOPED_TRACE(std::string(change.className) + " " + std::to_string(change.control));
        const BlockCase& c = BlockOf(change.className);
        ASSERT_STREQ(c.className, change.className);
        ZPIGObject* object = Load(c.block, c.objectName);
        ASSERT_NE(object, nullptr);
        // The line must be absent before the event; otherwise finding it afterwards would prove
        // nothing.
        ASSERT_EQ(Written(*object).find(change.line), std::string::npos) << "the case changes the line";
        if (change.text)
            gui.texts[kTypedWindow] = change.text;
        // An edit passes the window that holds its text and a value of 0. A check box passes no
        // window, and its new state travels in the value.
        object->OnEditorEvent(change.message, change.text ? kTypedWindow : 0, change.control, change.value);
        EXPECT_NE(Written(*object).find(change.line), std::string::npos) << Written(*object);
    }
}

} // namespace effect_fields_test

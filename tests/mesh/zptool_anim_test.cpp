// zptool anim: listings to files and back, the sample files, and the
// library's view of a file (info, pose, states), with the figure's states
// checked against its mesh.
#include "mesh/zp_animation.h"

#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Gives the path of a sample file on disk, with forward slashes. The names inside states files are
// different: they use backslashes, begin with "Resources" and are read under the program folder.
std::string Resource(const std::string& relative)
{
    return SourceDir() + "/data/Resources/" + relative;
}

} // namespace

// Building a listing must give the committed file byte for byte, and dumping the committed file
// must give the listing back character for character. A change to the format or to the number
// printing therefore needs both sides made again.
TEST(ZptoolAnim, CommittedFilesEqualTheirListingsBothWays)
{
    std::vector<std::string> listings = SampleListings({".anm.txt", ".a2.txt"});
    // Without a minimum, a search that finds no listings would pass with nothing compared.
    ASSERT_GE(listings.size(), 2u);
    TempDir dir;
    for (const std::string& relative : listings)
    {
        SCOPED_TRACE(relative);
        std::string listing = SourceDir() + "/data/Sources/" + relative;
        // Cutting four characters removes ".txt", so a listing "x.anm.txt" stands for the
        // committed file "x.anm" in the same folder under Resources.
        std::string committed = Resource(relative.substr(0, relative.size() - 4));
        // The built file keeps the extension of the committed one, since the tool accepts a2 lines
        // only when the output is named ".a2".
        std::string built = dir.File("built" + committed.substr(committed.rfind('.')));
        ToolResult r = RunZptool("anim", "build " + ShellQuote(built) + " " + ShellQuote(listing));
        ASSERT_EQ(r.code, 0) << r.err;
        std::string bytes = ReadWholeFile(built);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, ReadWholeFile(committed)) << "run scripts/make_meshes.sh";
        r = RunZptool("anim", "dump " + ShellQuote(committed));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, ReadWholeFile(listing));
    }
}

TEST(ZptoolAnim, EveryKindOfChunkRoundTrips)
{
    TempDir dir;
    // Written exactly as dump prints it, because the two are compared as text. It holds values
    // that are easily lost on the way: an escaped quote in a name, a negative zero, a very small
    // number, a track with no keys, and bytes after the last chunk.
    const std::string listing = "raw 3\n"
                                "hex 00112233\n"
                                "chunk 9\n"
                                "tracks 2 unused 7 fps 0\n"
                                "track \"hip\\x22s\" parent - keys 1 length 2.5\n"
                                "key 0 0 0 1 -0 1e-08 3.5\n"
                                "a2 1 2 3 4 5 6 7\n"
                                "track \"arm\" parent \"hip\" keys 0 length 1\n"
                                "chunk 14\n"
                                "vertexanim fps 12 counts 1 2 name \"cape\"\n"
                                "v 1 2 3\n"
                                "v 4 5 6\n"
                                "chunk 20\n"
                                "vertexanim fps 24 counts 1 1 name \"flag\"\n"
                                "v 1 0 0\n"
                                "v 0 1 0\n"
                                "trailing\n"
                                "hex 0102\n";
    std::string source = dir.Write("all.txt", listing);
    ToolResult r = RunZptool("anim", "build " + ShellQuote(dir.File("all.a2")) + " " + ShellQuote(source));
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunZptool("anim", "dump " + ShellQuote(dir.File("all.a2")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, listing);
    r = RunZptool("anim", "info " + ShellQuote(dir.File("all.a2")));
    ASSERT_EQ(r.code, 0) << r.err;
    // Info shows the library's view, not the listing's: an fps of 0 reads as 15, the parent "-" is
    // an empty name, and the quote in the name is printed plainly. The largest key count is 1,
    // from the first track, and the vertex animations of chunks 14 and 20 are counted together.
    EXPECT_EQ(r.out, "tracks 2 fps 15 maxkeys 1 vertexanims 2\n"
                     "track 0 \"hip\"s\" parent \"\" keys 1 length 2.5\n"
                     "track 1 \"arm\" parent \"hip\" keys 0 length 1\n");
    // Without the ".a2" name the a2 line has no place.
    r = RunZptool("anim", "build " + ShellQuote(dir.File("all.anm")) + " " + ShellQuote(source));
    EXPECT_EQ(r.code, 1);
    // The a2 line is the seventh of the listing, and the error must name that line.
    EXPECT_NE(r.err.find("all.txt:7: bad listing"), std::string::npos) << r.err;
}

TEST(ZptoolAnim, ChunksThatDoNotReadAsTheirKindAreDumpedRaw)
{
    TempDir dir;
    // A chunk 9 whose size runs past its tracks, and a chunk 14 cut short.
    std::string source = dir.Write("odd.txt", "raw 9\nhex 000000000000000000000000ff\nraw 14\nhex 01\n");
    ToolResult r = RunZptool("anim", "build " + ShellQuote(dir.File("odd.anm")) + " " + ShellQuote(source));
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunZptool("anim", "dump " + ShellQuote(dir.File("odd.anm")));
    // Chunks that cannot be read as their kind come back as the same raw lines, so a dump and
    // rebuild keeps their bytes.
    EXPECT_EQ(r.out, ReadWholeFile(source));
}

TEST(ZptoolAnim, PoseOfTheTurnHalfWay)
{
    ToolResult r = RunZptool("anim", "pose " + ShellQuote(Resource("Test/turn.anm")) +
                                         " --track ROOT --key 0 --frac 0.5 --next 1");
    ASSERT_EQ(r.code, 0) << r.err;
    // The pose is a turn of 45 degrees about y: 0.382683 and 0.923880 are the sine and cosine of
    // half that angle, and 0.707107 is the sine and cosine of the whole. The matrix is printed in
    // rows with the position in the last one, matching the pos line.
    EXPECT_EQ(r.out, "quat 0.000000 0.382683 0.000000 0.923880\n"
                     "pos 1.000000 0.000000 0.000000\n"
                     "0.707107 0.000000 -0.707107 0.000000\n"
                     "0.000000 1.000000 0.000000 0.000000\n"
                     "0.707107 0.000000 0.707107 0.000000\n"
                     "1.000000 0.000000 0.000000 1.000000\n");
}

TEST(ZptoolAnim, InfoOfTheLoopAndFailures)
{
    ToolResult r = RunZptool("anim", "info " + ShellQuote(Resource("Test/loop10.anm")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "tracks 1 fps 8 maxkeys 11 vertexanims 0\n"
                     "track 0 \"root\" parent \"\" keys 11 length 1\n");
    // Asking for a track that is not found ends with code 1 instead of printing some default pose.
    r = RunZptool("anim", "pose " + ShellQuote(Resource("Test/turn.anm")) + " --track leg --key 0 --frac 0 --next 1");
    EXPECT_EQ(r.code, 1);
    TempDir dir;
    // The length is passed because the text holds zero bytes; without it the string would end at
    // the first one and the file would be a single byte long.
    std::string empty = dir.Write("empty.anm", std::string("\x05\0\0\0\0\0\0\0", 8));
    r = RunZptool("anim", "info " + ShellQuote(empty));
    EXPECT_EQ(r.code, 1);
    // Errors logged by the library arrive on standard output, while a bad listing is reported on
    // standard error; the tests look in the matching stream.
    EXPECT_NE(r.out.find("file format error: empty.anm"), std::string::npos) << r.out;
    r = RunZptool("anim", "pose " + ShellQuote(empty) + " --track root --key 0 --frac 0 --next 1");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("file format error: empty.anm"), std::string::npos) << r.out;
}

TEST(ZptoolAnim, StatesListsTheSampleDefinitionsAsWritten)
{
    // From the source tree, whose data/ is the default program folder.
    ToolResult r = RunZptool("anim", "states " + ShellQuote(Resource("Test/loop10.states")), SourceDir());
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // A state prints one line, followed by its links and then its events. An event line holds
    // name, frame, the two flags and the two arguments.
    EXPECT_EQ(r.out, "state 0 Loop file Resources\\Test\\loop10.anm frames 0 10 fps 8.000000 flags 1 links 0 events 3\n"
                     "event e0 0 enabled 1 fast 1 \"\" \"\"\n"
                     "event e5 5 enabled 1 fast 1 \"\" \"\"\n"
                     "event e10 10 enabled 1 fast 1 \"\" \"\"\n");
    r = RunZptool("anim", "states " + ShellQuote(Resource("Characters/Figure/figure.states")), SourceDir());
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 21u) << r.out;
    EXPECT_EQ(lines[0], "state 0 Idle file Resources\\Characters\\Figure\\figure_idle.anm frames 0 20 fps 15.000000 "
                        "flags 1 links 2 events 0");
    // Finding the text at position 0 means the line begins with it; the rest of the line is left
    // open.
    EXPECT_EQ(lines[3].rfind("state 1 Walk ", 0), 0u);
    EXPECT_NE(lines[3].find(" flags 1 "), std::string::npos);
    EXPECT_EQ(lines[7], "state 2 Attack file Resources\\Characters\\Figure\\figure_attack.anm frames 0 10 fps 20.000000 "
                        "flags 0 links 1 events 7");
    // A link line gives the target state, the link type and the blend: Attack goes back to Idle
    // with type 1 and blend 4.
    EXPECT_EQ(lines[8], "link Idle 1 4");
    // The attack's events in key order: the units' swing sound at half
    // volume, cast FX, attack FX, strike with the hit sound, damage, a step.
    const char* const attackEvents[] = {
        "event snd_swing 2 enabled 1 fast 1 \"unit_swing\" \"50\"",
        "event fxcast 3 enabled 1 fast 1 \"\" \"\"",
        "event FxStrike 4 enabled 1 fast 1 \"\" \"\"",
        "event Strike 5 enabled 1 fast 1 \"\" \"\"",
        "event Sound 5 enabled 1 fast 1 \"Resources\\Characters\\Figure\\figure_hit.alias\" \"\"",
        "event Damage 7 enabled 1 fast 1 \"\" \"\"",
        "event snd_step 8 enabled 1 fast 1 \"\" \"\"",
    };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(lines[9 + i], attackEvents[i]);
    // The states units play: running loops, a hit returns to standing, death
    // stays on its last frame.
    EXPECT_EQ(lines[16].rfind("state 3 Run ", 0), 0u);
    EXPECT_NE(lines[16].find(" flags 1 "), std::string::npos);
    EXPECT_EQ(lines[18].rfind("state 4 Damage ", 0), 0u);
    EXPECT_EQ(lines[19], "link Idle 1 3");
    EXPECT_EQ(lines[20].rfind("state 5 Death ", 0), 0u);
    // With no loop flag and no links, nothing in the definition leads out of Death.
    EXPECT_NE(lines[20].find(" flags 0 links 0 "), std::string::npos);
    // The sound the event names is there.
    EXPECT_FALSE(ReadWholeFile(Resource("Characters/Figure/figure_hit.alias")).empty());
}

TEST(ZptoolAnim, StatesOfAMissingFileFailsWithTheLoggedCheck)
{
    TempDir dir;
    ToolResult r = RunZptool("anim", "states " + ShellQuote(dir.File("none.states")));
    EXPECT_EQ(r.code, 1);
    // The library's own check must reach the tool's output. The same text is expected in the state
    // definition tests, so a change to it touches both.
    EXPECT_NE(r.out.find("ERROR: zp_animation, 263"), std::string::npos) << r.out;
}

// Two kinds of path meet here. The states file is opened as an ordinary local path, but the
// animation names inside it are looked up under the program folder, which is data/ of the working
// folder unless --program names another.
TEST(ZptoolAnim, StatesReadTheAnimationFilesUnderTheProgramFolder)
{
    TempDir elsewhere;
    const std::string figure = ShellQuote(Resource("Characters/Figure/figure.states"));
    // The same listing from any folder with the program folder named.
    ToolResult expected = RunZptool("anim", "states " + figure, SourceDir());
    // Runs from an empty folder, so the animations can only be found through --program; the output
    // must equal that of a run from the source tree.
    ToolResult r = RunZptool("anim", "states " + figure + " --program " + SampleProgram(), elsewhere.Path());
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(r.out, expected.out);
    // Without it, data/ of the working folder, which has none of them.
    r = RunZptool("anim", "states " + figure, elsewhere.Path());
    EXPECT_EQ(r.code, 1);
    // The two lines are matched as one string, so the log entry for the file that cannot be opened
    // must come directly before the tool's own message about the state that uses it.
    EXPECT_NE(r.out.find("cant open file: Resources\\Characters\\Figure\\figure_walk.anm\n"
                         "state 1 Walk: file Resources\\Characters\\Figure\\figure_walk.anm does not load under data\n"),
              std::string::npos)
        << r.out;

    // A program folder of its own: the states file is a local path, the
    // names inside it are read under the folder.
    TempDir program;
    // Copies of two samples with known key counts: short.anm has 2 keys and loop.anm has 11, and
    // the frame limits in the table rest on these numbers.
    program.Write("Resources/Anim/short.anm", ReadWholeFile(Resource("Test/turn.anm")));
    program.Write("Resources/Anim/loop.anm", ReadWholeFile(Resource("Test/loop10.anm")));
    struct Case
    {
        // The body of a single state. Frames are key indexes counted from 0, so with 2 keys the
        // range 0 to 1 passes and 0 to 2 fails, and with 11 keys a first frame of 11 is already
        // past the end. The second case shows that file names are found whatever their case.
        const char* state;
        int code;
        // The last fault stops before the folder name, because the temporary folder has a
        // different path on each run.
        const char* fault;
    };
    const Case cases[] = {
        {"file \"Resources\\Anim\\loop.anm\" frame0 0 frame1 10", 0, ""},
        {"file \"resources\\anim\\LOOP.anm\" frame0 3 frame1 7", 0, ""},
        {"file \"Resources\\Anim\\short.anm\" frame0 0 frame1 1", 0, ""},
        {"file \"Resources\\Anim\\short.anm\" frame0 0 frame1 2", 1,
         "state 0 S: frames 0 2 are not within the 2 keys of Resources\\Anim\\short.anm\n"},
        {"file \"Resources\\Anim\\loop.anm\" frame0 11 frame1 10", 1,
         "state 0 S: frames 11 10 are not within the 11 keys of Resources\\Anim\\loop.anm\n"},
        {"file \"Resources\\Anim\\none.anm\" frame0 0 frame1 0", 1,
         "state 0 S: file Resources\\Anim\\none.anm does not load under "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        // The same file is rewritten for each case. That works because a new run of the tool reads
        // it afresh, whereas one library would share the definition by name.
        std::string states = elsewhere.Write("one.states", std::string("state \"S\"\n{\n") + c.state + "\n}\n");
        r = RunZptool("anim", "states " + ShellQuote(states) + " --program " + ShellQuote(program.Path()));
        EXPECT_EQ(r.code, c.code) << r.out;
        // Checked for failing cases too: the state is still listed when its file or frames are
        // refused.
        EXPECT_EQ(r.out.rfind("state 0 S file ", 0), 0u) << r.out;
        if (c.code != 0)
        {
            EXPECT_NE(r.out.find(c.fault), std::string::npos) << r.out;
        }
    }
}

// Ties the figure's mesh, its states and its animations together. Tracks are compared with bones
// by position as well as by name, so adding or reordering a bone in the mesh means changing all of
// the figure's animation files too.
TEST(ZptoolAnim, FigureStatesNameAnimationsOfTheFigureBones)
{
    // The bones of the figure mesh, in its order.
    ToolResult r = RunZptool("mesh", "dump " + ShellQuote(Resource("Characters/Figure/figure.g")));
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> bones;
    for (const std::string& line : OutputLines(r.out))
        if (line.rfind("bone \"", 0) == 0)
            bones.push_back(line.substr(6, line.find('"', 6) - 6));
    // Also catches a change in the dump's wording, which would leave the list empty.
    ASSERT_EQ(bones.size(), 11u);

    ObjectRegistry registry;
    // The globals are set before the library is made. Locals are destroyed in reverse order, so
    // the library goes first, while the registry and the file service are still in place.
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    // The root is the data folder itself, so names starting with "Resources\" resolve below it.
    ZP_IO_SERVICE files((SourceDir() + "/data").c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    LogCapture log;
    AnimationLibrary library;
    ZPUID definitionId;
    ASSERT_TRUE(library.LoadStateDefinition("Resources\\Characters\\Figure\\figure.states", definitionId));
    StateDefinition* definition = library.ResolveStateDefinition(definitionId);
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(definition->GetStateCount(), 6u);
    for (uint32_t s = 0; s < definition->GetStateCount(); ++s)
    {
        const AnimationState& state = *definition->GetState(int32_t(s));
        SCOPED_TRACE(state.file.GetText());
        ZPUID uid;
        ASSERT_TRUE(library.LoadAnimationFile(state.file.GetText(), uid)) << log.Text();
        Animation* animation = library.Resolve(uid);
        ASSERT_NE(animation, nullptr);
        // This is the rate stored in the animation file. A state has its own rate: Attack is
        // listed with 20 although its file says 15.
        EXPECT_EQ(animation->GetFps(), 15.0f);
        // The last frame is a key index and so must be below the key count: Idle ends at 20 and
        // needs at least 21 keys. A negative frame turns into a huge number in the cast and fails
        // as well.
        EXPECT_LT(uint32_t(state.lastFrame), animation->GetMaxKeyCount());
        // Must hold before the loop below, which uses the track index to read the bone list.
        ASSERT_EQ(animation->GetTrackCount(), bones.size());
        int roots = 0;
        for (uint32_t t = 0; t < animation->GetTrackCount(); ++t)
        {
            const AnimationTrack& track = *animation->GetTrack(int32_t(t));
            EXPECT_EQ(std::string(track.name.GetText()), bones[t]);
            EXPECT_EQ(track.keyCount, animation->GetMaxKeyCount());
            // A parent is a bone written before its child; one root.
            std::string parent = track.parentName.GetText();
            // The search covers only the bones before index t. For the first track that range is
            // empty, so a first track that names a parent fails.
            if (parent.empty())
                ++roots;
            else
                EXPECT_NE(std::find(bones.begin(), bones.begin() + t, parent), bones.begin() + t) << parent;
        }
        EXPECT_EQ(roots, 1);
    }
}

TEST(ZptoolAnim, PlayFiresTheLoopEventsInTheStepsThatPassTheirFrames)
{
    // loop10: frames 0..10 at 8 per second, events at 0, 5 and 10. Steps of
    // exactly one frame time advance every other step (the accumulator must
    // exceed the frame time), two frames at a time.
    ToolResult r = RunZptool("anim", "play " + ShellQuote(Resource("Test/loop10.scene")) +
                                         " --bones loop --dt 0.125 --steps 14 --program " +
                                         ShellQuote(SourceDir() + "/data"));
    ASSERT_EQ(r.code, 0) << r.err;
    // Events print before the step that fires them. Step 10 stands at frame 9, where two frames on
    // would pass the last frame 10, so next is 0. Step 12 then wraps: e10 fires although frame 10
    // is never shown, e0 fires for the new round, both in the order of the definition, and the
    // loop count becomes 2.
    const std::string want = "event e0 \"\" \"\"\n"
                             "step 1 state Loop frame 0 next 1 loop 1 blend 0\n"
                             "step 2 state Loop frame 1 next 3 loop 1 blend 0\n"
                             "step 3 state Loop frame 1 next 3 loop 1 blend 0\n"
                             "step 4 state Loop frame 3 next 5 loop 1 blend 0\n"
                             "step 5 state Loop frame 3 next 5 loop 1 blend 0\n"
                             "event e5 \"\" \"\"\n"
                             "step 6 state Loop frame 5 next 7 loop 1 blend 0\n"
                             "step 7 state Loop frame 5 next 7 loop 1 blend 0\n"
                             "step 8 state Loop frame 7 next 9 loop 1 blend 0\n"
                             "step 9 state Loop frame 7 next 9 loop 1 blend 0\n"
                             "step 10 state Loop frame 9 next 0 loop 1 blend 0\n"
                             "step 11 state Loop frame 9 next 0 loop 1 blend 0\n"
                             "event e0 \"\" \"\"\n"
                             "event e10 \"\" \"\"\n"
                             "step 12 state Loop frame 0 next 2 loop 2 blend 0\n"
                             "step 13 state Loop frame 0 next 2 loop 2 blend 0\n"
                             "step 14 state Loop frame 2 next 4 loop 2 blend 0\n";
    EXPECT_EQ(r.out, want);
}

// Each run spoils one thing in a command that otherwise follows the working one above: an unknown
// bones name, a state that the definition lacks, and a missing --dt. The program folder is always
// given, so it cannot be the cause of the failure.
TEST(ZptoolAnim, PlayRefusesAMissingSkeletonOrState)
{
    const std::string scene = ShellQuote(Resource("Test/loop10.scene"));
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    EXPECT_NE(RunZptool("anim", "play " + scene + " --bones nobody --dt 0.1 --steps 1" + program).code, 0);
    EXPECT_NE(RunZptool("anim", "play " + scene + " --bones loop --state Walk --dt 0.1 --steps 1" + program).code, 0);
    EXPECT_NE(RunZptool("anim", "play " + scene + " --bones loop --steps 1" + program).code, 0);
}

// Binary scene files, scenes from the program's resources, the conversion
// pass over the resource folder and the scene's animation-event listener.
#include "geometry/geometry_test_support.h"

#include "base/binary_io.h"
#include "files/zp_io_service.h"
#include "game/units/gmMRVFXManager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_resource_reader.h"
#include "scene/zp_anim_event_listener.h"
#include "script/zp_binary_tokens.h"
#include "script/zp_compiler.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_service.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

// The records of a binary scene, one text each ("8:-5", "9:text", "72"),
// with the preprocessor's file line (up to its line feed) left out and the
// name of the file it names replaced by "<file>". A record cut short or a
// missing end gives "broken".
std::vector<std::string> Records(const std::string& bytes, bool keepFileLine = false)
{
    // Walks the stream record by record until the id 0 that ends it. Numbers, reals and strings
    // carry data after their id; other ids stand alone.
    std::vector<std::string> out;
    if (bytes.compare(0, 5, "\"BIN\"") != 0)
        return {"no marker"};
    BinaryReader in(bytes.data() + 5, bytes.size() - 5);
    // While this is set, records are read and checked but not listed. That hides the leading file
    // line, whose content depends on where the text was stored.
    bool inFileLine = !keepFileLine;
    bool afterFile = false;
    for (;;)
    {
        uint32_t id = 0;
        if (!in.ReadU32(id))
            return {"broken"};
        if (id == 0)
            break;
        std::string record = std::to_string(id);
        if (id == NUMBER)
        {
            int32_t value = 0;
            if (!in.ReadI32(value))
                return {"broken"};
            record += ":" + std::to_string(value);
        }
        else if (id == FLOAT_NUMBER)
        {
            uint32_t bits = 0;
            if (!in.ReadU32(bits))
                return {"broken"};
            float value = 0.0f;
            // The real is stored as its 32 bits, so they are copied into a float instead of being
            // converted as a number.
            std::memcpy(&value, &bits, sizeof value);
            std::ostringstream text;
            text << value;
            record += ":" + text.str();
        }
        else if (id == STRING || id == RAWDATA)
        {
            uint32_t length = 0;
            uint8_t nul = 1;
            const unsigned char* text = in.ReadU32(length) ? in.ReadSpan(length) : nullptr;
            // A string is its length, its bytes and a closing zero byte that the length does not
            // count. A missing or non-zero closing byte makes the record broken.
            if (!text || !in.ReadU8(nul) || nul != 0)
                return {"broken"};
            record += ":" + (afterFile ? std::string("<file>") : std::string(reinterpret_cast<const char*>(text), length));
        }
        // Remembered for one round, so just the string directly after the file-name token is
        // masked.
        afterFile = id == SRC_FILE_NAME;
        if (!inFileLine)
            out.push_back(record);
        // Cleared after the push above, so the line feed that ends the file line is left out along
        // with it.
        if (inFileLine && id == LINEFEED)
            inFileLine = false;
    }
    // The reader started behind the five marker bytes, so its position is five short of the offset
    // in the whole string.
    if (in.GetPosition() + 5 != bytes.size())
        return {"bytes after the end"};
    return out;
}

class SceneBinaryTest : public GeometryTest
{
protected:
    // The tests and helpers below use scene directly, so Scene() is called before any of them
    // runs.
    SceneBinaryTest() { Scene(); }

    bool LoadText(const std::string& text)
    {
        // The length goes along with the pointer because binary streams hold zero bytes, for
        // example in the id 0 that ends them.
        return scene->LoadSceneText(text.c_str(), int32_t(text.size()), "test.scene");
    }
    // The text converted from a file of the temporary folder, as written.
    std::string Convert(const std::string& text)
    {
        std::string path = dir.Write("convert.scene", text);
        EXPECT_TRUE(ConvertSceneToBinary(*scene, path.c_str())) << text;
        // The conversion works in place: the path that held the text holds the binary form
        // afterwards, and a second call overwrites it with new text first.
        return ReadWholeFile(path);
    }

    TempDir dir;
    // Local paths, outside any program folder.
    ScopedResourceReader loose{nullptr};
};

TEST_F(SceneBinaryTest, TheConverterWritesOneRecordPerToken)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> records;
    };
    // A minus belongs to the number after it, even across a space, so "- 5" is the one record
    // "8:-5". Repeated signs do not cancel, as "- - 7" gives -7, and a minus before a word is
    // dropped. An empty string still has a record, and an empty text has none. The comma between
    // two coordinates is a record of its own, 31.
    const Case cases[] = {
        {"-5", {"8:-5"}},
        {"- 5", {"8:-5"}},
        {"-2.5", {"10:-2.5"}},
        {"-group", {"72"}},
        {"- - 7", {"8:-7"}},
        {"\"\"", {"9:"}},
        {"group \"a b\" { }", {"72", "9:a b", "6", "7"}},
        {"", {}},
        {"coords 1,-2", {"58", "8:1", "31", "8:-2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Records(Convert(c.text)), c.records) << c.text;
}

TEST_F(SceneBinaryTest, AConvertedTextReadsBackToTheSameTree)
{
    std::string text = ReadWholeFile(SourceDir() + "/data/Resources/Scenes/groups.scene");
    ASSERT_TRUE(LoadText(text));
    std::string tree = Tree();
    // Without this check, two loads that both came out empty would compare equal and the test
    // would prove nothing.
    ASSERT_NE(tree, "0 Scene Root\n");
    std::string binary = Convert(text);
    ASSERT_TRUE(LoadText(binary));
    EXPECT_EQ(Tree(), tree);
    // The sample's binary form is that very conversion.
    std::string sample = ReadWholeFile(SourceDir() + "/data/Resources/Scenes/groups_bin.scene");
    EXPECT_EQ(Records(sample, true), Records(binary, true));
    ASSERT_TRUE(LoadText(sample));
    EXPECT_EQ(Tree(), tree);
}

TEST_F(SceneBinaryTest, TheMarkerInLowerCaseStartsABinaryStream)
{
    BinaryTokenWriter out;
    // Written by hand because the converter's marker is in capitals. No file line follows the
    // marker, so the loader has to manage without one.
    out.WriteBytes("\"bin\"", 5);
    for (int32_t id : {72})
        out.WriteToken(id);
    out.WriteString("R");
    out.WriteToken(BLOCK_IN);
    out.WriteToken(60); // child
    out.WriteToken(72);
    out.WriteString("a");
    out.WriteToken(BLOCK_IN);
    out.WriteToken(BLOCK_OUT);
    out.WriteToken(BLOCK_OUT);
    out.WriteEnd();
    std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    ASSERT_TRUE(LoadText(bytes));
    // The outer group stands for the scene root: its name "R" does not show in the tree, and its
    // child "a" sits at depth 1.
    EXPECT_EQ(Tree(), "0 Scene Root\n1 a\n");
}

TEST_F(SceneBinaryTest, SavingWithTheBinaryFlagConvertsTheFileItWrote)
{
    ASSERT_TRUE(LoadText("group \"R\" { child group \"a\" { child group \"b\" { } } }"));
    std::string tree = Tree();
    scene->SetSaveBinary(true);
    EXPECT_TRUE(scene->GetSaveBinary());
    struct Case
    {
        const char* given;
        const char* written;
    };
    // The text goes under the name with ".scene" added; the conversion must
    // find it there.
    const Case cases[] = {{"plain", "plain.scene"}, {"named.scene", "named.scene"}, {"upper.SCENE", "upper.SCENE.scene"}};
    // The check for an existing extension minds the case: "named.scene" keeps its name, while
    // "upper.SCENE" gets a second ending and becomes "upper.SCENE.scene".
    for (const Case& c : cases)
    {
        std::string given = dir.Path() + "/" + c.given;
        ASSERT_TRUE(scene->SaveScene(given.c_str(), nullptr)) << c.given;
        std::string written = ReadWholeFile(dir.Path() + "/" + c.written);
        EXPECT_EQ(written.compare(0, 5, "\"BIN\""), 0) << c.given;
        EXPECT_NE(Records(written), std::vector<std::string>{"broken"}) << c.given;
        // Loading what was written replaces the scene, and the next round saves that result. A
        // loss in one round would therefore show in the later ones too.
        ASSERT_TRUE(LoadText(written)) << c.given;
        EXPECT_EQ(Tree(), tree) << c.given;
    }
    EXPECT_FALSE(std::ifstream(dir.Path() + "/plain").good()) << "nothing is written under the bare name";
    // Without the flag the text stays text.
    scene->SetSaveBinary(false);
    std::string given = dir.Path() + "/text";
    ASSERT_TRUE(scene->SaveScene(given.c_str(), nullptr));
    EXPECT_NE(ReadWholeFile(given + ".scene").compare(0, 5, "\"BIN\""), 0);
}

TEST_F(SceneBinaryTest, AFailedConversionKeepsTheFileThatWasThere)
{
    EXPECT_FALSE(ConvertSceneToBinary(*scene, nullptr));
    EXPECT_FALSE(ConvertSceneToBinary(*scene, (dir.Path() + "/missing.scene").c_str()));
    // Opening a missing file for the conversion must not leave an empty one behind.
    EXPECT_FALSE(std::ifstream(dir.Path() + "/missing.scene").good());
}

TEST_F(SceneBinaryTest, ResourceScenesComeFromTheProgramElseFromTheFile)
{
    ZP_IO_SERVICE files(dir.Path().c_str());
    // Declared after files, so the global is put back before the service it points at is
    // destroyed.
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    dir.Write("loose.scene", "group \"R\" { child group \"from the file\" { } }");
    struct Case
    {
        const char* name;
        bool read;
        const char* tree;
    };
    // The default map names the hex map class, which takes its name from its
    // block: it is there when the test program links the hex map (the units'
    // walking does).
    bool hexmapClass = false;
    // The class list depends on what is linked into the test program, so the expected tree is
    // worked out at run time. A registrar without a name is compared as an empty string.
    for (ZPGoClassRegistrar* r = GoClassListHead(); r; r = r->GetNext())
        hexmapClass = hexmapClass || std::strcmp(r->GetClassName() ? r->GetClassName() : "", "ZPHexmap") == 0;
    const std::string defaultMap =
        std::string("0 Scene Root\n1 default map light\n") + (hexmapClass ? "1 default map\n" : "");
    const Case cases[] = {
        {"DEFAULT_MAP", true, defaultMap.c_str()},
        {"default_map", true, defaultMap.c_str()},
        {"loose.scene", true, "0 Scene Root\n1 from the file\n"},
        {"missing.scene", false, "0 Scene Root\n"},
    };
    for (const Case& c : cases)
    {
        // A name and a child are put in first so that clearing can be seen. Even the missing
        // scene, which fails to load, must leave a bare root.
        scene->SetSceneName("earlier");
        ASSERT_TRUE(LoadText("group \"R\" { child group \"earlier\" { } }"));
        EXPECT_EQ(scene->LoadSceneFromResource(c.name), c.read) << c.name;
        EXPECT_EQ(Tree(), c.tree) << c.name << ": the scene is cleared first";
        // The emptied name is checked for successful loads alone; nothing is claimed about the
        // name after a failed one.
        if (c.read)
        {
            EXPECT_STREQ(scene->GetSceneName(), "") << c.name;
        }
    }
    EXPECT_EQ(geometry.FindLight("Default Light"), nullptr) << "no default light after a resource scene";
}

TEST_F(SceneBinaryTest, TheConversionPassLoadsEverySceneBelowTheResourceFolder)
{
    dir.Write("resources/a.scene", "group \"R\" { child group \"a\" { } }");
    dir.Write("resources/b.SCENE", "group \"R\" { }");
    dir.Write("resources/notes.txt", "group \"R\" { }");
    dir.Write("resources/sub/c.scene", "group \"R\" { }");
    dir.Write("other/d.scene", "group \"R\" { }");
    ZP_IO_SERVICE files(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    for (bool binary : {false, true})
    {
        std::vector<std::string> met;
        // The listener holds met by reference, and met ends with the loop round, so the listener
        // is taken off again below before that happens.
        scene->SetConvertListener([&](const char* path) { met.push_back(path); });
        scene->SetSaveBinary(binary);
        ASSERT_TRUE(LoadText("group \"R\" { child group \"earlier\" { } }"));
        EXPECT_TRUE(scene->ConvertScenes());
        // The ending matches in either case and subfolders are entered, while notes.txt and the
        // folder beside resources are passed over. Paths come relative to the program folder, with
        // backslashes.
        EXPECT_EQ(met, (std::vector<std::string>{"resources\\a.scene", "resources\\b.SCENE", "resources\\sub\\c.scene"}))
            << binary;
        EXPECT_EQ(Tree(), "0 Scene Root\n") << "each scene is cleared after its turn";
        scene->SetConvertListener(nullptr);
    }
}

// Each scene below the resource folder comes back as the scene writer writes
// what was read (or, with the save-as-binary flag, as its binary form); a file
// that does not read stays as it was, and nothing outside the folder changes.
TEST_F(SceneBinaryTest, TheConversionPassWritesBackEachSceneItRead)
{
    // The leading comment is a marker for the text round: the scene writer puts out the tree it
    // read, so a rewritten file no longer holds the comment.
    const std::string original = "// kept by hand\r\ngroup \"R\" { child group \"a\" { child group \"b\" { } } }\r\n";
    // A string the end of the file cuts off: what reads is not the whole file.
    const std::string unreadable = "group \"R\" { child group \"a\" { } attr \"cut";
    const std::string outside = "group \"R\" { child group \"d\" { } }";
    ASSERT_TRUE(LoadText(original));
    const std::string tree = Tree();
    ZP_IO_SERVICE files(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    for (bool binary : {false, true})
    {
        // The files are laid down anew in each round, since the text pass has already rewritten
        // the two good ones before the binary pass starts.
        dir.Write("resources/sub/a.scene", original);
        dir.Write("resources/b.SCENE", original);
        dir.Write("resources/bad.scene", unreadable);
        dir.Write("other/d.scene", outside);
        scene->SetSaveBinary(binary);
        EXPECT_TRUE(scene->ConvertScenes());
        EXPECT_EQ(scene->GetSceneName(), std::string("")) << "cleared after the pass";
        for (const char* name : {"resources/sub/a.scene", "resources/b.SCENE"})
        {
            const std::string written = ReadWholeFile(dir.File(name));
            if (binary)
                EXPECT_EQ(written.compare(0, 5, "\"BIN\""), 0) << name;
            else
            {
                EXPECT_EQ(written.rfind("group \"Scene Root\" \n{\r\n", 0), 0u) << name << ": " << written;
                EXPECT_EQ(written.find("kept by hand"), std::string::npos) << name;
            }
            // The shape of the output is not enough; reading it back must give the tree of the
            // original, in both forms.
            ASSERT_TRUE(LoadText(written)) << name;
            EXPECT_EQ(Tree(), tree) << name << (binary ? " binary" : " text");
        }
        EXPECT_FALSE(std::ifstream(dir.File("resources/b.SCENE.scene")).good()) << "the file read is the file written";
        EXPECT_EQ(ReadWholeFile(dir.File("resources/bad.scene")), unreadable) << binary;
        EXPECT_EQ(ReadWholeFile(dir.File("other/d.scene")), outside) << binary;
    }
    scene->SetSaveBinary(false);
}

// Records every PlayOnce instead of playing it.
class RecordingSound final : public SoundService
{
public:
    bool PlayOnce(const char* path, float factor) override
    {
        // A null path is recorded as "<null>" and an empty one as nothing, so the two can be told
        // apart: " 1.000000" means an empty path at factor 1.
        played.push_back(std::string(path ? path : "<null>") + " " + std::to_string(factor));
        return true;
    }
    std::vector<std::string> played;
};

class AnimEventListenerTest : public GeometryTest
{
protected:
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    RecordingSound sound;
    // Members end in reverse order, so both globals are put back before the sound service and the
    // kernel they pointed at are destroyed.
    ScopedGlobal<SoundService> useSound{g_soundService, &sound};
};

TEST_F(AnimEventListenerTest, TheSceneListenerPlaysSoundsAndEffects)
{
    ZP_SCENE& made = Scene();
    ZPUID listenerId = made.GetAnimEventListener();
    ASSERT_FALSE(listenerId.IsNull());
    auto* listener = static_cast<CMessageReceiver*>(g_objectRegistry->Resolve(listenerId));
    // The id and the direct getter must lead to the same object, since the events below are sent
    // through the resolved pointer.
    ASSERT_EQ(listener, made.GetListener());
    GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get();
    ASSERT_NE(fx, nullptr) << "the listener makes the FX manager";
    ZPUID caster;
    ASSERT_TRUE(made.CreateObjectByType(caster, 5, "caster"));
    ZPUID sender;

    struct Case
    {
        const char* event;
        const char* signature;
        const char* text;
        std::vector<std::string> played;
        size_t effects;
    };
    // Event names mind the case: "Sound" plays and "sound" does nothing. "Sound" with the letter l
    // carries a number instead of a text, and still plays, with an empty path.
    const Case cases[] = {
        {"Sound", "s", "resources\\characters\\figure\\figure_hit.alias",
         {"resources\\characters\\figure\\figure_hit.alias 1.000000"}, 0},
        {"sound", "s", "figure_hit.alias", {}, 0},
        {"Sound", "l", nullptr, {" 1.000000"}, 0},
        {"Fx", "s", "spells.scene", {}, 1},
        {"fx", "s", "spells.scene", {}, 0},
        {"Other", "s", "x", {}, 0},
    };
    for (const Case& c : cases)
    {
        // Both records are emptied for each case, so the counts below belong to one event.
        sound.played.clear();
        fx->ClearRecords();
        // The argument has to fit the signature letter: a text for s, the number 7 for l.
        if (c.text)
            listener->Send(c.event, &sender, c.signature, c.text);
        else
            listener->Send(c.event, &sender, c.signature, 7);
        EXPECT_EQ(sound.played, c.played) << c.event;
        EXPECT_EQ(fx->GetRecords().size(), c.effects) << c.event;
    }

    // The caster's bones go with every effect after them, at offset zero.
    fx->ClearRecords();
    // The letter n passes an object id. The listener keeps it, so the two Fx events that follow
    // both name the caster as their target.
    listener->Send("SetCasterBones", &sender, "n", caster);
    listener->Send("Fx", &sender, "s", "spells.scene");
    listener->Send("Fx", &sender, "l", 3);
    ASSERT_EQ(fx->GetRecords().size(), 2u);
    for (const FxRecord& record : fx->GetRecords())
    {
        EXPECT_EQ(record.target, caster);
        EXPECT_EQ(record.fxName, "lighting");
        EXPECT_EQ(record.position[0], 0.0f);
        EXPECT_EQ(record.position[1], 0.0f);
        EXPECT_EQ(record.position[2], 0.0f);
    }
    EXPECT_EQ(fx->GetRecords()[0].scene, "spells.scene");
    EXPECT_EQ(fx->GetRecords()[1].scene, "") << "a missing text is passed as empty";
    // A wrong letter gives the null id.
    listener->Send("SetCasterBones", &sender, "s", "caster");
    listener->Send("Fx", &sender, "s", "spells.scene");
    // The earlier caster is replaced by the null id, not kept, when the event's argument is not an
    // id.
    EXPECT_TRUE(fx->GetRecords().back().target.IsNull());
    made.DeleteObject(caster);
}

} // namespace

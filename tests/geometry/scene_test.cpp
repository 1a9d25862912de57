// The scene: its grammar, saved trees read back, keywords, the hierarchy,
// search and editing operations, and scene files on disk.
#include "geometry/geometry_test_support.h"

#include "files/zp_io_service.h"
#include "geometry/zp_light_manager.h"

#include "kernel/zp_heap.h"
#include "graphics/zp_global_settings.h"
#include "kernel/zp_cpu.h"
#include "objects/model/zp_go_group.h"
#include "scene/zp_lvio_grs.h"
#include "platform/win32/win_file.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace geometry_test;

namespace {

class SceneTest : public GeometryTest
{
protected:
    SceneTest() { Scene(); }

    bool Load(const std::string& text)
    {
        return scene->LoadSceneText(text.c_str(), int32_t(text.size()), "test.scene");
    }
    std::string Saved()
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        scene->WriteSceneBlock(buffer, length, nullptr);
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    ZPUID Find(const char* objectName)
    {
        ZPUID id;
        EXPECT_TRUE(scene->FindObject(id, objectName, nullptr)) << objectName;
        return id;
    }
    ZPUID NewGroup(const char* objectName, const ZPUID* parent = nullptr)
    {
        ZPUID id;
        EXPECT_TRUE(scene->CreateObjectByType(id, 5, objectName));
        if (parent)
        {
            EXPECT_TRUE(scene->AttachToObject(*parent, id));
        }
        return id;
    }
};

std::string ReadSample(const std::string& relative)
{
    std::ifstream file(SourceDir() + "/data/" + relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(SceneTest, TheGrammarOfTheSceneLayer)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"the file's root group keeps the root's name", "group \"Other\" { child group \"a\" { } }",
         "0 Scene Root\n1 a\n"},
        {"text after the first top-level group is ignored",
         "group \"R\" { child group \"a\" { } } group \"late\" { } goclass \"ZPGroup\" \"later\" { }",
         "0 Scene Root\n1 a\n"},
        {"a stray closing brace ends the read", "goclass \"ZPGroup\" \"a\" { } } goclass \"ZPGroup\" \"b\" { }",
         "0 Scene Root\n1 a\n"},
        {"child markers with nothing after them are stepped over",
         "group \"R\" { child child group \"a\" { child } child }", "0 Scene Root\n1 a\n"},
        {"nested groups keep their order", "group \"R\" { child group \"a\" { child group \"b\" { } } child group \"c\" { } }",
         "0 Scene Root\n1 a\n2 b\n1 c\n"},
        {"a settings block before the root is read apart",
         "globalsettings { fov 0.8; attr \"x\" \"{ }\" } group \"R\" { child group \"a\" { } }",
         "0 Scene Root\n1 a\n"},
        {"an unknown class is skipped whole", "goclass \"NoSuchClass\" \"n\" { child group \"x\" { } } group \"R\" { }",
         "0 Scene Root\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Load(c.text)) << c.what;
        EXPECT_EQ(Tree(), c.tree) << c.what;
    }
}

TEST_F(SceneTest, AHeaderKeepsEveryAttributePairInFileOrder)
{
    // A network map names each of its races in an attribute of the same
    // name; reading the header must not fold them into the last one.
    const std::string text = "globalsettings\n{\n\tattr \"hotseatmap\" \"1\"\n"
                             "\tattr \"network_playside\" \"empire\"\n\tattr \"mission_name\" \"M\"\n"
                             "\tattr \"network_playside\" \"elves\"\n\tattr \"network_playside\" \"undead\"\n}\n";
    GLOBALSETTINGS header;
    ASSERT_TRUE(scene->ReadSceneHeader(text.c_str(), int32_t(text.size()), "net.scene", header));
    std::string pairs;
    for (int32_t i = 0; i < header.attributes.GetCount(); ++i)
        pairs += std::string(header.attributes.GetAt(i)->name.GetText()) + "=" +
                 header.attributes.GetAt(i)->text.GetText() + ";";
    EXPECT_EQ(pairs, "hotseatmap=1;network_playside=empire;mission_name=M;network_playside=elves;"
                     "network_playside=undead;");
    // Look-ups by name still find the first.
    EXPECT_STREQ(header.attributes.GetString("network_playside"), "empire");
}

TEST_F(SceneTest, TheSampleSceneSavesAndReadsBackTheSameTree)
{
    std::string text = ReadSample("Resources/Scenes/groups.scene");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(Load(text));
    std::string tree = Tree();
    EXPECT_EQ(tree, "0 Scene Root\n1 keeps\n2 west keep\n2 east keep\n3 east tower\n1 tree\n2 tree near\n"
                    "2 tree far\n");
    std::string first = Saved();
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(Tree(), tree);
    auto withoutIds = [](std::string saved) {
        for (size_t at = saved.find("\tuid "); at != std::string::npos; at = saved.find("\tuid ", at))
            saved.erase(at, saved.find("\r\n", at) + 2 - at);
        return saved;
    };
    EXPECT_EQ(withoutIds(Saved()), withoutIds(first));
    auto& tower = Obj(Find("east tower"));
    Vector3 p;
    tower.GetPosition(p);
    EXPECT_TRUE(Near(p.y, 4.0f));
    EXPECT_TRUE(Near(tower.worldMatrix.GetRow(3).x, 15.0f)) << "keeps at 10, east keep at 5";
    auto* lods = static_cast<ZPGroup*>(Obj(Find("tree")).GetInterface("group"));
    ASSERT_NE(lods, nullptr);
    EXPECT_TRUE(lods->IsLodGroup());
    ASSERT_EQ(lods->GetLodRangeCount(), 2);
    EXPECT_EQ(lods->GetLodRangeDistance(1), 25.0f);
    EXPECT_EQ(lods->GetLodRangeChild(1), 1);
}

TEST_F(SceneTest, AFirstStringBinInAnyCaseSwitchesToTheBinaryForm)
{
    struct Case
    {
        const char* marker;
        bool binary;
    };
    const Case cases[] = {{"\"BIN\"", true}, {"\"bin\"", true}, {"\"Bin\"", true}, {"\"binary\"", false}, {"BIN", false}};
    for (const Case& c : cases)
    {
        // Text after a binary marker is not read as text.
        Load(std::string(c.marker) + " group \"R\" { child group \"a\" { } }");
        EXPECT_EQ(Tree(), c.binary ? "0 Scene Root\n" : "0 Scene Root\n1 a\n") << c.marker;
    }
}

TEST_F(SceneTest, ADefaultLightOnlyWhenTheSceneBringsNone)
{
    ASSERT_TRUE(Load("group \"R\" { child group \"a\" { } }"));
    ZPLight* light = geometry.FindLight("Default Light");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(int(light->light.Type), 2);
    EXPECT_FALSE(light->dwflags & GOFLAG_VISIBLE);
    EXPECT_EQ(Tree().find("Default Light"), std::string::npos) << "the light hangs in no tree";
    scene->Clear();
    EXPECT_EQ(geometry.FindLight("Default Light"), nullptr);
    ASSERT_TRUE(Load("group \"R\" { child light \"sun\" { } }"));
    EXPECT_EQ(geometry.FindLight("Default Light"), nullptr);
    EXPECT_NE(geometry.FindLight("sun"), nullptr);
}

TEST_F(SceneTest, FilesLoadIntoTheRootOrIntoAGroup)
{
    TempDir dir;
    dir.Write("base.scene", "group \"Scene Root\" { child group \"holder\" { coords 5,0,0,0,0,0 } }");
    dir.Write("part.scene", "group \"part root\" { attr \"from\" \"part\" child group \"piece\" { coords 1,0,0,0,0,0 } }");
    ZP_IO_SERVICE files(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    EXPECT_FALSE(scene->LoadScene("missing.scene"));
    ASSERT_TRUE(scene->LoadScene("base.scene"));
    EXPECT_STREQ(scene->GetSceneName(), "base.scene");
    ZPUID holder = Find("holder");
    ASSERT_TRUE(scene->LoadIntoGroup("part.scene", holder, true));
    // The file's top group is the holder itself, which keeps its name.
    EXPECT_EQ(Tree(), "0 Scene Root\n1 holder\n2 piece\n");
    EXPECT_GE(Obj(holder).attributes.Find("from"), 0);
    EXPECT_TRUE(Near(Obj(Find("piece")).worldMatrix.GetRow(3).x, 6.0f)) << "placed relative to the holder at 5";
    EXPECT_STREQ(scene->GetSceneName(), "base.scene");
    // Without a group the file goes into the root, as a group of its own.
    ASSERT_TRUE(scene->LoadIntoGroup("part.scene", ZPUID(), true));
    EXPECT_EQ(Tree(), "0 Scene Root\n1 holder\n2 piece\n1 part root\n2 piece\n");
    EXPECT_STREQ(scene->GetSceneName(), "base.scene");
}

TEST_F(SceneTest, WordsAddedToTheKeywordTableGetIdsNoEntryUses)
{
    EXPECT_EQ(scene->GetKeywordId("group", nullptr), 72);
    EXPECT_EQ(scene->GetKeywordId("GLOBALSETTINGS", nullptr), 51);
    EXPECT_EQ(scene->GetKeywordId("unit_items", nullptr), 529);
    int32_t added = scene->GetKeywordId("brand_new_word", "BRAND");
    EXPECT_GE(added, ZP_SCENE::kFirstAddedKeywordId);
    EXPECT_EQ(scene->GetKeywordId("Brand_New_Word", nullptr), added);
    EXPECT_NE(scene->GetKeywordId("second_new_word", nullptr), added);
}

TEST_F(SceneTest, HierarchyEdits)
{
    ZPUID root;
    scene->GetRoot(root);
    ZPUID a = NewGroup("a");
    ZPUID b = NewGroup("b", &a);
    ZPUID c = NewGroup("c", &b);
    // No loops and no group in itself.
    EXPECT_FALSE(scene->AttachToObject(c, a));
    EXPECT_FALSE(scene->AttachObject(a, a, false, true));
    EXPECT_EQ(Tree(), "0 Scene Root\n1 a\n2 b\n3 c\n");
    // One level up: to the grandparent, or to the root below the top.
    scene->DetachObject(c, true);
    EXPECT_EQ(Tree(), "0 Scene Root\n1 a\n2 b\n2 c\n");
    scene->DetachObject(b, true);
    EXPECT_EQ(Tree(), "0 Scene Root\n1 a\n2 c\n1 b\n");
    // Ungroup of a nested group gives its children to the root.
    ZPUID d = NewGroup("d", &c);
    EXPECT_TRUE(scene->Ungroup(c));
    EXPECT_FALSE(ZPIGObject::FromUid(c));
    EXPECT_EQ(Tree(), "0 Scene Root\n1 a\n1 b\n1 d\n");
    EXPECT_FALSE(scene->Ungroup(root));
    EXPECT_EQ(Tree(), "0 Scene Root\n1 a\n1 b\n1 d\n");
    EXPECT_EQ(Obj(d).parentUid, root);
    // Deleting a group deletes what hangs below it.
    ZPUID e = NewGroup("e", &a);
    scene->DeleteObject(a);
    EXPECT_FALSE(ZPIGObject::FromUid(a));
    EXPECT_FALSE(ZPIGObject::FromUid(e));
    EXPECT_EQ(Tree(), "0 Scene Root\n1 b\n1 d\n");
}

TEST_F(SceneTest, SearchesRunInPreOrderFromTheStartObject)
{
    ASSERT_TRUE(Load("group \"R\" { child group \"a\" { attr \"role\" \"Keep\" child group \"b\" { attr \"role\" \"keep\" } } "
                     "child group \"c\" { attr \"role\" \"tower\" } }"));
    ZPUID root, found;
    scene->GetRoot(root);
    EXPECT_TRUE(scene->FindObject(found, "scene root", nullptr));
    EXPECT_EQ(found, root);
    ZPUID a = Find("a"), b = Find("B"), c = Find("c");
    // The root is a group too, and the start object is a candidate.
    EXPECT_TRUE(scene->FindObjectByType(found, 5, nullptr, nullptr));
    EXPECT_EQ(found, root);
    EXPECT_TRUE(scene->FindObjectByType(found, 5, nullptr, &root));
    EXPECT_EQ(found, a);
    EXPECT_TRUE(scene->FindObjectByType(found, 5, nullptr, &a));
    EXPECT_EQ(found, b);
    EXPECT_TRUE(scene->FindObjectByType(found, 5, nullptr, &b));
    EXPECT_EQ(found, c);
    EXPECT_FALSE(scene->FindObjectByType(found, 5, nullptr, &c));
    EXPECT_EQ(found, ZPUID());
    // Attribute values compare exactly here and ignoring case in CollectObjects.
    EXPECT_TRUE(scene->FindObjectByAttribute(found, "role", "keep", nullptr));
    EXPECT_EQ(found, b);
    CDynamicArray<ZPUID> all;
    scene->CollectObjects(all, nullptr, 5, "role", "keep");
    ASSERT_EQ(all.GetCount(), 2u);
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], b);
    EXPECT_FALSE(scene->FindObject(found, "a", &c));
}

TEST_F(SceneTest, GroupingTheSelection)
{
    ASSERT_TRUE(Load("group \"R\" { child group \"a\" { } child group \"b\" { child group \"c\" { } } }"));
    ZPUID made;
    EXPECT_FALSE(scene->GroupSelected(made)) << "nothing selected: no group";
    EXPECT_EQ(Tree(), "0 Scene Root\n1 a\n1 b\n2 c\n");
    Obj(Find("a")).selected = true;
    Obj(Find("c")).selected = true;
    ZPUID first;
    ASSERT_TRUE(scene->GetFirstSelected(first));
    EXPECT_EQ(first, Find("a"));
    ASSERT_TRUE(scene->GroupSelected(made));
    EXPECT_EQ(Tree(), "0 Scene Root\n1 b\n1 New group\n2 a\n2 c\n");
    scene->DeselectAll();
    CDynamicArray<ZPUID> selected;
    EXPECT_FALSE(scene->GetSelectedObjects(selected));
}

TEST_F(SceneTest, BoneNamesWithoutABonesParent)
{
    ZPUID id;
    ASSERT_TRUE(scene->CreateObjectByType(id, 5, "held"));
    scene->SetBoneByIndex(id, 4);
    EXPECT_EQ(Obj(id).GetUserValue(), 4);
    scene->SetBoneByName(id, "hand");
    EXPECT_STREQ(Obj(id).GetUserString(), "hand");
    EXPECT_EQ(Obj(id).GetUserValue(), 4) << "no bones parent to look the name up in";
    scene->SetBoneByName(id, nullptr);
    EXPECT_EQ(Obj(id).GetUserValue(), -1);
}

TEST_F(SceneTest, CloningAGroupClonesItsSubtree)
{
    ASSERT_TRUE(Load("group \"R\" { child group \"top\" { coords 10,0,0,0,0,0 child group \"g\" { coords 0,3,0,0,0,0 "
                     "lodgroup 1 lodrange 0,0 lodrange 5,1 plvl 7 child group \"x\" { coords 0,0,2,0,0,0 } "
                     "child group \"y\" { } } } }"));
    ZPUID g = Find("g");
    ZPUID copy;
    ASSERT_TRUE(scene->CloneObject(g, &copy, false));
    EXPECT_EQ(Tree(), "0 Scene Root\n1 top\n2 g\n3 x\n3 y\n2 g\n3 x\n3 y\n");
    EXPECT_EQ(Obj(copy).plvl, 8);
    EXPECT_EQ(Obj(copy).parentUid, Find("top"));
    // The clone and its children sit where their sources are.
    Vector3 at = Obj(copy).worldMatrix.GetRow(3);
    EXPECT_TRUE(Near(at.x, 10.0f) && Near(at.y, 3.0f)) << at.x << "," << at.y;
    ZPIGObject& childCopy = Obj(Obj(copy).children[0]);
    Vector3 childAt = childCopy.worldMatrix.GetRow(3);
    EXPECT_TRUE(Near(childAt.x, 10.0f) && Near(childAt.y, 3.0f) && Near(childAt.z, 2.0f))
        << childAt.x << "," << childAt.y << "," << childAt.z;
    auto* group = static_cast<ZPGroup*>(Obj(copy).GetInterface("group"));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsLodGroup());
    EXPECT_EQ(group->GetLodRangeDistance(1), 5.0f);
}

TEST_F(SceneTest, SceneFilesGetTheirExtensionUnlessItIsScene)
{
    TempDir dir;
    ASSERT_TRUE(Load("group \"R\" { child group \"a\" { } }"));
    struct Case
    {
        const char* given;
        const char* written;
    };
    const Case cases[] = {
        {"plain", "plain.scene"},
        {"named.scene", "named.scene"},
        {"upper.SCENE", "upper.SCENE.scene"},
        {"dotted.map", "dotted.map.scene"},
    };
    for (const Case& c : cases)
    {
        std::string given = dir.Path() + "/" + c.given;
        ASSERT_TRUE(scene->SaveScene(given.c_str(), nullptr)) << c.given;
        std::ifstream file(dir.Path() + "/" + c.written, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str().rfind("group \"Scene Root\" \n{\r\n", 0), 0u) << c.given;
        EXPECT_NE(text.str().find("\tchild group \"a\""), std::string::npos) << c.given;
    }
    // A folder that is not there fails the save.
    std::string blocked = dir.Path() + "/missing/inner.scene";
    EXPECT_FALSE(scene->SaveScene(blocked.c_str(), nullptr));
}

TEST(GlobalSettingsText, TwoWritesDifferInTheRandomDigitsOnly)
{
    GLOBALSETTINGS settings;
    settings.attributes.SetString("briefing", "Hold the ford.");
    std::string texts[2];
    for (std::string& text : texts)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        SF_LVIO_GRS_Out(settings, buffer, length);
        text.assign(buffer ? buffer : "", length);
        MemFree(buffer);
    }
    ASSERT_EQ(texts[0].size(), texts[1].size());
    size_t at = texts[0].find("\tglobals \"");
    ASSERT_NE(at, std::string::npos);
    at += 10;
    EXPECT_EQ(texts[0].substr(0, at), texts[1].substr(0, at));
    EXPECT_EQ(texts[0].substr(at + 64), texts[1].substr(at + 64));
    EXPECT_EQ(texts[0].substr(at + 64, 4), "\";\r\n");
    std::string a = texts[0].substr(at, 64), b = texts[1].substr(at, 64);
    std::string sign;
    for (int i = 63; i >= 1; i -= 2)
    {
        EXPECT_EQ(a[size_t(i)], b[size_t(i)]) << i;
        sign += a[size_t(i)];
    }
    EXPECT_EQ(sign, GetBuildSign());
    EXPECT_NE(a, b) << "the digits are drawn anew at each write";
    for (int i = 0; i < 64; i += 2)
        EXPECT_TRUE(a[size_t(i)] >= '0' && a[size_t(i)] <= '9') << i;
    EXPECT_EQ(texts[0].rfind("globalsettings \n{\r\n\tfov 1.000000;\r\n", 0), 0u);
    EXPECT_NE(texts[0].find("\tattr \"briefing\" \"Hold the ford.\"\r\n}\r\n\r\n"), std::string::npos);
}

} // namespace

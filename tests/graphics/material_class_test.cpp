// The material registry the graphics service owns, the parameter defaults
// of its classes, and the texture sets of its cache.

#include "graphics/graphics_test_support.h"

#include "Headers/zpx_shaderclass.h"
#include "graphics/zp_general_texture.h"
#include "shaders/zp_shader_materials.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace graphics_test;

namespace {

// Runs the material classes and texture sets through a started graphics service. The fixture
// starts the service, registers the classes and fetches the materials object; the tests then look
// classes up, let them write parameter defaults, and request, release and purge sets in the cache
// that object holds. A request adds a reference and rewrites the caller's names only when it
// creates the set, so results depend on what the same test asked for before. The registry's
// ownership rules are tried on a registry built inside a test, and load mode has a fixture that
// prepares a script variable first.
class MaterialTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes gtest skip the test body, so the tests can use graphics
        // and materials without checking them again.
        ASSERT_TRUE(StartService());
        graphics->RegisterXShaderClasses();
        materials = GetShaderMaterials(*graphics);
        ASSERT_NE(materials, nullptr);
    }

    // The cast is unchecked and relies on each registered class being a ZPXShaderClass. Null stays
    // null through it, so an index out of range still shows as nullptr.
    ZPXShaderClass* At(int32_t index) { return static_cast<ZPXShaderClass*>(graphics->GetMaterialClass(index)); }

    // The names are taken by reference because the cache may rewrite the strings in place; tests
    // inspect the same vector afterwards to see whether it did.
    ZPTextureSet* Get(std::vector<CString>& names, bool raw = false)
    {
        return materials->textureSets.Get(names.data(), int32_t(names.size()), raw);
    }

    // Copies the names into std::string so that EXPECT_EQ compares the characters and prints them
    // when it fails.
    static std::vector<std::string> Texts(const std::vector<CString>& names)
    {
        std::vector<std::string> texts;
        for (const CString& name : names)
            texts.push_back(name.GetText());
        return texts;
    }

    // Borrowed from the service in SetUp; the fixture never frees it.
    ShaderMaterials* materials = nullptr;
};

TEST_F(MaterialTest, RegistrationFollowsTheTableWithTheBaseClassFirst)
{
    const char* names[] = {"xshader",          "xshader_tdif",      "xshader_dxeffect", "xshader_difract",
                           "xshader_alphabynormal", "xshader_fragment", "xshader_glowalpha", "xshader_water",
                           "xshader_death",    "xshader_planarlm",  "xshader_blockshader"};
    // Fatal, because the loops below call methods on At(i) for all eleven indexes and would follow
    // a null pointer if the table were shorter.
    ASSERT_EQ(graphics->GetMaterialClassCount(), 11);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_STREQ(At(i)->GetName(), names[i]) << i;
    EXPECT_EQ(At(11), nullptr);
    EXPECT_EQ(At(-1), nullptr);
    EXPECT_STREQ(At(0)->GetDescription(), "base xshader class");
    EXPECT_STREQ(At(10)->GetDescription(), "xshader for block shader");
    // The Russian descriptions stay in their Windows-1251 bytes.
    const std::string difract = At(3)->GetDescription();
    // The sizes count bytes. Windows-1251 uses one byte per letter, so saving the descriptions as
    // UTF-8 would lengthen them and fail here.
    ASSERT_EQ(difract.size(), 47u);
    // Eight bytes of "xshader " and then the first Russian letter, 0xe8, make the nine.
    EXPECT_EQ(difract.substr(0, 9), "xshader \xe8");
    // Where char is signed, 0xe0 reads as -32, so it is cast to uint8_t before the comparison.
    EXPECT_EQ(uint8_t(difract.back()), 0xe0);
    EXPECT_EQ(std::string(At(4)->GetDescription()).size(), 67u);
    // Only water is transparent and reflective.
    for (int32_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ(At(i)->IsTransparent(), i == 7) << i;
        EXPECT_EQ(At(i)->IsReflective(), i == 7) << i;
    }
}

TEST_F(MaterialTest, LookupIgnoresCase)
{
    struct Case
    {
        const char* name;
        // The class's place in the registration table, or -1 when the lookup should give nullptr.
        int32_t index;
    };
    // "xshader_" begins ten of the registered names and still finds nothing, so the lookup matches
    // whole names only. Empty and null names are valid questions with the answer nullptr.
    const Case cases[] = {{"XSHADER_WATER", 7},  {"xshader", 0},    {"Xshader_BlockShader", 10},
                          {"xshader_", -1},      {"", -1},          {nullptr, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(graphics->FindMaterialClass(c.name), c.index < 0 ? nullptr : At(c.index))
            << (c.name ? c.name : "(null)");
}

// The entry keep=1 shows what a class does with a list that already holds something. The base
// class, water and death leave it alone, difract appends its defaults after it, and tdif,
// blockshader, dxeffect and glowalpha drop it, tdif without writing anything in its place.
TEST_F(MaterialTest, SetParamsWritesEachClassDefaults)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"xshader", {"keep=1"}},
        {"xshader_tdif", {}},
        {"xshader_blockshader", {"xshader=test"}},
        {"xshader_dxeffect", {"effect=test", "technique=", "bones=0"}},
        {"xshader_glowalpha", {"glowtech=modelalpha"}},
        {"xshader_difract", {"keep=1", "dif_k=0.03", "dif_type=normal", "r=255", "g=255", "b=255"}},
        {"xshader_water", {"keep=1"}},
        {"xshader_death", {"keep=1"}},
    };
    for (const Case& c : cases)
    {
        // A fresh list for each case, since some classes add to what they find and would carry
        // over the defaults of the case before.
        ZP_ATTRIBUTES list;
        list.SetString("keep", "1");
        auto* material = static_cast<ZPXShaderClass*>(graphics->FindMaterialClass(c.name));
        ASSERT_NE(material, nullptr) << c.name;
        material->SetParams(&list);
        // Collected in list order, so the order of the defaults is checked along with their
        // values. An entry such as "technique=" must be present with an empty text, which differs
        // from being absent.
        std::vector<std::string> written;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            written.push_back(std::string(list.GetNameAt(i)) + "=" + list.GetStringAt(i, list.GetNameAt(i)));
        EXPECT_EQ(written, c.expected) << c.name;
        // A null list is left alone.
        material->SetParams(nullptr);
    }
}

// A class whose Init answers as told and which counts its deletions and
// per-frame steps.
class CountingMaterial : public ZPXShaderClass
{
public:
    // Keeps references to the counter and the step list, so both must outlive the object. The test
    // declares them outside the block that holds the registry for this reason.
    CountingMaterial(bool ok, int32_t& deleted, std::vector<std::string>& steps, const char* className)
        : ok(ok), deleted(deleted), steps(steps)
    {
        // The name has to be set before Register, because Find and the recorded steps go by it.
        SetName(className);
    }
    ~CountingMaterial() override { ++deleted; }
    bool Init() override { return ok; }
    void Process() override { steps.push_back(GetName()); }
    bool ok;
    int32_t& deleted;
    std::vector<std::string>& steps;
};

TEST(MaterialRegistry, AFailedInitDeletesTheClassAndProcessRunsInOrder)
{
    int32_t deleted = 0;
    std::vector<std::string> steps;
    {
        // The inner block ends the registry's life before the last check, so the deletions made by
        // its destructor can be counted.
        ZPXShaderClassRegistry registry;
        EXPECT_TRUE(registry.Register(new CountingMaterial(true, deleted, steps, "first")));
        // Register takes over the object even when it answers false: the class is already deleted
        // on return, and the caller must neither use nor delete it.
        EXPECT_FALSE(registry.Register(new CountingMaterial(false, deleted, steps, "failed")));
        EXPECT_TRUE(registry.Register(new CountingMaterial(true, deleted, steps, "second")));
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(registry.GetCount(), 2);
        EXPECT_EQ(registry.Find("FAILED"), nullptr);
        registry.ProcessAll();
        EXPECT_EQ(steps, (std::vector<std::string>{"first", "second"}));
    }
    // One deletion came from the failed Init and two from the registry's destructor, which owns
    // the classes it kept: 1 + 2 = 3.
    EXPECT_EQ(deleted, 3);
}

TEST_F(MaterialTest, SameNamesShareOneSetAndOnlyTheFirstListIsRewritten)
{
    std::vector<CString> first = {"a.t", "b.t"};
    std::vector<CString> second = {"a.t", "b.t"};
    std::vector<CString> capitals = {"A.T", "B.T"};
    std::vector<CString> alone = {"a.t"};
    ZPTextureSet* set = Get(first);
    ASSERT_NE(set, nullptr);
    // Creating the set puts "Resources\" before each name in the caller's own list.
    EXPECT_EQ(Texts(first), (std::vector<std::string>{"Resources\\a.t", "Resources\\b.t"}));
    // This request finds the existing set, so its list stays as given. A caller can't count on
    // prefixed names after a request.
    EXPECT_EQ(Get(second), set);
    EXPECT_EQ(Texts(second), (std::vector<std::string>{"a.t", "b.t"}));
    EXPECT_EQ(Get(capitals), set);
    // Three requests reached this set, whatever the case of their names, and each added a
    // reference. Each therefore needs its own Release.
    EXPECT_EQ(set->GetRefCount(), 3);
    // The number of names counts too: "a.t" alone is no match for a set that merely starts with
    // it.
    ZPTextureSet* other = Get(alone);
    EXPECT_NE(other, set);
    EXPECT_EQ(materials->textureSets.GetCount(), 2);
    ASSERT_EQ(set->GetTextureCount(), 2);
    EXPECT_STREQ(set->GetTexture(1)->GetName(), "Resources\\b.t");
    // With two textures the valid indexes are 0 and 1; an index past them gives nullptr.
    EXPECT_EQ(set->GetTexture(2), nullptr);
    EXPECT_EQ(set->GetIdKind(), 0xFFFFFFFFu);
}

TEST_F(MaterialTest, AReleasedSetLivesUntilThePurgeAndARequestRevivesIt)
{
    std::vector<CString> names = {"a.t"};
    ZPTextureSet* set = Get(names);
    // The single reference goes and the set stops being loaded, but it stays in the cache, so the
    // pointer remains usable until a purge.
    set->Release();
    EXPECT_FALSE(set->IsLoaded());
    // Releasing a released set changes nothing.
    set->Release();
    // The count stops at 0. If it went negative, the next request would not bring it back to 1.
    EXPECT_EQ(set->GetRefCount(), 0);
    std::vector<CString> again = {"a.t"};
    EXPECT_EQ(Get(again), set);
    EXPECT_TRUE(set->IsLoaded());
    EXPECT_EQ(set->GetRefCount(), 1);

    std::vector<CString> b = {"b.t"};
    std::vector<CString> c = {"c.t"};
    ZPTextureSet* second = Get(b);
    ZPTextureSet* third = Get(c);
    second->Release();
    // Only the set without references goes, and the ones behind it move up: third goes from index
    // 2 to 1. An index is therefore good only until the next purge.
    materials->textureSets.Purge();
    EXPECT_EQ(materials->textureSets.GetCount(), 2);
    EXPECT_EQ(materials->textureSets.IndexOf(set), 0);
    EXPECT_EQ(materials->textureSets.IndexOf(third), 1);
    // After the purge this pointer serves just as a value to search for; the test must not follow
    // it.
    EXPECT_EQ(materials->textureSets.IndexOf(second), -1);
    // The service's frame purges through its link.
    third->Release();
    GetXShaderManagerLink().processMaterials(graphics->GetMaterials());
    EXPECT_EQ(materials->textureSets.GetCount(), 1);
}

TEST_F(MaterialTest, AMissingTextureIsReplacedByTheChecker)
{
    graphics->missing = {"Resources\\gone.t"};
    // Drops the loads recorded while the service started, so the list below holds this request
    // alone.
    graphics->loads.clear();
    std::vector<CString> names = {"gone.t"};
    ZPTextureSet* set = Get(names);
    // The real name is tried first and the checker only after it fails, so the slot ends up with a
    // texture and not null.
    EXPECT_EQ(graphics->loads, (std::vector<std::string>{"Resources\\gone.t", "checker"}));
    ASSERT_NE(set->GetTexture(0), nullptr);
    EXPECT_STREQ(set->GetTexture(0)->GetName(), "checker");
}

TEST_F(MaterialTest, RawNamesAreLoadedAsTheyStand)
{
    graphics->loads.clear();
    std::vector<CString> names = {"System\\resources\\x.t"};
    ZPTextureSet* set = Get(names, true);
    // With raw set, even the list that creates the set keeps its names, and the loader receives
    // them without "Resources\".
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"System\\resources\\x.t"}));
    EXPECT_EQ(graphics->loads, (std::vector<std::string>{"System\\resources\\x.t"}));
    // Raw turns off the prefix and not the matching rule: names that differ only in case still
    // share the set.
    std::vector<CString> again = {"SYSTEM\\resources\\X.T"};
    EXPECT_EQ(Get(again, true), set);
}

TEST_F(MaterialTest, ExtensionTextureNames)
{
    struct Case
    {
        const char* first;
        std::vector<std::string> missing;
        const char* expected; // the extension texture's name, or null
    };
    // "_ext" goes in before the last dot of the first texture's name, so a.b.t becomes a.b_ext.t.
    // A name without a dot gets "_ext." with nothing after the dot. If the loader lacks that
    // texture, the default extension texture takes its place.
    const std::vector<Case> cases = {
        {"Models\\rock.t", {}, "Resources\\Models\\rock_ext.t"},
        {"Models\\rock.t", {"Resources\\Models\\rock_ext.t"}, "system\\resources\\default_ext.t"},
        {"Models\\a.b.t", {}, "Resources\\Models\\a.b_ext.t"},
        {"plain", {}, "Resources\\plain_ext."},
    };
    for (const Case& c : cases)
    {
        graphics->missing = c.missing;
        std::vector<CString> names = {c.first};
        ZPTextureSet* set = Get(names);
        GENERAL_TEXTURE* extension = set->GetExtensionTexture();
        ASSERT_NE(extension, nullptr) << c.first;
        EXPECT_STREQ(extension->GetName(), c.expected) << c.first;
        // Kept: a second call loads nothing.
        graphics->loads.clear();
        EXPECT_EQ(set->GetExtensionTexture(), extension);
        EXPECT_TRUE(graphics->loads.empty());
        // The first two cases use the same name. Without the release and purge the second would
        // get the cached set, with the extension texture it already keeps, and never meet the
        // missing file.
        set->Release();
        materials->textureSets.Purge();
    }
    // Without a first texture, or with a name that is all extension, none.
    std::vector<CString> none;
    EXPECT_EQ(Get(none, true)->GetExtensionTexture(), nullptr);
    // Requested raw so that the name stays ".t"; the prefix would put text in front of the dot.
    std::vector<CString> dotOnly = {".t"};
    EXPECT_EQ(Get(dotOnly, true)->GetExtensionTexture(), nullptr);
}

TEST_F(MaterialTest, ApplyBindsTheStagesOfLoadedSetsOnly)
{
    std::vector<CString> names = {"a.t", "b.t"};
    ZPTextureSet* set = Get(names);
    GENERAL_TEXTURE* extension = set->GetExtensionTexture();
    graphics->ApplyTextureSet(set);
    EXPECT_EQ(graphics->GetStageTexture(0), set->GetTexture(0));
    EXPECT_EQ(graphics->GetStageTexture(1), set->GetTexture(1));
    // The set's own textures go to the stages of their index, while the extension texture has
    // stage 8 to itself.
    EXPECT_EQ(graphics->GetStageTexture(8), extension);
    // Stage 0 is emptied by hand so that a bind from the released set would show up in the check
    // below.
    graphics->SetTexture(nullptr, 0);
    set->Release();
    graphics->ApplyTextureSet(set);
    EXPECT_EQ(graphics->GetStageTexture(0), nullptr);
    // An address that is no set of the cache is ignored.
    int32_t notASet = 0;
    // The parameter accepts the address of any object, so the service has to find it among the
    // cache's sets before it reads through it.
    graphics->ApplyTextureSet(&notASet);
    graphics->ApplyTextureSet(nullptr);
    // Unbinds stages 0 to 8, the extension's included, so no texture stays bound when the test
    // ends.
    for (uint32_t stage = 0; stage < 9; ++stage)
        graphics->SetTexture(nullptr, stage);
}

TEST_F(MaterialTest, TheServiceRequestTakesTextNames)
{
    const char* names[] = {"a.t", "b.t"};
    // The service hands the set out as a plain void pointer; it is the cache's own ZPTextureSet,
    // as the cast and IndexOf below show.
    void* set = graphics->GetTextureSet(names, 2, false);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(materials->textureSets.IndexOf(static_cast<ZPTextureSet*>(set)), 0);
    EXPECT_EQ(graphics->GetTextureSet(names, 2, false), set);
    // A null name array gives nullptr even though the count says 2.
    EXPECT_EQ(graphics->GetTextureSet(nullptr, 2, false), nullptr);
}

class LoadModeTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        // The variable must exist and hold 1 before the base SetUp runs, so that the service
        // starts with load mode already on.
        kernel.CreateScriptVariable("gLoadMode", "int", 1, 0);
        SetInt("gLoadMode", 1);
        MaterialTest::SetUp();
    }
    // The prefix is set through a free function and outlasts the fixture, so it is cleared here to
    // keep it from later tests.
    void TearDown() override { SetCurrentTexturePrefix(nullptr); }
};

TEST_F(LoadModeTest, NamesTakeTheReadersPrefixWhichOutlivesIt)
{
    ASSERT_TRUE(materials->textureSets.GetLoadMode());
    std::vector<CString> bare = {"a.t"};
    // In load mode "Resources\" is not added either; without a prefix the name stays bare.
    Get(bare);
    EXPECT_EQ(Texts(bare), (std::vector<std::string>{"a.t"}));
    // The prefix is joined to the name as it stands, so it has to end with its own backslash.
    SetCurrentTexturePrefix("Models\\Units\\");
    std::vector<CString> prefixed = {"b.t"};
    Get(prefixed);
    EXPECT_EQ(Texts(prefixed), (std::vector<std::string>{"Models\\Units\\b.t"}));
    // The reader cleared its prefix; the cache keeps the last one.
    SetCurrentTexturePrefix(nullptr);
    // Each step needs a name not used before: a request that found an existing set would leave its
    // list alone and show no prefix.
    std::vector<CString> later = {"c.t"};
    Get(later);
    EXPECT_EQ(Texts(later), (std::vector<std::string>{"Models\\Units\\c.t"}));
}

} // namespace

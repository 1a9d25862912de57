// Fragment compositions: the ".fr" reader, the names each case links, the
// program a draw picks, and the compositions the service loads.

#include "graphics/shader_test_support.h"

#include "graphics/zp_shader_library.h"
#include "shaders/zp_fragment_manager.h"
#include "shaders/zp_shader_materials.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace graphics_test;

namespace {

// Puts one space between names and none before the first, so an empty list gives an empty string.
// Tests can then compare names and their order in a single string.
std::string Joined(const CDynamicArray<CString>& names)
{
    std::string out;
    for (const CString& name : names)
        out += (out.empty() ? "" : " ") + std::string(name.GetText());
    return out;
}

TEST(FragmentList, ReaderTakesTheNumberAfterEachId)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> ids;
    };
    // Hexadecimal is accepted, 0x3eb being 1003, and repeated ids are kept. An id followed by a
    // word, or by the end of the text, still yields an entry of 0. A number without "id" before it
    // is skipped.
    const Case cases[] = {
        {"id 1000\nid 1001\n", {1000, 1001}},
        {"// a comment\nid 0x3eb\n", {1003}},
        {"id 1003\nid 1003\n", {1003, 1003}},
        {"id abc\nid 1011\n", {0, 1011}},
        {"other 5 words 1000\n", {}},
        {"id", {0}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadFragmentIds(c.text, std::strlen(c.text), "test.fr"), c.ids) << c.text;
}

TEST(FragmentList, TransformNamesByNeedsAndWeights)
{
    struct Case
    {
        int32_t weights;
        uint8_t normal, tangents;
        const char* name;
    };
    // The suffix _bN carries the weight count and is left out for 0. Tangents win over the normal,
    // alone or together with it. Five weights are beyond the named variants, so no name is added
    // at all.
    const Case cases[] = {
        {0, 0, 0, "fsh_transform"},         {3, 0, 0, "fsh_transform_b3"},
        {0, 1, 0, "fsh_transform_normal"},  {4, 1, 0, "fsh_transform_normal_b4"},
        {0, 1, 1, "fsh_transform_ntb"},     {1, 0, 1, "fsh_transform_ntb_b1"},
        {5, 1, 0, ""},
    };
    for (const Case& c : cases)
    {
        ZPFragmentRequirements r;
        r.Weights = c.weights;
        r.NeedsNormal = c.normal;
        r.NeedsTangentFrame = c.tangents;
        CDynamicArray<CString> names;
        AddTransformNames(names, r);
        EXPECT_EQ(Joined(names), c.name) << c.weights;
    }
}

TEST(FragmentList, DrawsPickTheProgramOfTheirLimitedCounts)
{
    struct Case
    {
        int32_t weights, dir, point;
        bool oneBone;
        int32_t index;
    };
    // The index is weights x 15 + directional x 5 + point, with directional lights limited to 2
    // and point lights to 4. So 2, 1, 3 gives 30 + 5 + 3 = 38, and 0, 4, 6 is cut to 0, 2, 4 and
    // gives 14. The one-bone flag turns a single weight into none, index 0 instead of 15, but
    // leaves two weights alone.
    const Case cases[] = {
        {0, 0, 0, false, 0},  {2, 1, 3, false, 38}, {0, 4, 6, false, 14},
        {1, 0, 0, true, 0},   {1, 0, 0, false, 15}, {2, 0, 0, true, 30},
        {4, 2, 4, false, 74},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZPFragmentComposition::PickProgram(c.weights, c.dir, c.point, c.oneBone), c.index)
            << c.weights << " " << c.dir << " " << c.point;
}

class FragmentTest : public ShaderService
{
protected:
    // The base set-up has to come first because it provides graphics, and the classes are
    // registered before their materials are fetched. A failed assertion here keeps the test body
    // from running, so the tests use materials without checking it.
    void SetUp() override
    {
        ShaderService::SetUp();
        graphics->RegisterXShaderClasses();
        materials = GetShaderMaterials(*graphics);
        ASSERT_NE(materials, nullptr);
    }
    ShaderMaterials* materials = nullptr;
};

TEST_F(FragmentTest, TheServiceLoadsTheDefaultListAndLinksEveryCase)
{
    auto* composition =
        static_cast<ZPFragmentComposition*>(graphics->FindFragment("system\\fragment\\default.fr"));
    ASSERT_NE(composition, nullptr);
    // The default list holds index 0, the one LoadFragment falls back to when a list cannot be
    // read.
    EXPECT_EQ(materials->fragments.Get(0), composition);
    // Program links a case on demand, so this loop makes every combination of weights and lights
    // link once.
    for (int32_t i = 0; i < FRAGMENT_PROGRAMS; ++i)
    {
        ShaderProgram* program = composition->Program(i);
        EXPECT_TRUE(program && program->HasShader()) << i;
    }
    struct Case
    {
        int32_t weights, dir, point;
        const char* names;
    };
    // The order of names is fixed: transform, ambient light, directional lights, point lights, uv,
    // final. Each light adds its own name, numbered from 0, so 2 directional and 4 point lights
    // add six.
    const Case cases[] = {
        {0, 0, 0, "fsh_transform_normal fsh_light_globalambient fsh_uv fsh_final"},
        {2, 1, 2,
         "fsh_transform_normal_b2 fsh_light_globalambient fsh_light_dir_diffuse0 fsh_light_point_diffuse0 "
         "fsh_light_point_diffuse1 fsh_uv fsh_final"},
        {4, 2, 4,
         "fsh_transform_normal_b4 fsh_light_globalambient fsh_light_dir_diffuse0 fsh_light_dir_diffuse1 "
         "fsh_light_point_diffuse0 fsh_light_point_diffuse1 fsh_light_point_diffuse2 fsh_light_point_diffuse3 "
         "fsh_uv fsh_final"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Joined(composition->NamesFor(c.weights, c.dir, c.point)), c.names);
}

TEST_F(FragmentTest, LoadingANameAgainGivesTheSameIndexAndReloadReplacesIt)
{
    // The death material loaded its list when it was registered.
    const int32_t count = materials->fragments.GetCount();
    const int32_t death = materials->fragments.LoadFragment("system\\fragment\\death.fr", -1);
    // Index 0 would mean the list was not read and the default was answered instead.
    ASSERT_GT(death, 0);
    EXPECT_EQ(materials->fragments.GetCount(), count);
    ZPFragmentComposition* first = materials->fragments.Get(death);
    EXPECT_EQ(materials->fragments.LoadFragment("system\\fragment\\death.fr", -1), death);
    EXPECT_EQ(materials->fragments.Get(death), first);
    EXPECT_EQ(graphics->GetFragmentShader("system\\fragment\\death.fr"), first);
    EXPECT_EQ(materials->fragments.ReloadFragment("system\\fragment\\death.fr"), death);
    EXPECT_EQ(materials->fragments.GetCount(), count);
    // An unknown name gives -1 on a reload, unlike LoadFragment, which answers 0 for a list it
    // cannot read.
    EXPECT_EQ(materials->fragments.ReloadFragment("system\\fragment\\none.fr"), -1);
    // A list that cannot be read answers the first composition.
    EXPECT_EQ(materials->fragments.LoadFragment("system\\fragment\\none.fr", -1), 0);
    EXPECT_EQ(materials->fragments.GetCount(), count);
    // The failed load leaves nothing registered under its name, so the fallback is not mistaken
    // for that list later.
    EXPECT_EQ(graphics->FindFragment("system\\fragment\\none.fr"), nullptr);
}

// Most cases are never drawn: a list links the program of a case when it is
// first asked for, once, and again after a release or a new build.
TEST_F(FragmentTest, ACaseIsLinkedWhenFirstAskedFor)
{
    const int32_t index = materials->fragments.LoadFragment("system\\fragment\\planarlm.fr", -1);
    ZPFragmentComposition* composition = materials->fragments.Get(index);
    ASSERT_NE(composition, nullptr);
    // Reads the Programs array directly, because asking through Program would link the very cases
    // being counted.
    auto linked = [&] {
        std::vector<int32_t> cases;
        for (int32_t i = 0; i < FRAGMENT_PROGRAMS; ++i)
            if (composition->Programs[i])
                cases.push_back(i);
        return cases;
    };
    EXPECT_EQ(linked(), std::vector<int32_t>{}) << "nothing linked by the build";
    const int32_t wanted = FragmentProgramIndex(2, 1, 3);
    ShaderProgram* program = composition->Program(wanted);
    ASSERT_TRUE(program && program->HasShader());
    EXPECT_EQ(composition->Program(wanted), program) << "linked once";
    EXPECT_EQ(linked(), std::vector<int32_t>{wanted});
    // Indices just outside the range on either side answer null instead of reading past the array.
    EXPECT_EQ(composition->Program(-1), nullptr);
    EXPECT_EQ(composition->Program(FRAGMENT_PROGRAMS), nullptr);
    composition->Release();
    EXPECT_EQ(linked(), std::vector<int32_t>{});
    ASSERT_NE(composition->Program(wanted), nullptr) << "linked again after the release";
    // A build drops the linked programs too, since they were made from the fragments as they were
    // before.
    composition->Build();
    EXPECT_EQ(linked(), std::vector<int32_t>{});
    // The same program a build of every case used to give: the library's
    // link of the case's names.
    CDynamicArray<CString> names = composition->NamesFor(2, 1, 3);
    ShaderProgram* direct = graphics->LinkVertexShader(names);
    ASSERT_NE(direct, nullptr);
    // Both links come back as the same object, so the library shares a program between requests
    // for the same names.
    EXPECT_EQ(composition->Program(wanted), direct);
    // Gives back the reference this test got from its own link; the composition keeps its own.
    direct->Release();
}

TEST_F(FragmentTest, RepeatedAndUnknownIdsInBuild)
{
    ZPFragmentComposition composition;
    // Ids 0 and 9999 name no fragment and are dropped, while the repeated 1011 counts twice,
    // leaving three of the five.
    for (int32_t id : {1011, 0, 1011, 9999, 1004})
        composition.FragmentIds.Add(id);
    composition.Build();
    EXPECT_EQ(composition.Fragments.GetCount(), 3u);
    // No transform, light or final name appears despite the light counts passed, because none of
    // the listed fragments brings one in. The repeated fragment adds its name a second time.
    EXPECT_EQ(Joined(composition.NamesFor(0, 1, 1)), "fsh_uv fsh_uv fsh_diffuse2x");
    EXPECT_STREQ(composition.Fragments[2]->GetName(), "Diffuse 2X");
    EXPECT_EQ(composition.Fragments[0]->Owner, &composition);
}

} // namespace

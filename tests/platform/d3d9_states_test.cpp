/*
 * Checks the table of Direct3D 9 render states and the lookup by number. The first test walks the
 * whole table and compares each entry with what the lookup returns for it, the second asks for
 * numbers that have no entry, and the third compares chosen entries with the expected names and
 * default values.
 */
#include "platform/d3d9/d3d9_states.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(D3D9RenderStates, TableHoldsEveryStateFrom7To209Ascending)
{
    size_t count = 0;
    const D3DRenderStateInfo* states = D3DRenderStates(count);
    // Has to stop the test on a mismatch: with a count of zero, count - 1 would wrap around and
    // index far outside the table.
    ASSERT_EQ(count, 103u);
    EXPECT_EQ(states[0].state, D3DRS_ZENABLE);
    EXPECT_EQ(unsigned(states[0].state), 7u);
    EXPECT_EQ(unsigned(states[count - 1].state), 209u);
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
        {
                EXPECT_LT(states[i - 1].state, states[i].state) << states[i].name;
        }
        EXPECT_LT(states[i].state, kD3DRenderStateLimit);
        EXPECT_EQ(std::strncmp(states[i].name, "D3DRS_", 6), 0) << states[i].name;
        EXPECT_TRUE(names.insert(states[i].name).second) << states[i].name;
        // Compares addresses, not contents, so the lookup must return a pointer into the same
        // table that D3DRenderStates hands out.
        EXPECT_EQ(FindD3DRenderState(states[i].state), &states[i]);
    }
}

TEST(D3D9RenderStates, RetiredNumbersAreHoles)
{
    // Besides the gaps inside the table, this tries the numbers next to both ends, 6 and 210, and
    // the largest DWORD, which a lookup indexing by state must reject before it reads.
    const DWORD holes[] = {0, 6, 10, 11, 12, 13, 17, 18, 21, 30, 33, 39, 47, 49, 51, 61, 127, 138, 144, 149, 150,
                           153, 164, 169, 177, 196, 197, 210, 0xFFFFFFFF};
    for (DWORD n : holes)
        EXPECT_EQ(FindD3DRenderState(n), nullptr) << n;
}

TEST(D3D9RenderStates, NewDeviceDefaultsAreDirect3D9s)
{
    // The number is given apart from the enum constant, so a wrong value in the header's enum
    // shows up separately from a wrong table entry.
    struct Case
    {
        D3DRENDERSTATETYPE state;
        unsigned number;
        const char* name;
        DWORD value;
    };
    // Values are DWORDs, so float states hold the bits of a float: 0x3F800000 is 1.0f for the fog
    // end and 0x42800000 is 64.0f for the largest point size.
    const Case cases[] = {
        {D3DRS_ZENABLE, 7, "D3DRS_ZENABLE", 1},
        {D3DRS_FILLMODE, 8, "D3DRS_FILLMODE", 3},
        {D3DRS_SRCBLEND, 19, "D3DRS_SRCBLEND", 2},
        {D3DRS_DESTBLEND, 20, "D3DRS_DESTBLEND", 1},
        {D3DRS_CULLMODE, 22, "D3DRS_CULLMODE", 3},
        {D3DRS_ZFUNC, 23, "D3DRS_ZFUNC", 4},
        {D3DRS_ALPHAFUNC, 25, "D3DRS_ALPHAFUNC", 8},
        {D3DRS_ALPHABLENDENABLE, 27, "D3DRS_ALPHABLENDENABLE", 0},
        {D3DRS_FOGCOLOR, 34, "D3DRS_FOGCOLOR", 0},
        {D3DRS_FOGEND, 37, "D3DRS_FOGEND", 0x3F800000},
        {D3DRS_STENCILMASK, 58, "D3DRS_STENCILMASK", 0xFFFFFFFF},
        {D3DRS_TEXTUREFACTOR, 60, "D3DRS_TEXTUREFACTOR", 0xFFFFFFFF},
        {D3DRS_LIGHTING, 137, "D3DRS_LIGHTING", 1},
        {D3DRS_DIFFUSEMATERIALSOURCE, 145, "D3DRS_DIFFUSEMATERIALSOURCE", 1},
        {D3DRS_SPECULARMATERIALSOURCE, 146, "D3DRS_SPECULARMATERIALSOURCE", 2},
        {D3DRS_POINTSIZE_MAX, 166, "D3DRS_POINTSIZE_MAX", 0x42800000},
        {D3DRS_COLORWRITEENABLE, 168, "D3DRS_COLORWRITEENABLE", 0xF},
        {D3DRS_POSITIONDEGREE, 172, "D3DRS_POSITIONDEGREE", 3},
        {D3DRS_ADAPTIVETESS_Z, 182, "D3DRS_ADAPTIVETESS_Z", 0x3F800000},
        {D3DRS_BLENDFACTOR, 193, "D3DRS_BLENDFACTOR", 0xFFFFFFFF},
        {D3DRS_WRAP8, 198, "D3DRS_WRAP8", 0},
        {D3DRS_SRCBLENDALPHA, 207, "D3DRS_SRCBLENDALPHA", 2},
        {D3DRS_BLENDOPALPHA, 209, "D3DRS_BLENDOPALPHA", 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(unsigned(c.state), c.number) << c.name;
        const D3DRenderStateInfo* info = FindD3DRenderState(c.number);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_STREQ(info->name, c.name);
        EXPECT_EQ(info->defaultValue, c.value) << c.name;
    }
}

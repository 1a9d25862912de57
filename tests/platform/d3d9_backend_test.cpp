/*
 * Checks the choice of a Direct3D 9 back end by name, creation through the chosen one, and the
 * fixed values and record sizes of the interface. The factory registered here makes nothing and
 * counts its calls, so no graphics device is needed. Registrations and the choice outlive a test,
 * so a test that relies on them registers and chooses its own name first.
 */
#include "platform/d3d9/d3d9.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_made = 0;

IDirect3D9* MakeNothing()
{
    ++g_made;
    return nullptr;
}

TEST(D3DBackend, UnknownNamesAreRefusedAndLeaveTheChoice)
{
    RegisterD3DBackend("test-a", &MakeNothing);
    ASSERT_TRUE(SetD3DBackend("test-a"));
    EXPECT_FALSE(SetD3DBackend("no-such-backend"));
    EXPECT_FALSE(SetD3DBackend(nullptr));
    EXPECT_STREQ(GetD3DBackend(), "test-a");
    EXPECT_FALSE(IsD3DBackendRegistered("no-such-backend"));
    EXPECT_TRUE(IsD3DBackendRegistered("test-a"));
}

TEST(D3DBackend, ChosenNameStaysReadableAfterLaterRegistrationsAndChoices)
{
    RegisterD3DBackend("test-keep", &MakeNothing);
    ASSERT_TRUE(SetD3DBackend("test-keep"));
    // The pointer is kept on purpose: it must stay readable while the registry grows and another
    // name is chosen.
    const char* name = GetD3DBackend();
    // Enough registrations to move the storage of a growing array.
    for (int i = 0; i < 200; ++i)
        RegisterD3DBackend(("test-many-" + std::to_string(i)).c_str(), &MakeNothing);
    ASSERT_TRUE(SetD3DBackend("test-many-7"));
    EXPECT_STREQ(name, "test-keep");
    EXPECT_STREQ(GetD3DBackend(), "test-many-7");
    ASSERT_TRUE(SetD3DBackend("test-keep"));
}

TEST(D3DBackend, CreateCallsTheChosenFactoryOnlyForTheRightVersion)
{
    RegisterD3DBackend("test-b", &MakeNothing);
    ASSERT_TRUE(SetD3DBackend("test-b"));
    g_made = 0;
    // The factory returns null too, so the result can't tell a wrong version from a call that went
    // through. The counter does: 0 after version 31, 1 after the right one.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    EXPECT_EQ(g_made, 0);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    EXPECT_EQ(g_made, 1);
}

TEST(D3DBackend, InterfaceIdsDiffer)
{
    const GUID* ids[] = {&IID_IUnknown, &IID_IDirect3D9, &IID_IDirect3DDevice9, &IID_IDirect3DTexture9,
                         &IID_IDirect3DSurface9, &IID_IDirect3DQuery9};
    for (size_t i = 0; i < std::size(ids); ++i)
        for (size_t j = 0; j < std::size(ids); ++j)
            EXPECT_EQ(*ids[i] == *ids[j], i == j) << i << " " << j;
}

TEST(D3DRecords, KeepDirect3DLayouts)
{
    // Vertex declarations and matrices are handed over as raw memory.
    EXPECT_EQ(sizeof(D3DVERTEXELEMENT9), 8u);
    EXPECT_EQ(sizeof(D3DMATRIX), 64u);
    D3DMATRIX m{};
    m._42 = 3.0f;
    // _42 is row 4, column 2 counted from one, the same float as m[3][1] counted from zero.
    EXPECT_EQ(m.m[3][1], 3.0f);
    // World matrices are numbered from 256, so the last one is 256 + 255 = 511.
    EXPECT_EQ(D3DTS_WORLDMATRIX(255), 511u);
    EXPECT_EQ(D3DVS_VERSION(2, 0), 0xFFFE0200u);
    EXPECT_EQ(D3DPS_VERSION(2, 0), 0xFFFF0200u);
    EXPECT_EQ(D3DCOLOR_ARGB(0xff, 0x00, 0x96, 0xff), 0xff0096ffu);
}

}  // namespace

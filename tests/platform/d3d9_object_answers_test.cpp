// Answers the Direct3D object gives the same on every back end: the device
// type, the display, back-buffer, buffer, depth and target formats, the
// multisample and depth-match checks, the modes, the caps, and the checks of
// presentation parameters at CreateDevice and at a device's Reset. Each table
// runs on the null and the gl back end.

#include "platform/d3d9/d3d9.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets a fresh Direct3D object from the back end named by the test parameter, so no
// device, mode or refused call carries over from one test to the next. The tables hold exact
// result codes, and both back ends must match them without exceptions.
class ObjectAnswers : public testing::TestWithParam<const char*>
{
protected:
    // A fatal failure here makes the framework skip the test body, so the tests can use d3d
    // without checking it again.
    void SetUp() override
    {
        d3d = Direct3DCreate9Backend(GetParam());
        ASSERT_NE(d3d, nullptr) << "the " << GetParam() << " back end cannot start";
    }

    void TearDown() override
    {
        // TearDown still runs after SetUp has failed, and then there is no object to release.
        if (d3d != nullptr)
            d3d->Release();
    }

    // Builds a square, windowed request that the "good" row of the CreateDevice table proves
    // acceptable. The other rows and the Reset cases start from it and spoil one thing, so a
    // refusal can be put down to that change. A change here shifts the starting point of all of
    // them.
    static D3DPRESENT_PARAMETERS Windowed(UINT side)
    {
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = side;
        parameters.BackBufferHeight = side;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        // Discard is the swap effect that multisampling requires. The row asking for 17 samples
        // keeps it, so only the sample count is at fault there, while the "multisampled and
        // copied" row replaces it.
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = TRUE;
        // The automatic depth buffer has to be on, because its format counts only then; the cases
        // that put a colour format in its place depend on this.
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        return parameters;
    }

    // Holds the one reference that SetUp receives and TearDown gives back.
    IDirect3D9* d3d = nullptr;
};

// A format code that the tables expect to be refused as not available, the same answer a real but
// unsuitable format gets, and not as an invalid call.
constexpr D3DFORMAT kUnknownFormat = D3DFORMAT(0x7777);

// Separates two kinds of refusal. An adapter index or device type out of range is an invalid call,
// while a wrong format in either position, or a known device type that is not offered, is merely
// not available.
TEST_P(ObjectAnswers, DeviceTypeAndBackBufferFormats)
{
    struct Case
    {
        UINT adapter;
        D3DDEVTYPE type;
        D3DFORMAT display;
        D3DFORMAT backBuffer;
        BOOL windowed;
        HRESULT expected;
    };
    // The back buffer may differ from the display: full screen, A8R8G8B8 on X8R8G8B8 differs only
    // in alpha, and in a window even the 16-bit A1R5G5B5 passes on a 32-bit display. Adapter 1 is
    // refused because the only adapter has index 0.
    const Case cases[] = {
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3D_OK},
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3D_OK},
        {0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE, D3D_OK},
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, TRUE, D3D_OK},
        // A windowed device takes the desktop's format; a full screen one must say.
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, TRUE, D3D_OK},
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, FALSE, D3DERR_NOTAVAILABLE},
        // Only the hardware device exists; a type outside the list is an error.
        {0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
        {0, D3DDEVTYPE_NULLREF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
        {0, D3DDEVTYPE(0), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3DERR_INVALIDCALL},
        {0, D3DDEVTYPE(9), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3DERR_INVALIDCALL},
        {1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3DERR_INVALIDCALL},
        // The display holds no alpha; targets that are no back-buffer formats.
        {0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R16F, TRUE, D3DERR_NOTAVAILABLE},
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, TRUE, D3DERR_NOTAVAILABLE},
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_D24S8, TRUE, D3DERR_NOTAVAILABLE},
        {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, kUnknownFormat, TRUE, D3DERR_NOTAVAILABLE},
    };
    // A failed expectation does not stop the loop, so one run reports each wrong row, and the
    // message prints the row's values to identify it.
    for (const Case& c : cases)
        EXPECT_EQ(d3d->CheckDeviceType(c.adapter, c.type, c.display, c.backBuffer, c.windowed), c.expected)
            << "adapter " << c.adapter << " type " << c.type << " display " << c.display << " back buffer "
            << c.backBuffer << " windowed " << c.windowed;
}

// The same format can pass or fail depending on what it is wanted for, so the rows vary usage and
// resource together. D24S8 passes as a depth-stencil surface, for instance, but fails as a surface
// with usage 0 and as a depth-stencil volume texture.
TEST_P(ObjectAnswers, FormatsByUsageAndResource)
{
    struct Case
    {
        D3DDEVTYPE type;
        D3DFORMAT display;
        DWORD usage;
        D3DRESOURCETYPE resource;
        D3DFORMAT format;
        HRESULT expected;
    };
    // The two short names keep the rows readable; only the last two rows use another display
    // format or device type.
    const D3DDEVTYPE hal = D3DDEVTYPE_HAL;
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8;
    // D3DOK_NOAUTOGEN is a success code, so a SUCCEEDED test could not tell it from D3D_OK. The
    // row with DXT1 and automatic mipmaps needs the exact comparison made below. Buffers accept
    // only their own kinds of format: a vertex buffer refuses A8R8G8B8, and a texture refuses
    // INDEX16.
    const Case cases[] = {
        {hal, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {hal, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {hal, x8, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {hal, x8, 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {hal, x8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {hal, x8, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_R32F, D3D_OK},
        {hal, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {hal, x8, D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {hal, x8, 0, D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX16, D3D_OK},
        {hal, x8, 0, D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX32, D3D_OK},
        {hal, x8, 0, D3DRTYPE_VERTEXBUFFER, D3DFMT_VERTEXDATA, D3D_OK},
        // A compressed format draws no mipmaps of its own.
        {hal, x8, D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DOK_NOAUTOGEN},
        {hal, x8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {hal, x8, D3DUSAGE_RENDERTARGET, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {hal, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {hal, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_VOLUMETEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {hal, x8, 0, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {hal, x8, 0, D3DRTYPE_VERTEXBUFFER, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {hal, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_INDEX16, D3DERR_NOTAVAILABLE},
        {hal, x8, 0, D3DRTYPE_TEXTURE, kUnknownFormat, D3DERR_NOTAVAILABLE},
        {hal, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_REF, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
    };
    // Usage is a set of flags and prints in hexadecimal; the stream is switched back to decimal,
    // or the resource and format after it would print in hexadecimal too.
    for (const Case& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, c.type, c.display, c.usage, c.resource, c.format), c.expected)
            << "type " << c.type << " display " << c.display << " usage 0x" << std::hex << c.usage << std::dec
            << " resource " << c.resource << " format " << c.format;
}

TEST_P(ObjectAnswers, MultisampleAndDepthMatch)
{
    struct Samples
    {
        D3DDEVTYPE type;
        D3DFORMAT format;
        D3DMULTISAMPLE_TYPE samples;
        HRESULT expected;
        // The number of quality levels the call must write, which is 0 for each refused row.
        DWORD levels;
    };
    // No multisampling still counts as one quality level, for colour and depth formats alike. DXT1
    // is refused even then, since it cannot be drawn to. Sample counts end at 16, so 17 is an
    // invalid call and not just an unavailable one.
    const Samples samples[] = {
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, D3D_OK, 1},
        {D3DDEVTYPE_HAL, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, D3D_OK, 1},
        {D3DDEVTYPE_HAL, D3DFMT_DXT1, D3DMULTISAMPLE_NONE, D3DERR_NOTAVAILABLE, 0},
        {D3DDEVTYPE_HAL, kUnknownFormat, D3DMULTISAMPLE_NONE, D3DERR_NOTAVAILABLE, 0},
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_TYPE(17), D3DERR_INVALIDCALL, 0},
        {D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, D3DERR_NOTAVAILABLE, 0},
    };
    for (const Samples& c : samples)
    {
        // Starts at a value no row expects, so a call that returns without writing the level count
        // fails the check below, also when it refuses.
        DWORD levels = 99;
        EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, c.type, c.format, TRUE, c.samples, &levels), c.expected)
            << "type " << c.type << " format " << c.format << " samples " << c.samples;
        EXPECT_EQ(levels, c.levels) << "format " << c.format << " samples " << c.samples;
    }

    struct Match
    {
        D3DDEVTYPE type;
        D3DFORMAT display;
        D3DFORMAT target;
        D3DFORMAT depth;
        HRESULT expected;
    };
    // The first two rows show that the target need not equal the display format: R5G6B5 with D16
    // passes on an X8R8G8B8 display. Each refused row then has one wrong part: a colour format as
    // depth, a compressed target, a display with alpha, or the reference device.
    const Match matches[] = {
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3D_OK},
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D16, D3D_OK},
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
    };
    for (const Match& c : matches)
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, c.type, c.display, c.target, c.depth), c.expected)
            << "type " << c.type << " display " << c.display << " target " << c.target << " depth " << c.depth;
}

// Takes the desktop's own format as the starting point, so the mode checks hold on whatever
// display the machine has.
TEST_P(ObjectAnswers, ModesAndCaps)
{
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    const UINT count = d3d->GetAdapterModeCount(0, desktop.Format);
    // Must be fatal: count is unsigned, so with no modes the count - 1 below would wrap round to
    // the largest UINT.
    ASSERT_GT(count, 0u);
    D3DDISPLAYMODE mode{};
    // Valid indexes run from 0 to count - 1. With 5 modes, index 4 succeeds and index 5, tried
    // below, is an invalid call.
    EXPECT_EQ(d3d->EnumAdapterModes(0, desktop.Format, count - 1, &mode), D3D_OK);
    // The mode began zeroed, so a matching format shows that the call really filled it in.
    EXPECT_EQ(mode.Format, desktop.Format);
    EXPECT_EQ(d3d->EnumAdapterModes(0, desktop.Format, count, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->EnumAdapterModes(0, desktop.Format, 0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->EnumAdapterModes(1, desktop.Format, 0, &mode), D3DERR_INVALIDCALL);
    // No display mode holds alpha.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    // Index 0 is already past the end of an empty list, yet the answer is "not available" and not
    // "invalid call": the format is judged before the index.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_A8R8G8B8, 0, &mode), D3DERR_NOTAVAILABLE);

    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_GT(caps.MaxTextureWidth, 0u);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
    D3DADAPTER_IDENTIFIER9 identifier{};
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    // Compared as a std::string so that the text is tested; comparing the array with a literal
    // would compare addresses.
    EXPECT_NE(std::string(identifier.Description), "");
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
}

// Among the refused rows only the reference device is "not available"; bad flags and bad
// presentation parameters are all invalid calls.
TEST_P(ObjectAnswers, CreateDeviceChecksItsParameters)
{
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    struct Case
    {
        const char* name;
        D3DDEVTYPE type;
        DWORD flags;
        // A plain function pointer, which only lambdas without captures convert to. That is why
        // the caps arrive as an argument instead of being captured.
        void (*change)(D3DPRESENT_PARAMETERS&, const D3DCAPS9&);
        HRESULT expected;
    };
    const DWORD hardware = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Exactly one kind of vertex processing must be chosen, so both none and two are refused.
    // Direct3D 9 allows at most three back buffers, hence the row with four. A refresh rate
    // belongs to full screen only, so 60 is wrong in a window.
    const Case cases[] = {
        {"good", D3DDEVTYPE_HAL, hardware, [](D3DPRESENT_PARAMETERS&, const D3DCAPS9&) {}, D3D_OK},
        {"reference device", D3DDEVTYPE_REF, hardware, [](D3DPRESENT_PARAMETERS&, const D3DCAPS9&) {},
         D3DERR_NOTAVAILABLE},
        {"no vertex processing", D3DDEVTYPE_HAL, 0, [](D3DPRESENT_PARAMETERS&, const D3DCAPS9&) {},
         D3DERR_INVALIDCALL},
        {"two vertex processings", D3DDEVTYPE_HAL, hardware | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS&, const D3DCAPS9&) {}, D3DERR_INVALIDCALL},
        {"four back buffers", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) { p.BackBufferCount = 4; }, D3DERR_INVALIDCALL},
        {"no swap effect", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) { p.SwapEffect = D3DSWAPEFFECT(0); }, D3DERR_INVALIDCALL},
        {"windowed refresh rate", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) { p.FullScreen_RefreshRateInHz = 60; }, D3DERR_INVALIDCALL},
        {"alpha-only back buffer", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) { p.BackBufferFormat = D3DFMT_A8; }, D3DERR_INVALIDCALL},
        {"float back buffer", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) { p.BackBufferFormat = D3DFMT_R32F; }, D3DERR_INVALIDCALL},
        {"colour depth buffer", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) { p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; },
         D3DERR_INVALIDCALL},
        {"wider than a texture", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9& c) { p.BackBufferWidth = c.MaxTextureWidth + 1; },
         D3DERR_INVALIDCALL},
        {"full screen without such a mode", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) {
             // Full screen needs a display mode of exactly the requested size, and 1001 by 701 is
             // chosen as one that no adapter is expected to list.
             p.Windowed = FALSE;
             p.BackBufferWidth = 1001;
             p.BackBufferHeight = 701;
         },
         D3DERR_INVALIDCALL},
        {"multisampled and copied", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) {
             p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
             p.SwapEffect = D3DSWAPEFFECT_COPY;
         },
         D3DERR_INVALIDCALL},
        {"more samples than there are", D3DDEVTYPE_HAL, hardware,
         [](D3DPRESENT_PARAMETERS& p, const D3DCAPS9&) { p.MultiSampleType = D3DMULTISAMPLE_TYPE(17); },
         D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        // Built anew for each row, because CreateDevice writes into the parameters it is given,
        // and one row's change must not reach the next.
        D3DPRESENT_PARAMETERS parameters = Windowed(16);
        c.change(parameters, caps);
        // A non-null address that is not a device. It is never used as one; it is there so that a
        // refusal which leaves the pointer untouched is caught by the null check below, which a
        // null start would hide.
        IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(&parameters);
        EXPECT_EQ(d3d->CreateDevice(0, c.type, nullptr, c.flags, &parameters, &device), c.expected) << c.name;
        if (device != nullptr && SUCCEEDED(c.expected))
            device->Release();
        else
            EXPECT_EQ(device, nullptr) << c.name << ": a refused device hands back no pointer";
    }
}

// The parameters go both ways: CreateDevice replaces an unknown format with the desktop's and a
// back-buffer count of 0 with 1, and the caller reads the result in the same structure.
TEST_P(ObjectAnswers, CreateDeviceCompletesWhatItWasNotTold)
{
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    D3DPRESENT_PARAMETERS parameters = Windowed(16);
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.BackBufferCount = 0;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    EXPECT_EQ(parameters.BackBufferFormat, desktop.Format);
    EXPECT_EQ(parameters.BackBufferCount, 1u);
    device->Release();
}

// A reset to parameters the adapter refuses leaves the device waiting for
// another reset; one with good parameters brings it back.
TEST_P(ObjectAnswers, ResetChecksParametersAsCreateDeviceDoes)
{
    // The device starts at 16 by 16 and is later reset to 32 by 32, so the final width tells a
    // real reset from one that only reported success.
    D3DPRESENT_PARAMETERS parameters = Windowed(16);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    const std::vector<void (*)(D3DPRESENT_PARAMETERS&)> refused = {
        [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_A8; },
        [](D3DPRESENT_PARAMETERS& p) { p.SwapEffect = D3DSWAPEFFECT(7); },
        [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_X8R8G8B8; },
        [](D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 5; },
    };
    // All cases run on one device with no good reset in between. The first shows a working device
    // becoming lost to its caller; the later ones show that another refused reset does not bring
    // it back.
    for (size_t i = 0; i < refused.size(); ++i)
    {
        D3DPRESENT_PARAMETERS bad = Windowed(32);
        refused[i](bad);
        EXPECT_EQ(device->Reset(&bad), D3DERR_INVALIDCALL) << "case " << i;
        EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << "case " << i;
    }
    D3DPRESENT_PARAMETERS good = Windowed(32);
    // Reset completes the parameters as CreateDevice does, so a count of 0 must come back as 1.
    good.BackBufferCount = 0;
    EXPECT_EQ(device->Reset(&good), D3D_OK);
    EXPECT_EQ(good.BackBufferCount, 1u);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    // GetBackBuffer hands out a reference of its own, which is given back before the device is
    // released.
    back->Release();
    device->Release();
}

// Runs each test once per back end. The string serves both as the argument of
// Direct3DCreate9Backend and as the test's name suffix, so a new entry must be unique and contain
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EachBackEnd, ObjectAnswers, testing::Values("null", "gl"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace

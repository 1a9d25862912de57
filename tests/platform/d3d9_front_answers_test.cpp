// Answers the device front gives the same on every back end: query marks and
// what a query answers before, between and after them and on a lost device;
// copies of a surface
// onto itself, of depth surfaces and out of multisampled targets; the index
// values of indexed draws in every pool; a compiled program read once on its
// way into the back end. Each table runs on the null and the gl back end.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_program_record.h"

#include "kit/gl_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test runs once per back end named by the parameter, on a device of its own: SetUp makes the
// Direct3D object first and the device from it, TearDown releases them in reverse. Target and
// Depth make the surfaces a test needs and hand their one reference to the caller. Wait turns the
// polling of a query into one final result, so the tables can compare it directly.
class FrontAnswers : public testing::TestWithParam<const char*>
{
protected:
    // Side of the back buffer and of the full-size surfaces. The copy rectangles end at 16, and
    // the pixel read back lies in column 6 of row 5, so a smaller side would put them outside.
    static constexpr UINT kSide = 16;

    void SetUp() override
    {
        d3d = Direct3DCreate9Backend(GetParam());
        // A failed ASSERT here ends SetUp and skips the test body, yet googletest still calls
        // TearDown, which is why both pointers are tested for null there.
        ASSERT_NE(d3d, nullptr) << "the " << GetParam() << " back end cannot start";
        ASSERT_EQ(GlKit::CreateDevice(d3d, kSide, kSide, &device), D3D_OK);
    }

    void TearDown() override
    {
        // The device goes first, because it was made from the Direct3D object.
        if (device != nullptr)
            device->Release();
        if (d3d != nullptr)
            d3d->Release();
    }

    IDirect3DSurface9* Target(UINT side, D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE)
    {
        IDirect3DSurface9* target = nullptr;
        // EXPECT records a failure and goes on, since ASSERT cannot be used in a function that
        // returns a value. A caller that uses the surface has to reckon with null after a failure.
        EXPECT_EQ(device->CreateRenderTarget(side, side, D3DFMT_A8R8G8B8, samples, 0, FALSE, &target, nullptr),
                  D3D_OK);
        return target;
    }

    IDirect3DSurface9* Depth(UINT side, D3DFORMAT format = D3DFMT_D24S8)
    {
        IDirect3DSurface9* depth = nullptr;
        EXPECT_EQ(device->CreateDepthStencilSurface(side, side, format, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                                    nullptr),
                  D3D_OK);
        return depth;
    }

    // GetData until the query stops answering S_FALSE.
    static HRESULT Wait(IDirect3DQuery9* query, void* data, DWORD size)
    {
        // Starting at S_FALSE makes the loop call GetData at least once. Any other result, an
        // error included, ends it.
        HRESULT hr = S_FALSE;
        // The bound turns a query that never finishes into a plain S_FALSE, which fails the
        // caller's comparison instead of hanging the run. D3DGETDATA_FLUSH sends queued commands
        // on, so that the result can arrive while polling.
        for (int poll = 0; poll < 100000 && hr == S_FALSE; ++poll)
            hr = query->GetData(data, size, D3DGETDATA_FLUSH);
        return hr;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// What GetData answers after these marks: only an END gives it something to
// answer; before it, and between a BEGIN and its END, GetData is refused. A
// mark the type does not take is refused and changes nothing.
TEST_P(FrontAnswers, QueriesAnswerByTheirMarks)
{
    struct Case
    {
        const char* what;
        D3DQUERYTYPE type;
        std::vector<DWORD> marks;
        // Result of the last Issue alone; the results of earlier marks are overwritten. With no
        // marks it stays D3D_OK.
        HRESULT lastMark;
        HRESULT answer;
        // Compared only where the answer is S_OK. A refused GetData has no value to check.
        DWORD value;
    };
    // The same marks can end differently by type. For END then BEGIN, an event refuses the BEGIN
    // and still answers TRUE from its END, while an occlusion query accepts the BEGIN, opens a new
    // count and has no answer until the next END. Nothing is drawn in between, so an ended
    // occlusion query counts 0.
    const Case cases[] = {
        {"an event never issued", D3DQUERYTYPE_EVENT, {}, D3D_OK, D3DERR_INVALIDCALL, 0},
        {"an occlusion query never issued", D3DQUERYTYPE_OCCLUSION, {}, D3D_OK, D3DERR_INVALIDCALL, 0},
        {"an occlusion query begun", D3DQUERYTYPE_OCCLUSION, {D3DISSUE_BEGIN}, D3D_OK, D3DERR_INVALIDCALL, 0},
        {"an occlusion query begun twice", D3DQUERYTYPE_OCCLUSION, {D3DISSUE_BEGIN, D3DISSUE_BEGIN}, D3D_OK,
         D3DERR_INVALIDCALL, 0},
        {"an occlusion query begun and ended", D3DQUERYTYPE_OCCLUSION, {D3DISSUE_BEGIN, D3DISSUE_END}, D3D_OK, S_OK,
         0},
        {"an occlusion query ended without a begin", D3DQUERYTYPE_OCCLUSION, {D3DISSUE_END}, D3D_OK, S_OK, 0},
        {"an event ended", D3DQUERYTYPE_EVENT, {D3DISSUE_END}, D3D_OK, S_OK, TRUE},
        {"an event begun", D3DQUERYTYPE_EVENT, {D3DISSUE_BEGIN}, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, 0},
        {"an event ended, then begun", D3DQUERYTYPE_EVENT, {D3DISSUE_END, D3DISSUE_BEGIN}, D3DERR_INVALIDCALL, S_OK,
         TRUE},
        {"an event with both marks at once", D3DQUERYTYPE_EVENT, {D3DISSUE_BEGIN | D3DISSUE_END},
         D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, 0},
        {"an occlusion query with no mark", D3DQUERYTYPE_OCCLUSION, {0}, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, 0},
        {"an occlusion query with both marks at once", D3DQUERYTYPE_OCCLUSION, {D3DISSUE_BEGIN | D3DISSUE_END},
         D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, 0},
        {"an occlusion query ended, then begun again", D3DQUERYTYPE_OCCLUSION, {D3DISSUE_END, D3DISSUE_BEGIN},
         D3D_OK, D3DERR_INVALIDCALL, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IDirect3DQuery9* query = nullptr;
        // A new query for each case keeps the marks of one row from reaching the next.
        ASSERT_EQ(device->CreateQuery(c.type, &query), D3D_OK);
        // An event answers with a BOOL and an occlusion query with a DWORD, both of four bytes, so
        // one DWORD receives either.
        EXPECT_EQ(query->GetDataSize(), 4u);
        HRESULT marked = D3D_OK;
        for (DWORD mark : c.marks)
            marked = query->Issue(mark);
        EXPECT_EQ(marked, c.lastMark);
        // The fill equals neither 0 nor TRUE, so an S_OK that wrote nothing fails the comparison
        // below.
        DWORD value = 0xDDDDDDDDu;
        EXPECT_EQ(Wait(query, &value, sizeof value), c.answer);
        if (c.answer == S_OK)
        {
            EXPECT_EQ(value, c.value);
            // The answer stays until the next mark.
            value = 0xDDDDDDDDu;
            // One call without the flush flag has to do here: the result has arrived already, so
            // S_FALSE would be wrong.
            EXPECT_EQ(query->GetData(&value, sizeof value, 0), S_OK);
            EXPECT_EQ(value, c.value);
        }
        query->Release();
    }
}

TEST_P(FrontAnswers, QueryBuffersHoldTheAnswerOrAreNone)
{
    struct Case
    {
        const char* what;
        bool buffer;
        DWORD size;
        HRESULT answer;
    };
    // Buffer and size must both be there or both be absent. The answer is four bytes long: 4 and 8
    // take it, 2 is refused instead of getting half of it, and a pointer with size 0 or a size
    // with no pointer is refused too.
    const Case cases[] = {
        {"no buffer", false, 0, S_OK},
        {"a buffer of the answer's size", true, 4, S_OK},
        {"a larger buffer", true, 8, S_OK},
        {"a buffer too small", true, 2, D3DERR_INVALIDCALL},
        {"a buffer of no size", true, 0, D3DERR_INVALIDCALL},
        {"a size without a buffer", false, 4, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IDirect3DQuery9* query = nullptr;
        ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
        // The END makes the query able to answer, so a refusal below can only come from the buffer
        // or its size.
        ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
        // Eight bytes, so the row with the larger buffer stays inside the array.
        DWORD words[2] = {0, 0};
        EXPECT_EQ(Wait(query, c.buffer ? words : nullptr, c.size), c.answer);
        query->Release();
    }
}

// While the device is lost (a Reset refused for a live default-pool target)
// every query answers D3DERR_DEVICELOST; after a good Reset the answer it had
// comes back.
TEST_P(FrontAnswers, QueriesOfALostDeviceAnswerDeviceLost)
{
    // One query with an answer and one never marked: on a working device they answer differently,
    // on a lost one they must answer the same.
    IDirect3DQuery9* answered = nullptr;
    IDirect3DQuery9* unissued = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &answered), D3D_OK);
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &unissued), D3D_OK);
    ASSERT_EQ(answered->Issue(D3DISSUE_END), D3D_OK);
    BOOL done = FALSE;
    // Waiting here makes the answer final before the device is lost, so a later S_FALSE cannot be
    // blamed on pending work.
    ASSERT_EQ(Wait(answered, &done, sizeof done), S_OK);
    // A render target lives in the default pool, and Reset is refused while such a resource is
    // still held.
    IDirect3DSurface9* held = Target(kSide);
    D3DPRESENT_PARAMETERS parameters = GlKit::PresentParameters(kSide, kSide);
    ASSERT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL);
    ASSERT_NE(device->TestCooperativeLevel(), D3D_OK);
    // Cleared so that the TRUE expected at the end cannot be left over from the wait above.
    done = FALSE;
    DWORD count = 0;
    EXPECT_EQ(answered->GetData(&done, sizeof done, 0), D3DERR_DEVICELOST);
    // Asking without a buffer succeeds on a working device, but the loss comes first here as well.
    EXPECT_EQ(answered->GetData(nullptr, 0, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
    // This query would answer D3DERR_INVALIDCALL for its missing END; the lost device takes
    // precedence over that.
    EXPECT_EQ(unissued->GetData(&count, sizeof count, 0), D3DERR_DEVICELOST);
    held->Release();
    // Filled in afresh, because Reset takes the structure by a writable pointer and the refused
    // call had it already.
    parameters = GlKit::PresentParameters(kSide, kSide);
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    // No new END is issued, so the answer must have been kept across the Reset.
    EXPECT_EQ(answered->GetData(&done, sizeof done, 0), S_OK);
    EXPECT_EQ(done, TRUE);
    // The unmarked query is back to its own refusal; the Reset gave it nothing to answer.
    EXPECT_EQ(unissued->GetData(&count, sizeof count, 0), D3DERR_INVALIDCALL);
    answered->Release();
    unissued->Release();
}

// StretchRect never copies a surface onto itself, and copies a depth-stencil
// surface only whole into another of its format, size and samples.
TEST_P(FrontAnswers, CopiesBetweenSurfacesFollowOneRule)
{
    IDirect3DSurface9* target = Target(kSide);
    IDirect3DSurface9* otherTarget = Target(kSide);
    IDirect3DSurface9* depth = Depth(kSide);
    IDirect3DSurface9* otherDepth = Depth(kSide);
    IDirect3DSurface9* smallDepth = Depth(kSide / 2);
    IDirect3DSurface9* shallowDepth = Depth(kSide, D3DFMT_D16);
    // All three rectangles are 8 x 8, so no case involves scaling. Right and bottom edges are
    // exclusive: left and right meet at the corner (8, 8) and share no pixel, while left and
    // overlapping share the 4 x 4 square from (4, 4) to (8, 8).
    const RECT left{0, 0, 8, 8};
    const RECT right{8, 8, 16, 16};
    const RECT overlapping{4, 4, 12, 12};
    struct Case
    {
        const char* what;
        IDirect3DSurface9* from;
        // Null stands for the whole surface, on either side of the copy.
        const RECT* fromRect;
        IDirect3DSurface9* to;
        const RECT* toRect;
        HRESULT answer;
    };
    // The refused depth rows each change one thing in the accepted whole copy: a rectangle, the
    // size, the format or the kind of the other surface. A target is refused onto itself even
    // where the two parts share no pixel.
    const Case cases[] = {
        {"a target into another", target, nullptr, otherTarget, nullptr, D3D_OK},
        {"a target onto itself", target, nullptr, target, nullptr, D3DERR_INVALIDCALL},
        {"a target onto a part of itself apart", target, &left, target, &right, D3DERR_INVALIDCALL},
        {"a target onto a part of itself overlapping", target, &left, target, &overlapping, D3DERR_INVALIDCALL},
        {"a whole depth surface into another", depth, nullptr, otherDepth, nullptr, D3D_OK},
        {"a depth surface onto itself", depth, nullptr, depth, nullptr, D3DERR_INVALIDCALL},
        {"a part of a depth surface", depth, &left, otherDepth, nullptr, D3DERR_INVALIDCALL},
        {"a depth surface into a part of another", depth, nullptr, otherDepth, &left, D3DERR_INVALIDCALL},
        {"a depth surface into a smaller one", depth, nullptr, smallDepth, nullptr, D3DERR_INVALIDCALL},
        {"a depth surface into another format", depth, nullptr, shallowDepth, nullptr, D3DERR_INVALIDCALL},
        {"a depth surface into a target", depth, nullptr, target, nullptr, D3DERR_INVALIDCALL},
        {"a target into a depth surface", target, nullptr, depth, nullptr, D3DERR_INVALIDCALL},
    };
    // No scene is open here, as Direct3D 9 demands for copies of depth-stencil surfaces.
    for (const Case& c : cases)
        EXPECT_EQ(device->StretchRect(c.from, c.fromRect, c.to, c.toRect, D3DTEXF_NONE), c.answer) << c.what;
    for (IDirect3DSurface9* surface : {target, otherTarget, depth, otherDepth, smallDepth, shallowDepth})
        surface->Release();
}

TEST_P(FrontAnswers, MultisampledTargetsReadBackResolved)
{
    DWORD qualities = 0;
    if (d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                        &qualities) != D3D_OK)
        GTEST_SKIP() << "no 4-sample targets on this back end here";
    // The single-sample target runs the same steps without a resolve and so serves as the
    // reference for the 4-sample one.
    for (D3DMULTISAMPLE_TYPE samples : {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES})
    {
        SCOPED_TRACE(samples);
        IDirect3DSurface9* target = Target(kSide, samples);
        ASSERT_NE(target, nullptr);
        // One colour over the whole target gives all samples of a pixel the same value. Averaging
        // them cannot change it, which allows an exact comparison below.
        ASSERT_EQ(device->ColorFill(target, nullptr, 0xff3366cc), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData needs a system memory surface of the target's size and format.
        ASSERT_EQ(device->CreateOffscreenPlainSurface(kSide, kSide, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        DWORD pixel = 0;
        // Column 6 of row 5 at four bytes a pixel is byte 5 * Pitch + 24. Rows are stepped by
        // Pitch, since they may be longer than the 64 bytes of their pixels.
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + 5 * locked.Pitch + 6 * 4, 4);
        copy->UnlockRect();
        EXPECT_EQ(pixel, 0xff3366ccu);
        copy->Release();
        target->Release();
    }
}

// The indices an indexed draw reads lie in its declared vertex range, in
// whichever pool its index buffer lives.
TEST_P(FrontAnswers, IndexValuesAreCheckedInEveryPool)
{
    // Six vertices of XYZRHW | DIFFUSE (20 bytes); the triangles 0 1 2 | 3 4 5 | 0 1 5.
    IDirect3DVertexBuffer9* vertices = nullptr;
    // The vertices are never filled in: the results checked here depend on the indices, not on
    // what is drawn.
    ASSERT_EQ(device->CreateVertexBuffer(6 * 20, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    const uint16_t list[9] = {0, 1, 2, 3, 4, 5, 0, 1, 5};
    struct Draw
    {
        // minIndex and vertexCount declare the range minIndex to minIndex + vertexCount - 1.
        // startIndex counts indices, not bytes, and each primitive reads three of them.
        UINT minIndex, vertexCount, startIndex, primitives;
        HRESULT answer;
    };
    // Row two reads 3 4 5 and declares 3 to 5, so it just fits. Row three reads 0 to 5 but
    // declares 0 to 2. Row four declares 1 to 5 and reads 0 1 2. The last starts at the seventh
    // index, reads 0 1 5 and declares only 0 to 4.
    const Draw draws[] = {
        {0, 6, 0, 3, D3D_OK},
        {3, 3, 3, 1, D3D_OK},
        {0, 3, 0, 2, D3DERR_INVALIDCALL},  // index 3 and up
        {1, 5, 0, 1, D3DERR_INVALIDCALL},  // index 0
        {0, 5, 6, 1, D3DERR_INVALIDCALL},  // index 5
    };
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, vertices, 0, 20);
    for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM})
    {
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(sizeof list, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool, &indices, nullptr),
                  D3D_OK);
        void* bytes = nullptr;
        // Offset 0 with size 0 locks the whole buffer.
        ASSERT_EQ(indices->Lock(0, 0, &bytes, 0), D3D_OK);
        std::memcpy(bytes, list, sizeof list);
        ASSERT_EQ(indices->Unlock(), D3D_OK);
        device->SetIndices(indices);
        device->BeginScene();
        for (const Draw& d : draws)
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, d.minIndex, d.vertexCount, d.startIndex,
                                                   d.primitives),
                      d.answer)
                << "pool " << pool << ", vertices " << d.minIndex << " + " << d.vertexCount << ", indices from "
                << d.startIndex;
        device->EndScene();
        // Unbound before the release, so the device holds no reference to this buffer when the
        // next pool's turn comes.
        device->SetIndices(nullptr);
        indices->Release();
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

// The front reads and checks a compiled program once; the back end makes
// its program from what the front read.
TEST_P(FrontAnswers, AProgramRecordIsReadOnce)
{
    const std::vector<uint8_t> bytes = GlKit::ScreenVertexBytes();
    // Only the difference is compared, because the counter may have moved before this test.
    const uint64_t before = ProgramRecordReads();
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(bytes.data()), &shader), D3D_OK);
    // A back end that read the record again for itself would make this 2.
    EXPECT_EQ(ProgramRecordReads() - before, 1u);
    UINT size = 0;
    // With a null buffer GetFunction only reports the size in bytes; the second call copies the
    // program.
    ASSERT_EQ(shader->GetFunction(nullptr, &size), D3D_OK);
    ASSERT_EQ(size, bytes.size());
    std::vector<uint8_t> kept(size);
    ASSERT_EQ(shader->GetFunction(kept.data(), &size), D3D_OK);
    EXPECT_EQ(kept, bytes);
    shader->Release();
}

// The lambda names the instances by back end, so a failure reads as .../gl instead of .../1.
INSTANTIATE_TEST_SUITE_P(EachBackEnd, FrontAnswers, testing::Values("null", "gl"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace

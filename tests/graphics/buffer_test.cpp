// Buffers made through the graphics service with their byte count, the
// font-buffer pool, the index stream and the standard vertex declarations.

#include "graphics/shader_test_support.h"

#include "kernel/zp_globals.h"

#include <array>

using namespace graphics_test;

namespace {

// One expected row, used as an answer key for the standard declarations. The id is the index into
// both decls and declPrograms, so the order of rows in the table carries no meaning. The elements
// leave out the closing end marker, and the stride has to equal the summed sizes of the listed
// types.
struct DeclRow
{
    int32_t id;
    uint32_t flags;
    uint32_t stride;
    const char* source;
    const char* defines;
    // type, usage, usage index per element, in offset order
    std::vector<std::array<int, 3>> elements;
};

// Row 3 worked through: one four-float position (16 bytes), a packed colour (4) and two float
// pairs (8 each) give 16 + 4 + 8 + 8 = 36, its stride. A changed element needs the stride changed
// with it, or the final offset check fails.
const DeclRow kDecls[] = {
    {0, 5, 20, "TransformedVS", "COLOR", {{3, 0, 0}, {4, 10, 0}}},
    {1, 9, 24, "TransformedVS", "TEXTURE", {{3, 0, 0}, {1, 5, 0}}},
    {2, 13, 28, "TransformedVS", "COLOR,TEXTURE", {{3, 0, 0}, {4, 10, 0}, {1, 5, 0}}},
    {3, 29, 36, "TransformedVS", "COLOR,TEXTURE,TEXTURE2", {{3, 0, 0}, {4, 10, 0}, {1, 5, 0}, {1, 5, 1}}},
    {4, 0, 12, "DirectVS", "", {{2, 0, 0}}},
    {5, 4, 16, "DirectVS", "COLOR", {{2, 0, 0}, {4, 10, 0}}},
    {6, 8, 20, "DirectVS", "TEXTURE", {{2, 0, 0}, {1, 5, 0}}},
    {7, 24, 28, "DirectVS", "TEXTURE,TEXTURE2", {{2, 0, 0}, {1, 5, 0}, {1, 5, 1}}},
    {8, 12, 24, "DirectVS", "COLOR,TEXTURE", {{2, 0, 0}, {4, 10, 0}, {1, 5, 0}}},
    {9, 6, 28, "DirectVS", "NORMAL,COLOR", {{2, 0, 0}, {2, 3, 0}, {4, 10, 0}}},
    {10, 14, 36, "DirectVS", "NORMAL,COLOR,TEXTURE", {{2, 0, 0}, {2, 3, 0}, {4, 10, 0}, {1, 5, 0}}},
};

// Sizes drive the running offset in the declaration test. The default of 4 serves the packed
// colour, the one type in kDecls without a case here; a new type of another size needs its own
// case, or the offsets after it come out wrong.
uint32_t TypeBytes(int type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT2:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    default:
        return 4;
    }
}

} // namespace

TEST_F(ShaderService, InitMakesEveryStandardDeclarationWithItsProgramWithoutErrors)
{
    // The service the fixture already holds goes first, so that the log capture is in place before
    // the new one starts and its start-up lines can be examined.
    delete graphics;
    LogCapture log;
    ASSERT_TRUE(StartService());
    for (const std::string& line : log.Lines())
    {
        if (line.find("[EE]") != std::string::npos)
        {
            // Error lines are tolerated when the shared helper recognises them, so a new start-up
            // error makes this test fail and prints the line.
            EXPECT_TRUE(ExpectedStartUpError(line)) << line;
        }
    }
    for (const DeclRow& row : kDecls)
    {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(StandardVertexDeclFlags(row.id), row.flags);
        ShaderProgram* program = State().buffers.declPrograms[row.id];
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(std::string(program->GetName().GetText()), std::string("system\\shaders\\") + row.source + ".fx");
        EXPECT_STREQ(program->GetDefines().GetText(), row.defines);
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH];
        // In and out value: it goes in as the capacity of the array and comes back as the number
        // of elements written.
        uint32_t count = MAXD3DDECLLENGTH;
        ASSERT_TRUE(State().buffers.decls[row.id].GetElements(elements, count));
        // The extra one is the end marker that closes a Direct3D declaration. ASSERT is needed
        // here because the loop below indexes the array by the row's element count.
        ASSERT_EQ(count, row.elements.size() + 1);
        uint32_t offset = 0;
        for (size_t i = 0; i < row.elements.size(); ++i)
        {
            EXPECT_EQ(elements[i].Stream, 0);
            // Elements are packed without gaps. For id 2 the offsets are 0, 16 and 20, and the sum
            // ends at 28.
            EXPECT_EQ(elements[i].Offset, offset);
            EXPECT_EQ(elements[i].Method, D3DDECLMETHOD_DEFAULT);
            EXPECT_EQ(elements[i].Type, row.elements[i][0]);
            EXPECT_EQ(elements[i].Usage, row.elements[i][1]);
            EXPECT_EQ(elements[i].UsageIndex, row.elements[i][2]);
            offset += TypeBytes(row.elements[i][0]);
        }
        // Stream 0xFF is how Direct3D marks the end of a declaration.
        EXPECT_EQ(elements[count - 1].Stream, 0xFF);
        EXPECT_EQ(offset, row.stride);
    }
}

TEST_F(ShaderService, SetVertexDeclByIdAppliesTheDeclarationAndBindsItsProgram)
{
    Trace();
    graphics->SetVertexDeclById(2);
    IDirect3DVertexDeclaration9* current = nullptr;
    // Direct3D getters add a reference to what they return, hence the Release below. It is guarded
    // because the EXPECT between them does not stop the test on a null pointer.
    ASSERT_EQ(graphics->GetDevice()->GetVertexDeclaration(&current), D3D_OK);
    EXPECT_EQ(current, State().buffers.decls[2].GetDeclaration());
    if (current)
        current->Release();
    ShaderProgram* program = graphics->GetShaderLibrary()->GetCurrentVertexProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_STREQ(program->GetName().GetText(), "system\\shaders\\TransformedVS.fx");
    EXPECT_STREQ(program->GetDefines().GetText(), "COLOR,TEXTURE");
    // SetVertexDecl leaves the program alone.
    graphics->SetVertexDecl(6);
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentVertexProgram(), program);
    // Ids 11 and -1 lie just outside the table's range of 0 to 10 and must not reach the device.
    // The two counted calls are therefore those for ids 2 and 6.
    graphics->SetVertexDecl(11);
    graphics->SetVertexDeclById(-1);
    EXPECT_EQ(TraceCount("SetVertexDeclaration("), 2u);
}

TEST_F(ShaderService, ByteCountFollowsCreationAndReleaseAndNeverWraps)
{
    // The count is global and may already hold other buffers, so the checks are made relative to
    // this value.
    uint32_t start = g_d3dBufferBytes;
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(graphics->CreateVertexBuffer(1000, 0, 0, D3DPOOL_MANAGED, vertices, __FILE__, __LINE__), D3D_OK);
    EXPECT_EQ(g_d3dBufferBytes, start + 1000);
    // A held buffer is released first: the count does not grow twice.
    IDirect3DVertexBuffer9* first = vertices;
    // The variable still holds the 1000-byte buffer. Its bytes are taken off before the 600 are
    // added, which gives start + 600 and not start + 1600.
    ASSERT_EQ(graphics->CreateVertexBuffer(600, 0, 0, D3DPOOL_MANAGED, vertices, __FILE__, __LINE__), D3D_OK);
    EXPECT_NE(vertices, nullptr);
    (void)first;
    EXPECT_EQ(g_d3dBufferBytes, start + 600);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(graphics->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, indices, __FILE__, __LINE__),
              D3D_OK);
    // Vertex and index buffers share one count: 600 + 64 = 664.
    EXPECT_EQ(g_d3dBufferBytes, start + 664);
    graphics->ReleaseIndexBuffer(indices);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(g_d3dBufferBytes, start + 600);
    // Released with less in the count than the buffer's size: the count
    // stops at 0.
    g_d3dBufferBytes = 100;
    // The buffer has 600 bytes and the count says 100. Plain unsigned subtraction would give
    // 4294966796 here.
    graphics->ReleaseVertexBuffer(vertices);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(g_d3dBufferBytes, 0u);
    // The first release set the pointer to null, so this second one has nothing to release or
    // subtract.
    graphics->ReleaseVertexBuffer(vertices);
    EXPECT_EQ(g_d3dBufferBytes, 0u);
}

// A handle is the index of a slot in the pool. Releasing marks the slot free and keeps its vertex
// buffer, and the next request takes a free slot before the pool grows.
TEST_F(ShaderService, FontBuffersAreReusedByHandle)
{
    EXPECT_EQ(graphics->NewFontBuffer(), 0);
    EXPECT_EQ(graphics->NewFontBuffer(), 1);
    EXPECT_EQ(graphics->NewFontBuffer(), 2);
    FontBufferSlot* slot = graphics->GetFontBufferSlot(2);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->buffer, nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    slot->buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 43008u);
    EXPECT_EQ(desc.Usage, uint32_t(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    IDirect3DVertexBuffer9* kept = slot->buffer;
    // A non-zero fill level, so that the reset to 0 made by the release can be seen.
    slot->used = 40;
    graphics->ReleaseFontBuffer(2);
    EXPECT_TRUE(slot->free);
    EXPECT_EQ(slot->used, 0u);
    EXPECT_EQ(graphics->NewFontBuffer(), 2);
    // The same pointer as before the release shows that no second buffer was created for the slot.
    EXPECT_EQ(graphics->GetFontBufferSlot(2)->buffer, kept);
    // Slots 0 to 2 are in use again, so the pool grows by one.
    EXPECT_EQ(graphics->NewFontBuffer(), 3);
    // Handles past the end or below zero are ignored.
    graphics->ReleaseFontBuffer(7);
    graphics->ReleaseFontBuffer(-1);
    // Slots 0 to 3 exist by now, so 4 is the first handle without one.
    EXPECT_EQ(graphics->GetFontBufferSlot(4), nullptr);
}

TEST_F(GraphicsTest, AFailedFontBufferIsLoggedAndNotRetried)
{
    ASSERT_TRUE(StartService());
    device->failVertexBuffers = true;
    LogCapture log;
    // The caller gets -1 although slot 0 has been added to the pool, which is why the next handle
    // below is 1.
    EXPECT_EQ(graphics->NewFontBuffer(), -1);
    EXPECT_TRUE(log.Contains("ZP_GRAPHICS::NewFontBuffer - CreateVertexBuffer failed.")) << log.Text();
    device->failVertexBuffers = false;
    // The failed slot stays in the pool, not free: the next one is new.
    EXPECT_EQ(graphics->NewFontBuffer(), 1);
    // The slot exists but its buffer is null, so a non-null slot alone does not prove that there
    // is a buffer to lock.
    ASSERT_NE(graphics->GetFontBufferSlot(0), nullptr);
    EXPECT_EQ(graphics->GetFontBufferSlot(0)->buffer, nullptr);
}

TEST_F(ShaderService, DeviceLossEmptiesThePoolAndRemakesTheIndexStream)
{
    graphics->NewFontBuffer();
    graphics->NewFontBuffer();
    // Ten triangles leave position at 30 and pending at 10, so the zeros checked below can come
    // about only through the reset.
    ASSERT_NE(graphics->LockIndexStream(10), nullptr);
    Controls()->InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    // The device asks for a reset, and this one call both performs it and rebuilds what the
    // service needs.
    graphics->Process(1);
    EXPECT_EQ(graphics->GetFontBufferSlot(0), nullptr);
    EXPECT_NE(State().buffers.indexStream, nullptr);
    EXPECT_EQ(State().buffers.position, 0u);
    EXPECT_EQ(State().buffers.pending, 0u);
    // Numbering starts again at 0, so a handle kept from before the loss would now name a
    // different buffer or none.
    EXPECT_EQ(graphics->NewFontBuffer(), 0);
}

namespace {

// The index-stream locks recorded by the fake device: offset, size, flags.
std::vector<std::array<uint32_t, 3>> IndexLocks(const FakeDevice& device)
{
    std::vector<std::array<uint32_t, 3>> locks;
    for (const DeviceCall& call : device.calls)
        if (call.name == "IndexBuffer::Lock")
            locks.push_back({call.a, call.b, call.c});
    return locks;
}

using Locks = std::vector<std::array<uint32_t, 3>>;
constexpr uint32_t kDiscard = D3DLOCK_DISCARD;
constexpr uint32_t kNoOverwrite = D3DLOCK_NOOVERWRITE;

} // namespace

TEST_F(GraphicsTest, IndexStreamLocksWrapAndChooseTheirFlags)
{
    ASSERT_TRUE(StartService());
    // Held by reference: each check below reads the live state, and the test can also move the
    // position itself.
    GraphicsBufferState& state = graphics->GetShaderState().buffers;
    device->calls.clear();
    // A full stream at 0 discards; the next lock wraps and discards again.
    ASSERT_NE(graphics->LockIndexStream(16384), nullptr);
    // Position counts indices, three to a triangle: 16384 * 3 = 49152, the whole stream. At 4
    // bytes an index that is the 196608 bytes of the first recorded lock.
    EXPECT_EQ(state.position, 49152u);
    ASSERT_NE(graphics->LockIndexStream(1), nullptr);
    EXPECT_EQ(state.position, 3u);
    // Three indices are in use, so this lock starts at byte 3 * 4 = 12 and spans 2 * 3 * 4 = 24
    // bytes. It appends behind data the device may still read, hence the no-overwrite flag.
    ASSERT_NE(graphics->LockIndexStream(2), nullptr);
    EXPECT_EQ(state.position, 9u);
    // 100 triangles at 49000 do not fit: back to 0.
    state.position = 49000;
    // 49000 + 300 = 49300 exceeds 49152, so the lock restarts at 0 with discard and leaves
    // position at 300.
    ASSERT_NE(graphics->LockIndexStream(100), nullptr);
    EXPECT_EQ(state.position, 300u);
    EXPECT_EQ(IndexLocks(*device), (Locks{{0, 196608, kDiscard}, {0, 12, kDiscard}, {12, 24, kNoOverwrite},
                                          {0, 1200, kDiscard}}));
    // Zero triangles, and one more than the stream can hold, are refused before the device is
    // asked: the number of recorded locks stays at 4.
    EXPECT_EQ(graphics->LockIndexStream(0), nullptr);
    EXPECT_EQ(graphics->LockIndexStream(16385), nullptr);
    EXPECT_EQ(IndexLocks(*device).size(), 4u);
    EXPECT_EQ(state.position, 300u);
    // Pending holds triangles, while position holds indices.
    EXPECT_EQ(state.pending, 100u);
    // A refused lock leaves position and pending as they were.
    device->failIndexLocks = true;
    EXPECT_EQ(graphics->LockIndexStream(5), nullptr);
    EXPECT_EQ(state.position, 300u);
    EXPECT_EQ(state.pending, 100u);
}

TEST_F(GraphicsTest, FlushDrawsWhatTheLastLockPreparedOnce)
{
    ASSERT_TRUE(StartService());
    // These five triangles are replaced as pending work by the next lock; they merely move the
    // start of the following draw to index 15.
    ASSERT_NE(graphics->LockIndexStream(5), nullptr);
    ASSERT_NE(graphics->LockIndexStream(2), nullptr);
    device->calls.clear();
    graphics->FlushIndexStream(3);
    // The first flush set pending to 0, so this one must not draw again.
    graphics->FlushIndexStream(3);
    ASSERT_EQ(device->Count("DrawIndexedPrimitive"), 1u);
    ASSERT_EQ(device->Count("SetIndices"), 1u);
    // Taking the last recorded call also proves that the second flush sent nothing to the device
    // after the draw.
    const DeviceCall& draw = device->calls.back();
    // Start index 5 * 3 = 15, then the two triangles of the last lock, then the value handed to
    // the flush.
    EXPECT_EQ(draw.a, 15u);
    EXPECT_EQ(draw.b, 2u);
    EXPECT_EQ(draw.c, 3u);
    EXPECT_EQ(graphics->GetShaderState().buffers.pending, 0u);
}

// The null back end takes the compiled program records of the shader
// compiler as programs of their own stage and refuses broken headers.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Holds a null Direct3D object and a 16 by 16 device for one test. A device that could not be made
// stays null, which the destructor allows for, and it is released before the object that created
// it.
class NullRecords : public ::testing::Test
{
protected:
    NullRecords()
    {
        d3d = CreateNullDirect3D9();
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 16;
        parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.Windowed = TRUE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
    }
    ~NullRecords() override
    {
        if (device)
            device->Release();
        d3d->Release();
    }
    // Packs a record into 32-bit words as the device takes them, rounding up and filling with
    // zeros: 21 bytes would need 6 words. The device gets no length with the pointer, so it must
    // rely on the size in the record's header.
    std::vector<DWORD> Record(ProgramStage stage)
    {
        ProgramRecord record;
        record.stage = stage;
        record.glsl = "void main() {}\n";
        std::vector<uint8_t> bytes = WriteProgramRecord(record);
        std::vector<DWORD> words((bytes.size() + 3) / 4, 0);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

} // namespace

TEST_F(NullRecords, RecordsOfTheirOwnStageAreTakenWhole)
{
    ASSERT_NE(device, nullptr);
    std::vector<DWORD> vertex = Record(ProgramStage::Vertex);
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vertex.data(), &shader), D3D_OK);
    ASSERT_NE(shader, nullptr);
    UINT size = 0;
    // Called without a buffer, GetFunction only reports the size, in bytes. The second call then
    // fills a buffer of that size.
    ASSERT_EQ(shader->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, vertex.size() * 4);
    std::vector<DWORD> back(size / 4);
    shader->GetFunction(back.data(), &size);
    EXPECT_EQ(back, vertex);
    shader->Release();

    std::vector<DWORD> pixel = Record(ProgramStage::Pixel);
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(pixel.data(), &pixelShader), D3D_OK);
    pixelShader->Release();
    // A record of the other stage is refused.
    shader = nullptr;
    // The same bytes were just accepted as a pixel shader, so the stage is the reason for the
    // refusal. The output pointer has to stay null.
    EXPECT_EQ(device->CreateVertexShader(pixel.data(), &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
}

TEST_F(NullRecords, BrokenHeadersAreRefused)
{
    std::vector<DWORD> good = Record(ProgramStage::Vertex);
    struct Damage
    {
        // The position of the byte to overwrite in a good record, and its new value.
        size_t byte;
        uint8_t value;
    };
    // Version, a shader model beyond the device, a size below the header, a
    // size past the limit.
    const Damage damages[] = {{4, 2}, {7, 0x40}, {8, 4}, {11, 0x7f}};
    for (const Damage& damage : damages)
    {
        std::vector<DWORD> bad = good;
        auto* bytes = reinterpret_cast<uint8_t*>(bad.data());
        // The size takes bytes 8 to 11, low byte first. Clearing them first makes the size exactly
        // 4. The row for byte 11 keeps the others, which gives at least 0x7f000000.
        if (damage.byte == 8)
            std::memset(bytes + 8, 0, 4);
        bytes[damage.byte] = damage.value;
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(device->CreateVertexShader(bad.data(), &shader), D3DERR_INVALIDCALL) << damage.byte;
        EXPECT_EQ(shader, nullptr);
    }
}

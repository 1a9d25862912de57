/*
 * Checks how a compiled shader's constant table turns matrices, vectors, scalars and defaults into
 * register writes. Each test compiles HLSL through CompileTable, calls the table's setters against
 * a ConstantRecordingDevice and then reads the recorded writes: stage, register set, first
 * register and values. Writes are looked up by position, so the order of the setter calls in a
 * test fixes the indices in its checks. Nothing is drawn.
 */
#include "d3dx9_shader_fake_device.h"

#include "platform/d3dx9/d3dx9_shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The table is a COM object, so the smart pointer must call Release where it would otherwise
// delete.
struct TableRelease
{
    void operator()(ID3DXConstantTable* t) const { t->Release(); }
};
using TablePtr = std::unique_ptr<ID3DXConstantTable, TableRelease>;

// Compiles for the table alone and passes null for the program bytes. On failure the compiler's
// messages go into the test log and the returned pointer may be null, so callers assert it before
// use.
TablePtr CompileTable(const char* source, const char* profile)
{
    ID3DXConstantTable* table = nullptr;
    ID3DXBuffer* errors = nullptr;
    // A profile starting with v, such as vs_2_0, picks the vertex entry point, and any other the
    // pixel one, so sources must use these two names.
    const char* entry = profile[0] == 'v' ? "vs_main" : "ps_main";
    HRESULT hr = D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, entry, profile, 0, nullptr,
                                   &errors, &table);
    EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // Released only after the check above has read the message text out of the buffer.
    if (errors)
        errors->Release();
    return TablePtr(table);
}

// Each cell spells out its own position: row 2, column 3 holds 23. A transposed or shifted write
// can be read straight from the values.
D3DMATRIX Numbered()
{
    D3DMATRIX m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = float(10 * (r + 1) + c + 1); // _RC
    return m;
}

// The shader uses every constant it declares, because the compiler leaves unused ones out of the
// table. Both matrix packings, a matrix array, a short vector, an integer, a bool and two defaults
// are present, so one source serves several tests.
const char kMatrices[] =
    "float4x4 mCols; row_major float4x4 mRows; float4x3 mBones[2]; float2 vPair; float4 vArr[3];\n"
    "int iCount; bool bFlag; float fDefault = 0.5; float4 vDefault = {1, 2, 3, 4};\n"
    "float4 vs_main(float4 p : POSITION, float4 i : BLENDINDICES) : POSITION {\n"
    "  float4 r = mul(p, mCols) + mul(p, mRows) + float4(mul(p, mBones[i.x]), 1) + vPair.xyxy + vArr[i.y];\n"
    "  r *= iCount; if (bFlag) r += fDefault; return r + vDefault; }\n";

} // namespace

TEST(D3DXConstantTable, SetMatrixWritesByTheConstantsPacking)
{
    TablePtr table = CompileTable(kMatrices, "vs_2_0");
    ASSERT_TRUE(table);
    ConstantRecordingDevice device;
    const D3DMATRIX m = Numbered();

    ASSERT_EQ(table->SetMatrix(&device, "mCols", &m), D3D_OK);
    ASSERT_EQ(table->SetMatrixTranspose(&device, "mCols", &m), D3D_OK);
    ASSERT_EQ(table->SetMatrix(&device, "mRows", &m), D3D_OK);
    // Sets one of the two elements, so the write must cover three registers and not six.
    ASSERT_EQ(table->SetMatrixArray(&device, "mBones", &m, 1), D3D_OK);
    // Each setter makes exactly one write, which lets the checks below take writes 0 to 3 in the
    // order of the calls. The assert also stops the test before an index past the end.
    ASSERT_EQ(device.writes.size(), 4u);

    // Column-major: register i holds column i, so that mul(v, M) is v x M.
    EXPECT_EQ(device.writes[0].stage, "vs");
    EXPECT_EQ(device.writes[0].set, 'c');
    EXPECT_EQ(device.writes[0].start, 0u);
    EXPECT_EQ(device.writes[0].values,
              (std::vector<float>{11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43, 14, 24, 34, 44}));
    // SetMatrixTranspose turns the matrix before packing by columns, so the registers end up
    // holding the rows as given.
    EXPECT_EQ(device.writes[1].values,
              (std::vector<float>{11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34, 41, 42, 43, 44}));
    // Row-major: register i holds row i.
    EXPECT_EQ(device.writes[2].start, 4u);
    EXPECT_EQ(device.writes[2].values,
              (std::vector<float>{11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34, 41, 42, 43, 44}));
    // float4x3: three registers, one per column of four rows.
    EXPECT_EQ(device.writes[3].start, 8u);
    // The fourth column, 14 to 44, has no place in a float4x3 and is left out.
    EXPECT_EQ(device.writes[3].values, (std::vector<float>{11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43}));
}

TEST(D3DXConstantTable, ScalarsVectorsAndElementsConvertLikeD3DX)
{
    TablePtr table = CompileTable(kMatrices, "vs_2_0");
    ASSERT_TRUE(table);
    ConstantRecordingDevice device;
    const D3DXVECTOR4 v{1.5f, 2.5f, 3.5f, 4.5f};
    const D3DXVECTOR4 three[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};

    ASSERT_EQ(table->SetVector(&device, "vPair", &v), D3D_OK);
    ASSERT_EQ(table->SetFloat(&device, "iCount", 3.75f), D3D_OK);
    ASSERT_EQ(table->SetInt(&device, "bFlag", 7), D3D_OK);
    ASSERT_EQ(table->SetInt(&device, "fDefault", -2), D3D_OK);
    ASSERT_EQ(table->SetVectorArray(&device, "vArr", three, 3), D3D_OK);
    D3DXHANDLE arr = table->GetConstantByName(nullptr, "vArr");
    // An element has a handle of its own, equal to the one found by the name vArr[1], and an index
    // equal to the element count gives null.
    D3DXHANDLE second = table->GetConstantElement(arr, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, "vArr[1]"), second);
    EXPECT_EQ(table->GetConstantElement(arr, 3), nullptr);
    ASSERT_EQ(table->SetVector(&device, second, &v), D3D_OK);
    // Reads x, y and z of the vector as three consecutive floats.
    ASSERT_EQ(table->SetFloatArray(&device, "vArr", &v.x, 3), D3D_OK);

    D3DXCONSTANT_DESC pair{}, count{}, flag{}, fdef{}, arrDesc{}, secondDesc{};
    // Goes in as the room for one description, and each call below fills one structure.
    UINT n = 1;
    table->GetConstantDesc("vPair", &pair, &n);
    table->GetConstantDesc("iCount", &count, &n);
    table->GetConstantDesc("bFlag", &flag, &n);
    table->GetConstantDesc("fDefault", &fdef, &n);
    table->GetConstantDesc(arr, &arrDesc, &n);
    table->GetConstantDesc(second, &secondDesc, &n);
    EXPECT_EQ(arrDesc.Elements, 3u);
    EXPECT_EQ(secondDesc.Elements, 1u);
    // A float4 element takes one register, so element 1 starts one after the array.
    EXPECT_EQ(secondDesc.RegisterIndex, arrDesc.RegisterIndex + 1);
    EXPECT_EQ(count.RegisterSet, D3DXRS_INT4);
    EXPECT_EQ(count.Class, D3DXPC_SCALAR);
    EXPECT_EQ(flag.RegisterSet, D3DXRS_BOOL);
    EXPECT_EQ(flag.Type, D3DXPT_BOOL);

    ASSERT_EQ(device.writes.size(), 7u);
    // A float2 keeps two components of the vector.
    EXPECT_EQ(device.writes[0].start, pair.RegisterIndex);
    EXPECT_EQ(device.writes[0].values, (std::vector<float>{1.5f, 2.5f, 0, 0}));
    // Floats into integer registers drop their fraction; ints into bools are true or false.
    EXPECT_EQ(device.writes[1].set, 'i');
    EXPECT_EQ(device.writes[1].values, (std::vector<float>{3, 0, 0, 0}));
    EXPECT_EQ(device.writes[2].set, 'b');
    // A bool register is recorded as a single value and not as a group of four; the 7 has become
    // 1.
    EXPECT_EQ(device.writes[2].values, (std::vector<float>{1}));
    EXPECT_EQ(device.writes[3].start, fdef.RegisterIndex);
    EXPECT_EQ(device.writes[3].values, (std::vector<float>{-2, 0, 0, 0}));
    // One register per element.
    EXPECT_EQ(device.writes[4].start, arrDesc.RegisterIndex);
    EXPECT_EQ(device.writes[4].values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(device.writes[5].start, arrDesc.RegisterIndex + 1);
    EXPECT_EQ(device.writes[5].values, (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));
    // Three floats fill the first element only.
    EXPECT_EQ(device.writes[6].values, (std::vector<float>{1.5f, 2.5f, 3.5f, 0}));
}

TEST(D3DXConstantTable, DefaultsAndPixelProgramsReachTheirRegisters)
{
    TablePtr table = CompileTable(kMatrices, "vs_2_0");
    ASSERT_TRUE(table);
    ConstantRecordingDevice device;
    ASSERT_EQ(table->SetDefaults(&device), D3D_OK);
    // Of all the constants in the source only fDefault and vDefault have initial values, so only
    // these two are written.
    ASSERT_EQ(device.writes.size(), 2u);
    D3DXCONSTANT_DESC fdef{}, vdef{};
    UINT n = 1;
    table->GetConstantDesc("fDefault", &fdef, &n);
    table->GetConstantDesc("vDefault", &vdef, &n);
    EXPECT_EQ(device.writes[0].start, fdef.RegisterIndex);
    EXPECT_EQ(device.writes[0].values, (std::vector<float>{0.5f, 0, 0, 0}));
    EXPECT_EQ(device.writes[1].start, vdef.RegisterIndex);
    EXPECT_EQ(device.writes[1].values, (std::vector<float>{1, 2, 3, 4}));
    ASSERT_NE(vdef.DefaultValue, nullptr);
    // The description exposes the default as raw floats; index 3 is the w of {1, 2, 3, 4}.
    EXPECT_EQ(static_cast<const float*>(vdef.DefaultValue)[3], 4.0f);

    TablePtr pixel = CompileTable("float4 vTint; float4 ps_main() : COLOR { return vTint; }", "ps_2_0");
    ASSERT_TRUE(pixel);
    const D3DXVECTOR4 v{1, 2, 3, 4};
    ASSERT_EQ(pixel->SetVector(&device, "vTint", &v), D3D_OK);
    // The same device records both stages, and this write must be marked as a pixel one even
    // though a vertex table was used before.
    EXPECT_EQ(device.writes.back().stage, "ps");
    EXPECT_EQ(device.writes.back().start, 0u);
    // Unknown names, samplers and null devices are refused.
    EXPECT_EQ(pixel->SetVector(&device, "vNothing", &v), D3DERR_INVALIDCALL);
    EXPECT_EQ(pixel->SetVector(nullptr, "vTint", &v), D3DERR_INVALIDCALL);
    // Two defaults and one tint: the refused calls added no write.
    EXPECT_EQ(device.writes.size(), 3u);
}

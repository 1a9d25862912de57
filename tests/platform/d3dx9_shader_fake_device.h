/*
 * Stands in for a Direct3D 9 device and keeps a log of shader constant uploads. Each of the six
 * setters forwards to one shared template that copies the caller's data and appends an entry to a
 * public list. Vertex and pixel writes share that list, so it also shows the order in which they
 * arrived across both stages.
 */
#pragma once
// A device that only records the constant writes of shader programs, for
// testing what constant tables send to the device.

#include "platform/d3d9/d3d9.h"
#include "support/d3d_defaults.h"

#include <cstring>
#include <string>
#include <vector>

class ConstantRecordingDevice final : public DeviceDefaults
{
public:
    struct Write
    {
        std::string stage; // "vs" or "ps"
        char set;          // 'c', 'i' or 'b'
        unsigned start;
        std::vector<float> values; // ints and bools as numbers
    };
    std::vector<Write> writes;

    ~ConstantRecordingDevice() override = default;
    // Lives on the stack: references change nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override
    {
        return Record("vs", 'c', startRegister, constantData, vector4fCount, 4);
    }
    HRESULT SetVertexShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount) override
    {
        return Record("vs", 'i', startRegister, constantData, vector4iCount, 4);
    }
    HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) override
    {
        return Record("vs", 'b', startRegister, constantData, boolCount, 1);
    }
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override
    {
        return Record("ps", 'c', startRegister, constantData, vector4fCount, 4);
    }
    HRESULT SetPixelShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount) override
    {
        return Record("ps", 'i', startRegister, constantData, vector4iCount, 4);
    }
    HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) override
    {
        return Record("ps", 'b', startRegister, constantData, boolCount, 1);
    }

private:
    // Copies count * perRegister values, so two float registers from c3 give start 3 and eight
    // values, while two bools give two. The values are copied because the caller's array may be
    // gone when the test looks. A count of zero reads no data but still logs a write with an empty
    // list.
    template <typename T>
    HRESULT Record(const char* stage, char set, UINT start, const T* data, UINT count, UINT perRegister)
    {
        Write w{stage, set, start, {}};
        for (UINT i = 0; i < count * perRegister; ++i)
            w.values.push_back(float(data[i]));
        // The list grows until the test clears it.
        writes.push_back(std::move(w));
        return D3D_OK;
    }
};

/*
 * Implements the D3DX constant table over the constants of a program record. The constructor turns
 * each constant, and each element of an array, into an entry whose address is the handle given to
 * callers; Find turns a handle or a name back into its entry. The typed setters gather their input
 * in one row-by-row block of doubles, Write lays that out in registers by the constant's class,
 * and Upload picks the device call by register set and shader stage. SetValue skips the block and
 * uploads the caller's bytes directly. The setters share scratch buffers, so calls on one table
 * must not overlap.
 */
#include "platform/d3dx9/d3dx9_constant_table.h"

#include "platform/d3d9/d3d9_unknown.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

const GUID IID_ID3DXBuffer = {0x8ba5fb08, 0x5195, 0x40e2, {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};
const GUID IID_ID3DXConstantTable = {0xab3c758f, 0x093e, 0x4356, {0xb7, 0x62, 0x4d, 0xb1, 0x8f, 0x1b, 0x3a, 0x01}};

namespace {

// One handle: a whole constant, or one element of an array constant.
struct Entry
{
    // Index into the table's m_constants.
    size_t constant = 0;
    int element = -1; // -1: the whole constant
    // The bare constant name, without an index even for an element; desc.Name points at this
    // string.
    std::string name;
    D3DXCONSTANT_DESC desc{};
};

// Values as the caller sees them: elements x rows x columns, row after row.
struct Values
{
    // Doubles hold any 32-bit int or float exactly, so one block serves bool, int and float input.
    std::vector<double> v;
    // Write uploads this many leading elements; registers of later elements keep what the device
    // already has.
    unsigned elementsWritten = 0;
};

// Handles, desc.Name and desc.DefaultValue are all pointers into this object's own vectors.
// m_constants and m_entries must therefore stay unchanged once the constructor is done, and the
// pointers are good only as long as the table lives.
class ConstantTable final : public D3DUnknown<ID3DXConstantTable>
{
public:
    ConstantTable(const ProgramRecord& record, std::vector<uint8_t> bytes)
        : m_vertex(record.stage == ProgramStage::Vertex), m_constants(record.constants), m_bytes(std::move(bytes))
    {
        // One entry per constant plus one per element of each real array: a scalar and an array of
        // 3 make 2 + 3 = 5.
        size_t total = m_constants.size();
        for (const ProgramConstant& c : m_constants)
            if (c.elements > 1)
                total += c.elements;
        m_entries.reserve(total);
        // Whole constants go first and in order, so m_entries[i] belongs to m_constants[i];
        // GetConstant and SetDefaults index by that rule.
        for (size_t i = 0; i < m_constants.size(); ++i)
            m_entries.push_back(MakeEntry(i, -1));
        // Elements follow all the whole constants. A constant with a single element gets no
        // element entry.
        for (size_t i = 0; i < m_constants.size(); ++i)
            if (m_constants[i].elements > 1)
                for (int e = 0; e < m_constants[i].elements; ++e)
                    m_entries.push_back(MakeEntry(i, e));
        // Names point into the entries' own strings, which stay put from here on.
        for (Entry& e : m_entries)
            e.desc.Name = e.name.c_str();
    }

    bool AnswersAlso(REFIID riid) const override { return riid == IID_ID3DXBuffer || riid == IID_ID3DXConstantTable; }

    // The pointer stays the table's property; the caller must not free it.
    void* GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(m_bytes.size()); }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override
    {
        if (desc == nullptr)
            return D3DERR_INVALIDCALL;
        desc->Creator = "zp hlsl";
        // The stage chooses between the vertex and pixel form; the number reported is 2.0 in both.
        desc->Version = m_vertex ? D3DVS_VERSION(2, 0) : D3DPS_VERSION(2, 0);
        desc->Constants = UINT(m_constants.size());
        return D3D_OK;
    }

    HRESULT GetConstantDesc(D3DXHANDLE handle, D3DXCONSTANT_DESC* desc, UINT* count) override
    {
        const Entry* e = Find(handle);
        if (e == nullptr)
            return D3DERR_INVALIDCALL;
        // On input *count is the room in desc. With 0 nothing is copied, yet *count still comes
        // back as 1, so a caller can ask for the size first; without a count, room for one is
        // assumed.
        if (desc != nullptr && (count == nullptr || *count >= 1))
            *desc = e->desc;
        if (count != nullptr)
            *count = 1;
        return D3D_OK;
    }

    UINT GetSamplerIndex(D3DXHANDLE handle) override
    {
        const Entry* e = Find(handle);
        // UINT(-1) stands for both an unknown handle and a constant that is not a sampler, since 0
        // is a valid sampler index.
        if (e == nullptr || e->desc.RegisterSet != D3DXRS_SAMPLER)
            return UINT(-1);
        return e->desc.RegisterIndex;
    }

    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override
    {
        // Constants here have no struct members, so any parent is refused; array elements are
        // reached through GetConstantElement.
        if (parent != nullptr || index >= m_constants.size())
            return nullptr;
        return Handle(m_entries[index]);
    }

    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) override
    {
        if (parent != nullptr || name == nullptr)
            return nullptr;
        // The name may carry an index, as in "lights[2]", and then gives the handle of that
        // element.
        const Entry* e = FindByName(name);
        return e ? Handle(*e) : nullptr;
    }

    D3DXHANDLE GetConstantElement(D3DXHANDLE handle, UINT index) override
    {
        const Entry* e = Find(handle);
        // The handle of an element cannot be indexed again.
        if (e == nullptr || e->element >= 0)
            return nullptr;
        const ProgramConstant& c = m_constants[e->constant];
        // A constant that is not an array acts as its own element 0.
        if (c.elements <= 1)
            return index == 0 ? Handle(*e) : nullptr;
        if (index >= c.elements)
            return nullptr;
        for (const Entry& x : m_entries)
            if (x.constant == e->constant && x.element == int(index))
                return Handle(x);
        return nullptr;
    }

    HRESULT SetDefaults(IDirect3DDevice9* device) override
    {
        if (device == nullptr)
            return D3DERR_INVALIDCALL;
        for (size_t i = 0; i < m_constants.size(); ++i)
        {
            const ProgramConstant& c = m_constants[i];
            // Samplers have no value to upload, and constants without an initialiser leave their
            // registers alone.
            if (c.defaults.empty() || c.registerSet == D3DXRS_SAMPLER)
                continue;
            Values values;
            // The defaults must hold elements x rows x columns values in the block's order,
            // because Write reads them without a bounds check.
            values.v.assign(c.defaults.begin(), c.defaults.end());
            values.elementsWritten = c.elements;
            HRESULT hr = Write(device, m_entries[i], values);
            // Constants before the failing one have already been uploaded and are not rolled back.
            if (FAILED(hr))
                return hr;
        }
        return D3D_OK;
    }

    HRESULT SetValue(IDirect3DDevice9* device, D3DXHANDLE handle, const void* data, UINT bytes) override
    {
        const Entry* e = Find(handle);
        if (device == nullptr || e == nullptr || data == nullptr || e->desc.RegisterSet == D3DXRS_SAMPLER)
            return D3DERR_INVALIDCALL;
        // A BOOL register is one 4-byte value, the other sets take four 4-byte lanes.
        UINT registerBytes = e->desc.RegisterSet == D3DXRS_BOOL ? 4 : 16;
        // Counted in whole registers and capped at the constant's own, so excess data cannot spill
        // into its neighbours: 96 bytes for a constant of 4 float registers give min(6, 4) = 4.
        UINT registers = std::min<UINT>(bytes / registerBytes, e->desc.RegisterCount);
        if (registers == 0)
            return D3D_OK;
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                                  static_cast<const uint8_t*>(data) + size_t(registers) * registerBytes);
        // The bytes skip Write, so they must already be in register layout and in the set's own
        // type.
        return Upload(device, e->desc.RegisterSet, e->desc.RegisterIndex, copy.data(), registers);
    }

    // The single-value setters pass the address of their parameter, which lives until the array
    // form returns.
    HRESULT SetBool(IDirect3DDevice9* device, D3DXHANDLE h, BOOL value) override { return SetBoolArray(device, h, &value, 1); }
    HRESULT SetBoolArray(IDirect3DDevice9* device, D3DXHANDLE h, const BOOL* values, UINT count) override
    {
        // The lambda may capture a null array: SetScalars checks the last argument before it calls
        // the lambda.
        return SetScalars(device, h, count, [&](UINT i) { return values[i] ? 1.0 : 0.0; }, values != nullptr);
    }
    HRESULT SetInt(IDirect3DDevice9* device, D3DXHANDLE h, INT value) override { return SetIntArray(device, h, &value, 1); }
    HRESULT SetIntArray(IDirect3DDevice9* device, D3DXHANDLE h, const INT* values, UINT count) override
    {
        return SetScalars(device, h, count, [&](UINT i) { return double(values[i]); }, values != nullptr);
    }
    HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE h, float value) override { return SetFloatArray(device, h, &value, 1); }
    HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE h, const float* values, UINT count) override
    {
        return SetScalars(device, h, count, [&](UINT i) { return double(values[i]); }, values != nullptr);
    }

    HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE h, const D3DXVECTOR4* vector) override
    {
        return SetVectorArray(device, h, vector, 1);
    }
    HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE h, const D3DXVECTOR4* vectors, UINT count) override
    {
        const Entry* e = Find(h);
        if (device == nullptr || e == nullptr || vectors == nullptr || IsObject(*e))
            return D3DERR_INVALIDCALL;
        const D3DXCONSTANT_DESC& d = e->desc;
        // Matrices have to come through the matrix setters, which know about rows and
        // transposition.
        if (d.Class == D3DXPC_MATRIX_ROWS || d.Class == D3DXPC_MATRIX_COLUMNS)
            return D3DERR_INVALIDCALL;
        Values& values = Blank(*e);
        // Vectors beyond the array are dropped; elements beyond count are not uploaded.
        UINT n = std::min<UINT>(count, d.Elements);
        for (UINT i = 0; i < n; ++i)
        {
            const float v[4] = {vectors[i].x, vectors[i].y, vectors[i].z, vectors[i].w};
            // Elements are packed without padding and extra components ignored: in a float3 array
            // element 2 starts at v[6], and w is never stored.
            for (UINT c = 0; c < d.Columns; ++c)
                values.v[size_t(i) * d.Columns + c] = v[c];
        }
        values.elementsWritten = n;
        return Write(device, *e, values);
    }

    HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE h, const D3DMATRIX* matrix) override
    {
        // The matrix setters differ only in how they fetch matrix i and in the transpose flag;
        // SetMatrices does the checks and the copying.
        return SetMatrices(device, h, 1, [&](UINT) { return matrix; }, false);
    }
    HRESULT SetMatrixArray(IDirect3DDevice9* device, D3DXHANDLE h, const D3DMATRIX* matrices, UINT count) override
    {
        // A null array yields a null matrix, which SetMatrices reports as D3DERR_INVALIDCALL when
        // it fetches one.
        return SetMatrices(device, h, count, [&](UINT i) { return matrices ? matrices + i : nullptr; }, false);
    }
    HRESULT SetMatrixPointerArray(IDirect3DDevice9* device, D3DXHANDLE h, const D3DMATRIX* const* matrices,
                                  UINT count) override
    {
        // Here each pointer of the array can be null by itself, and one null fails the whole call.
        return SetMatrices(device, h, count, [&](UINT i) { return matrices ? matrices[i] : nullptr; }, false);
    }
    HRESULT SetMatrixTranspose(IDirect3DDevice9* device, D3DXHANDLE h, const D3DMATRIX* matrix) override
    {
        return SetMatrices(device, h, 1, [&](UINT) { return matrix; }, true);
    }
    HRESULT SetMatrixTransposeArray(IDirect3DDevice9* device, D3DXHANDLE h, const D3DMATRIX* matrices,
                                    UINT count) override
    {
        return SetMatrices(device, h, count, [&](UINT i) { return matrices ? matrices + i : nullptr; }, true);
    }
    HRESULT SetMatrixTransposePointerArray(IDirect3DDevice9* device, D3DXHANDLE h, const D3DMATRIX* const* matrices,
                                           UINT count) override
    {
        return SetMatrices(device, h, count, [&](UINT i) { return matrices ? matrices[i] : nullptr; }, true);
    }

private:
    Entry MakeEntry(size_t index, int element)
    {
        const ProgramConstant& c = m_constants[index];
        Entry e;
        e.constant = index;
        e.element = element;
        e.name = c.name;
        D3DXCONSTANT_DESC& d = e.desc;
        d.RegisterSet = D3DXREGISTER_SET(c.registerSet);
        d.Class = D3DXPARAMETER_CLASS(c.parameterClass);
        d.Type = D3DXPARAMETER_TYPE(c.parameterType);
        d.Rows = c.rows;
        d.Columns = c.columns;
        d.Elements = element < 0 ? c.elements : 1;
        d.StructMembers = 0;
        // Registers are shared out evenly. An array of 3 matrices in 12 registers from c10 has 4
        // per element, so element 2 starts at 10 + 2 * 4 = 18; the test guards the division when
        // elements is 0.
        unsigned perElement = c.elements ? c.registerCount / c.elements : c.registerCount;
        d.RegisterIndex = c.registerIndex + (element < 0 ? 0 : unsigned(element) * perElement);
        d.RegisterCount = element < 0 ? c.registerCount : perElement;
        // The packed size of the values, not of the registers: a float3 array of 5 gives 4 * 1 * 3
        // * 5 = 60 bytes although it fills 5 registers.
        d.Bytes = c.registerSet == D3DXRS_SAMPLER ? 4 : 4 * d.Rows * d.Columns * d.Elements;
        size_t perValues = size_t(c.rows) * c.columns;
        // Points into m_constants, not into a copy. For element 2 of a 4x4 array the offset is 2 *
        // 16 = 32 values.
        d.DefaultValue = c.defaults.empty() ? nullptr
                                            : c.defaults.data() + (element < 0 ? 0 : size_t(element) * perValues);
        return e;
    }

    // A handle has the type of a C string but is really an entry's address, which is why Find must
    // tell the two apart.
    static D3DXHANDLE Handle(const Entry& e) { return reinterpret_cast<D3DXHANDLE>(&e); }

    const Entry* FindByName(const char* name) const
    {
        std::string text = name;
        // An exact match on a whole constant wins; only then is the text read as name[index].
        for (const Entry& e : m_entries)
            if (e.element < 0 && e.name == text)
                return &e;
        // The last test wants at least one character between the brackets: "a[]" has open = 1 and
        // size 3, so 1 + 2 >= 3 rejects it.
        size_t open = text.find('[');
        if (open == std::string::npos || text.back() != ']' || open + 2 >= text.size())
            return nullptr;
        std::string base = text.substr(0, open);
        std::string digits = text.substr(open + 1, text.size() - open - 2);
        // Only digits, and at most five of them, get through, so std::stoi can neither throw nor
        // overflow.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5)
            return nullptr;
        int element = std::stoi(digits);
        for (const Entry& e : m_entries)
            if (e.name == base && e.element == element)
                return &e;
        return nullptr;
    }

    // A handle of this table, else a name.
    const Entry* Find(D3DXHANDLE handle) const
    {
        if (handle == nullptr)
            return nullptr;
        // Compared as integers, so a caller's string is not read as an Entry. The remainder test
        // accepts only the start of an entry: desc.Name can lie inside one when std::string stores
        // short text inline, and must still be taken as a name.
        auto address = reinterpret_cast<uintptr_t>(handle);
        auto first = reinterpret_cast<uintptr_t>(m_entries.data());
        auto end = reinterpret_cast<uintptr_t>(m_entries.data() + m_entries.size());
        if (address >= first && address < end && (address - first) % sizeof(Entry) == 0)
            return reinterpret_cast<const Entry*>(handle);
        return FindByName(handle);
    }

    static bool IsObject(const Entry& e) { return e.desc.RegisterSet == D3DXRS_SAMPLER; }

    // The table's own value block, zeroed for the entry: setting constants
    // every draw keeps reusing its storage.
    Values& Blank(const Entry& e)
    {
        // An element entry has Elements = 1, so its block covers just that element. Whatever the
        // caller leaves out goes up as 0.
        m_values.v.assign(size_t(e.desc.Rows) * e.desc.Columns * e.desc.Elements, 0.0);
        m_values.elementsWritten = 0;
        return m_values;
    }

    HRESULT SetScalars(IDirect3DDevice9* device, D3DXHANDLE h, UINT count, const std::function<double(UINT)>& value,
                       bool haveValues)
    {
        const Entry* e = Find(h);
        // haveValues stands in for the null test of the caller's array, which is hidden inside the
        // lambda.
        if (device == nullptr || e == nullptr || !haveValues || IsObject(*e))
            return D3DERR_INVALIDCALL;
        Values& values = Blank(*e);
        // Values past the end of the constant are ignored.
        UINT n = std::min<UINT>(count, UINT(values.v.size()));
        for (UINT i = 0; i < n; ++i)
            values.v[i] = value(i);
        UINT perElement = e->desc.Rows * e->desc.Columns;
        // Rounds up, so a partly filled element is uploaded with zeros in its tail: 6 floats into
        // a float4 array give (6 + 3) / 4 = 2 elements.
        values.elementsWritten = (n + perElement - 1) / perElement;
        return Write(device, *e, values);
    }

    HRESULT SetMatrices(IDirect3DDevice9* device, D3DXHANDLE h, UINT count,
                        const std::function<const D3DMATRIX*(UINT)>& matrix, bool transpose)
    {
        const Entry* e = Find(h);
        if (device == nullptr || e == nullptr || IsObject(*e))
            return D3DERR_INVALIDCALL;
        const D3DXCONSTANT_DESC& d = e->desc;
        Values& values = Blank(*e);
        // Transposing swaps the indices on reading; the caller's matrix is not changed.
        auto at = [&](const D3DMATRIX* m, UINT r, UINT c) { return double(transpose ? m->m[c][r] : m->m[r][c]); };
        if (d.Class == D3DXPC_MATRIX_ROWS || d.Class == D3DXPC_MATRIX_COLUMNS)
        {
            UINT n = std::min<UINT>(count, d.Elements);
            for (UINT i = 0; i < n; ++i)
            {
                const D3DMATRIX* m = matrix(i);
                // Leaving here comes before any upload, so a null in the middle of an array leaves
                // the device registers as they were.
                if (m == nullptr)
                    return D3DERR_INVALIDCALL;
                // A smaller constant takes the upper left corner: a float4x3 uses all four rows
                // but only the first three columns.
                for (UINT r = 0; r < d.Rows; ++r)
                    for (UINT c = 0; c < d.Columns; ++c)
                        values.v[(size_t(i) * d.Rows + r) * d.Columns + c] = at(m, r, c);
            }
            values.elementsWritten = n;
            return Write(device, *e, values);
        }
        // A vector array takes a matrix row by row, one row per element.
        UINT n = std::min<UINT>(count * 4, d.Elements);
        // Row i % 4 of matrix i / 4 fills element i, so element 5 is row 1 of the second matrix.
        // One matrix given to an array of 3 sets min(4, 3) = 3 elements and drops its last row.
        for (UINT i = 0; i < n; ++i)
        {
            const D3DMATRIX* m = matrix(i / 4);
            if (m == nullptr)
                return D3DERR_INVALIDCALL;
            for (UINT c = 0; c < d.Columns; ++c)
                values.v[size_t(i) * d.Columns + c] = at(m, i % 4, c);
        }
        values.elementsWritten = n;
        return Write(device, *e, values);
    }

    // The registers of the written elements, laid out by the constant's
    // class: a register per scalar or vector, per column (column-major
    // matrices) or per row (row-major ones).
    HRESULT Write(IDirect3DDevice9* device, const Entry& e, const Values& values)
    {
        const D3DXCONSTANT_DESC& d = e.desc;
        // MakeEntry leaves element entries with Elements = 1, so the same division serves whole
        // arrays and single elements.
        UINT perElement = d.Elements ? d.RegisterCount / d.Elements : d.RegisterCount;
        // The cap keeps the upload inside the constant's own registers, whatever count the caller
        // gave.
        UINT registers = std::min(values.elementsWritten, d.Elements) * perElement;
        if (registers == 0)
            return D3D_OK;
        bool columns = d.Class == D3DXPC_MATRIX_COLUMNS;
        bool rows = d.Class == D3DXPC_MATRIX_ROWS;
        // Finds a value in the packed block, element first, then row, then column. The register
        // count per element must not exceed the columns of a column-major matrix or the rows of a
        // row-major one, or this would read outside the element.
        auto value = [&](UINT element, UINT r, UINT c) {
            return values.v[(size_t(element) * d.Rows + r) * d.Columns + c];
        };
        // BOOL registers hold one value each, so they leave before the four-lane layout below.
        if (d.RegisterSet == D3DXRS_BOOL)
        {
            std::vector<BOOL>& data = m_bools;
            data.assign(registers, 0);
            for (UINT i = 0; i < registers; ++i)
            {
                UINT element = i / perElement;
                UINT reg = i % perElement;
                double v = columns ? value(element, 0, reg) : value(element, rows ? reg : 0, 0);
                data[i] = v != 0.0 ? 1 : 0;
            }
            return Upload(device, d.RegisterSet, d.RegisterIndex, data.data(), registers);
        }
        std::vector<double>& lanes = m_lanes;
        // Each register has four lanes, and lanes the constant does not use stay 0.
        lanes.assign(size_t(registers) * 4, 0.0);
        for (UINT i = 0; i < registers; ++i)
        {
            UINT element = i / perElement;
            UINT reg = i % perElement;
            for (UINT k = 0; k < 4; ++k)
            {
                double v = 0.0;
                // A column-major float4x3 takes 3 registers, and register 1 holds column 1, the
                // block's values 1, 4, 7 and 10. The row-major form takes 4, and its register 1
                // holds row 1, values 3, 4 and 5, then a 0.
                if (columns)
                    v = k < d.Rows ? value(element, k, reg) : 0.0;
                else if (rows)
                    v = k < d.Columns ? value(element, reg, k) : 0.0;
                else
                    v = k < d.Columns ? value(element, 0, k) : 0.0;
                lanes[size_t(i) * 4 + k] = v;
            }
        }
        if (d.RegisterSet == D3DXRS_INT4)
        {
            std::vector<int>& data = m_ints;
            data.resize(lanes.size());
            // Clamped first because converting an out-of-range double to int is undefined; the
            // fraction is then cut towards zero, -2.7 to -2. std::fmin returns its other argument
            // for NaN, so NaN ends up as 2147483647.
            for (size_t i = 0; i < lanes.size(); ++i)
                data[i] = int(std::trunc(std::fmax(std::fmin(lanes[i], 2147483647.0), -2147483648.0)));
            return Upload(device, d.RegisterSet, d.RegisterIndex, data.data(), registers);
        }
        std::vector<float>& data = m_floats;
        data.resize(lanes.size());
        // Float input comes back exactly; ints beyond 2^24 may round, 16777217 to 16777216.
        for (size_t i = 0; i < lanes.size(); ++i)
            data[i] = float(lanes[i]);
        return Upload(device, d.RegisterSet, d.RegisterIndex, data.data(), registers);
    }

    // start and registers count registers, not bytes or values. data is untyped, so the caller
    // must pass floats, ints or BOOLs to match set.
    HRESULT Upload(IDirect3DDevice9* device, DWORD set, UINT start, const void* data, UINT registers)
    {
        switch (set)
        {
        case D3DXRS_FLOAT4:
            return m_vertex ? device->SetVertexShaderConstantF(start, static_cast<const float*>(data), registers)
                            : device->SetPixelShaderConstantF(start, static_cast<const float*>(data), registers);
        case D3DXRS_INT4:
            return m_vertex ? device->SetVertexShaderConstantI(start, static_cast<const int*>(data), registers)
                            : device->SetPixelShaderConstantI(start, static_cast<const int*>(data), registers);
        case D3DXRS_BOOL:
            return m_vertex ? device->SetVertexShaderConstantB(start, static_cast<const BOOL*>(data), registers)
                            : device->SetPixelShaderConstantB(start, static_cast<const BOOL*>(data), registers);
        // Callers turn samplers away earlier; any other set fails here without touching the
        // device.
        default:
            return D3DERR_INVALIDCALL;
        }
    }

    // Fixed at construction; sends every upload to the vertex or the pixel registers.
    bool m_vertex;
    // Scratch of the setters and of Write, kept between calls.
    Values m_values;
    // These four belong to Write, which refills them on each use; nothing in them carries over
    // from one call to the next.
    std::vector<double> m_lanes;
    std::vector<float> m_floats;
    std::vector<int> m_ints;
    std::vector<BOOL> m_bools;
    // A copy of the record's constants, so the table does not depend on the record after
    // construction.
    std::vector<ProgramConstant> m_constants;
    // Never grown or reordered after construction, since callers hold addresses of its items as
    // handles.
    std::vector<Entry> m_entries;
    std::vector<uint8_t> m_bytes;
};

} // namespace

// The new table goes to the caller, who releases it. The bytes are moved in and become what
// GetBufferPointer returns; the record is read only during this call.
HRESULT CreateConstantTable(const ProgramRecord& record, std::vector<uint8_t> bytes, ID3DXConstantTable** table)
{
    if (table == nullptr)
        return D3DERR_INVALIDCALL;
    *table = new ConstantTable(record, std::move(bytes));
    return D3D_OK;
}

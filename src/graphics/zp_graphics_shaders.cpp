// Shader operations of the graphics service: programs through the shader
// library, the standard shader constants and the bind rule, the fixed
// transform, grayscale, the terrain-data texture and the assembled vertex
// shaders.

#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics_shaders.h"
#include "files/zp_io_service.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"

#include <cstdarg>
#include <cstdlib>

namespace {

// The names of a variadic link: count names, stopping at a null one.
CDynamicArray<CString> NamesFrom(int32_t count, va_list args)
{
    // The arguments must be const char* pointers, since va_arg reads them as that type without a
    // check. With count 3 and the arguments "a", null, "b" the list holds just "a".
    CDynamicArray<CString> names;
    for (int32_t i = 0; i < count; ++i)
    {
        const char* name = va_arg(args, const char*);
        if (!name)
            break;
        names.Add(CString(name));
    }
    return names;
}

} // namespace

// Without a device this returns null and leaves constants untouched.
IDirect3DPixelShader9* ZP_GRAPHICS::CreatePixelShader(const char* name, const char* defines,
                                                      ZPShaderConstantSet& constants)
{
    return m_device ? m_shaderState->library.CreatePixelShader(name, defines, constants) : nullptr;
}

IDirect3DVertexShader9* ZP_GRAPHICS::CreateVertexShader(const char* name, const char* defines,
                                                        ZPShaderConstantSet& constants)
{
    return m_device ? m_shaderState->library.CreateVertexShader(name, defines, constants) : nullptr;
}

ShaderProgram* ZP_GRAPHICS::LoadVertexShader(const char* name, const char* defines)
{
    return m_shaderState->library.GetVertexShader(name, defines);
}

ShaderProgram* ZP_GRAPHICS::LoadPixelShader(const char* name, const char* defines)
{
    return m_shaderState->library.GetPixelShader(name, defines);
}

ShaderProgram* ZP_GRAPHICS::LinkVertexShader(const CDynamicArray<CString>& fragments)
{
    return m_shaderState->library.LinkVertexShader(fragments);
}

// The names are gathered into an array before va_end, so the library receives an ordinary list and
// never touches the variadic arguments.
ShaderProgram* ZP_GRAPHICS::LinkVertexShaderNames(int32_t count, ...)
{
    va_list args;
    va_start(args, count);
    CDynamicArray<CString> names = NamesFrom(count, args);
    va_end(args);
    return m_shaderState->library.LinkVertexShader(names);
}

ShaderProgram* ZP_GRAPHICS::LinkPixelShaderNames(int32_t count, ...)
{
    va_list args;
    va_start(args, count);
    CDynamicArray<CString> names = NamesFrom(count, args);
    va_end(args);
    return m_shaderState->library.LinkPixelShader(names);
}

// Combines world, then the current m_view and m_projection, in row-vector order. The result is a
// snapshot: after a change of view or projection this has to be called again.
void ZP_GRAPHICS::SetObjectTransform(const Matrix4& world)
{
    Matrix4 transform = MatrixMultiply(MatrixMultiply(world, m_view), m_projection);
    // Transposed because shader constant registers take the matrix by columns, so that a row
    // vector can be multiplied with one dot product per register.
    MatrixTranspose(transform);
    StoreStandardShaderConstant(SHADER_CONSTANT_FIXED_TRANSFORM, ZPShaderValue::Matrix(transform));
}

void ZP_GRAPHICS::SetVertexShader(ShaderProgram* program)
{
    m_shaderState->library.BindVertexProgram(program);
}

void ZP_GRAPHICS::SetPixelShader(ShaderProgram* program)
{
    m_shaderState->library.BindPixelProgram(program);
}

void ZP_GRAPHICS::SetDeviceVertexShader(IDirect3DVertexShader9* shader)
{
    m_shaderState->library.BindRawVertexShader(shader);
}

int32_t ZP_GRAPHICS::GetShaderConstantRegister(ShaderProgram* program, const char* name)
{
    return ZP_SHADER_LIBRARY::GetConstantRegister(program, name);
}

void ZP_GRAPHICS::SetShaderConstant(int32_t id, const ZPShaderValue& value)
{
    StoreStandardShaderConstant(id, value);
}

// Returns the constant's id, or a negative number for an unknown name, in which case no flag
// changes.
int32_t ZP_GRAPHICS::SetShaderConstantManual(const char* name, bool manual)
{
    int32_t id = FindStandardShaderConstant(name);
    if (id >= 0)
        GetStandardShaderConstant(id)->manual = manual ? 1 : 0;
    return id;
}

// The pointer leads into the shared constant table rather than to a copy, so later stores show
// through it. An unknown id gives null.
const float* ZP_GRAPHICS::GetStandardConstant(int32_t id) const
{
    const StandardShaderConstant* entry = GetStandardShaderConstant(id);
    return entry ? entry->vectorValue : nullptr;
}

ZP_SHADER_LIBRARY* ZP_GRAPHICS::GetShaderLibrary()
{
    return &m_shaderState->library;
}

// Switching off unbinds whatever pixel program is set, not just the grayscale one. Switching on
// without the shader returns false and leaves the current program bound.
bool ZP_GRAPHICS::SetGrayscale(bool enable, float factor)
{
    if (!enable)
    {
        SetPixelShader(nullptr);
        return true;
    }
    if (!m_shaderState->grayscale)
        return false;
    // The factor travels in the x component; the other three are zero.
    SetShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS, ZPShaderValue::Vector(factor, 0.0f, 0.0f, 0.0f));
    SetPixelShader(m_shaderState->grayscale);
    return true;
}

// Records the texture and its parameters without touching the device; ApplyTerrainDataTexture
// binds them later. Null params store four zeros. With a texture set, params[2] and params[3] must
// be nonzero, because they are used as divisors.
void ZP_GRAPHICS::SetTerrainDataTexture(const ZPUID& texture, const float params[4])
{
    m_shaderState->terrainTexture = texture;
    for (int i = 0; i < 4; ++i)
        m_shaderState->terrainParams[i] = params ? params[i] : 0.0f;
}

// When the texture no longer exists this returns false and leaves both outputs as they were.
bool ZP_GRAPHICS::GetTerrainDataTexture(ZPUID& texture, float params[4])
{
    if (!g_kernel || !g_kernel->IsObjectValid(m_shaderState->terrainTexture))
        return false;
    texture = m_shaderState->terrainTexture;
    for (int i = 0; i < 4; ++i)
        params[i] = m_shaderState->terrainParams[i];
    return true;
}

// Returns true when drawing may go on, which includes having no device at all. On false,
// needsReset tells a device that is still lost, where the caller has to wait, from one that is
// ready to be reset. On true needsReset is not written, so it must not be read then.
bool ZP_GRAPHICS::CheckDeviceInternalError(bool& needsReset)
{
    if (!m_device)
        return true;
    HRESULT level = m_device->TestCooperativeLevel();
    if (level == D3D_OK)
        return true;
    if (level == D3DERR_DEVICELOST)
    {
        needsReset = false;
        return false;
    }
    if (level == D3DERR_DEVICENOTRESET)
    {
        needsReset = true;
        return false;
    }
    if (level == D3DERR_DRIVERINTERNALERROR)
    {
        LogError("IDirect3DDevice9::TestCooperativeLevel return D3DERR_DRIVERINTERNALERROR (internal driver error)");
        LogError("Abnormal termination");
        // _Exit ends the process at once, without running destructors or atexit handlers.
        std::_Exit(-1);
    }
    // Other results of the test do not stop drawing.
    return true;
}

// Assembles a shader text file and creates the device shader from it. The caller owns the returned
// shader; failure gives null.
IDirect3DVertexShader9* ZP_GRAPHICS::CreateVertexShaderFromAsm(const char* fileName)
{
    if (!m_device || !g_ioService || !fileName)
        return nullptr;
    std::string text;
    if (!ZP_SHADER_LIBRARY::ReadShaderFile(fileName, text))
        return nullptr;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The length is one less than the size of text, so its last character is not handed to the
    // assembler. text must not be empty here, as 0 - 1 would wrap around.
    HRESULT hr = D3DXAssembleShader(text.c_str(), UINT(text.size() - 1), nullptr, nullptr, 0, &code, &errors);
    IDirect3DVertexShader9* shader = nullptr;
    if (FAILED(hr) || !code)
    {
        // Points into the errors buffer, which is why that buffer is released only after the
        // message is logged.
        const char* message =
            errors && errors->GetBufferSize() ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        LogError("cant assemble vertex shader: %s [%s]", fileName, message);
    }
    else if (FAILED(m_device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader)) ||
             !shader)
    {
        LogError("cant create vertex shader: %s", fileName);
        shader = nullptr;
    }
    if (code)
        code->Release();
    if (errors)
        errors->Release();
    return shader;
}

// ---------------------------------------------------------------------------
// Materials

bool ZP_GRAPHICS::SaveMaterials()
{
    // Always the "system" folder under the current folder; the file is
    // replaced whole, never left half written.
    std::string path = ResolvePath("system\\materials.s");
    return ReplaceFileContents(path.c_str(), m_shaderState->materials.Write());
}

// The list is emptied before the file is read, so a failed read returns false with no materials
// rather than the previous ones.
bool ZP_GRAPHICS::LoadMaterials()
{
    MaterialList& materials = m_shaderState->materials;
    materials.Clear();
    const char* name = "system\\materials.s";
    std::string text;
    if (!ZP_SHADER_LIBRARY::ReadShaderFile(name, text))
        return false;
    materials.Parse(text.c_str(), uint32_t(text.size() - 1), name);
    return true;
}

bool ZP_GRAPHICS::SetMaterial(int32_t index, const uint32_t values[6])
{
    return m_shaderState->materials.Set(index, values);
}

// Returns false only when the list is empty. An index outside the list falls back to material 0:
// with 5 materials, both -1 and 5 select 0.
bool ZP_GRAPHICS::ApplyMaterial(int32_t index)
{
    D3DMATERIAL9 material;
    const MaterialList& materials = m_shaderState->materials;
    if (materials.GetCount() == 0)
        return false;
    if (index < 0 || uint32_t(index) >= materials.GetCount())
        index = 0;
    // Compared after the fallback, so repeated bad indices also count as material 0 and are not
    // sent again.
    if (index == m_shaderState->lastMaterial)
        return true;
    materials.Fill(index, material);
    if (m_device)
        m_device->SetMaterial(&material);
    m_shaderState->lastMaterial = index;
    return true;
}

// A name that is not in the list is ignored.
void ZP_GRAPHICS::RemoveMaterial(const char* name)
{
    int32_t index = FindMaterial(name);
    if (index >= 0)
        m_shaderState->materials.RemoveAt(uint32_t(index));
}

uint8_t ZP_GRAPHICS::GetMaterialFlags(int32_t index)
{
    return m_shaderState->materials.GetFlags(index);
}

int32_t ZP_GRAPHICS::AddMaterial(const char* name)
{
    return m_shaderState->materials.Add(name);
}

int32_t ZP_GRAPHICS::FindMaterial(const char* name)
{
    return m_shaderState->materials.Find(name);
}

// ---------------------------------------------------------------------------
// Terrain-data texture

GENERAL_TEXTURE* ZP_GRAPHICS::GetDefaultTexture()
{
    // A reference to the stored pointer, so the assignment below fills the shared state. If
    // creation fails it stays null, and the next call tries again.
    GENERAL_TEXTURE*& white = m_shaderState->whiteTexture;
    if (!white)
    {
        // Format 5: A8R8G8B8 in the engine's numbering.
        white = CreateTexture(5, 1, 1, 1, false, false, false, false);
        if (white)
        {
            white->FillRGB(0xffffff);
            white->FillAlpha(0xff);
        }
    }
    return white;
}

// Binds the terrain texture, or the white one in its place, and sets the matching constant either
// way, so no scale from an earlier texture remains in use. The result says whether the real
// texture was bound.
bool ZP_GRAPHICS::ApplyTerrainDataTexture(uint32_t stage)
{
    const ZPUID& id = m_shaderState->terrainTexture;
    GENERAL_TEXTURE* texture = nullptr;
    // The kind is checked before the cast, because a valid id may belong to an object of another
    // class.
    if (g_kernel && id.kind == GENERAL_TEXTURE_OBJECT_KIND && g_kernel->IsObjectValid(id))
        texture = static_cast<GENERAL_TEXTURE*>(id.GetObject());
    if (texture)
    {
        SetTexture(texture, stage);
        const float* p = m_shaderState->terrainParams;
        // The constant holds reciprocals, so the shader can multiply instead of divide: params[2]
        // = 512 gives 0.001953125. The last two components, the offset in ApplyPlanarMap, are zero
        // here.
        SetShaderConstant(SHADER_CONSTANT_TERRAIN_DATA, ZPShaderValue::Vector(1.0f / p[2], 1.0f / p[3], 0.0f, 0.0f));
        return true;
    }
    SetTexture(GetDefaultTexture(), stage);
    SetShaderConstant(SHADER_CONSTANT_TERRAIN_DATA, ZPShaderValue::Vector(0.0f, 0.0f, 0.0f, 0.0f));
    return false;
}

#pragma once
// ZP_XSHADER_MANAGER: every loaded xshader. A file is read once and parsed
// into ten variant graphs (point light 0 or 1 times 0 to 4 bone weights); a
// draw selects the variant of its parameters, sets the blocks' constants,
// binds the programs and begins the render-flag techniques, or hands the
// draw to the model shader the file names. The graphics service owns the
// one manager (made through its XShaderManagerLink); g_xshaderManager
// points at it while it lives.

#include "Headers/zp_xshader_params.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_PARSER;
class ZP_GRAPHICS;
class ZPXShaderGraph;

constexpr uint32_t XSHADER_KIND = 62;

class ZP_XSHADER_MANAGER;

// A model shader draws in place of a graph for files with an "external" line.
class ZPModelShader
{
public:
    virtual ~ZPModelShader() = default;
    virtual bool Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void* extra) = 0;
    virtual void End() = 0;
    virtual bool UsesExtension() = 0;
    virtual bool IsShiny() { return false; }
};
using ZPModelShaderFactory = ZPModelShader* (*)();

// False when the name is registered already (letter case ignored).
bool RegisterModelShader(const char* name, ZPModelShaderFactory factory);
// A new model shader of the first entry of that name, or null.
ZPModelShader* FindModelShader(const char* name);

struct ZPXShader
{
    CString Name;
    ZPUID Id;
    int32_t RefCount = 0;
    ZPUID CurrentGraph;
    ZPXShaderParams DrawParams;
    ZPXShaderParams BuildParams;
    CDynamicArray<ZPUID> Graphs;
    uint8_t UsesExtension = 0;
    uint8_t Transparent = 0;
    uint8_t AlphaTest = 0;
    uint8_t Additive = 0;
    uint8_t ContourMinMode = 0;
    std::unique_ptr<ZPModelShader> ModelShader;
};

class ZP_XSHADER_MANAGER
{
public:
    ZP_XSHADER_MANAGER();
    virtual ZPUID LoadXShader(const char* fileName, const ZPXShaderParams* params);
    virtual void ReleaseXShader(ZPUID& id);
    virtual void ReloadAll();
    virtual bool Begin(const ZPUID& id, const ZPXShaderParams& params, void* extra);
    virtual void End(const ZPUID& id);
    virtual Matrix4* GetWorldMatrix() { return &World; }
    virtual void SetWorldMatrix(const Matrix4& matrix) { World = matrix; }
    virtual void SetBoneMatrices(const CDynamicArray<Matrix4>& matrices);
    virtual CDynamicArray<Matrix4>* GetBoneMatrices() { return &Bones; }
    virtual ZPXShaderParams* GetParams() { return &Params; }
    virtual ~ZP_XSHADER_MANAGER();
    ZP_XSHADER_MANAGER(const ZP_XSHADER_MANAGER&) = delete;
    ZP_XSHADER_MANAGER& operator=(const ZP_XSHADER_MANAGER&) = delete;

    // Parses one file text into one graph for one variant.
    ZPUID LoadXShaderGraph(const char* fileName, const char* text, const ZPXShaderParams& params,
                           bool& hasExtension, std::unique_ptr<ZPModelShader>& modelShader);
    // The same, the graph itself (the caller owns it); the one a graph
    // without a kernel id takes.
    ZPXShaderGraph* ParseXShaderGraph(const char* fileName, const char* text, const ZPXShaderParams& params,
                                      bool& hasExtension, std::unique_ptr<ZPModelShader>& modelShader);
    bool BuildXShaderVariants(const char* name, ZPXShader& shader, const ZPXShaderParams& params);
    void ReleaseXShaderGraphs(ZPXShader& shader);
    const std::vector<ZPUID>& GetLoaded() const { return Loaded; }

    uint8_t SaveFxShader = 0;
    ZPXShaderParams Params;
    Matrix4 World;
    CDynamicArray<Matrix4> Bones;
    float BlockTime = 0.0f;
    std::unique_ptr<ZP_PARSER> Parser;
    std::vector<ZPUID> Loaded;
};

// The object of a valid id of that kind, or null.
ZPXShader* ResolveXShader(const ZPUID& id);
ZPXShaderGraph* ResolveXShaderGraph(const ZPUID& id);

// The whole file through the file service, closed by a zero byte.
bool ReadXShaderFile(const char* fileName, std::vector<char>& buffer);
// "name" lower-cased with doubled separators made single.
CString NormalizeXShaderName(const char* fileName);
int32_t GetXShaderBoneRegister(const ZPXShader& shader);

// The transform constants of a model shader's draw; shader answers the
// register of "mWorldArrayTranspose".
using XShaderRegisterQuery = int32_t (*)(void* shader, const char* name);
void UploadBoneMatrices(ZP_XSHADER_MANAGER* manager, void* shader, XShaderRegisterQuery query, bool setWorld,
                        bool setWorldView, const ZPXShaderParams& params);
void SetTerrainDataConstant();

// The view matrix the blocks use: the device's, after the reflection matrix
// while the geometry service draws its reflection.
Matrix4 XShaderViewMatrix();
// Uploads a matrix transposed into count (3 or 4) vertex registers.
void SetVertexMatrixTransposed(int32_t registerIndex, const Matrix4& matrix, uint32_t count);

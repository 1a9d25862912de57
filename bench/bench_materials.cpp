// Materials on the null device: a texture-set request among 1,000 cached
// sets, and mesh parts per second through the tdif, fragment and
// blockshader materials and a model shader.

#include "bench_graphics_service.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "Headers/zpx_shaderclass.h"
#include "graphics/zp_graphics.h"
#include "shaders/zp_shader_materials.h"
#include "shaders/zp_xshader_manager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The sample textures, as raw names under the program folder.
std::vector<std::string> SampleTextures()
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    const fs::path root = ZP_SOURCE_DIR "/data";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".t")
        {
            std::string name = fs::relative(entry.path(), root).string();
            for (char& c : name)
                c = c == '/' ? '\\' : c;
            names.push_back(name);
        }
    return names;
}

void TextureSetGetAmong1000(benchmark::State& state)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    options.backend = "null";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        ShaderMaterials* materials = GetShaderMaterials(graphics);
        const std::vector<std::string> textures = SampleTextures();
        if (!materials || textures.size() < 40)
        {
            state.SkipWithError("no texture-set cache or too few sample textures");
            return;
        }
        // 1,000 distinct lists of two and three names.
        std::vector<std::vector<CString>> lists;
        const size_t n = textures.size();
        for (size_t i = 0; lists.size() < 1000; ++i)
        {
            std::vector<CString> list = {textures[i % n].c_str(), textures[(i / n + i + 1) % n].c_str()};
            if (i >= n * (n - 1))
                list.push_back(textures[(i * 7) % n].c_str());
            lists.push_back(list);
        }
        for (std::vector<CString>& list : lists)
            materials->textureSets.Get(list.data(), int32_t(list.size()), true);
        // The last made set: every cached set is compared before it.
        std::vector<CString> last = lists.back();
        for (auto _ : state)
        {
            ZPTextureSet* set = materials->textureSets.Get(last.data(), int32_t(last.size()), true);
            set->Release();
            benchmark::DoNotOptimize(set);
        }
        state.counters["sets"] = double(materials->textureSets.GetCount());
    });
}
BENCHMARK(TextureSetGetAmong1000);

// Four vertices and two triangles on the device.
class BenchPart : public ZPMeshPart
{
public:
    explicit BenchPart(IDirect3DDevice9* device)
    {
        device->CreateVertexBuffer(4 * 36, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
        device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END(),
        };
        device->CreateVertexDeclaration(elements, &declaration);
    }
    ~BenchPart() override
    {
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
        if (declaration)
            declaration->Release();
    }
    IDirect3DVertexBuffer9* GetVertexBuffer(uint32_t& count) override
    {
        count = 4;
        return vertices;
    }
    IDirect3DIndexBuffer9* GetIndexBuffer(uint32_t& count) override
    {
        count = 2;
        return indices;
    }
    ZPTextureSet* GetTextureSet() override { return nullptr; }
    IDirect3DVertexDeclaration9* GetVertexDeclaration() override { return declaration; }
    uint32_t GetVertexStride() override { return 36; }
    void BindExtraStreams(IDirect3DDevice9*) override {}
    uint32_t GetBonesPerVertex() override { return 0; }
    uint32_t GetBonePaletteSize() override { return 1; }
    int32_t GetDefaultTechnique() override { return -1; }
    void Draw(ZPXShaderClass* material, GeometryNodeRecord* record) override { material->Render(this, record); }

    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

// Parts drawn by the named material; the xshader attribute is the
// blockshader's graph.
void MaterialParts(benchmark::State& state, const char* material)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    options.backend = "null";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        graphics.RegisterXShaderClasses();
        auto* drawn = static_cast<ZPXShaderClass*>(graphics.FindMaterialClass(material));
        if (!drawn || !graphics.GetDevice())
        {
            state.SkipWithError("no such material");
            return;
        }
        BenchPart part(graphics.GetDevice());
        GeometryNodeRecord record;
        record.fragment = 0;
        record.attributes.SetString("xshader", "test");
        for (auto _ : state)
            drawn->Render(&part, &record);
        state.SetItemsProcessed(int64_t(state.iterations()));
    });
}
BENCHMARK_CAPTURE(MaterialParts, tdif, "xshader_tdif");
BENCHMARK_CAPTURE(MaterialParts, fragment, "xshader_fragment");
BENCHMARK_CAPTURE(MaterialParts, blockshader, "xshader_blockshader");

// Parts drawn through a graph that names the model shader
// ModelShader_dif_light: Begin, the draw, End.
void ModelShaderParts(benchmark::State& state)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    options.backend = "null";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics.GetXShaderManager());
        ZPUID id = manager ? manager->LoadXShader("system\\xshader\\model_dif_light.xshader", nullptr) : ZPUID();
        const ZPXShader* shader = ResolveXShader(id);
        if (!shader || !shader->ModelShader)
        {
            state.SkipWithError("the model-shader graph did not load");
            return;
        }
        BenchPart part(graphics.GetDevice());
        GeometryNodeRecord record;
        ZPXShaderParams params;
        params.Lp = 1;
        IDirect3DDevice9* device = graphics.GetDevice();
        for (auto _ : state)
        {
            manager->Begin(id, params, &record);
            uint32_t count = 0;
            device->SetVertexDeclaration(part.declaration);
            device->SetStreamSource(0, part.GetVertexBuffer(count), 0, 36);
            device->SetIndices(part.GetIndexBuffer(count));
            graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
            manager->End(id);
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
        manager->ReleaseXShader(id);
    });
}
BENCHMARK(ModelShaderParts);

} // namespace

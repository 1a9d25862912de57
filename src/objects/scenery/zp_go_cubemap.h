#pragma once
// ZPGoCubeMap: an authoring probe. On request it renders the scene around
// its own position (or only the objects of its render list) into the six
// faces of a cube texture, and saves that texture to a file or loads one:
// baked environment maps for other objects.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_string.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>

class GENERAL_TEXTURE;

// The camera of one face (Direct3D order +X, -X, +Y, -Y, +Z, -Z): the
// direction looked along and the up vector.
struct CubeFaceView
{
    Vector3 direction;
    Vector3 up;
};
CubeFaceView CubeMapFaceView(int32_t face);

class ZPGoCubeMap : public PlainSceneObject
{
public:
    explicit ZPGoCubeMap(ZP_GEOMETRY* owner);
    ~ZPGoCubeMap() override;

    const char* GetClassName() override { return "ZPGoCubeMap"; }
    void Process() override;
    // The render targets cannot outlive a device reset: they go with the
    // loss and come back at the next restore (a loaded file is loaded again).
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;

    bool CreateCubeMap(int32_t size);
    // The six faces; false when the probe is not ready.
    bool RenderCubeMap();
    bool SaveCubeMap(const char* fileName);
    bool LoadCubeMap(const char* fileName);
    GENERAL_TEXTURE* GetCubeTexture() { return m_cubeTexture; }
    void AddRenderObject(const ZPUID& id);

    bool IsReady() const { return m_ready; }
    int32_t GetTextureSize() const { return textureSize; }
    const CString& GetCubeTextureName() const { return cubeTexture; }
    const CDynamicArray<ZPUID>& GetRenderList() const { return m_renderList; }
    void SetPickMode(bool on) { m_pickMode = on; }
    bool GetPickMode() const { return m_pickMode; }
    int32_t GetListSelection() const { return m_listSelection; }

    int32_t textureSize = 512;
    CString cubeTexture;

private:
    static bool ReadProbeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void ReleaseTargets();

    ZP_GEOMETRY* m_owner;
    IDirect3DSurface9* m_depth = nullptr;
    GENERAL_TEXTURE* m_cubeTexture = nullptr;
    bool m_ready = false;
    bool m_loadedFromFile = false;
    bool m_pickMode = false;
    CDynamicArray<ZPUID> m_renderList;
    int32_t m_listSelection = -1;
    int32_t m_panel = -1;
};

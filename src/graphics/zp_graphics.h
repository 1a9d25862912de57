#pragma once
// ZP_GRAPHICS: the engine's one Direct3D 9 device service. Created by class
// name at start-up, it owns the Direct3D object and device, keeps the caches
// of render, sampler and texture-stage states, the scene-wide render
// parameters, the camera and its matrices, and runs two phases of every
// frame: phase 1 checks the device and opens the scene, phase 2 draws the GUI,
// closes the scene and presents. A lost device is reset, and every holder of
// device resources hears "D3D Device Lost" before and "D3D Device Reset"
// after. Everything draws through it; g_graphics (kernel/zp_globals.h) points
// at the one instance once Init has run.
//
// The virtual operations stand in their table order; those whose work
// belongs to parts of the engine still to come do the least (return false or
// null) until then.

#include "graphics/zp_global_settings.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_array.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <memory>
#include <vector>

class GENERAL_TEXTURE;
class MESSAGE;
struct Graphics2DState;
struct ZP_TEXT_BUFFER;
struct ScreenVertex;
class VideoPlayer;
struct VideoNotification;
using VideoCallback = void (*)(void* user, int32_t code, const VideoNotification* record);
class ZPLoadingScreen;
struct GraphicsOverlayState;
struct LoadingScreenState;
class ZP_TEXTURE_MANAGER;
struct FogTextures;
class ZP_FONTX;
class ShaderProgram;
class ZP_SHADER_LIBRARY;
struct ZPShaderConstantSet;
struct FontBufferSlot;
struct GraphicsShaderState;
class FontList;
class ZP_TECHNIQUE_MANAGER;
struct ZPTechnique;

// One display mode as GetDisplayModes lists it.
struct ZP_DISPLAY_MODE
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    uint32_t format = 0;
};

// The sampler states 1 to 13, then the texture-stage states 1 to 11, 22, 23,
// 24, 26, 27, 28 and 32 of one stage.
constexpr uint32_t STAGE_SAMPLER_COUNT = 13;
constexpr uint32_t STAGE_RECORD_SIZE = 31;
constexpr uint32_t GRAPHICS_STAGES = 16;
struct StageRecord
{
    uint32_t values[STAGE_RECORD_SIZE];
    StageRecord();
};
// The record slot of a sampler or texture-stage state type, -1 outside it.
int32_t SamplerSlot(uint32_t type);
int32_t TextureStageSlot(uint32_t type);

// The cached render states: 7 (D3DRS_ZENABLE) to 209 (D3DRS_BLENDOPALPHA).
constexpr uint32_t RENDER_STATE_CACHE_SIZE = 103;
// The cache slot of a render-state type, -1 when it has none.
int32_t RenderStateSlot(uint32_t state);
// The render-state type of a cache slot.
uint32_t RenderStateOfSlot(uint32_t slot);
// The value a slot holds before the device is known.
uint32_t RenderStateInitialValue(uint32_t state);

// What the service needs of the process around it: the window set-up of
// start-up (size, full-screen and borderless flags from the settings),
// centring the main window and repainting the splash. Start-up installs them;
// without them the service computes the flags from the settings alone.
struct GraphicsHostHooks
{
    void (*setupWindow)(bool& fullScreen, bool& borderless) = nullptr;
    void (*centreWindow)() = nullptr;
    void (*paintSplash)() = nullptr;
};
void SetGraphicsHostHooks(const GraphicsHostHooks* hooks);

// What the service needs of the scene-geometry service, which it finds by
// class name: its device-loss handling and its post-processing switches.
// The geometry service installs them; without them the service leaves the
// geometry alone.
struct GeometryDeviceLink
{
    void (*deviceLost)(ZP_MEL_OBJECT* geometry) = nullptr;
    void (*deviceRestored)(ZP_MEL_OBJECT* geometry) = nullptr;
    uint8_t* (*postProcessSwitch)(ZP_MEL_OBJECT* geometry) = nullptr;
    uint8_t* (*blurSwitch)(ZP_MEL_OBJECT* geometry) = nullptr;
    // The passes of the running geometry service that shaders follow: its
    // reflection pass with the reflection matrix, and its shadow-map pass.
    bool (*isRenderingReflection)() = nullptr;
    Matrix4 (*reflectionMatrix)() = nullptr;
    bool (*isRenderingShadowMap)() = nullptr;
};
void SetGeometryDeviceLink(const GeometryDeviceLink* link);
const GeometryDeviceLink& GetGeometryDeviceLink();

// The xshader manager, which the shader-graph library makes for the service
// it belongs to: the library installs these before start-up, so the service
// owns a manager without depending on that library. Without them the service
// has no manager and loads no xshaders.
struct XShaderManagerLink
{
    void* (*create)(ZP_GRAPHICS* graphics) = nullptr;
    void (*destroy)(void* manager) = nullptr;
    // params: the caller's ZPXShaderParams, or null for the defaults.
    ZPUID (*load)(void* manager, const char* fileName, const void* params) = nullptr;
    // The material classes and the texture-set cache, made by the same
    // library for the service: made at construction, deleted first at
    // destruction. Without them the service has no materials and no sets.
    void* (*createMaterials)(ZP_GRAPHICS* graphics) = nullptr;
    void (*destroyMaterials)(void* materials) = nullptr;
    bool (*registerMaterials)(void* materials) = nullptr;
    int32_t (*materialCount)(void* materials) = nullptr;
    void* (*findMaterial)(void* materials, const char* name) = nullptr;
    void* (*materialAt)(void* materials, int32_t index) = nullptr;
    // Once per frame, before the scene is drawn: released texture sets go,
    // then every material class takes its step.
    void (*processMaterials)(void* materials) = nullptr;
    void* (*getTextureSet)(void* materials, const char* const* names, int32_t count, bool raw) = nullptr;
    void (*applyTextureSet)(void* materials, void* set) = nullptr;
    // Drops the reference a getTextureSet gave; the next frame deletes a
    // set with none left.
    void (*releaseTextureSet)(void* materials, void* set) = nullptr;
    // The fragment composition of a ".fr" file, loaded on first use; and
    // the one loaded under that name, or null.
    void* (*getFragmentShader)(void* materials, const char* name) = nullptr;
    void* (*findFragment)(void* materials, const char* name) = nullptr;
};
void SetXShaderManagerLink(const XShaderManagerLink* link);
const XShaderManagerLink& GetXShaderManagerLink();

// The texture prefix the mesh-description, OBJ and movie readers set while
// they read a file (null or empty when none): texture sets of load mode 1
// complete their names with it.
void SetCurrentTexturePrefix(const char* prefix);
const char* GetCurrentTexturePrefix();

// One entry of the render undo stack of the technique bracket.
struct RenderUndo
{
    bool changed = false;
    uint32_t previous = 0;
    uint32_t state = 0;
};

// A stage or sampler state a begun technique set, and the value before it.
struct StageUndo
{
    uint32_t stage = 0;
    uint32_t type = 0;
    uint32_t previous = 0;
};

// A begun technique and where its entries start on the three undo stacks, so
// that its end takes back exactly what its begin saved, even when the
// technique was reloaded in between.
struct ActiveTechnique
{
    int32_t id = -1;
    size_t render = 0;
    size_t stage = 0;
    size_t sampler = 0;
};

class ZP_GRAPHICS : public ZP_MEL_SERVICE
{
public:
    ZP_GRAPHICS();
    ~ZP_GRAPHICS() override;

    // The shared operations.
    int32_t Process(int32_t phase) override;
    uint32_t GetFlags() override { return 7; }
    virtual int32_t ExecuteCommand(const char* eventName, MESSAGE& message);
    bool Init() override;

    // Buffers: every vertex and index buffer is made and released here, so
    // that the byte count (g_d3dBufferBytes) is right. A held buffer in the
    // vertex-buffer reference is released first. -1 without a device. The
    // source file and line name the caller and are not otherwise used.
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9*& buffer, const char* sourceFile, int32_t line);
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9*& buffer, const char* sourceFile, int32_t line);
    virtual void ReleaseVertexBuffer(IDirect3DVertexBuffer9*& buffer);
    virtual void ReleaseIndexBuffer(IDirect3DIndexBuffer9*& buffer);
    virtual bool Unused12() { return false; }

    // State caches.
    virtual HRESULT SetRenderState(uint32_t state, uint32_t value);
    virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    virtual HRESULT SetSamplerState(uint32_t stage, uint32_t type, uint32_t value);

    // Frames.
    virtual int32_t PresentFrame();
    virtual int32_t BeginScene();
    virtual int32_t EndScene();

    // 2D drawing and text. Rectangles are {left, top, right, bottom}; a
    // texture rectangle uv is {u0, v0, u1, v1}, null for the whole texture.
    virtual void DebugPrint(int32_t x, int32_t y, uint32_t colour, const char* format, ...);
    virtual void DebugPrintAt(int32_t x, int32_t y, const char* format, ...);
    virtual bool DrawText(ZP_TEXT_BUFFER* buffer, int32_t unused);
    virtual bool ReleaseTextBuffer(ZP_TEXT_BUFFER** buffer);
    virtual bool SaveScreenToTextureFile(int32_t width, int32_t height, const char* name);
    virtual GENERAL_TEXTURE* CopyScreenToTexture(int32_t width, int32_t height);
    // a at (u0, v0), b at (u0, v1), c at (u1, v1), d at (u1, v0).
    virtual void DrawTexturedQuad3D(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                                    uint32_t colour, const float* uv);
    virtual void DrawQuad3D(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, uint32_t colour);
    // Turned by angle (radians) about centre, or about the rectangle's centre.
    virtual void DrawRotatedQuad(const RECT& rect, uint32_t colour, const float* uv, float angle,
                                 const Vector3* centre);
    virtual void DrawTexturedRect(const RECT& rect, uint32_t colour, const float* uv);
    virtual void DrawTexturedQuad(const float* rect, uint32_t colour, const float* uv);
    virtual void DrawTexturedRectSimple(const RECT* rect, uint32_t colour, const float* uv);
    // Corner colours: top-left, bottom-left, bottom-right, top-right.
    virtual void DrawGradientRect(const RECT& rect, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
    // colours: (columns + 1) x (rows + 1), row by row.
    virtual void DrawColourGrid(const RECT& rect, int32_t columns, int32_t rows, const uint32_t* colours);
    // uvSets: setCount texture rectangles; two are drawn at most.
    virtual void DrawTexturedRectUV(const RECT& rect, uint32_t colour, const float (*uvSets)[4], int32_t setCount);

    // Textures (texture manager).
    virtual GENERAL_TEXTURE* CreateTexture(int32_t format, int32_t width, int32_t height, int32_t levels,
                                           bool renderTarget, bool cube, bool systemMemory, bool dynamic);
    virtual GENERAL_TEXTURE* LoadTexture(const char* name, const char* folder, bool noMipMaps, bool shareCheck);
    // files: six TGA names; format 0 takes it from the files.
    virtual GENERAL_TEXTURE* CreateCubeTexture(const char* const* files, int32_t levels, bool renderTarget,
                                               int32_t format);
    virtual HRESULT SetTexture(GENERAL_TEXTURE* texture, uint32_t stage);
    virtual GENERAL_TEXTURE* GetStageTexture(uint32_t stage);

    // Fonts (later parts).
    virtual int32_t GetTextWidth(const char* format, ...);
    // size receives (width, height); the format's arguments follow size.
    virtual void GetTextExtent(const void* reserved, const char* format, int32_t* size, ...);
    virtual ZP_FONTX* SetStdFont(uint32_t number);
    virtual ZP_FONTX* CreateFont(const char* idOrPath);
    virtual ZP_FONTX* GetCurrentFont();
    virtual bool SelectStdFont(uint32_t number);
    virtual bool SetCurrentFont(ZP_FONTX* font);
    virtual void ReleaseFont(ZP_FONTX* font);
    virtual float GetCurrentFontHeight();
    // Reads the font list (start-up); false when there is no list file.
    bool LoadFontsList();
    FontList* GetFontList() { return m_fonts.get(); }

    // Camera.
    virtual bool SetCameraLookAt(Vector3 eye, Vector3 target, Vector3 up);
    virtual bool SetPerspective(float fov, float aspect);
    virtual void GetCameraPosition(Vector3* eye, Vector3* target, Vector3* up);

    // Video: a name with variables, reporting to a callback or to a GUI
    // window; rect: where a plane video goes (null: the screen).
    virtual bool PlayVideoWithCallback(const char* name, VideoCallback callback, void* user, const RECT* rect);
    virtual bool PlayVideoForWindow(const char* name, int32_t windowIndex, int32_t value, const RECT* rect);
    virtual void StopVideo();
    virtual bool IsVideoActive();
    virtual void SetVideoSkipDelay(int32_t milliseconds);
    // False for a plane video or when nothing plays.
    virtual bool SetVideoTexture();

    virtual IDirect3DDevice9* GetDevice() { return m_device; }

    // Techniques.
    virtual int32_t BeginTechnique(const char* name, int32_t id);
    virtual int32_t EndTechnique(const char* name, int32_t id);
    virtual int32_t FindTechnique(const char* name);
    virtual bool IsTechniqueBlended(int32_t id);

    // technique: null for "line" and "noz", "" for none.
    virtual bool DrawLine(const POINT& from, const POINT& to, uint32_t colour, const char* technique);
    virtual void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2, uint32_t colour);
    virtual void Unused68() {}

    // Conversions and matrices.
    virtual bool ProjectToScreenInt(const Vector3& point, POINT* screen, bool* offscreen);
    virtual bool ScreenToWorld(int32_t x, int32_t y, Vector3* world);
    virtual bool CursorToWorld(Vector3* world);
    virtual const Matrix4& GetViewMatrix() { return m_view; }
    virtual const Matrix4& GetProjectionMatrix() { return m_projection; }
    virtual const Matrix4& GetWorldMatrix() { return m_world; }
    virtual void SetWorldMatrix(const Matrix4& matrix);
    virtual void SetViewMatrix(const Matrix4& matrix);
    virtual void SetViewIdentity();
    virtual void SetProjectionMatrix(const Matrix4& matrix);
    virtual void SetCameraMatrix(const Matrix4& matrix);
    virtual void GetScreenRect(RECT& rect);
    virtual void GetScreenRectOpt(RECT* rect);

    // Cursor.
    virtual int32_t ShowCursor(bool show);
    virtual void GetCursorPos(int32_t* x, int32_t* y);
    virtual void GetCursorPosClamped(int32_t* x, int32_t* y);
    virtual Frustum& GetFrustum() { return m_frustum; }

    // Clip rectangles and more 2D drawing (later parts).
    virtual void ClipRectSet(const RECT* rect);
    virtual void ClipRectPush(const RECT& rect);
    virtual void ClipRectPop();
    virtual const RECT* ClipRectGet();
    virtual void DrawTriangle3D(const Vector3& a, const Vector3& b, const Vector3& c, uint32_t colour);
    // Points as pairs of floats.
    virtual void DrawTriangle2D(const float* p0, const float* p1, const float* p2, uint32_t colour);
    virtual float GetAspect() { return m_aspect; }
    virtual void DrawCross3D(float x, float y, float z, uint32_t colour, float size);
    virtual void SetBackColor(uint32_t argb) { m_backColor = argb; }
    virtual void SetBackColorRGB(uint32_t r, uint32_t g, uint32_t b);
    virtual void DrawSphere3D(float x, float y, float z, float radius, uint32_t colour, int32_t segments);
    // A vertex shader assembled from a text file, or null.
    virtual IDirect3DVertexShader9* CreateVertexShaderFromAsm(const char* fileName);

    // Render parameters.
    virtual const GLOBALSETTINGS& GetRenderParamsRef() { return m_params; }
    virtual void GetRenderParams(GLOBALSETTINGS& out) { out = m_params; }
    virtual void SetRenderParams(const GLOBALSETTINGS& settings, bool force);

    // lines: count lines of six floats (two points).
    virtual void DrawLineList3D(const float* lines, uint32_t count, uint32_t colour);
    virtual int32_t GetTechniqueCount();
    virtual const char* GetTechniqueName(int32_t index);
    virtual bool ProjectToScreen(const Vector3& point, Vector3* screen, bool* offscreen);
    virtual GENERAL_TEXTURE* GetSpareTexture() { return m_spareTexture; }
    virtual bool IsVideoActive2() { return IsVideoActive(); }
    virtual void SetCursorObject(const ZPUID& id, int32_t hotX, int32_t hotY);
    virtual void SetCursorTexture(const char* name);
    virtual bool CopyTextureLevels(GENERAL_TEXTURE* destination, GENERAL_TEXTURE* source);

    // Materials: the list of "system\materials.s".
    virtual bool SaveMaterials();
    virtual bool LoadMaterials();
    // values: diffuse, specular, ambient, emissive, power (float bits), flags.
    virtual bool SetMaterial(int32_t index, const uint32_t values[6]);
    virtual bool ApplyMaterial(int32_t index);
    virtual void RemoveMaterial(const char* name);
    virtual uint8_t GetMaterialFlags(int32_t index);
    virtual int32_t AddMaterial(const char* name);
    virtual int32_t FindMaterial(const char* name);

    // Stored values and the text origin.
    virtual void SetStoredFlag(uint8_t flag) { m_storedFlag = flag; }
    virtual void SetStoredPair(int32_t a, int32_t b);
    virtual void AddStoredMessage(const char* text);
    virtual void GetTextOrigin(int32_t& x, int32_t& y);
    virtual void SetTextOrigin(int32_t x, int32_t y);
    virtual void OffsetTextOrigin(int32_t dx, int32_t dy);

    // Viewport.
    virtual bool SetViewportFov(const RECT& rect, float fov, float aspect);
    virtual void SetViewport(const RECT& rect);
    virtual const RECT& GetViewport() { return m_viewportRect; }
    virtual void RenderGuiFrame();

    // Font buffers: a handle (index into the pool) or -1; the slot keeps its
    // 43008-byte dynamic vertex buffer for reuse.
    virtual int32_t NewFontBuffer();
    virtual void ReleaseFontBuffer(int32_t handle);
    virtual void ClearSpriteBatch(int32_t batch);
    virtual bool AddSpriteToBatch(int32_t batch, const float* rect, uint32_t colour, const float* uv);
    // vertexShader: null for the default screen program; reuse draws the
    // last filled vertices again.
    virtual void DrawSpriteBatch(int32_t batch, ShaderProgram* vertexShader, bool reuse);
    virtual bool SaveRenderTarget();
    virtual bool RestoreRenderTarget();
    // depth may be null; colourOut, when given, receives a reference to the
    // texture's level-0 surface.
    virtual bool SetRenderTarget(GENERAL_TEXTURE* texture, IDirect3DSurface9* depth, IDirect3DSurface9** colourOut);
    virtual bool ResetRenderTarget();
    // rect {x1, y1, x2, y2} or null for the whole target.
    virtual HRESULT Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil, const RECT* rect);
    virtual GENERAL_TEXTURE* GetCursorTexture() { return m_cursorTexture; }
    virtual void SetSpareRect(int32_t a, int32_t b, int32_t c, int32_t d);

    // Screen overlays: textureRect is left u, top v, right u, bottom v.
    virtual void CreateOverlay(ZPUID& id, const RECT& rect, const char* textureName, const float* textureRect,
                               bool noMipMaps);
    virtual void ReleaseOverlay(const ZPUID& id);
    virtual void SetOverlayTexture(const ZPUID& id, const char* name, bool noMipMaps);
    virtual void SetOverlayRect(const ZPUID& id, const RECT& rect);
    virtual void SetOverlayUV(const ZPUID& id, const float* textureRect);
    virtual void SetOverlayTechnique(const ZPUID& id, const char* name);
    virtual void SetOverlayUserValue(const ZPUID& id, int32_t value);
    virtual void SetOverlayVisible(const ZPUID& id, bool visible);
    virtual void SetOverlayColor(const ZPUID& id, uint32_t colour);
    virtual void SetOverlayAngle(const ZPUID& id, float angle);
    virtual void SetOverlayPivot(const ZPUID& id, int32_t x, int32_t y);

    virtual void RegisterXShaderClasses();
    virtual int32_t GetMaterialClassCount();
    virtual void* FindMaterialClass(const char* name);
    virtual void* GetMaterialClass(int32_t index);
    virtual void SetGuiRotation(bool on);
    virtual void SetGuiRotationAngle(float angle);

    // Shaders and vertex declarations. Programs come from HLSL sources
    // (defines: comma-separated pieces, "NAME" or "NAME VALUE") or from
    // fragments; the shared ones (Load*) are counted and released through
    // ShaderProgram::Release. Create* compile a file through the cache and
    // fill the constant set's table and ids; null when that fails.
    virtual IDirect3DPixelShader9* CreatePixelShader(const char* name, const char* defines,
                                                     ZPShaderConstantSet& constants);
    virtual IDirect3DVertexShader9* CreateVertexShader(const char* name, const char* defines,
                                                       ZPShaderConstantSet& constants);
    virtual ShaderProgram* LoadVertexShader(const char* name, const char* defines);
    virtual ShaderProgram* LoadPixelShader(const char* name, const char* defines);
    virtual ShaderProgram* LinkVertexShader(const CDynamicArray<CString>& fragments);
    // count names, taken until a null one.
    virtual ShaderProgram* LinkVertexShaderNames(int32_t count, ...);
    virtual ShaderProgram* LinkPixelShaderNames(int32_t count, ...);
    // mFixedTransform = transpose of world x view x projection.
    virtual void SetObjectTransform(const Matrix4& world);
    // Standard declaration ids 0 to 10; ById also binds the id's program.
    virtual void SetVertexDecl(int32_t id);
    virtual void SetVertexDeclById(int32_t id);
    // Bind a program (null unbinds), uploading its standard constants.
    virtual void SetVertexShader(ShaderProgram* program);
    virtual void SetPixelShader(ShaderProgram* program);
    virtual void SetDeviceVertexShader(IDirect3DVertexShader9* shader);
    virtual int32_t GetShaderConstantRegister(ShaderProgram* program, const char* name);
    virtual void SetShaderConstant(int32_t id, const ZPShaderValue& value);
    // The id of the name (-1: none), whose Manual flag is set to manual.
    virtual int32_t SetShaderConstantManual(const char* name, bool manual);
    virtual bool SupportsSeparateAlphaBlend() { return m_separateAlphaBlend; }
    virtual ZP_SHADER_LIBRARY* GetShaderLibrary();
    // The first technique record of that name, or null.
    virtual ZPTechnique* GetTechnique(const char* name);
    // "System\Technique\" + name + ".tch"; false when it cannot be written.
    virtual bool WriteTechniqueFile(const ZPTechnique* technique, const char* name);
    // Reads the technique's file again (a new name makes a new technique);
    // its id.
    virtual int32_t ReloadTechnique(const char* name);
    virtual void Unused186() {}
    virtual void* GetTextureSet(const char* const* names, int32_t count, bool flag);
    virtual void ApplyTextureSet(void* set);
    // corners: bottom face 0 to 3, then top face 4 to 7 (4 above 0).
    virtual void DrawBoxOutline(const Vector3* corners, const Matrix4* matrix);
    virtual void* GetFragmentShader(const char* name);
    virtual void* FindFragment(const char* name);

    // Texture categories (later parts).
    virtual void SetTextureCategory(int32_t category);
    virtual int32_t GetTextureCategory();
    virtual int32_t GetCurrentStartMip();
    virtual void SetCategoryStartMip(int32_t category, int32_t mip);
    virtual int32_t GetCategoryStartMip(int32_t category);
    virtual bool LoadTgaFile(const char* name, uint8_t** image, int32_t* width, int32_t* height, int32_t* bpp,
                             bool flip);
    // The terrain-data texture: a texture object's id and four floats.
    virtual void SetTerrainDataTexture(const ZPUID& texture, const float params[4]);
    virtual bool GetTerrainDataTexture(ZPUID& texture, float params[4]);
    virtual bool ApplyTerrainDataTexture(uint32_t stage);
    // The planar map (zp_graphics_planar_map.cpp): a texture laid over the
    // world from above and the world rectangle (min x, min z, max x, max z)
    // it covers. The hex map registers its fog of war; objects drawn with
    // the fog bind it. A null id takes the map away.
    virtual void SetPlanarMap(const ZPUID& texture, const float rect[4]);
    virtual bool GetPlanarMap(ZPUID& texture, float rect[4]);
    // Binds the map on the stage and sets "vTerrainData" to the mapping from
    // world x and z to texture coordinates (u = x * .x + .z, v = z * .y +
    // .w); without a live map the default texture and a zero mapping. True
    // when the map was bound.
    virtual bool ApplyPlanarMap(uint32_t stage);
    virtual bool ResizeImage(uint8_t** out, int32_t dw, int32_t dh, const uint8_t* source, int32_t sw, int32_t sh,
                             bool filter);
    virtual bool ScreenToCameraPoint(int32_t x, int32_t y, Vector3* world);

    // Video settings.
    virtual void SetVideoOwnsScreen(bool owns);
    virtual void SetVideoSkipDisabled(bool disabled);
    virtual void SetVideoKeepCursor(bool keep);
    virtual void SetVideoHoldFirstFrame(bool hold);
    virtual void SetVideoKeysPause(bool pause);
    virtual void* GetVideoUserData();
    virtual void GetVideoTextureSize(int32_t& width, int32_t& height);

    // Cursors from cursor files.
    virtual void LoadCursor(ZPUID& id, const char* fileName);
    virtual void ReleaseCursor(ZPUID id);
    virtual void SetCursor(ZPUID id);
    virtual void ReapplyCursor();
    // An xshader by file name through the service's xshader manager; none
    // without one. params: a ZPXShaderParams, or null for the defaults.
    virtual ZPUID LoadXShader(const char* fileName, const void* params);
    virtual void Unused215() {}
    virtual bool LoadTextureTiles(CDynamicArray<ZPUID>& tiles, const char* name, int32_t ignored, int32_t& columns,
                                  int32_t& rows, bool flip);

    // Draw wrappers.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount);
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride);
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
    virtual bool DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t primitiveCount, const void* indices, bool index32,
                                        const void* vertices, uint32_t stride);

    virtual bool GetDisplayModes(CDynamicArray<ZP_DISPLAY_MODE>& modes);
    virtual bool GetMultisampleTypes(CDynamicArray<int32_t>& types);
    virtual bool SetGrayscale(bool enable, float factor);
    virtual void SetCursorPos(int32_t x, int32_t y);
    virtual bool IsFullScreen() { return m_fullScreen; }
    virtual void GetDesktopRect(RECT& rect);

    // Loading screen.
    virtual void SetLoadingImage(const char* name);
    virtual void ShowLoadingScreen(float seconds);
    virtual void HideLoadingScreen(float seconds);
    virtual int32_t GetLoadingScreenState();
    virtual void DrawLoadingScreen(float fade);
    virtual void UpdateLoadingFade();
    virtual void ProcessPhaseHelper(int32_t phase);

    // Room for 3 x triangles 32-bit indices in the index stream, or null;
    // Flush draws them as a triangle list over vertexCount vertices.
    virtual uint32_t* LockIndexStream(uint32_t triangles);
    virtual void FlushIndexStream(uint32_t vertexCount);
    // The one-byte GUI-scale switch, for callers that turn it off around
    // their own drawing.
    virtual uint8_t* GetGuiScaleFlag();
    virtual bool IsGuiScalingEnabled() { return m_params.guiScaling != 0; }
    // Only left and top of the rectangle are used, as the picture's position.
    virtual void SetSoftwareCursor(const RECT& rect, const char* textureName);
    virtual void ClearSoftwareCursor();

    // Device loss.
    virtual bool ResetDevice();
    virtual bool RestoreDeviceState();
    virtual void RequestResolutionChange() { m_forceResolutionChange = true; }
    virtual void ReloadTextureSettings();
    virtual GENERAL_TEXTURE* GetBusyTexture() { return m_busyTexture; }
    virtual void ReleaseAllPooledTextures();
    virtual float GetEnvironmentBlend(GENERAL_TEXTURE** first, GENERAL_TEXTURE** second);
    virtual CDynamicArray<StageRecord>& GetSavedStageStates() { return m_savedStages; }
    virtual uint32_t GetMaxClipPlanes();
    // planes: count of (nx, ny, nz, distance) with n . p = distance.
    virtual void SetClipPlanes(uint32_t count, const float* planes);
    virtual void EnableClipPlanes(bool on);
    virtual void DrawScreenPass(ShaderProgram* pixelProgram, const RECT& rect);
    virtual bool SetFogTexture(uint32_t stage);
    // The per-frame aging step of the fog textures; their release on device
    // loss.
    void AgeFogTextures();
    void ReleaseFogTextures();
    const FogTextures* GetFogTextures() const { return m_fogTextures.get(); }
    // Between phase 1 opening the frame's scene and phase 2 closing it.
    virtual bool IsInScene() { return m_sceneOpen; }
    // The offset (dx, dy) from P, in the vertical plane through P that faces
    // the world's vertical axis, of where the pixel's ray meets that plane.
    virtual bool ScreenToVerticalPlane(const Vector3& point, int32_t x, int32_t y, float* dx, float* dy);

    // Beyond the table.

    // Reads the render-state cache: 0 with the value for a readable type, -1
    // for the others. The cull mode answers the index that was requested.
    int32_t GetRenderStateCached(uint32_t state, uint32_t& value) const;
    HRESULT GetSamplerStateCached(uint32_t stage, uint32_t type, uint32_t& value);
    HRESULT GetTextureStageStateCached(uint32_t stage, uint32_t type, uint32_t& value);
    const uint32_t* GetCullModeMap() const { return m_cullMap; }
    const CDynamicArray<StageRecord>& GetStageRecords() const { return m_stages; }
    bool CreateDevice(uint32_t adapter, uint32_t behaviourFlags);
    void ApplyWindowMode();
    void FillPresentParameters();
    D3DMULTISAMPLE_TYPE ChooseMultisample(bool windowed);
    // Both the back buffer's format and the depth format take the type.
    bool MultisampleUsable(D3DMULTISAMPLE_TYPE type, BOOL windowed);
    // Requested size moved to a mode the adapter has (full screen).
    void MoveToSupportedMode(int32_t& width, int32_t& height);
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_present; }
    bool IsDeviceLost() const { return m_lost; }
    bool IsSceneOpenThisFrame() const { return m_sceneOpen; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    int32_t GetSceneNesting() const { return m_sceneNesting; }
    int32_t GetScreenWidth() const { return m_width; }
    int32_t GetScreenHeight() const { return m_height; }
    uint32_t GetBackColor() const { return m_backColor; }
    const RECT& GetViewRect() const { return m_viewRect; }
    float GetFieldOfView() const { return m_fov; }
    bool GetMatricesChanged() const { return m_matricesChanged; }
    void ClearMatricesChanged() { m_matricesChanged = false; }
    bool GetIdentityView() const { return m_identityView; }
    const CString* GetEnvironmentMapNames() const { return m_envNames; }
    // The vector value of a standard shader constant.
    const float* GetStandardConstant(int32_t id) const;
    // The device test used while waiting for the GPU: false when the device
    // is lost (needsReset: it can be reset now).
    bool CheckDeviceInternalError(bool& needsReset);
    // Buffers, declarations, programs and materials the service keeps.
    GraphicsShaderState& GetShaderState() { return *m_shaderState; }
    // The texture bound where an object supplies none: white, made once.
    GENERAL_TEXTURE* GetDefaultTexture();
    // The slot of a font-buffer handle, null for an invalid one.
    FontBufferSlot* GetFontBufferSlot(int32_t handle);
    // Index stream set-up (Init and after a reset) and release (device loss).
    bool CreateIndexStream();
    void ReleaseIndexStream();
    void ReleaseFontBuffers();
    void CreateStandardDeclarations();
    void ReleaseStandardDeclarations();
    uint32_t GetTechniqueDepth() const { return uint32_t(m_activeTechniques.size()); }
    // The xshader manager the service owns (a ZP_XSHADER_MANAGER), or null.
    void* GetXShaderManager() const { return m_xshaderManager; }
    // The material registry and texture-set cache (see XShaderManagerLink).
    void* GetMaterials() const { return m_materials; }
    // Gives back the reference GetTextureSet handed out with the set; a set
    // the cache does not hold is left alone.
    void ReleaseTextureSet(void* set);
    // The id of the innermost begun technique, -1 for none.
    int32_t GetTopTechnique() const { return m_activeTechniques.empty() ? -1 : m_activeTechniques.back().id; }
    ZP_TECHNIQUE_MANAGER& GetTechniqueManager();
    // Every technique file of the game data; false when there was none.
    bool LoadTechniques();
    bool UsesDeviceCursor() const { return m_useDeviceCursor; }
    // Loads the clip planes into the device for a vertex program or the
    // fixed pipeline (the draw wrappers call it while planes are enabled).
    void ApplyClipPlanes(bool shaderMode);
    bool ClipPlanesEnabled() const;
    // Writes the next numbered screenshot now, as the "screenshoot" action
    // does at the end of a frame; the file name written, empty when none.
    const char* TakeScreenshotNow();
    // What the GUI calls around its layouts and greyed windows.
    // The texture category of the loads that follow: the GUI loads its
    // pictures in category 0 (interface textures, start mip from
    // "dwStartMip2D") and sets 3 (the general start mip) again after.
    void SetTextureLoadOption(int32_t option) { SetTextureCategory(option); }
    // The grey fade of GUI drawing: on (non-zero) with the amount, or off.
    void SetGuiFade(int32_t on, float amount) { SetGrayscale(on != 0, amount); }
    // The process's splash over the window (the host's picture), as after a
    // device creation; nothing without a host.
    void PaintSplash();
    // Whether each frame and each drawing of the loading screen starts from
    // a cleared target; a screen that covers everything switches it off.
    void SetClearEachFrame(bool clear) { m_clearEachFrame = clear; }
    bool GetClearEachFrame() const { return m_clearEachFrame; }
    // The 2-D transform: the GUI scaling switch and the two scale factors of
    // the current render parameters, by which 2-D drawing stretches GUI
    // coordinates to the screen.
    struct Transform2D
    {
        bool scaled = false;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
    };
    Transform2D Get2DTransform() const;
    void Set2DTransform(const Transform2D& transform);
    // The 2D drawing, render-target and clip-plane state.
    Graphics2DState& Get2DState() { return *m_2d; }
    // The loading screen's state, overlays and kept values (read by tests and tools).
    const LoadingScreenState& GetLoadingState() const { return *m_loading; }
    const GraphicsOverlayState& GetOverlayState() const { return *m_overlayState; }
    const CDynamicArray<CString>& GetMessageList() const { return m_messages; }
    uint8_t GetStoredFlag() const { return m_storedFlag; }
    void GetStoredPair(int32_t& a, int32_t& b) const;
    // The file service's loading redraw: the object drawn into the back
    // buffer's scene in the 1024-unit-high 2D space; false at the first step
    // that fails (the later ones are skipped).
    bool RedrawLoadingScreen(ZPLoadingScreen* screen);
    // Overlays in drawing order, through their own technique (phase 2).
    void DrawOverlays();
    // The screen size before Init, for tools that only use the camera.
    void SetScreenSize(int32_t width, int32_t height);
    // The graphics settings chosen from the machine's figures; runs once when
    // gAutoConfig is set, before the service exists.
    static void AutoConfigure();

protected:
    // Whether the main window has the keyboard focus (a reset waits for it).
    virtual bool HasWindowFocus();
    // Drops a texture reference the service holds.
    virtual void ReleaseTextureRef(GENERAL_TEXTURE*& texture);

private:
    void ReadAndClampCursor();
    void TakeScreenshot();
    void Release2DDeviceResources();
    bool VertexProgramBound();
    bool FillVertexBuffer(IDirect3DVertexBuffer9* buffer, const void* vertices, uint32_t bytes, uint32_t flags);
    void DrawScreenQuad(const ScreenVertex* vertices, uint32_t triangles);
    bool GuiScalingOn() const;
    // The current font draws or measures the text scratch; box, when given,
    // receives (width, height).
    void DrawStringInCurrentFont(int32_t x, int32_t y, const char* text, uint32_t colour);
    int32_t MeasureInCurrentFont(const char* text, int32_t* box);
    void SetFixedTransformIdentity();
    void VideoDeviceLost();
    // Hands the video player the device and its narrow view of the service.
    void ConnectVideoPlayer();
    // The video's share of phase 2, drawing into the open scene.
    void ProcessVideo();
    void SetupCursor();
    void ReleaseDeviceResources();
    bool CreateQuadBuffers();
    void ReadStageRecordsFromDevice();
    void WriteSavedStagesToDevice();
    void ReadRenderStatesFromDevice();
    void ViewChanged();
    void UpdateCullMap();
    void ChooseEnvironmentMaps();
    void ApplyMipLodBias();
    void ReadScreenSize();
    void CloseOpenScene();
    HRESULT SetStateDirect(uint32_t state, uint32_t value);
    int32_t ResolveTechnique(const char* name, int32_t id);
    void ClearTechniqueStacks();
    // The value a stage record keeps for a slot; false for a stage beyond
    // the records or a type without a slot (slot -1).
    bool ReadStageRecord(uint32_t stage, int32_t slot, uint32_t& value) const;

    // Direct3D objects.
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    D3DCAPS9 m_caps;
    D3DDISPLAYMODE m_desktopMode;
    D3DFORMAT m_desktopFormat = D3DFMT_UNKNOWN;
    D3DFORMAT m_backBufferFormat = D3DFMT_UNKNOWN;
    D3DPRESENT_PARAMETERS m_present;
    D3DMULTISAMPLE_TYPE m_multisample = D3DMULTISAMPLE_NONE;
    bool m_multisampleOn = false;
    bool m_fullScreen = false;
    bool m_borderless = false;

    // Screen.
    int32_t m_width = 0;
    int32_t m_height = 0;
    RECT m_viewRect;
    int32_t m_textOrigin[2] = {0, 0};

    // Frame state.
    int32_t m_sceneNesting = 0;
    bool m_sceneOpen = false;
    uint32_t m_frameCount = 0;
    bool m_lost = false;
    bool m_resetAttempted = false;
    bool m_forceResolutionChange = false;
    bool m_clearEachFrame = true;
    uint32_t m_backColor = 0xff0096ffu;

    // Dynamic buffers.
    IDirect3DVertexBuffer9* m_quadBuffer = nullptr;
    IDirect3DVertexBuffer9* m_quadBuffer2 = nullptr;
    IDirect3DVertexBuffer9* m_worldQuadBuffer = nullptr;
    // 2D drawing, render targets and clip planes.
    std::unique_ptr<Graphics2DState> m_2d;

    // State caches.
    uint32_t m_renderStates[RENDER_STATE_CACHE_SIZE];
    uint32_t m_cullMap[4] = {0, 1, 2, 3};
    CDynamicArray<StageRecord> m_stages;
    CDynamicArray<StageRecord> m_savedStages;
    StageRecord m_spareStage;

    // Render parameters and environment maps.
    GLOBALSETTINGS m_params;
    CString m_envNames[2];
    GENERAL_TEXTURE* m_envTextures[2] = {nullptr, nullptr};
    float m_envBlend = 0.0f;

    // Camera.
    Vector3 m_eye;
    Vector3 m_target;
    Vector3 m_up;
    Matrix4 m_view;
    Matrix4 m_projection;
    Matrix4 m_world;
    float m_fov = 1.0f;
    float m_aspect = 0.75f;
    RECT m_viewportRect;
    Frustum m_frustum;
    bool m_matricesChanged = true;
    bool m_identityView = false;

    // Cursor.
    int32_t m_cursorX = 0;
    int32_t m_cursorY = 0;
    bool m_useDeviceCursor = false;
    bool m_wantedCursorVisible = false;
    bool m_appliedCursorVisible = false;
    CString m_cursorName;
    GENERAL_TEXTURE* m_cursorTexture = nullptr;
    ZPUID m_cursorObject;
    GENERAL_TEXTURE* m_softwareCursor = nullptr;
    float m_softwareCursorX = 0.0f;
    float m_softwareCursorY = 0.0f;

    // The loading screen (zp_loading_screen.cpp), drawn through its narrow
    // view of the service (zp_graphics_loading.cpp).
    std::unique_ptr<LoadingScreenState> m_loading;
    void ReleaseLoadingTextures();

    // Overlays, cursor records and kept values (zp_graphics_overlays.cpp),
    // drawn through their narrow view of the service
    // (zp_graphics_overlay_ops.cpp).
    std::unique_ptr<GraphicsOverlayState> m_overlayState;
    void ReleaseOverlays();

    // Own textures.
    GENERAL_TEXTURE* m_logoTexture = nullptr;
    GENERAL_TEXTURE* m_busyTexture = nullptr;
    GENERAL_TEXTURE* m_spareTexture = nullptr;

    // Textures: made and bound through the texture manager, which sees the
    // service through a narrow view of its own (zp_graphics_textures.cpp).
    std::unique_ptr<ZP_TEXTURE_MANAGER> m_textureManager;
    std::unique_ptr<ZP_TEXTURE_MANAGER> MakeTextureManager();
    std::unique_ptr<FogTextures> m_fogTextures;
    // Fonts: the list, the standard fonts and the current font.
    std::unique_ptr<FontList> m_fonts;

public:
    ZP_TEXTURE_MANAGER* GetTextureManager() { return m_textureManager.get(); }
    VideoPlayer* GetVideoPlayer() { return m_videoPlayer.get(); }

private:
    // The video player: made with the service, given the device in Init.
    std::unique_ptr<VideoPlayer> m_videoPlayer;

private:

    // Techniques.
    int32_t m_defaultTechnique = -1;
    std::unique_ptr<ZP_TECHNIQUE_MANAGER> m_techniques;
    // Ids of the techniques begun and not yet ended, and what their begins
    // found before them.
    std::vector<ActiveTechnique> m_activeTechniques;
    std::vector<RenderUndo> m_renderUndo;
    std::vector<StageUndo> m_stageUndo;
    std::vector<StageUndo> m_samplerUndo;
    bool m_keywordsRegistered = false;

    // Flags and stored values.
    int32_t m_screenshotAction = -1;
    bool m_wireframeHotkey = false;
    bool m_separateAlphaBlend = false;
    uint8_t m_storedFlag = 0;
    int32_t m_storedPair[2] = {0, 0};
    int32_t m_spareRect[4] = {0, 0, 0, 0};
    CDynamicArray<CString> m_messages;
    bool m_hookAdded = false;
    // Shaders, buffers, declarations, materials.
    std::unique_ptr<GraphicsShaderState> m_shaderState;
    // The planar map: its texture and the world rectangle it covers.
    ZPUID m_planarMap;
    float m_planarRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Made through the XShaderManagerLink that was installed at construction.
    void* m_xshaderManager = nullptr;
    void (*m_destroyXShaderManager)(void*) = nullptr;
    void* m_materials = nullptr;
};

// The point where a ray meets a plane (a, b, c, d); the direction is
// normalised in place. False for a ray parallel to the plane or one that
// points away from it.
bool RayPlaneIntersect(const Vector3& origin, Vector3& direction, const float plane[4], Vector3* out);


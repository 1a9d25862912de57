#pragma once
// ZPProgressiveMesh: the sculpted terrain, a rectangular grid of blocks
// (ZPPmsBlock), each a patch of cells that can hold several detail levels.
// The object owns the blocks and what the editing tools work with: the
// texture list and texture sets, the stamp library and its node layers and
// the recorded macros. It is read and written as a "goclass" block of the
// scene text, and reads and writes three side files: macros (.pmm), texture
// sets (.pmt) and stamp files.

#include "Headers/zp_igobject.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_string.h"
#include "zp_pmsblock.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_GEOMETRY;
class ZP_PARSER;
class GENERAL_TEXTURE;
struct PmsDrawResources;

// Token ids of the terrain's keywords (also used in pre-tokenised scenes).
enum PmsKeywordId : int32_t
{
    PMKEY_TEXTURE = 106,
    PMKEY_LIGHTMAP = 220,
    PMKEY_INITDATA = 252,
    PMKEY_TEXTURE_SET = 253,
    PMKEY_MACROS = 255,
    PMKEY_AUTO_RELAX_UV = 256,
    PMKEY_MASK_COLOR = 257,
    PMKEY_LMTEX = 258,
    PMKEY_CREATE_PROJECTOR = 259,
    PMKEY_CREATE_WATER = 260,
    PMKEY_COLOR_MAP = 261,
    PMKEY_MULTILIGHTMAP = 262,
    PMKEY_LMBUFFERSTORE = 263,
    PMKEY_PAINTLOCK = 264,
    PMKEY_STAMP = 265,
    PMKEY_STAMPLM = 266,
    PMKEY_STAMPHEIGHT = 267,
    PMKEY_STAMPDEFORMMODE = 268,
    PMKEY_STAMPTILED = 269,
    PMKEY_NAME = 270,
    PMKEY_ICON = 271,
    PMKEY_STAMPVARIANT = 272,
    PMKEY_HEIGHTMAP = 273,
    PMKEY_MTLMASK = 274,
    PMKEY_MTLTABLE = 275,
    PMKEY_MTLCOLOR = 276,
    PMKEY_STAMPVMAP = 277,
    PMKEY_MTLTRANSPARENTCOLOR = 278,
    PMKEY_BLOCKSIZE = 279,
    PMKEY_HEIGHT = 280,
    PMKEY_STAMP_INDEX_LAYER = 281,
    PMKEY_STAMP_NODE_LAYER = 282,
    PMKEY_ZEROLEVEL = 283,
    PMKEY_TEXSETNAME = 284,
};

// The object's type word.
constexpr uint32_t PMS_OBJECT_TYPE = 83;
// The node layer and stamp index layer every grid carries.
constexpr uint32_t PMS_BASE_NODE_STEP = 16;

struct TextureEntry
{
    CString file;
    CString setName;
    uint8_t hasMaskColour = 0;
    uint8_t paintLock = 0;
    uint32_t maskColour = 0;
    int32_t setIndex = -1;
};

struct TextureSetMember
{
    CString file;
    int32_t textureIndex = -1;
};

struct TextureSet
{
    CString name;
    std::vector<TextureSetMember> members;
};

struct StampVariant
{
    CString lightmapFile, heightmapFile, maskFile;
    // Loaded on demand; only the current stamp keeps them.
    std::vector<uint16_t> heightImage;
    uint32_t heightWidth = 0, heightHeight = 0;
    std::vector<uint32_t> lightmapImage;
    uint32_t lightmapWidth = 0, lightmapHeight = 0;
    std::vector<uint32_t> maskImage;
    uint32_t maskWidth = 0, maskHeight = 0;
};

struct StampMaterial
{
    uint32_t colour = 0;
    CString name;
    uint8_t transparent = 0;
};

struct Stamp
{
    CString file;
    CString name;
    CString icon;
    std::vector<std::unique_ptr<StampVariant>> variants;
    std::vector<StampMaterial> materials;
    int32_t index = -1;
    int32_t deformMode = 256;
    uint32_t blockSize = 16;
    float height = 20.0f;
    float zeroLevel = 0.0f;
    std::vector<uint8_t> cellMap;
    uint8_t tiled = 0;
};

struct NodeLayer
{
    uint32_t step = 0;
    std::vector<uint8_t> map; // 255: no stamp on the node
};

// Kinds of macro step and their sizes in a run.
constexpr uint8_t MACRO_SCULPT = 0;
constexpr uint8_t MACRO_PAINT = 1;
constexpr uint8_t MACRO_BRUSH_IMAGE = 3;
constexpr uint32_t MACRO_SCULPT_BYTES = 36;
constexpr uint32_t MACRO_PAINT_BYTES = 20;

struct MacroStep
{
    uint8_t kind = MACRO_SCULPT;
    float centreX = 0.0f, centreZ = 0.0f;
    Vector3 direction;
    float radius = 0.0f;
    float strength = 0.0f;
    int32_t mode = 0;
    int32_t textureIndex = 0;
    CString imageFile;
};

struct Macro
{
    CString name;
    std::vector<MacroStep> steps;
};

// What one frame of the editing tools reads: the states of the sculpt, grow
// and shrink actions (0 up, 1 held, 2 went down, 3 released), the keys
// Shift, Ctrl, Alt and D, whether the cursor is over a GUI window, and the
// cursor in GUI pixels.
struct PmsToolInput
{
    int32_t sculpt = 0, grow = 0, shrink = 0;
    bool shift = false, ctrl = false, alt = false, dKey = false;
    bool overGui = false;
    float cursorX = 0.0f, cursorY = 0.0f;
};

// What the terrain needs of a water object: one made in the scene, and its
// surface built from a height grid of (columns + 1) x (rows + 1) points,
// column-major (columns + 1 runs of rows + 1 heights). Until the scene
// registers a water class the terrain's default finds none; tests put their
// own in place.
class PmsWaterMaker
{
public:
    virtual ~PmsWaterMaker() = default;
    virtual bool CreateWater(ZPUID& out) = 0;
    virtual bool BuildFromHeights(const ZPUID& water, uint32_t columns, uint32_t rows, const float* heights,
                                  float level) = 0;
};
// The water maker in use (never null); null restores the default.
PmsWaterMaker* GetPmsWaterMaker();
void SetPmsWaterMaker(PmsWaterMaker* maker);

// A material-index map held by another object: its size and its value at
// a cell (255: no material).
class PmsMaterialSource
{
public:
    virtual ~PmsMaterialSource() = default;
    virtual void GetMapSize(uint32_t& width, uint32_t& height) const = 0;
    virtual uint8_t GetMapValue(uint32_t x, uint32_t z) const = 0;
};

// One cell of the terrain as the cell readout shows it.
struct PmsCellReadout
{
    uint32_t masked = 0;
    Vector3 centre;
    uint32_t paint = 0;
};

class ZPProgressiveMesh : public ZPIGObject
{
public:
    explicit ZPProgressiveMesh(ZP_GEOMETRY* geometry);
    ~ZPProgressiveMesh() override;

    // --- Scene-object operations. ---
    const char* GetClassName() override { return "ZPProgressiveMesh"; }
    void Process() override {}
    // Sets the lighting constants and draws every block.
    void Render() override;
    bool IsInFrustum(const Frustum& frustum) override;
    OrientedBox* GetBoundingBox() override { return &bounds; }
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void AddToScene() override;
    void RemoveFromScene() override;
    bool IntersectsObb(const OrientedBox& box) override;
    bool GetObb(OrientedBox& out) override;
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 6; }
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's fields, in the order it writes them.
    static std::span<const GoField> Fields();
    // The texture entry the block read last (a later mask_color line is
    // its), -1 before the first.
    int32_t readTextureIndex = -1;
    // The editor page's boxes: what each shows and how its text is taken.
    static std::span<const GoField> PageFields();
    // The selection marker shows while no tool is on.
    void UpdateSelectionMarker();
    // The stamp tool on (the lightmap buffers read or made, uploaded) or off
    // (the buffers stored, or their file asked for through window).
    void SetStampTool(bool on, int32_t window);

    // --- Grid and levels. ---
    bool InitGrid(uint32_t bx, uint32_t bz, uint32_t cx, uint32_t cz, float size);
    bool AddLevel();
    void RemoveLevel();
    bool SetLevel(uint32_t level, bool recomputeNormals, bool refresh);
    void RecomputeBounds();
    static float LevelScale(uint32_t n);
    ZPPmsBlock* Block(uint32_t index) const { return index < blocks.size() ? blocks[index].get() : nullptr; }

    // --- Block-wide switches. ---
    void SetBlocksShadowed(bool on);
    void SetBlocksLightmapped(bool on);
    void SetBlocksChecker(bool on);
    void RelaxUvs();
    // Every block refills its draw data in place (after heights changed) or
    // regroups its batches (after paint values or the level changed).
    void RefreshAllBlocks();
    void RebuildAllBlocks();
    void StitchAllSeams();

    // --- Vertex marks of the level-0 grid. ---
    void SetVertexMark(uint32_t vertex, uint8_t value);
    uint8_t GetVertexMark(uint32_t vertex) const;

    // --- Picking. The cursor ray runs from the camera through the world
    // point under the cursor; whoever drives the view sets it. ---
    void SetCursorRay(const Vector3& eye, const Vector3& point);
    bool PickBlockUnderCursor(int32_t& block, int32_t& cell, Vector3& hit, Vector3& blockCell, Vector3& normal);
    int32_t PickCellIndex(Vector3* hit);
    bool PickVertex(VertexRecord& out, Vector3& blockCell);
    bool CellToBlockPoint(VertexRecord& out, float x, float z);
    bool CellToSurfacePoint(Vector3& out, float x, float z);

    // --- Texture list and texture sets. ---
    void ResetTextures();
    bool AddTexture(const char* file);
    int32_t FindTexture(const char* file, bool fullPath) const;
    bool SetCurrentTexture(int32_t index, int32_t panel);
    int32_t GetCurrentTexture() const { return currentTexture; }
    bool GetTexturePaintLock(int32_t index) const;
    void SetCurrentTexturePaintLock(bool on);
    int32_t GetTextureSetOf(int32_t index) const;
    int32_t FindTextureSet(const char* setName) const;
    int32_t AddToTextureSet(const char* setName, const char* file);
    int32_t PickTextureFromSet(int32_t setIndex) const;
    void ApplyTextureToBlocks(const char* file);
    void ApplyTextureIndexToBlocks(int32_t index);

    // --- Scene block parts. ---
    bool ReadTextureEntry(ZP_PARSER& parser);
    bool ReadStampLine(ZP_PARSER& parser);
    bool ReadNodeLayer(ZP_PARSER& parser);
    void WriteTextureEntry(const TextureEntry& entry, char*& buffer, uint32_t& length);
    NodeLayer* FindNodeLayer(uint32_t step);
    NodeLayer* CreateNodeLayer(uint32_t step);
    // The node layer of that step with a fresh all-255 map.
    NodeLayer* EnsureNodeLayer(uint32_t step);
    size_t NodeLayerSize(uint32_t step) const;
    size_t StampCellMapSize(uint32_t blockSize) const;

    // --- Drawing. ---
    // (block world x origin, z origin, width, depth) of a block.
    void GetBlockTextureTransform(uint32_t index, float out[4]) const;
    // Binds the texture of a paint value to a stage (nothing for a value
    // without a texture).
    void BindTextureLayer(uint32_t stage, uint8_t value);
    // The shared drawing resources, made on first use with a device.
    PmsDrawResources* DrawResources();
    void ReleaseDrawResources();

    // --- Per-frame tool input. ---
    // The input of this frame from the kernel's input map and the GUI.
    PmsToolInput ReadToolInput() const;
    // Brush size keys, pick, brush outline and the active tools' step
    // (paint, sculpt, macro); true when a step was applied.
    bool ApplyToolInput(const PmsToolInput& input);
    // The brush centre in level-0 cells of the last picked vertex, snapped
    // to the stamp grid with the stamp tool.
    void PickedBrushCentre(float& x, float& z) const;
    bool BuildBrushOutline(float centreX, float centreZ, float size, bool square);
    // The picked vertex, the outline points and the macro anchor as small
    // squares on the screen (with a drawing service only).
    void DrawToolMarkers();
    void ReduceBrushOutline();

    // --- Editing tools (centres and radii in level-0 cells of the whole
    // terrain). ---
    bool Sculpt(float centreX, float centreZ, const Vector3& direction, float radius, float strength, uint32_t mode);
    bool PaintTexture(int32_t textureIndex, float centreX, float centreZ, float radius);
    bool PaintCellMask(float centreX, float centreZ, float radius, uint32_t colour);
    uint32_t StampDeformFlags(int32_t stampIndex) const;
    // One stamp cell: the variant's heights from the atlas tile of tileCode
    // stamped at the centre on every block.
    bool ApplyStampVariant(float centreX, float centreZ, const Vector3& direction, float radius, float height,
                           uint32_t mode, uint32_t tileCode, Stamp* stamp, int32_t variantIndex, float zeroLevel);
    // The texture of the stamp material nearest to a colour; 255 for a
    // transparent material, a stamp beyond the list or a texture not listed.
    uint8_t StampMaterialToTexture(uint32_t colour, int32_t stampIndex) const;
    // The atlas tile (column, row) of a stamp tile code; false for 255.
    static bool StampTileOfCode(uint32_t code, uint32_t& column, uint32_t& row);
    void ClassifySteepCells(float threshold);
    bool LoadBrushImage(const char* file);
    // The surface point of vertex (gx, gz) of a level's grid over the whole
    // terrain; false outside the terrain.
    bool LevelSurfacePoint(uint32_t level, int32_t gx, int32_t gz, Vector3& out) const;
    // The blocks marked `changed` and their neighbours across the seams they
    // share: stitched when both show the same level, marked `touched`.
    void StitchChangedSeams(const std::vector<uint8_t>& changed, std::vector<uint8_t>& touched);

    // --- Macros. ---
    void SetMacroRecording(bool on);
    void RecordSculptStep(float centreX, float centreZ, const Vector3& direction, float radius, float strength,
                          uint32_t mode);
    void RecordPaintStep(float centreX, float centreZ, float radius, int32_t textureIndex);
    void RecordBrushImageStep(const char* file);
    void PlayMacro(int32_t index, float pointX, float pointZ);
    void DeleteMacro(int32_t index);

    // --- Stamp placement. ---
    // Puts value on node (x, z) of a node map; the 3 x 3 neighbours holding
    // another value lose it (255). False outside the map.
    static bool MarkStampNode(uint8_t* map, uint32_t width, uint32_t height, uint32_t x, uint32_t z, uint8_t value);
    // The tile code of every stamp cell of a node map (row length cellsX + 1)
    // for the stamp index value.
    static void BuildTileCodes(uint8_t* codes, const uint8_t* nodes, uint32_t cellsX, uint32_t cellsZ,
                               uint8_t value);
    NodeLayer* FindNodeLayer(uint32_t step, bool create);
    // One stamp tool step at a point in level-0 cells: places the current
    // stamp on the nearest node, or erases the node.
    void ApplyStampTool(float x, float z, bool erase);
    bool StampLightmapTile(Stamp& stamp, uint32_t code, int32_t variant, float centreX, float centreZ);
    bool StampLightmapImage(float centreX, float centreZ);
    bool LoadStampVariantData(int32_t index);
    void ClearStampLayers();
    void SavePaintSnapshot(const char* snapshotName);
    void ApplyMaterialMapToBlocks(const uint8_t* map);
    bool ApplyMaterialIndexMap(uint8_t* map, uint32_t width, uint32_t height, const std::vector<CString>& names,
                               bool useSets, bool rebuild);
    // The same with the map read from a source (texture file names only).
    bool ApplyMaterialIndexSource(const PmsMaterialSource& source, const std::vector<CString>& names, bool rebuild);
    bool BuildStampMask(uint8_t* map, uint32_t width, uint32_t height);
    std::vector<uint32_t> stampLightmapImage;
    uint32_t stampLightmapWidth = 0, stampLightmapHeight = 0;

    // --- Lightmaps. ---
    bool SetMultiLightmap(const char* file);
    void CreateLightmapTextures(int32_t size);
    bool AllocLightmapBuffers(int32_t size);
    void ReleaseLightmapBuffers();
    void FillLightmapBuffers(uint32_t colour);
    void UploadLightmaps();
    void BakeLayerBlends();
    void SaveLightmapTextures(const char* file);
    bool ReadLightmapBufferFile(const char* file);
    bool WriteLightmapBufferFile(const char* file);
    CString multiLightmapName;
    GENERAL_TEXTURE* multiLightmap = nullptr;

    // --- Imports, regrid and water. ---
    static bool LoadRaw16Heightmap(const char* file, std::vector<uint16_t>& out, uint32_t width, uint32_t height);
    bool ImportHeights(const char* file, float scale, int32_t mode, const Vector3* positions);
    bool ImportImageHeights(const char* file);
    bool ImportColourMap(const char* file);
    uint8_t TextureFromMaskColour(uint32_t colour, uint32_t blockIndex);
    void Regrid(uint32_t bx, uint32_t bz, uint32_t cx, uint32_t cz, float size);
    bool CreateWater();
    bool CreateProjector();
    void SetShowCellMask(bool on);
    void GetGridSize(uint32_t& width, uint32_t& height, float* unit) const;
    bool GetCellInfoAt(uint32_t cell, PmsCellReadout& out) const;
    ZPUID waterUid;
    float heightScale = 1.0f;

    // --- Editor panel. ---
    const char* GetEditorScrollName(int32_t index) override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value) override;
    void ShowTextureName(int32_t panel);
    void ShowStampName();
    void ToggleTextureShelf(bool open, int32_t panel);
    void ToggleStampShelf(bool open);
    void FillMacroList();
    // With debugPick on and the cursor over no GUI window: the cell under
    // the cursor ray, shown in control 7069 when it changed.
    void UpdateCellReadout(bool overGui);
    int32_t debugPickShown = -1;
    CString debugPickText;
    int32_t editorPanel = -1;
    uint8_t panelBusy = 0;
    uint8_t debugPick = 0;
    int32_t textureShelf = -1, stampShelf = -1;
    int32_t pendingRequest = -1;
    int32_t pendingWindow = -1;
    // 1 while no tool is on: the editor may draw its selected-object marker.
    uint8_t selectionMarker = 1;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;

    // --- Side files. ---
    void WriteMacro(const Macro& macro, char*& buffer, uint32_t& length);
    bool ReadMacro(ZP_PARSER& parser);
    bool WriteMacrosFile(const char* file);
    bool ReadMacrosFile(const char* file, bool append);
    bool WriteTextureSetFile(const char* file);
    bool ReadTextureSetFile(const char* file, bool append);
    bool ReadTextureSet(ZP_PARSER& parser);
    bool LoadStampFile(const char* file);
    bool SetCurrentStamp(int32_t index);
    void UnloadStampData(Stamp& stamp);
    void UnloadAllStampData();

    // --- Fields. ---
    OrientedBox bounds;
    ZP_GEOMETRY* geometry;
    std::vector<uint8_t> vertexMarks;
    uint8_t autoStitch = 1;
    uint8_t useChecker = 0;
    uint8_t autoRelaxUv = 1;
    uint8_t lightmapEnabled = 0;
    uint8_t createProjector = 1;
    uint8_t createWater = 0;
    uint8_t showCellMask = 0;
    int32_t sculptAction = -1, growBrushAction = -1, shrinkBrushAction = -1;
    float brushSizeUnit = 1.0f;
    float brushRadius = 16.0f;
    float brushStrength = 0.0025f;
    int32_t lightmapSize = 32;
    uint32_t blocksX = 4, blocksZ = 4;
    uint32_t blockCellsX = 16, blockCellsZ = 16;
    uint32_t levelCount = 1;
    uint32_t currentLevel = 0;
    float cellSize = 1.0f;
    std::vector<std::unique_ptr<ZPPmsBlock>> blocks;
    int32_t currentTexture = 0;
    std::vector<std::unique_ptr<TextureEntry>> textures;
    std::vector<std::unique_ptr<Stamp>> stamps;
    std::vector<std::unique_ptr<NodeLayer>> nodeLayers;
    std::vector<std::unique_ptr<TextureSet>> textureSets;
    struct
    {
        uint32_t blockCellsX = 16, blockCellsZ = 16, blocksX = 4, blocksZ = 4;
        float cellSize = 1.0f;
    } pendingGrid;
    CString lmBufferStore;
    std::vector<std::unique_ptr<Macro>> macros;
    int32_t currentMacro = -1;
    int32_t currentStamp = -1;
    // Tool switches and brush state.
    uint8_t sculptTool = 0, paintTool = 0, stampTool = 0;
    uint8_t sculptVertical = 0, sculptExtraMode = 0;
    std::vector<uint32_t> brushImage;
    uint32_t brushImageWidth = 0, brushImageHeight = 0;
    CString brushImageName;
    std::vector<uint16_t> stampImage;
    uint32_t stampImageWidth = 2048, stampImageHeight = 2048;
    // The last pick and stroke of the tool input.
    VertexRecord lastPick;
    Vector3 lastPickBlockCell;
    Vector3 strokeNormal{0.0f, 1.0f, 0.0f};
    float lastMouseX = 0.0f, lastMouseY = 0.0f;
    std::vector<float> brushOutline; // x, z pairs in level grid coordinates
    // Macro recording and playback.
    uint8_t macroRecording = 0, macroPlaying = 0, macroArmed = 0, macroHasAnchor = 0;
    float macroAnchorX = 0.0f, macroAnchorZ = 0.0f;
    std::vector<MacroStep> macroSteps;
    // When set, every tool call is reported as one line (tools and tests).
    void (*toolTrace)(const char* line) = nullptr;

private:
    bool ReadBlockBody(ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links, ZPSceneReader* reader);
    void ReadInitData(ZP_PARSER& parser);
    void UpdatePlacement();
    // Reads a whole resource into text with a terminating zero; false when
    // it cannot be opened or read.
    static bool ReadResourceText(const char* file, std::vector<char>& text);
    static bool WriteWholeFile(const char* file, const char* extension, const char* bytes, uint32_t length);

    std::unique_ptr<PmsDrawResources> m_draw;
    Vector3 m_cursorEye;
    Vector3 m_cursorPoint;
    bool m_hasCursorRay = false;
};

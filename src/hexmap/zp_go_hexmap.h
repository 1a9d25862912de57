#pragma once
// The hex map's cells and placed objects: the cell records, the grid and the
// movement graph sized with them, the position queries, placing and removing
// hex objects, the owner links of the cells a multi-hex object covers through
// its "hexinfo" markers, and the graph flags and paint sets that land kinds
// and objects give the cells. The markers of an object come from a marker
// source (scene groups or mesh locators of its model).

#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexmap_config.h"
#include "hexmap/zp_hexmap_fog.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "Headers/zp_igobject.h"
#include "scene/zp_camera_controller.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The longest side, in cells, of a map a scene file may give. The terrain
// is cut into at most 8 x 8 blocks whose meshes take 16-bit indexes (65,536
// vertices), and a raised dwarf hex takes up to 19 vertices: a block of
// 32 x 32 cells stays below a third of that, with room for its borders, and
// the fog texture keeps its full 2 texels a cell (512 of its 2048). That is
// ten times the side of the largest sample map; larger maps cost memory and
// start-up time out of all measure, with nothing the game can play on them.
constexpr uint32_t HEX_MAP_MAX_SIDE = 256;

struct ZPHexContainerItem
{
    CString name;
    int32_t amount = 0;
};

struct ZPHexCell
{
    int32_t paintSet = 0;
    float center[3] = {0.0f, 0.0f, 0.0f};
    int32_t objectType = -1;
    int32_t coveringType = -1;
    int32_t ownerCell = -1;
    int32_t tileA = -1;
    uint16_t meshVariant = 0xFFFF;
    uint16_t meshRotation = 0;
    int32_t objectVariant = -1;
    int32_t grassSet = -1;
    float markerHeight = 0.0f;
    float objectHeight = 0.0f;
    uint8_t fog = 1;
    uint8_t objectFog = 1;
    uint8_t plainGround = 0;
    uint8_t covered = 0;
    uint8_t explored = 0;
    uint32_t block = 0;
    int32_t tileColumn = 0;
    int32_t tileRow = 8;
    int32_t tileRotation = 0;
    int32_t objectAngle = 0;
    int32_t arenaValue = 0;
    ZPUID mapObject;
    CDynamicArray<uint32_t> cellList;
    // The game's units placed inside the cell's object.
    CDynamicArray<ZPUID> units;
    CDynamicArray<ZPHexContainerItem> container;
    CString modelName;
    CString uniqueName;
    CString objectName;
    // The land effect of the block this cell starts: the paint set it was
    // made for and its place in the map's land-effect list (-1: none).
    int32_t effectPaintSet = -1;
    int32_t effectIndex = -1;
    int32_t modelPaintSet = -1;
    int32_t savedPaintSet = 0;
    int32_t meshMarker = -1;
    int32_t neighbourMask = 63;
    int32_t loadedPaintSet = 0;
    int32_t furtherIndexes[2] = {-1, -1};
    ZPUID spareObject;
    ZPUID modelObject;
    uint8_t pass = 0;
    uint8_t gameObject = 0;
    // The minimap: whether the cell is hidden there (a new cell is, until an
    // explored area is revealed over it), how far its picture has turned
    // from hidden (0) to shown (1), and whether that picture is out of date.
    uint8_t minimapHidden = 1;
    float minimapShown = 0.0f;
    uint8_t minimapDue = 0;
    // Its place in the map's timed redraws, -1 for none.
    int32_t minimapRedraw = -1;
    // The caption (the text of its object name id) is to be drawn again.
    uint8_t captionFlag = 0;
    // A respawn point stands on the cell (the game sets it when it creates
    // the point); its object shows no information window.
    uint8_t respawnMarker = 0;
};

// A unit the map's game content places (one "unit" line of the map block and
// what follows it): where it stands, how it is made and what it carries.
struct HexmapPartyMember
{
    CString profile;
    CString uniqueId;
    int32_t level = -1;
    uint8_t presence[3] = {1, 1, 1};
};

struct HexmapUnitItem
{
    CString name;
    int32_t count = 0;
};

struct HexmapUnitEntry
{
    ZPUID modelObject;
    int32_t cell = 0;
    int32_t direction = 0;
    int32_t level = -1;
    int32_t movePoints = -1;
    int32_t aggroRadius = 1;
    CString displayName;
    CString uniqueId;
    CString profile;
    CString side;
    CString dialog;
    CDynamicArray<HexmapPartyMember> party;
    CDynamicArray<HexmapUnitItem> items;
    int32_t flags = 0;
};

// A trigger zone of the map's game content: its cells, the sides it applies
// to (kind 1: only units of the listed sides) and a parameter carried to the
// game scene's zone unchanged.
struct HexmapTrigger
{
    CString name;
    int32_t kind = 0;
    int32_t parameter = 0;
    CString sideNames;  // each listed side's name followed by ";"
    CDynamicArray<int32_t> cells;
    CDynamicArray<int32_t> sides;
};

struct HexmapQuestLink
{
    CString script;
    CString name;
    // False for a link read without its script block: it has no text at
    // all (an empty script is a text).
    bool hasScript = true;
};

// An event a quest starts on or waits for: its name, two texts and a number.
struct HexmapQuestEvent
{
    CString name;
    CString param1;
    CString param2;
    int32_t param3 = 0;
};

class ZP_ATTRIBUTES;

// What a quest is doing while the mission runs, kept beside its record: the
// id issued for it (kind 0, at its first run so that reading and writing
// maps issues no ids, released with it), its hold (0 idle, 1 a timed
// wait, 2 waiting for an event) with the unread rest of its script, the
// awaited event, the hold index given at its first suspension, the serial of
// the event that started the current run, whether it is finished, and the
// named values its script reads. A copy gets an id of its own, no run serial
// and an empty context.
struct HexmapQuestState
{
    HexmapQuestState();
    ~HexmapQuestState();
    HexmapQuestState(const HexmapQuestState& other);
    HexmapQuestState& operator=(const HexmapQuestState& other);

    // Hold state 1 with the rest of the script, the delay (0 unless
    // positive) and a fresh timer; the first suspension takes its hold index
    // from the counter, which moves on.
    void Suspend(const char* rest, float delay, int32_t& holdCounter);
    // The quest's id, issued now when it has none yet.
    const ZPUID& Register();
    ZP_ATTRIBUTES& Context() { return *context; }

    ZPUID uid;
    int32_t holdState = 0;
    CString holdText;
    float holdDelay = 0.0f;
    float holdTimer = 0.0f;
    HexmapQuestEvent waitEvent;
    int32_t holdIndex = -1;
    int32_t runSerial = 0;
    bool finished = false;
    std::unique_ptr<ZP_ATTRIBUTES> context;

private:
    void CopyFrom(const HexmapQuestState& other);
};

// A named counter of the running mission, made by the first script that
// counts with it.
struct HexmapCounter
{
    CString name;
    int32_t value = 0;
};

// A quest of the map's game content; status is its active flag.
struct HexmapQuest
{
    CString name;
    CString triggerEvent;
    CString parameters[2];
    int32_t triggerNumber = 0;
    uint8_t blocking = 1;
    uint8_t status = 1;
    int32_t cycleCount = 0;
    CString cycleText;
    CString requiredUnit;
    CDynamicArray<HexmapQuestLink> links;
    int32_t activeLink = 0;
    CString failureScript;
    HexmapQuestState state;
};

class ZPSceneReader;
class ZP_PARSER;
class RANDOM;
struct HexArenaPlacement;
struct HexArenaReport;
struct HexArea;
class HexmapAreaOverlay;
class WorldGrid;
class WorldGridAreaObject;
class HexBitSet;
class HexmapGrass;
class GrassShapeSource;

// A cell holding an arena node.
struct HexArenaNode
{
    int32_t cell = -1;
};

// One object the arena field generator placed: its cell and type name.
struct HexArenaLayoutEntry
{
    uint32_t cell = 0;
    CString typeName;
};

// A cell a unit marked explored by arriving there.
struct HexExploredRecord
{
    ZPUID unit;
    int32_t cell = -1;
};

// A quest spot: its reference copy and the cell of the map object, or the
// unit it follows.
struct HexNodeSpot
{
    ZPUID spot;
    int32_t cell = -1;
};
struct HexUnitSpot
{
    ZPUID spot;
    ZPUID unit;
};

// An area a side sees right now: a cell, a radius in hex sizes and an alpha.
struct HexViewSource
{
    int32_t cell = -1;
    float radius = 0.0f;
    float alpha = 0.0f;
};

// A view source as a player side keeps it: the object that gives the sight,
// its hex, its radius in hexes now and before the current pass, whether it
// was given again in the pass, and how far it has faded in (0 to 1).
struct HexSideViewSource
{
    ZPUID source;
    int32_t hex = -1;
    int32_t radius = 0;
    int32_t previousRadius = 0;
    uint8_t active = 0;
    float visibility = 0.0f;
};

// A timed redraw of one cell on the minimap: the look it turns to (0
// hidden, 1 shown) and the seconds before it starts.
struct HexMinimapRedraw
{
    uint32_t cell = 0;
    float target = 0.0f;
    float wait = 0.0f;
};

// A caption drawn into the caption pass: its cell, text and where it went
// (the top left corner of the text in the caption texture's pixels).
struct HexCaptionDraw
{
    uint32_t cell = 0;
    CString text;
    int32_t x = 0;
    int32_t y = 0;
};

// One ambient land sound: per paint set and time of day, created on first
// use, with its loudness, the loudness it fades toward and its fade rate.
struct HexAmbientChannel
{
    ZPUID sound;
    float level = 0.0f;
    float target = 0.0f;
    float rate = 0.0f;
};

// Attributes of a "hexinfo" marker.
enum : uint32_t
{
    HEX_MARKER_PASS = 0x1,
    HEX_MARKER_MOORAGE = 0x2,
    HEX_MARKER_KEEP_LAND_NODES = 0x4,
    // "gate" or "gatelocator": the entrance of the object.
    HEX_MARKER_GATE = 0x8,
};

struct HexMarker
{
    Vector3 position;  // world position
    uint32_t attributes = 0;
};

class ZPHexmap;

// The markers of a placed object come from the scene group built for the cell,
// or the "hexinfo" locators of the type's mesh for the cell's paint set. A
// source set on the map (tools, tests) takes the place of both: it gives the
// markers in order, already placed at the cell and turned by its angle.
class HexMarkerSource
{
public:
    virtual ~HexMarkerSource() = default;
    virtual void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) = 0;
};

// Graph flags the cells receive.
enum : uint32_t
{
    HEXCELL_BLOCKED = 0x1,
    HEXCELL_LAND_TRANSFER = 0x10,
    HEXCELL_WATER = 0x20,
    HEXCELL_MOORAGE = 0x40,
    HEXCELL_NOT_LAND = 0x80,
    HEXCELL_KEPT = 0x100,
};

struct HexRect
{
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
};

// (mesh variant, rotation) of a six-bit edge mask.
void MeshVariantFromMask(uint32_t mask, uint32_t& variant, uint32_t& rotation);

class ZP_GEOMETRY;
class GENERAL_TEXTURE;
class ZP_FONTX;

// Scene-object flags the map gives the groups of its placed objects.
enum : uint32_t
{
    HEXGROUP_NOT_SAVED = 0x400000,
    HEXGROUP_NO_PICK = 0x40000,
    HEXGROUP_HIDDEN = 0x1000000,
};

struct HexTerrain;
struct HexWaterRecords;
class HexMeshBuffers;
struct HexDeviceResources;
class HexMeshBuffers;
struct HexTerrainBlock;
struct HexGeometry;
struct HexBox;
struct HexBorderLists;
struct HexTerrainVertex;
struct HexGroundRecord;
struct HexGroundPiece;
class IDirect3DTexture9;
class ShaderProgram;
class HexmapRenderProxy;
class HexUnitModelSource;
struct HexObjectGroup;
class HexHeightPointSource;
class WaterTrace;
class WaterTraceSource;
class Matrix4;

// Vertices below end belong to cell (terrain block filling).
struct HexCellRange
{
    int32_t cell;
    uint32_t end;
};

// The kind of the hex map's scene object (its type id).
constexpr uint32_t kHexmapObjectKind = 53;

// The scene object of one hex map (type 53, object "Hexmap"). It always lies
// at the world origin and is never culled as a whole. It serves its camera
// controller as the ground: cell under a point, cell heights, neighbours.
class ZPHexmap : public ZPIGObject, public CameraGround
{
public:
    // Without an owner (tests, tools) nothing is asked of the services.
    ZPHexmap() : ZPHexmap(nullptr) {}
    explicit ZPHexmap(ZP_GEOMETRY* owner);
    ~ZPHexmap() override;

    // The map is made as one large block of the engine heap.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    ZPHexmap(const ZPHexmap&) = delete;
    ZPHexmap& operator=(const ZPHexmap&) = delete;

    // The border ring of the graph is blocked while this is on (the default);
    // the game turns it off while it loads a saved game or an arena.
    static bool s_markBorder;

    ZPHexmapConfig config;
    CDynamicArray<ZPHexCell> cells;
    HexGraph graph;
    uint32_t width = 0;
    uint32_t height = 0;
    float hexSize = 1.5f;
    int32_t defaultGrassSet = -1;
    HexMarkerSource* markers = nullptr;

    bool SetSize(uint32_t w, uint32_t h);
    uint32_t GetCellCount() const { return cells.GetCount(); }
    bool IsInside(uint32_t cell) const { return cell < cells.GetCount(); }
    const ZPHexCell& GetCell(uint32_t cell) const { return cells[cell]; }

    bool GetCellCenter(uint32_t cell, Vector3& out) const;
    uint32_t GetCellAtPoint(const Vector3& point) const;
    void GetMapExtent(HexRect& out) const;
    void GetCameraBounds(HexRect& out) const;
    uint32_t CollectCellsInRadius(CDynamicArray<uint32_t>& out, uint32_t centre, uint32_t radius) const;
    bool IsWaterCell(uint32_t cell) const;

    int32_t FindObjectType(const char* name) const;
    bool SetCellObject(uint32_t cell, const char* typeName, int32_t angle);
    void RemoveCellObject(uint32_t cell);
    bool ClearCellObject(uint32_t cell);
    void ClearOwnerLinks(uint32_t cell);
    // Deletes the scene object built for the cell's placed object; the
    // cell keeps its object type and registration.
    void DeleteCellSceneObject(uint32_t cell);
    int32_t GetOwnerCell(uint32_t cell) const;
    void SetCellObjectUid(uint32_t cell, const ZPUID& id);
    // The game's map object on the cell (or, for a covered cell, on its
    // owner); null when there is none or its id is no longer valid.
    void* GetCellObject(uint32_t cell) const;
    // The same for the cell itself only.
    void* HasCellObject(uint32_t cell) const;

    void RebuildCellLinks();
    void ApplyCellObjectNodes(uint32_t cell);
    void ApplyObjectPaintSets();
    void UpdateObjectTileClasses();
    uint32_t ComputeEdgeMask(uint32_t cell, int32_t marker) const;

    bool SetPaintSets(const CDynamicArray<uint8_t>& paintSets);
    void SaveCellPaintSets();
    void ResetCellGrassSets();
    void SetCellPaintSet(uint32_t cell, int32_t paintSet);
    void RecomputeObjectTypeMasks();
    void SetHighlightCells(const CDynamicArray<HexViewSource>& sources);

    // --- Models of placed objects. ---
    // Whether type t's model for paint set p is a scene file.
    bool IsSceneModel(int32_t paintSet, int32_t type) const;
    void AcquireTypeMesh(int32_t paintSet, int32_t type);
    void RebuildObjectTypeGroup(int32_t type);
    void CreateTypeSceneGroup(ZPUID& slot, int32_t paintSet, int32_t type);
    bool RebuildHexObjects(uint32_t cell);
    void RebuildAllCellObjects();
    // Hides every cell's scene group, then shows those the fog rules allow.
    void RefreshCellObjects();
    // Shows the scene group of the cell's object when the fog allows it;
    // true when the object is (or has no group to be) shown.
    bool ShowCellObject(uint32_t cell);

    // --- The camera's ground. ---
    int32_t CellAt(float x, float z) const override;
    float CellHeight(int32_t cell) const override;
    bool AreNeighbours(int32_t a, int32_t b) const override;

    // --- Scene-object operations. ---
    const char* GetClassName() override { return "ZPHexmap"; }
    // Advances the animation time and the fog darkening by the kernel's step.
    void Process() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    // Both ignore their argument: the map stays at the origin unturned.
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    // The visible map box for the reflection and shadow lists; false while
    // the box is not valid.
    bool CollectReflectionItems(CDynamicArray<ZPUID>& list) override { return CollectMapBox(list); }
    bool CollectShadowItems(CDynamicArray<ZPUID>& list) override { return CollectMapBox(list); }
    bool CollectMapBox(CDynamicArray<ZPUID>& list);
    // The object batches of the block object groups in the frustum.
    void GatherObjects(const Frustum& frustum, CDynamicArray<ZPUID>& list) override;
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    void Render() override;
    // Clears the mask on the map (and its live children when recursive),
    // then decides the visibility of the cell objects again.
    void ClearFlags(uint32_t mask, bool recursive) override;
    // The ray pick of the map: the cell under the ray.
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    // Releases the device objects of the map.
    void ReleaseDeviceObjects();

    // --- The map block of scene files. ---
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    // The block without its per-hex data when cells is false (the map
    // listing keeps those apart).
    void WriteBlockText(char*& buffer, uint32_t& length, ZPSceneReader* writer, bool withCells);
    void WriteCellBlocks(char*& buffer, uint32_t& length);
    void WriteObjectDecodeTable(char*& buffer, uint32_t& length);
    void WriteGameContent(char*& buffer, uint32_t& length);
    // While a saved game loads ("MRVGameLoading" 1), the game's saved paint
    // sets replace the current ones of the first cells; the loaded paint
    // sets stay as read. False when nothing was applied.
    bool ApplySavedPaintSets();
    // Whether the game's integer variable is 1.
    static bool GameVariableIsOne(const char* name);
    // The per-hex data after "mapdata"; false when a block is malformed.
    bool AfterLoad(ZP_PARSER& parser);
    // The steps that follow the per-hex data.
    void RunStepsAfterLoading();
    static void ReadObjectDecodeTable(const ZPHexmapConfig& config, ZP_PARSER& parser, CDynamicArray<int32_t>& out);
    static int32_t DecodeObjectIndex(int32_t saved, const CDynamicArray<int32_t>& table);
    // One game-content line whose word was just read; false for any other word.
    bool ReadContentLine(int32_t token, ZP_PARSER& parser);
    // The map's text attributes published into the render parameters.
    void PublishString(const char* attributeName, const char* value);
    void PublishInt(const char* attributeName, int32_t value);

    // --- Operations for the game. ---
    // Appends the cell holding an object and every further cell its
    // "hexinfo" markers lie on.
    void GetHexInfo(int32_t cell, CDynamicArray<int32_t>& list);
    // The cell of the object's entrance marker, or -1.
    int32_t GetGateInfo(int32_t cell);
    // The unit standing on the cell marks it explored.
    void MarkCellExplored(const ZPUID& unit, int32_t cell);
    // Drops the explored marks of units that are gone (one pass a frame).
    void ExpireExploredCells();
    // --- Quest spots and daytime variants (zp_hexmap_spots.cpp). ---
    // Deletes and makes again the interactive and unit spot sources.
    void CreateSpotSources();
    // Shows (or removes) the spots of usable map objects and of the units
    // the side sees, except those of the excluded side.
    void CreateSpotGroups(bool show, const CDynamicArray<ZPUID>& units, const char* excludedSide);
    // The cell a spot for the map object on the cell belongs to, or -1.
    int32_t GetSpotCell(int32_t cell);
    // Drops spots whose object is no longer usable; unit spots follow.
    void UpdateSpots();
    // Marks the daytime variant object of the index (0..3).
    void SelectVariantObject(int32_t index);
    // The view the spots are tested against, set by the drawing (and by
    // tools); without one every point counts as in view.
    void SetSpotFrustum(const Frustum* frustum);
    void DeleteSpotSources();
    // --- Land effects (zp_hexmap_landfx.cpp): the paint set's effect scene
    // shown once per block of 4 x 4 cells, at its first cell, unless fog
    // hides that cell. ---
    bool CreateLandEffect(int32_t cell);
    void RefreshLandEffect(int32_t cell);
    void CreateLandEffects();
    void RefreshLandEffects();
    void ClearLandEffects();
    // A rod plant's effect runs only while its cell is not explored.
    void UpdateRodPlantEffect(int32_t cell);
    // Shows or deletes the preview models of the unit records (nothing while
    // an arena loads or when the flag is already so); without a unit
    // description source showing only records the flag.
    void ShowUnits(bool show);
    // The source of the unit models; the hooks' one when none is set.
    HexUnitModelSource* unitModelSource = nullptr;
    HexUnitModelSource* GetUnitModelSource() const;
    // Builds the preview model of one unit record; false when its
    // description is unknown or its group cannot be made.
    bool BuildUnitModel(HexmapUnitEntry& entry, HexUnitModelSource& source);
    // Cells holding a water object get a water paint set.
    void AssignWaterPaintSets();

    // --- Operations the map adds. ---
    // The cell under the mouse cursor by a ray at the ground; false (cell
    // -1) when none, false with the cell unchanged when the cursor has no
    // world point.
    virtual bool GetCellUnderCursor(int32_t& cell);

    // The frame step for a time step t.
    void Step(float t);
    // Full rebuild after the map changed.
    void Rebuild();
    // Releases what a loaded map built; the configuration stays.
    virtual void ClearContent();
    // Starts, stops and fades the ambient sounds of the land under the camera.
    virtual void UpdateAmbientSounds(bool force);
    // The visible-cell counter of a paint set, as the object pass counts it
    // (zp_hexmap_ambient.cpp); paint sets beyond the table are ignored.
    void SetVisibleCellCount(int32_t paintSet, uint32_t count);
    // Whether the line from a to b over the map crosses no object whose type
    // has the battle parameter "huge"; sampled every 0.01 world units.
    bool IsSegmentFreeOfHugeObjects(const Vector3& a, const Vector3& b) const;
    // The nearest hit of the ray from p through q on the map's ground: the
    // distance from p, -1 for none, and the hit point when asked.
    float GroundRayTest(const Vector3& p, const Vector3& q, Vector3* hit) const;
    // The cell under the ray from p through q: -1 when the ray meets no
    // ground or the hit lies on no cell; true when a cell was found.
    bool CellUnderRay(const Vector3& p, const Vector3& q, int32_t& cell) const;
    // The hovered cell: on, the cell under the mouse cursor is picked (again
    // only when the camera or the cursor moved) and the move-area overlay
    // marks it; off, or no cell under the cursor, clears the mark.
    void UpdateHover(bool on);
    int32_t GetHoveredCell() const { return hoverCell; }
    // Forgets the hovered cell and the ray it was picked with.
    void ClearHover();

    // --- Fog of war (zp_hexmap_fog.cpp). ---
    // Opens (or closes) the fog in a circle of radius x hex size around the
    // cell; true when any cell's fog flag changed. Cells beyond the map are
    // ignored and recorded nowhere.
    bool StampFog(uint32_t cell, uint32_t radius, bool close, bool instant);
    // Both fog bytes of every cell.
    void SetAllCellFogFlags(uint8_t value);
    // Grows every reveal by the time step, up to two seconds.
    void AdvanceReveals(float t);
    // The sprite draws that became due since the last call, in record order;
    // finished reveals leave the list.
    void TakeRevealSteps(std::vector<HexFogSpriteDraw>& out);
    // The draws that rebuild the mask from the whole history, in order.
    void HistorySteps(std::vector<HexFogSpriteDraw>& out) const;
    // The fog texture size from the map size.
    void UpdateFogTextureSize();
    // The darkening layer's alpha at the current darkening level.
    uint32_t DarkeningAlpha() const;
    // Asks for the fog to darken during the next step.
    void RequestFogDarkening() { fogDarkenRequest = 1; }

    ZP_GEOMETRY* owner = nullptr;
    float secondSize = 71.0f;
    float thirdSize = 0.35f;
    float animationTime = 0.0f;
    float waterLevel = -0.5f;
    CString missionNameId;
    int32_t mapLevelRange[2] = {-1, -1};
    uint32_t minimapSize[2] = {256, 256};
    float fogDarkenLevel = 0.0f;
    uint8_t fogDarkenRequest = 0;
    uint8_t fogDirty = 0;
    uint8_t fogAllOpen = 0;
    int32_t techniqueNoCull = -1;
    int32_t techniqueShadow = -1;
    int32_t techniqueAddFog = -1;
    int32_t techniqueHideFog = -1;
    // Cells per spatial block, filled by the rebuild (blocks 0..80).
    CDynamicArray<uint32_t> blockCells[81];
    CDynamicArray<HexmapUnitEntry> unitEntries;
    CDynamicArray<HexViewSource> highlightSources;
    // The hovered cell (-1 none) and the ray of its pick.
    int32_t hoverCell = -1;
    uint8_t hoverRayValid = 0;
    Vector3 hoverRayStart;
    Vector3 hoverRayEnd;
    std::vector<HexFogStamp> fogHistory;
    std::vector<HexRevealRecord> reveals;
    uint32_t fogTextureWidth = 256;
    uint32_t fogTextureHeight = 256;
    int32_t fogTexelsPerCell = 2;
    CameraController camera;
    // The map border, the two hex border blends and the two water foams,
    // loaded when a service makes the map; the water material looked up then.
    GENERAL_TEXTURE* borderTexture = nullptr;
    GENERAL_TEXTURE* hexBorderTextures[2] = {nullptr, nullptr};
    GENERAL_TEXTURE* foamTextures[2] = {nullptr, nullptr};
    void* waterMaterial = nullptr;
    HexAmbientChannel ambientChannels[HEX_PAINT_SET_COUNT][4];
    // Ambient land sounds: the paint set under the camera, the last volume
    // product and time of day, and whether the sounds are on.
    int32_t ambientPaintSet = -1;
    float ambientVolume = -1.0f;
    int32_t ambientTimeOfDay = -1;
    uint8_t ambientOn = 1;
    // Read from and written to the map block.
    uint8_t waterFromSetting = 1;
    uint8_t showBorder = 1;
    uint8_t showUnits = 0;
    uint8_t fogOff = 0;
    float borderWidth = 0.35f;
    int32_t buildingsLevelCap = -1;
    int32_t unitsLevelCap = -1;
    int32_t arenaGrassSet = -1;
    CString playerSide;
    CString briefing;
    CString nextMission;
    CString openVideo;
    CString mapScript;
    CDynamicArray<HexmapTrigger> triggers;
    CDynamicArray<HexmapQuest> quests;
    // The mission's counters, appended as scripts first count with them.
    CDynamicArray<HexmapCounter> counters;
    CDynamicArray<HexExploredRecord> exploredRecords;
    // The land-effect groups (a deleted one leaves a null id) and the free
    // places among them, the last freed on top.
    CDynamicArray<ZPUID> landEffects;
    // Quest spots and daytime variants.
    ZPUID variantObjects[4];
    int32_t currentVariant = 4;
    uint8_t spotsShown = 0;
    ZPUID spotGroup;
    ZPUID interactiveSpotSource;
    ZPUID unitSpotSource;
    CDynamicArray<HexNodeSpot> nodeSpots;
    CDynamicArray<HexUnitSpot> unitSpots;
    bool hasSpotFrustum = false;
    Frustum spotFrustum;
    CDynamicArray<int32_t> freeLandEffects;
    // The reader's place in the game content while a block is read.
    int32_t readUnit = 0;
    int32_t readQuest = -1;
    int32_t readPartySize = 0;

    // --- Terrain and border meshes (zp_hexmap_terrain.cpp, zp_hexmap_borders.cpp). ---
    std::unique_ptr<HexTerrain> terrain;
    bool IsPlainGround(uint32_t cell) const;
    // hasGround: per cell, whether an object brings its own ground.
    void ComputeCoveredBytes(const std::vector<uint8_t>& hasGround);
    // The ground records of the cells, one per cell (none where there is none).
    // The object-ground part of a terrain block; the emitted ground positions
    // are appended for the block bounds.
    void BuildTerrainBlockGround(const uint32_t* list, uint32_t count, HexTerrainBlock& block,
                                 const std::vector<HexGroundRecord>& grounds, std::vector<Vector3>& positions);
    HexGroundRecord FindObjectGround(uint32_t cell);
    bool IsFlatGroundMesh(const Matrix4& matrix, const int32_t uid[2]);
    bool CollectGroundPieces(uint32_t cell, const HexGroundRecord& record, IDirect3DTexture9*& texture0,
                             IDirect3DTexture9*& texture1, std::vector<HexGroundPiece>& pieces);
    void BuildHexGeometry(uint32_t cell, float base, HexGeometry& out) const;
    HexBox GetMapBox() const;
    bool BuildTerrainBlock(const uint32_t* list, uint32_t count, HexTerrainBlock& block, float base,
                           const std::vector<HexGroundRecord>* grounds);
    bool FillTerrainBlockBuffers(HexTerrainBlock& block, const HexGeometry& mesh,
                                 const std::vector<HexCellRange>& ranges);
    bool BuildBlockCollision(const uint32_t* list, uint32_t count, HexTerrainBlock& block);
    void ReleaseTerrainBlocks();
    void ReleasePaintSetResources();
    void BuildBorderMeshes();
    // Cells with a neighbour of another land kind, per block.
    void CollectBorderCells(std::vector<uint32_t> (&out)[81]) const;
    void BuildBorderLists(const std::vector<uint32_t>& borderCells, HexBorderLists& out) const;
    // Vertices of the plain hexes of a terrain block.
    void MakeTerrainVertices(const HexGeometry& mesh, const std::vector<HexCellRange>& ranges,
                             std::vector<HexTerrainVertex>& out) const;
    // The rebuild's terrain steps: blocks, collision and borders.
    void RebuildTerrain();

    // --- Object groups (zp_hexmap_groups.cpp). ---
    bool AddObjectInstance(HexObjectGroup& group, const int32_t uid[2], const Matrix4& matrix, uint32_t typeFlags,
                           int32_t land, int32_t cell, bool underground);
    // The parts of the cell's object type mesh; lift: the dwarf land lift.
    bool AddCellObjectInstances(HexObjectGroup& group, uint32_t cell, bool lift);
    HexObjectGroup* GetObjectGroup(uint32_t block);
    bool RebuildPaintSetMesh(uint32_t block);
    void RebuildPaintSetMeshBlocks();
    bool RebuildAllPaintSetMeshes();
    void UpdateObjectGroupBounds();
    bool BuildMeshPaintSetBlock(const uint32_t* list, uint32_t count, HexObjectGroup& group);
    void RaiseCellHeights(const Matrix4& m, const std::vector<Vector3>& points);
    // Without a source every height is 0.
    void ComputeCellObjectHeights(const HexHeightPointSource* source);

    // --- Shaders (zp_hexmap_shaders.cpp). ---
    std::unique_ptr<HexDeviceResources> deviceResources;
    // Declarations, shader permutations and techniques; false without them.
    bool CreateDeviceResources();

    // --- Materials of placed objects (zp_hexmap_materials.cpp). ---
    // The "hex" ground parts of the cell's placed object take the paint
    // set's texture and bump texture and the hex-node shader.
    void ApplyHexNodeMaterial(uint32_t cell);
    // Shader, material flag bytes and textures of every mesh of a placed
    // object, recursively, from their attributes; underground objects (by
    // their type) draw as such.
    void SetupHexObjectMaterials(const ZPUID& object, bool underground, uint32_t cell);
    void SetupObjectMaterials(ZPIGObject* object, bool underground, int depth);
    // Drops the material bytes of the meshes of an object about to go.
    static void ForgetObjectMaterials(ZPIGObject* object);
    // The paint set's texture or bump texture, loaded on first use; null
    // for a paint set without one.
    GENERAL_TEXTURE* GetPaintSetTexture(int32_t paintSet, bool bump);

    // --- Drawing (zp_hexmap_render.cpp). ---
    GENERAL_TEXTURE* paintSetTextures[HEX_PAINT_SET_COUNT] = {};
    GENERAL_TEXTURE* paintSetBumpTextures[HEX_PAINT_SET_COUNT] = {};
    bool paintSetTexturesLoaded = false;
    // The box around the terrain blocks in view, from the last frame.
    Vector3 visibleMapMin;
    Vector3 visibleMapMax;
    bool visibleMapBoxValid = false;
    // What the last frame drew: terrain blocks and border land lists.
    uint32_t lastDrawnBlocks = 0;
    uint32_t lastDrawnBorders = 0;
    uint32_t lastDrawnObjects = 0;
    // Each shown instance of a batch of the pass (0 opaque, 1 blended).
    uint32_t DrawBatch(HexmapRenderProxy& batch, uint32_t pass, bool shadowPass, const Matrix4& parent);
    uint32_t DrawObjectBatches(uint32_t pass);
    // The group's batches for the pass when its box is in view (the shadow
    // pass keeps the main pass's answer).
    uint32_t DrawGroupInView(HexObjectGroup& group, uint32_t pass, bool shadow);
    // False when no ground was in view in the last frame.
    bool GetVisibleMapBox(Vector3& min, Vector3& max) const;
    void UpdateVisibleMapBox();
    void LoadPaintSetTextures();
    void ReleaseRenderTextures();
    void SetupDrawConstants(ShaderProgram* vertex, ShaderProgram* pixel);
    void SetLightConstants(ShaderProgram* vertex, ShaderProgram* pixel);
    uint32_t DrawTerrainBlocks();
    // The ground parts of placed objects in a terrain block.
    uint32_t DrawGroundPieces(HexTerrainBlock& block);
    uint32_t DrawBorderBlends();

    // --- Water, foam and render proxies (zp_hexmap_water.cpp, zp_hexmap_proxy.cpp). ---
    std::unique_ptr<HexWaterRecords> waterRecords;
    // The proxy drawing pass 0 among the opaque objects and the one drawing
    // pass 1 among the late ones.
    ZPUID renderProxies[2];
    // What the last frame drew: water records, foam records (each layer),
    // batches of the water paint sets.
    uint32_t lastDrawnWater = 0;
    uint32_t lastDrawnFoam = 0;
    uint32_t lastDrawnWaterObjects = 0;
    // Whether the frame being drawn is the shadow map, the water reflection
    // or the game core's minimap picture.
    bool IsShadowPass() const;
    bool IsReflectionPass() const;
    bool IsMinimapSnapshot() const;
    // Makes sure the slot names a live render proxy of this map for the pass
    // in the late or the opaque list.
    void CreateRenderProxy(ZPUID& slot, const char* proxyName, int32_t pass, bool late);
    void PrepareRenderPass(int32_t pass) override { RenderProxyPass(pass); }
    void RenderProxyPass(int32_t pass);
    // Vertex registers 101 and 102 from the hex size.
    void SetHexMetricConstants(float size);
    // From the first cell's centre to the last column and row.
    Vector3 GetGridSpan() const;
    void BeginObjectPass(bool shadowPass, bool alpha);
    void EndObjectPass(bool shadowPass, bool alpha);
    // The paint sets' visible-cell counters from the cells in view.
    void CountVisibleCells();
    uint32_t DrawWaterObjectBatches(uint32_t pass);
    uint32_t RenderWater();
    uint32_t RenderFoam();
    void RebuildWater();
    void ReleaseWater();
    void BuildFoam();
    void ReleaseWaterObjectMeshes();
    void ReleaseTileBuffers();
    // Releases what the record held and makes it from the vertices (of the
    // stride) and the 16-bit indexes; false with the record empty on failure.
    bool FillBufferRecord(HexMeshBuffers& record, const void* vertices, uint32_t vertexCount,
                          const uint16_t* indexes, uint32_t indexCount, uint32_t stride);
    void DrawBufferRecord(const HexMeshBuffers& record);
    // The hex direction matrix of the cell's object angle at the cell centre.
    Matrix4 BuildObjectMatrix(uint32_t cell) const;
    // --- Fog of war on the device (zp_hexmap_fog_render.cpp). ---
    // The mask (everything ever opened, white open, black fogged) and the
    // fog texture the map shaders sample: the mask darkened, with the
    // highlight sources lit again. The spot sprites and the white texture.
    GENERAL_TEXTURE* fogMask = nullptr;
    GENERAL_TEXTURE* fogTexture = nullptr;
    GENERAL_TEXTURE* fogSoftSpot = nullptr;
    GENERAL_TEXTURE* fogWideSpot = nullptr;
    GENERAL_TEXTURE* fogWhite = nullptr;
    uint8_t fogMaskAllOpen = 0;
    uint8_t fogMaskValid = 0;
    uint8_t fogTextureValid = 0;
    uint8_t fogSpritesValid = 0;
    // The dark quad under the map, 30 units past its extent.
    std::unique_ptr<HexMeshBuffers> fogBorderQuad;
    bool CreateFogTextures();
    void EnsureFogSpriteTextures();
    void ReleaseFogTextures();
    bool ClearFogMask(uint32_t colour, bool drawFrame);
    bool ClearFogTexture(uint32_t colour);
    bool DrawRevealSteps(bool force);
    bool RedrawFogMask();
    void RestoreFogMask();
    void ComposeFogTexture();
    void UpdateFogTextures();
    // count draws of the spot over the centre with the radius in world
    // units; into the current target (technique set by the caller) or into
    // the mask. False when the map has one column or row or no device.
    bool DrawFogSprite(const Vector3& centre, float radius, uint32_t colour, bool intoCurrentTarget,
                       GENERAL_TEXTURE* texture, int32_t count);
    void DrawFogFrame();
    // The per-frame fog work of Render: current textures, due reveal steps,
    // the composed fog texture, registered as the planar map.
    void RenderFogTextures();
    // Makes the fog (the white texture while the fog is off) the graphics
    // service's planar map over the grid span; false when there is no fog
    // texture or the map spans nothing.
    bool RegisterPlanarMap();
    // The fog texture, or the white texture when the fog is off.
    GENERAL_TEXTURE* FogStageTexture();
    // "ptoff": the fog off, its texture white, the cell objects shown.
    void TurnFogOff();
    void BuildFogBorderQuad();
    void DrawFogBorder();

    // --- Arena fields (zp_hexmap_arena.cpp). ---
    // The name of the arena file the arena scene loaded into the map.
    CString arenaFileName;
    // The generator's placements, in order, for the scheme file.
    CDynamicArray<HexArenaLayoutEntry> arenaLayout;
    // Writes a new scheme file of the map's layout into the scheme folder
    // below the working folder; false with nothing written when the name has
    // no race or day-time word or the file cannot be written.
    // The written file's name goes to *written when asked.
    static bool WriteArenaScheme(const char* arenaFileName, const ZPHexmap& map, std::string* written = nullptr);
    // Furnishes an arena: repaints the cells (paintSet, or each cell's saved
    // paint set for -1), then places random objects and power nodes by the
    // arena settings with draws from the stream, never cutting the key cells
    // off from each other. Key and kept cells receive nothing.
    void GenerateArenaField(RANDOM& random, CDynamicArray<HexArenaPlacement>& out,
                            const CDynamicArray<uint32_t>& keyCells, const CDynamicArray<uint32_t>& keptCells,
                            int32_t paintSet, HexArenaReport* report = nullptr);

    // --- Hex areas and their overlay (zp_go_hexmaparea.cpp). ---
    // Made with a map of the geometry service, called from the opaque pass.
    std::unique_ptr<HexmapAreaOverlay> areaOverlay;
    CDynamicArray<HexArea*> areas;
    CDynamicArray<HexArenaNode> arenaNodes;
    // Releases the areas' buffers and empties the area and arena node lists.
    void ReleaseAreas();

    // --- Minimap layers (zp_hexmap_minimap.cpp). The territory texture the
    // game core lays over its minimap (stage 1, flipped: row 0 lies at z 0):
    // the land layer, a hexagon per cell in the territory colour of its land
    // kind, black where the cell is hidden, with the caption pass over it. ---
    // Reveals (hidden false) or hides the cells within the radius of the hex:
    // their minimap-hidden flags change at once, their pictures turn ring by
    // ring outwards (at once when instant). False for a hex outside the map.
    bool UpdateMinimap(int32_t hex, int32_t radius, bool hidden, bool instant = false);
    // The timed redraws advance by t seconds; cells that change are due.
    void AdvanceMinimapRedraws(float t);
    // Whether timed redraws are still running (the core composes its minimap
    // every frame meanwhile).
    bool HasMinimapRedraws() const { return !minimapRedraws.empty(); }
    // Settles every timed redraw at once.
    void FinishMinimapRedraws();
    // Forgets every timed redraw, the cells' looks staying where they are.
    void DropMinimapRedraws();
    // Empties both revealed-cell lists (the timed redraws and the cells due
    // for drawing) and hides every cell again: a side's reveals are replayed
    // onto an empty minimap.
    void ClearMinimapReveals();
    // Compares the land of every block of 4 x 4 cells with what the land
    // layer shows and makes the cells of a changed block due; the number of
    // blocks made due.
    uint32_t UpdateMinimapBlocks();
    // Draws the due cells (every cell after the layer was lost) into the land
    // layer, the flagged captions into the caption pass, and composes the
    // territory texture; the render target is saved and restored around it.
    // False without a device or a map.
    bool RenderMinimapTexture();
    GENERAL_TEXTURE* GetMinimapTexture() const { return minimapTexture; }
    // The territory colour of a land kind (ARGB); black for none.
    static uint32_t TerritoryColour(int32_t paintSet);
    // The colour the land layer gives the cell now.
    uint32_t MinimapCellColour(uint32_t cell) const;
    void ReleaseMinimapTextures();
    std::vector<HexMinimapRedraw> minimapRedraws;
    CDynamicArray<uint32_t> minimapDueCells;
    // The land kinds each block was last drawn with.
    std::vector<uint32_t> minimapBlockLand;
    GENERAL_TEXTURE* minimapLand = nullptr;
    GENERAL_TEXTURE* minimapTexture = nullptr;
    uint8_t minimapLandValid = 0;
    // Cells drawn into the land layer by the last render.
    uint32_t lastMinimapCells = 0;

    // --- The caption pass (zp_hexmap_captions.cpp): the texts of the cells'
    // object name ids, translated, drawn in one colour into a texture of the
    // minimap's size, north up, over the cells the minimap shows. ---
    // Changes the colour; a new colour flags every caption.
    void SetCaptionColour(uint32_t colour);
    // Flags every caption: the next redraw draws the pass anew.
    void SetAllCaptionFlags();
    // Black over a map without fog, white over fog (ptoff turns it off).
    uint32_t CaptionColourForFog() const;
    // The text a cell's caption shows: its object name id translated, the id
    // itself without a translation; empty for a cell without one.
    CString CaptionText(uint32_t cell) const;
    // "redraw captions": draws the flagged captions of shown cells (the whole
    // pass anew after every caption was flagged) and clears their flags;
    // the number of captions drawn.
    uint32_t RedrawCaptions();
    // The caption pass's texture, north up (row 0 lies at the map's far z).
    GENERAL_TEXTURE* GetCaptionTexture() const { return captionTexture; }
    void ReleaseCaptionTextures();
    uint32_t captionColour = 0xFF000000u;
    uint8_t captionsAllFlagged = 1;
    uint8_t captionTextureValid = 0;
    GENERAL_TEXTURE* captionTexture = nullptr;
    ZP_FONTX* captionFont = nullptr;
    std::vector<HexCaptionDraw> lastCaptions;

    // --- Rebuilding after a saved game was loaded (zp_hexmap_minimap.cpp). ---
    // The side's view sources become the fog's highlight sources (radius in
    // hexes, visibility as alpha) and the fog is composed again.
    void CopyViewSources(const CDynamicArray<HexSideViewSource>& sources);
    // The cells the save restored objects on: their object groups and hex
    // objects, the cell links, the meshes of their render groups, and the
    // whole map when there was any.
    void RebuildLoadedCells(const CDynamicArray<int32_t>& loadedCells);
    // The sight sources changed since the fog was composed.
    uint8_t viewSourcesChanged = 0;

    // --- World grid and minimap selection (zp_hexmap_worldgrid.cpp). ---
    // Made by the first selection, built for the map's grid, then given the
    // selection (one bit per cell; another size shows nothing).
    std::unique_ptr<WorldGrid> worldGrid;
    void SetMinimapSelection(const HexBitSet& bits);
    // The object the game core renders into its minimap; null before the
    // first selection.
    WorldGridAreaObject* GetMinimapSelectionValue() const;
    // Off hides the outline and stops its updates; on lets them run again.
    void SetLightingMode(int32_t value) override;
    void UpdateLighting(int32_t value) override;
    // --- Water wakes (zp_hexmap_wake.cpp). ---
    // Made with the map; aged by its step, given the grid by its rebuild.
    std::unique_ptr<WaterTrace> waterTrace;
    // A new wake source for a sailing mover; the caller owns the reference
    // returned (null when the map has no wake).
    WaterTraceSource* AddWaterTrace();
    // --- Grass (zp_hexmap_grass.cpp). ---
    // Made with the map, bound to the grass sets after the configuration is
    // read and to the cells at every rebuild.
    // The shapes of the map's objects the grass clears its blades around
    // (declared first: the grass keeps a pointer to them).
    std::unique_ptr<GrassShapeSource> grassShapes;
    std::unique_ptr<HexmapGrass> grass;
    // An object moving from previous to position pushes the grass aside.
    void AddGrassImpulse(const Vector3& previous, const Vector3& position, float radius, float strength);
    // A ring spreading from the position at speed.
    void AddGrassWave(const Vector3& position, float speed, float radius, float strength);
    // The grass's frame: its cells and drawing, at the end of the map's pass.
    void RenderGrass();

private:
    void SetTransform();
    // The markers of cell i's object from its scene group or its type's mesh.
    void CollectObjectMarkers(uint32_t cell, CDynamicArray<HexMarker>& out);
    // Deletes the scene group built for the cell's object, if any.
    void ReleaseCellModel(uint32_t cell);
    // Puts the cell's scene group on the cell, turned by the object angle.
    void PlaceCellGroup(ZPIGObject& group, uint32_t cell) const;
    // Returns the meshes of the hex object types to the owner.
    void ReleaseTypeMeshes();
    // Deletes the scene objects that show the unit entries.
    void ReleaseUnitModels();
    // Loads a texture into a slot, releasing what the slot held.
    static void LoadTextureSlot(GENERAL_TEXTURE*& slot, const char* name);
    void ReleaseTextures();

    CDynamicArray<HexMarker> m_markers;
};

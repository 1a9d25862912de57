#pragma once
// The node-graph editor ("nodes"): shader blocks with named inputs, outputs
// and typed parameters on a tiled background, linked by dragging between
// pins; its text writer, which writes the blocks of non-zero order and every
// block feeding them; and the property panel that edits the current block.

#include "gui/zp_wndstd.h"

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <array>
#include <vector>

class GENERAL_TEXTURE;

// Editor messages.
enum : uint32_t
{
    NODES_CLEAR = 10100,
    NODES_NEW_BLOCK = 10101,
    NODES_ADD_OUTPUT = 10102,
    NODES_ADD_INPUT = 10103,
    NODES_REMOVE_BLOCK = 10104,
    NODES_CURRENT_UID = 10105,
    NODES_SELECTED = 10106,
    NODES_SET_CLASS = 10107,
    NODES_SET_ORDER = 10108,
    NODES_ADD_PARAM = 10109,
    NODES_SET_PARAM = 10110,
    NODES_SHOW_PANEL = 10111,
    NODES_WRITE = 10112,
    NODES_REMOVE_ALL = 10113,
    NODES_SET_POS = 10114,
    NODES_ADD_LINK = 10115,
    NODES_RESOLVE = 10116,
    NODES_COLLAPSE = 10117,
    NODES_HAS_NAME = 10118,
};

enum NodeParamType : int32_t
{
    NODE_FLOAT = 0,
    NODE_FLOAT2 = 1,
    NODE_FLOAT3 = 2,
    NODE_FLOAT4 = 3,
    NODE_STRING = 4,
    NODE_BOOL = 5,
};

struct NodeOutput
{
    CString name;
    std::vector<ZPUID> consumers;
    std::vector<CString> consumerBlocks;
    std::vector<CString> consumerInputs;
    RECT pin{};
};

struct NodeInput
{
    CString name;
    ZPUID source;
    int32_t sourceOutput = -1;
    RECT pin{};
};

struct NodeParam
{
    CString name;
    int32_t type = NODE_FLOAT;
    float values[4]{};
    CString text;
    uint8_t flag = 0;
    int32_t panelIds[4]{};
};

// A link given by names (message 10115).
struct NodeLinkNames
{
    CString output, block, input;
};

struct NodeBlock
{
    NodeBlock(const char* blockName);
    ~NodeBlock();
    NodeBlock(const NodeBlock&) = delete;
    NodeBlock& operator=(const NodeBlock&) = delete;

    ZPUID uid;
    CString name;
    CString className{"block"};
    uint32_t order = 0;
    uint8_t collapsed = 0;
    uint8_t written = 0;
    std::vector<NodeOutput> outputs;
    std::vector<NodeInput> inputs;
    int32_t x = 50, y = 50;
    RECT box{}, title{}, collapsedIn{}, collapsedOut{};
    std::vector<NodeParam> params;
};

// The block a uid names while the kernel accepts it (kind 0), else null.
NodeBlock* NodeBlockOf(const ZPUID& uid);

// Appends the text form of the blocks to the heap text (malloc'd, kept
// zero-terminated, owned by the caller) and its length.
void WriteNodeGraph(const std::vector<NodeBlock*>& blocks, char** text, uint32_t* length);

// The decimal value of the longest leading part of the text that reads as a
// floating-point number; 0 when there is none.
float PanelDecimal(const char* text);

struct PanelField
{
    CString className{"zpwndstd"};
    CString label{""};
    CString text;
    int32_t id = 0;
    int32_t editor = -1;
};

PanelField MakePanelField(const char* label, const char* className, const char* text, int32_t id);

// A top-level window of labelled edit rows, rebuilt from scratch by Show.
// It keeps the uid of its window and acts on it only while the kernel
// accepts that uid, so a window closed by the user and its index reused by
// another window are never touched.
struct PropertyPanel
{
    PropertyPanel() { fields.reserve(25); }
    ~PropertyPanel() { Clear(); }
    PropertyPanel(const PropertyPanel&) = delete;
    PropertyPanel& operator=(const PropertyPanel&) = delete;

    void Show(const std::vector<PanelField>& list, const char* title, WindowCallback cb);
    void Clear();
    // The panel window's index while it still exists, else -1.
    int32_t LiveWindow() const;

    std::vector<PanelField> fields;
    WindowCallback callback = nullptr;
    int32_t window = -1;
    ZPUID windowUid;
    int32_t x = 4, y = 50;
};

// The panel's commit handler; edits the most recently constructed editor.
intptr_t NodePanelCallback(int32_t window, uint32_t message, intptr_t id, intptr_t text);

class ZPWNDNODES : public ZPWNDSTD
{
public:
    ZPWNDNODES();
    ~ZPWNDNODES() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    NodeBlock* Current() const { return NodeBlockOf(currentUid); }
    NodeBlock* FindByName(const char* name) const;
    void DestroyAll();
    void RebuildPanel();
    void Layout();

    // Fields (declaration order).
    int32_t nextPanelId = 100000;
    std::vector<NodeBlock*> blocks;
    int32_t dragged = -1;
    POINT dragOrigin{}, pressPoint{}, cursorPoint{}, linkStart{};
    uint8_t linkFromInput = 0, linkFromOutput = 0;
    ZPUID linkBlock;
    int32_t linkPin = -1;
    ZPUID currentUid;
    std::array<GENERAL_TEXTURE*, 5> textures{};
    int32_t frameSize = 8;
    PropertyPanel panel;

    static ZPWNDNODES* s_latest;

private:
    void Press(int32_t px, int32_t py);
    void Release(int32_t px, int32_t py);
    void Draw();
    void DrawFrame(const RECT& r, uint32_t colour);
    void DrawCurve(POINT a, POINT b, uint32_t colour);
};

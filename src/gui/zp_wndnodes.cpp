// The node-graph editor: blocks and their messages, presses, drags, links,
// drawing, the text writer and the property panel.

#include "gui/zp_wndnodes.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Lets the user arrange blocks, wire their pins and edit their parameters, and writes the result
// as text. A link lives in the input, as the source block's uid and output index; WriteNodeGraph
// rebuilds the output side from it. Layout turns block positions into screen rectangles that
// drawing, presses and releases share, so it runs before them. Selecting a block fills the
// property panel, whose edits return through NodePanelCallback to the editor in s_latest. Blocks
// refer to each other by uid, and uses resolve it through NodeBlockOf, which can give null.
ZPWND* CreateNodes()
{
    return new ZPWNDNODES;
}
const WindowClassRegistrar s_nodes("nodes", CreateNodes);

constexpr int32_t kBlockWidth = 140;
constexpr int32_t kRow = 20;
// NodePanelCallback tells the name field from the parameter fields by this id; parameters take
// theirs from nextPanelId.
constexpr int32_t kPanelNameId = 99999;

const char* const kTextureNames[5] = {"System\\Resources\\NodLine.t", "System\\Resources\\NodCorner.t",
                                      "System\\Resources\\NodLine2.t", "System\\Resources\\NodCircle.t",
                                      "System\\Resources\\Background.t"};
// These index textures, which the constructor loads from kTextureNames, so both must keep the same
// order.
enum
{
    TEX_LINE,
    TEX_CORNER,
    TEX_LINE2,
    TEX_CIRCLE,
    TEX_BACKGROUND
};

const uint32_t kLinkColours[18] = {0xff0000, 0xffff00, 0xff00,   0xffff,   0xff,     0xff00ff,
                                   0xff8000, 0x80ff00, 0xff80,   0x80ff,   0x8000ff, 0xff0080,
                                   0x800000, 0x808000, 0x8000,   0x8080,   0x80,     0x800080};

bool Valid(const ZPUID& uid)
{
    return g_objectRegistry && g_objectRegistry->IsValid(uid);
}

// Appends n bytes to the caller's heap text; a failed growth logs and adds
// nothing.
void AppendPiece(char** text, uint32_t* length, const char* piece, size_t n)
{
    if (!text || !length || n == 0)
        return;
    // The extra byte holds the terminator, which the length does not count: adding 2 bytes to a
    // text of 3 asks for 6 and leaves a length of 5. The text must be null or come from malloc or
    // realloc, with a matching length. On failure realloc leaves the old block intact, so the
    // caller's pointer stays good.
    char* grown = static_cast<char*>(std::realloc(*text, size_t(*length) + n + 1));
    if (!grown)
    {
        std::fprintf(stderr, "cannot grow the text buffer by %zu bytes\n", n);
        return;
    }
    std::memcpy(grown + *length, piece, n);
    *length += uint32_t(n);
    grown[*length] = 0;
    *text = grown;
}

// Formats one line in the 512-byte line buffer; a longer line is formatted
// again at its full length and written whole. The line end follows as a
// piece of its own.
void AppendLine(char** text, uint32_t* length, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it cuts the text. A line of 512 characters
    // leaves no room for the terminator in the buffer and takes the long path; one of 511 fits.
    if (n >= int(sizeof line))
    {
        std::string whole(size_t(n) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), format, again);
        AppendPiece(text, length, whole.data(), size_t(n));
    }
    else if (n > 0)
        AppendPiece(text, length, line, size_t(n));
    va_end(again);
    AppendPiece(text, length, "\r\n", 2);
}

void WriteBlock(const NodeBlock& b, char** text, uint32_t* length)
{
    AppendLine(text, length, "block \"%s\" \"%s\"", b.className.GetText(), b.name.GetText());
    AppendLine(text, length, "{");
    AppendLine(text, length, "\teditor_pos %d, %d;", int(b.x), int(b.y));
    AppendLine(text, length, "\teditor_hide %d;", int(b.collapsed));
    AppendLine(text, length, "");
    for (const NodeParam& p : b.params)
    {
        const char* n = p.name.GetText();
        const double v0 = p.values[0], v1 = p.values[1], v2 = p.values[2], v3 = p.values[3];
        switch (p.type)
        {
        case NODE_FLOAT: AppendLine(text, length, "\tfloat %s = %f;", n, v0); break;
        case NODE_FLOAT2: AppendLine(text, length, "\tfloat2 %s = %f, %f;", n, v0, v1); break;
        case NODE_FLOAT3: AppendLine(text, length, "\tfloat3 %s = %f, %f, %f;", n, v0, v1, v2); break;
        case NODE_FLOAT4: AppendLine(text, length, "\tfloat4 %s = %f, %f, %f, %f;", n, v0, v1, v2, v3); break;
        case NODE_STRING: AppendLine(text, length, "\tstring %s = \"%s\";", n, p.text.GetText()); break;
        case NODE_BOOL: AppendLine(text, length, "\tbool %s = %d;", n, p.flag ? 1 : 0); break;
        default: break;
        }
    }
    if (!b.params.empty())
        AppendLine(text, length, "");
    // One line is written for each consumer that still resolves; the others are skipped. The
    // consumer's input name sits at the same index in the parallel list.
    for (const NodeOutput& o : b.outputs)
        for (size_t k = 0; k < o.consumers.size(); ++k)
            if (const NodeBlock* to = NodeBlockOf(o.consumers[k]))
                AppendLine(text, length, "\tout \"%s\" to \"%s\" \"%s\";", o.name.GetText(), to->name.GetText(),
                           k < o.consumerInputs.size() ? o.consumerInputs[k].GetText() : "");
    AppendLine(text, length, "}");
    AppendLine(text, length, "");
}

// Collects, depth first, the blocks that feed b through its inputs. The mark is set before the
// recursion, so a block that feeds several others is collected once and a loop in the graph comes
// to an end.
void Walk(NodeBlock& b, std::vector<NodeBlock*>& collected)
{
    for (const NodeInput& in : b.inputs)
        if (NodeBlock* from = NodeBlockOf(in.source); from && !from->written)
        {
            from->written = 1;
            collected.push_back(from);
            Walk(*from, collected);
        }
}

void DrawQuad(const RECT& r, uint32_t colour, GENERAL_TEXTURE* texture, const float* uv)
{
    g_graphics->SetTexture(texture, 0);
    g_graphics->DrawTexturedRect(r, colour, uv);
}

} // namespace

NodeBlock::NodeBlock(const char* blockName) : name(blockName ? blockName : "")
{
    if (g_objectRegistry)
        uid = g_objectRegistry->Add(this, 0);
}

NodeBlock::~NodeBlock()
{
    // Links elsewhere may still hold this uid; taking it out of the registry lets NodeBlockOf
    // answer null for them.
    if (g_objectRegistry)
        g_objectRegistry->Remove(uid);
}

NodeBlock* NodeBlockOf(const ZPUID& uid)
{
    // The kind is checked before the cast, because a uid of another kind would not name a
    // NodeBlock.
    if (!Valid(uid) || uid.kind != 0)
        return nullptr;
    return static_cast<NodeBlock*>(g_objectRegistry->Resolve(uid));
}

// Writes the blocks with a non-zero order and those reached from them through input links; a block
// outside that set is not written. With A of order 1 fed by X and B of order 2 fed by Y, the
// collected list is A, B, Y, X, and it is written backwards as X, Y, B, A.
void WriteNodeGraph(const std::vector<NodeBlock*>& blocks, char** text, uint32_t* length)
{
    // The output links again from the inputs; consumer block names stay.
    for (NodeBlock* b : blocks)
        for (NodeOutput& o : b->outputs)
        {
            o.consumers.clear();
            o.consumerInputs.clear();
        }
    for (NodeBlock* x : blocks)
        for (const NodeInput& in : x->inputs)
            if (NodeBlock* from = NodeBlockOf(in.source))
                if (in.sourceOutput >= 0 && size_t(in.sourceOutput) < from->outputs.size())
                {
                    from->outputs[size_t(in.sourceOutput)].consumers.push_back(x->uid);
                    from->outputs[size_t(in.sourceOutput)].consumerInputs.push_back(in.name);
                }
    std::vector<NodeBlock*> collected, starts;
    for (NodeBlock* b : blocks)
    {
        // Start blocks count as written from the beginning, so Walk doesn't collect them a second
        // time.
        b->written = b->order != 0;
        if (b->order)
        {
            collected.push_back(b);
            starts.push_back(b);
        }
    }
    // Despite its shape this exchange leaves the highest order first: 1, 2, 3 becomes 3, 2, 1.
    // Since the list is written backwards, what feeds the lowest order comes out first.
    for (size_t i = 0; i < starts.size(); ++i)
        for (size_t j = 0; j < starts.size(); ++j)
            if (j != i && starts[j]->order < starts[i]->order)
                std::swap(starts[i], starts[j]);
    for (NodeBlock* s : starts)
        Walk(*s, collected);
    for (size_t i = collected.size(); i-- > 0;)
        WriteBlock(*collected[i], text, length);
}

float PanelDecimal(const char* text)
{
    if (!text)
        return 0.0f;
    // strtod reads the longest leading number; one too large for a float
    // gives 0.
    char* end = nullptr;
    // Trailing text is ignored, so "2.5px" gives 2.5, while "px" has no number to read and gives
    // 0.
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(float(v)))
        return 0.0f;
    return float(v);
}

PanelField MakePanelField(const char* label, const char* className, const char* text, int32_t id)
{
    PanelField f;
    f.label = label;
    f.className = className;
    f.text = text;
    f.id = id;
    return f;
}

// ---------------------------------------------------------------------------
// Property panel

int32_t PropertyPanel::LiveWindow() const
{
    // The index alone is not enough, since it could by now belong to another window. Comparing the
    // uid saved at creation with the one now at that index tells the two cases apart.
    if (window < 0 || !g_gui || !Valid(windowUid))
        return -1;
    ZPUID now;
    g_gui->GetWindowUid(&now, window);
    return now == windowUid ? window : -1;
}

// Replaces the panel that is open. Its position is read before it is destroyed, so the new one
// appears where the user left the old one; without a live panel the last stored position is used.
void PropertyPanel::Show(const std::vector<PanelField>& list, const char* title, WindowCallback cb)
{
    fields = list;
    callback = cb;
    if (!g_gui)
        return;
    if (const int32_t old = LiveWindow(); old >= 0)
    {
        RECT r{};
        if (g_gui->GetWindowRectByIndex(old, &r))
        {
            x = r.left;
            y = r.top;
        }
        g_gui->SendMessageByIndex(old, WNDMSG_DESTROY, 0, 0);
    }
    window = g_gui->CreateWindow("zpwndstd", title, 11, x, y, 300, 100, 0);
    windowUid = ZPUID{};
    // An index of 0 counts as failure here too, and -1 makes LiveWindow report no panel.
    if (window <= 0)
    {
        window = -1;
        return;
    }
    g_gui->GetWindowUid(&windowUid, window);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        PanelField& f = fields[i];
        const int32_t top = 2 + kRow * int32_t(i);
        g_gui->CreateWindow("text", f.label.GetText(), 0, 4, top, 100, 20, window);
        f.editor = g_gui->CreateWindow(f.className.GetText(), f.text.GetText(), 514, 102, top, 192, 20, window);
        if (f.editor > 0)
        {
            // The callback and the id belong together: the id is how the callback finds the
            // parameter this editor stands for.
            g_gui->SetCallbackByIndex(f.editor, cb, 0);
            g_gui->SetWindowIdByIndex(f.editor, f.id);
        }
    }
    // The window was created with a provisional height, and the real one follows from the rows:
    // three fields give 3 * 20 + 30 = 90.
    g_gui->SetWindowPosByIndex(window, x, y, 300, kRow * int32_t(fields.size()) + 30, 1);
}

void PropertyPanel::Clear()
{
    if (g_gui)
        if (const int32_t live = LiveWindow(); live >= 0)
            g_gui->SendMessageByIndex(live, WNDMSG_DESTROY, 0, 0);
    // The index and uid are forgotten even when the window was already gone, so a later Show
    // starts without an old panel.
    window = -1;
    windowUid = ZPUID{};
    fields.clear();
    fields.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Editor

ZPWNDNODES* ZPWNDNODES::s_latest = nullptr;

ZPWNDNODES::ZPWNDNODES()
{
    typeName = "ZPWNDNODES";
    if (g_graphics)
        for (size_t i = 0; i < textures.size(); ++i)
            textures[i] = g_graphics->LoadTexture(kTextureNames[i], nullptr, false, false);
    // The newest editor receives the panel edits, because NodePanelCallback gets no pointer to its
    // owner.
    s_latest = this;
}

ZPWNDNODES::~ZPWNDNODES()
{
    for (GENERAL_TEXTURE*& t : textures)
    {
        if (t)
            t->Release();
        t = nullptr;
    }
    DestroyAll();
    panel.Clear();
    // A newer editor may have taken this place, and its pointer must survive.
    if (s_latest == this)
        s_latest = nullptr;
}

// The list owns its blocks, so they are deleted here. The drag index is reset because it would
// point into an empty list.
void ZPWNDNODES::DestroyAll()
{
    for (NodeBlock* b : blocks)
        delete b;
    blocks.clear();
    blocks.shrink_to_fit();
    dragged = -1;
}

// Names need not be unique; the first match in list order wins. A null name is looked up as an
// empty one.
NodeBlock* ZPWNDNODES::FindByName(const char* name) const
{
    for (NodeBlock* b : blocks)
        if (std::strcmp(b->name.GetText(), name ? name : "") == 0)
            return b;
    return nullptr;
}

// Builds one field for the name and one per parameter component, then shows them in a new panel.
// Without a current block the panel is left as it is.
void ZPWNDNODES::RebuildPanel()
{
    NodeBlock* b = Current();
    if (!b)
        return;
    char buffer[64];
    std::vector<PanelField> list;
    list.push_back(MakePanelField("Name", "edit", b->name.GetText(), kPanelNameId));
    for (NodeParam& p : b->params)
    {
        const char* n = p.name.GetText();
        switch (p.type)
        {
        case NODE_FLOAT:
        case NODE_FLOAT2:
        case NODE_FLOAT3:
        case NODE_FLOAT4:
        {
            // This relies on the four float types being numbered 0 to 3 in order. A NODE_FLOAT3
            // called size then gives the three fields size[0], size[1] and size[2].
            const int count = p.type + 1;
            for (int c = 0; c < count; ++c)
            {
                std::string label = n;
                if (count > 1)
                    label += "[" + std::to_string(c) + "]";
                std::snprintf(buffer, sizeof buffer, "%.3f", double(p.values[c]));
                // Components get fresh ids on each rebuild, stored in the parameter so that
                // NodePanelCallback can match an edit to its value.
                p.panelIds[c] = nextPanelId++;
                list.push_back(MakePanelField(label.c_str(), "edit", buffer, p.panelIds[c]));
            }
            break;
        }
        case NODE_STRING:
            p.panelIds[0] = nextPanelId++;
            list.push_back(MakePanelField(n, "edit", p.text.GetText(), p.panelIds[0]));
            break;
        case NODE_BOOL:
            p.panelIds[0] = nextPanelId++;
            list.push_back(MakePanelField(n, "edit", p.flag ? "1" : "0", p.panelIds[0]));
            break;
        default: break;
        }
    }
    const std::string title = std::string(b->className.GetText()) + " : " + b->name.GetText();
    panel.Show(list, title.c_str(), NodePanelCallback);
}

// Takes a finished edit, message 15, and stores it in the current block. Other messages are
// ignored, and so are edits that arrive when no editor or no current block exists.
intptr_t NodePanelCallback(int32_t, uint32_t message, intptr_t id, intptr_t text)
{
    if (message != 15)
        return 0;
    ZPWNDNODES* editor = ZPWNDNODES::s_latest;
    const char* t = text ? reinterpret_cast<const char*>(text) : "";
    if (id == kPanelNameId && editor && editor->Current())
    {
        editor->Current()->name = t;
        // The panel title contains the block name, so a rename needs a rebuild to show it.
        editor->RebuildPanel();
    }
    if (!editor)
        return 0;
    NodeBlock* b = editor->Current();
    if (!b)
        return 0;
    const float value = PanelDecimal(t);
    for (NodeParam& p : b->params)
    {
        if (id == p.panelIds[0])
        {
            // The first id serves all types. A bool becomes true for a number other than 0, so
            // "0.5" sets it and "abc" clears it; other types store the number in values[0]. The
            // raw text is kept as well, which is the part a string uses.
            if (p.type == NODE_BOOL)
                p.flag = value != 0.0f;
            else
                p.values[0] = value;
            p.text = t;
        }
        for (int c = 1; c < 4; ++c)
            if (id == p.panelIds[c])
                p.values[c] = value;
    }
    return 0;
}

// Works out each block's rectangles from its position, the client area and its pin counts. Hit
// tests read these, so a block that was moved or given pins needs a new Layout first.
void ZPWNDNODES::Layout()
{
    for (NodeBlock* b : blocks)
    {
        const int32_t rows = int32_t(b->inputs.size() + b->outputs.size()) + 1;
        const int32_t l = b->x + clientRect.left, t = b->y + clientRect.top;
        // An open block has a row for its title and one per pin: two inputs and one output make 4
        // * 20 = 80 pixels. A collapsed block is 24 high.
        b->box = RECT{l, t, l + kBlockWidth, t + (b->collapsed ? 24 : rows * kRow)};
        b->title = RECT{l + 2, t + 2, b->box.right - 2, t + 22};
        b->collapsedIn = RECT{l + 4, t + 8, l + 14, t + 18};
        b->collapsedOut = RECT{b->box.right - 14, t + 8, b->box.right - 4, t + 18};
        int32_t row = 0;
        for (NodeInput& in : b->inputs)
        {
            const int32_t top = t + 22 + kRow * row++;
            in.pin = RECT{l + 4, top + 4, l + 14, top + 14};
        }
        // Outputs go on counting rows after the inputs. With two inputs, the first output pin
        // starts at 22 + 2 * 20 + 4 = 66 below the block's top.
        for (NodeOutput& o : b->outputs)
        {
            const int32_t top = t + 22 + kRow * row++;
            o.pin = RECT{b->box.right - 12, top + 4, b->box.right - 2, top + 14};
        }
    }
}

// Selects the block under the point and starts either a move, from its title, or a link, from a
// pin. Run Layout first.
void ZPWNDNODES::Press(int32_t px, int32_t py)
{
    pressPoint = POINT{px, py};
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        NodeBlock* b = blocks[i];
        if (!IsPointInRect(b->box, px, py))
            continue;
        if (b->uid != currentUid)
        {
            // The callback runs before currentUid changes, so during the call the previous block
            // is still the current one.
            if (callback)
                callback(index, NODES_SELECTED, reinterpret_cast<intptr_t>(b), 0);
            currentUid = b->uid;
            RebuildPanel();
        }
        if (IsPointInRect(b->title, px, py))
        {
            dragged = int32_t(i);
            // The move is worked out from this starting position and pressPoint, not step by step,
            // so rounding or skipped moves can't add up.
            dragOrigin = POINT{b->x, b->y};
            break;
        }
        // In a collapsed block the first pin would start 26 below the top, outside the 24-pixel
        // box, so the box test above has already ruled its pins out.
        for (size_t k = 0; k < b->inputs.size(); ++k)
            if (IsPointInRect(b->inputs[k].pin, px, py))
            {
                linkFromInput = 1;
                // Pins are 10 pixels square, so adding 5 puts the start of the line at the centre.
                linkStart = POINT{b->inputs[k].pin.left + 5, b->inputs[k].pin.top + 5};
                linkBlock = b->uid;
                linkPin = int32_t(k);
            }
        for (size_t k = 0; k < b->outputs.size(); ++k)
            if (IsPointInRect(b->outputs[k].pin, px, py))
            {
                linkFromOutput = 1;
                linkStart = POINT{b->outputs[k].pin.left + 5, b->outputs[k].pin.top + 5};
                linkBlock = b->uid;
                linkPin = int32_t(k);
            }
    }
}

// Completes a link when the point lies on a pin of the opposite kind, and ends the drag in either
// case. If the block where the link began no longer resolves, nothing is linked.
void ZPWNDNODES::Release(int32_t px, int32_t py)
{
    NodeBlock* from = NodeBlockOf(linkBlock);
    for (NodeBlock* b : blocks)
    {
        if (!IsPointInRect(b->box, px, py) || !from)
            continue;
        if (linkFromOutput)
        {
            for (NodeInput& in : b->inputs)
                if (IsPointInRect(in.pin, px, py))
                {
                    if (Valid(b->uid))
                    {
                        // An input has a single source, so a new link replaces the old one. An
                        // output can feed many inputs.
                        in.source = linkBlock;
                        in.sourceOutput = linkPin;
                    }
                    break;
                }
        }
        else if (linkFromInput)
        {
            for (size_t k = 0; k < b->outputs.size(); ++k)
                if (IsPointInRect(b->outputs[k].pin, px, py))
                {
                    // The input belongs to the block where the drag began, so its saved index is
                    // checked against that block's present list.
                    if (Valid(b->uid) && linkPin >= 0 && size_t(linkPin) < from->inputs.size())
                    {
                        from->inputs[size_t(linkPin)].source = b->uid;
                        from->inputs[size_t(linkPin)].sourceOutput = int32_t(k);
                    }
                    break;
                }
        }
    }
    dragged = -1;
    linkFromInput = linkFromOutput = 0;
}

// Fills the rectangle, then adds four edges and four corners outside it. With a frame size of 8
// and a rectangle from 10 to 150, the left edge covers 2 to 10 and the right one 149 to 157,
// overlapping the fill by one pixel.
void ZPWNDNODES::DrawFrame(const RECT& r, uint32_t colour)
{
    const int32_t s = frameSize;
    DrawQuad(r, colour, nullptr, nullptr);
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    DrawQuad(RECT{r.left, r.top - s, r.right, r.top}, colour, textures[TEX_LINE], uv);
    DrawQuad(RECT{r.left, r.bottom, r.right, r.bottom + s}, colour, textures[TEX_LINE], uv);
    DrawQuad(RECT{r.left - s, r.top, r.left, r.bottom}, colour, textures[TEX_LINE2], uv);
    DrawQuad(RECT{r.right - 1, r.top, r.right - 1 + s, r.bottom}, colour, textures[TEX_LINE2], uv);
    DrawQuad(RECT{r.left - s, r.top - s, r.left, r.top}, colour, textures[TEX_CORNER], uv);
    DrawQuad(RECT{r.right - 1, r.top - s, r.right - 1 + s, r.top}, colour, textures[TEX_CORNER], uv);
    DrawQuad(RECT{r.right - 1, r.bottom, r.right - 1 + s, r.bottom + s}, colour, textures[TEX_CORNER], uv);
    DrawQuad(RECT{r.left - s, r.bottom, r.left, r.bottom + s}, colour, textures[TEX_CORNER], uv);
}

// Draws a Hermite curve in 20 straight pieces. Both end tangents are -d across and 0 down, where d
// is the distance between the points, so the line leaves a to the left and reaches b from the
// right. Pass the input end as a and the output end as b, otherwise the curve loops back over the
// blocks.
void ZPWNDNODES::DrawCurve(POINT a, POINT b, uint32_t colour)
{
    const float dx = float(b.x - a.x), dy = float(b.y - a.y);
    const float d = float(int32_t(std::sqrt(dx * dx + dy * dy)));
    POINT last = a;
    for (int i = 1; i <= 20; ++i)
    {
        // The factor is pi / 20, so t runs from 0 to 1 and is 0.5 at step 10. The cosine makes the
        // steps shorter near both ends.
        const float t = (1.0f - std::cos(float(i) * 0.15707964f)) / 2.0f;
        const float t2 = t * t, t3 = t2 * t;
        const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        const float x = h00 * float(a.x) + h10 * -d + h01 * float(b.x) + h11 * -d;
        const float y = h00 * float(a.y) + h01 * float(b.y);
        const POINT next{int32_t(std::lround(x)), int32_t(std::lround(y))};
        g_graphics->DrawLine(last, next, colour, nullptr);
        last = next;
    }
}

void ZPWNDNODES::Draw()
{
    Layout();
    const RECT& w = windowRect;
    {
        // Dividing by 1024 keeps the background at a fixed scale: a window 2048 wide gets a
        // coordinate of 2 instead of a stretched picture.
        const float uv[4] = {0.0f, 0.0f, float(w.right - w.left) / 1024.0f, float(w.bottom - w.top) / 1024.0f};
        const int32_t h = g_graphics->BeginTechnique("interface_nofiltering2", -1);
        DrawQuad(w, 0xffffffffu, textures[TEX_BACKGROUND], uv);
        g_graphics->EndTechnique("interface_nofiltering2", h);
    }
    ZP_FONTX* font = nullptr;
    if (textFont)
        g_graphics->SetCurrentFont(textFont);
    font = g_graphics->GetCurrentFont();
    const int32_t h = g_graphics->BeginTechnique("interface", -1);
    for (NodeBlock* b : blocks)
    {
        const bool current = b->uid == currentUid;
        // The current block gets a translucent copy of its frame, shifted by 4 and drawn first so
        // that it lies underneath as a shadow.
        if (current)
            DrawFrame(RECT{b->box.left + 4, b->box.top + 4, b->box.right + 4, b->box.bottom + 4}, 0x40000000u);
        DrawFrame(b->box, current ? 0xc0808080u : 0x40c0c0adu);
        DrawQuad(b->title, 0xff929283u, nullptr, nullptr);
        if (font)
            font->DrawText(b->box.left + 16, b->box.top + 2, b->name.GetText(), 0xffffffffu, false, false);
        const float inUv[4] = {0.0f, 0.0f, 1.0f, 0.25f}, outUv[4] = {0.0f, 0.25f, 1.0f, 0.5f};
        if (b->collapsed)
        {
            DrawQuad(b->collapsedIn, 0xffffffffu, textures[TEX_CIRCLE], outUv);
            DrawQuad(b->collapsedOut, 0xffffffffu, textures[TEX_CIRCLE], outUv);
            continue;
        }
        int32_t row = 0;
        // The row counter is shared by inputs and outputs and must advance in the same order as in
        // Layout, or labels and pins would drift apart.
        auto label = [&](const CString& name) {
            if (font)
                font->DrawText(b->box.left + 16, b->box.top + 22 + kRow * row, name.GetText(), 0xffffffffu, false,
                               false);
            ++row;
        };
        for (const NodeInput& in : b->inputs)
        {
            label(in.name);
            DrawQuad(in.pin, 0xffffffffu, textures[TEX_CIRCLE], inUv);
        }
        for (const NodeOutput& o : b->outputs)
        {
            label(o.name);
            DrawQuad(o.pin, 0xffffffffu, textures[TEX_CIRCLE], outUv);
        }
    }
    // The argument order differs because DrawCurve expects the input end first: the pin when
    // dragging from an input, the cursor when dragging from an output.
    if (linkFromInput)
        DrawCurve(linkStart, cursorPoint, 0xff000000u);
    else if (linkFromOutput)
        DrawCurve(cursorPoint, linkStart, 0xffffffffu);
    size_t n = 0;
    for (NodeBlock* b : blocks)
        for (const NodeInput& in : b->inputs)
        {
            // The counter advances for unlinked inputs too, so linking one input doesn't change
            // the colours of the others. After 18 inputs the colours repeat.
            const uint32_t colour = kLinkColours[n++ % 18];
            const NodeBlock* from = NodeBlockOf(in.source);
            if (!from || in.sourceOutput < 0 || size_t(in.sourceOutput) >= from->outputs.size())
                continue;
            // A collapsed block has no visible pins, so its links meet at the single circle on
            // that side.
            const RECT& a = b->collapsed ? b->collapsedIn : in.pin;
            const RECT& o = from->collapsed ? from->collapsedOut : from->outputs[size_t(in.sourceOutput)].pin;
            DrawCurve(POINT{a.left + 5, a.top + 5}, POINT{o.left + 5, o.top + 5}, colour);
        }
    g_graphics->EndTechnique("interface", h);
    g_graphics->SetTexture(nullptr, 0);
}

intptr_t ZPWNDNODES::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == WNDMSG_DRAW)
    {
        // A hidden editor skips the standard drawing as well.
        if (!shown)
            return 0;
        const intptr_t base = StandardProc(message, wparam, lparam);
        if (g_graphics)
            Draw();
        return base;
    }
    // The standard window sees each message first. Its result is returned for mouse messages,
    // while the node messages below return their own.
    intptr_t result = StandardProc(message, wparam, lparam);
    // Messages 10102-10109 carry a block uid's address in w.
    const bool uidMessage = message >= NODES_ADD_OUTPUT && message <= NODES_ADD_PARAM && message != NODES_CURRENT_UID;
    const ZPUID* uidArg = uidMessage ? reinterpret_cast<const ZPUID*>(wparam) : nullptr;
    // The target is looked up in the registry, not in this editor's list, and is null for a uid
    // that no longer resolves. The cases below test it before use.
    NodeBlock* target = uidArg ? NodeBlockOf(*uidArg) : nullptr;
    switch (message)
    {
    case NODES_CLEAR:
    case NODES_REMOVE_ALL:
        DestroyAll();
        return 0;
    case NODES_NEW_BLOCK:
    {
        // The list owns the new block and the caller gets a plain pointer to it. It becomes the
        // current block, but the panel changes just when NODES_SHOW_PANEL is sent.
        auto* b = new NodeBlock(reinterpret_cast<const char*>(wparam));
        blocks.push_back(b);
        currentUid = b->uid;
        return reinterpret_cast<intptr_t>(b);
    }
    case NODES_ADD_OUTPUT:
    case NODES_ADD_INPUT:
        if (uidArg)
            for (NodeBlock* b : blocks)
                if (b->uid == *uidArg)
                {
                    const char* name = reinterpret_cast<const char*>(lparam);
                    if (message == NODES_ADD_OUTPUT)
                        b->outputs.emplace_back().name = name;
                    else
                        b->inputs.emplace_back().name = name;
                }
        return 0;
    case NODES_REMOVE_BLOCK:
        if (uidArg && Valid(*uidArg))
            for (size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i]->uid == *uidArg)
                {
                    // The uid passed in may be the one inside the block being deleted, so it must
                    // not be read after this line; the break sees to that. Erasing also shifts
                    // later indexes, which is why the drag index is reset.
                    delete blocks[i];
                    blocks.erase(blocks.begin() + std::ptrdiff_t(i));
                    dragged = -1;
                    break;
                }
        return 0;
    // This is the address of the member itself, so what it points to changes with the selection.
    // It can be passed on as the uid argument of the other messages.
    case NODES_CURRENT_UID: return reinterpret_cast<intptr_t>(&currentUid);
    case NODES_SET_CLASS:
        if (target)
            target->className = reinterpret_cast<const char*>(lparam);
        return 0;
    case NODES_SET_ORDER:
        if (target)
            target->order = uint32_t(lparam);
        return 0;
    case NODES_ADD_PARAM:
        if (target && lparam)
            target->params.push_back(*reinterpret_cast<const NodeParam*>(lparam));
        return 0;
    case NODES_SET_PARAM:
        if (NodeBlock* b = Current(); b && lparam)
        {
            const NodeParam& p = *reinterpret_cast<const NodeParam*>(lparam);
            for (NodeParam& q : b->params)
                if (std::strcmp(q.name.GetText(), p.name.GetText()) == 0)
                {
                    // The whole parameter is replaced, type included. A name the block doesn't
                    // have changes nothing.
                    q = p;
                    break;
                }
        }
        return 0;
    case NODES_SHOW_PANEL: RebuildPanel(); return 0;
    case NODES_WRITE:
        // The text is appended to what the caller's buffer already holds, and the length is
        // updated with it.
        WriteNodeGraph(blocks, reinterpret_cast<char**>(wparam), reinterpret_cast<uint32_t*>(lparam));
        return 0;
    case NODES_SET_POS:
        if (NodeBlock* b = Current())
        {
            b->x = int32_t(wparam);
            b->y = int32_t(lparam);
        }
        return 0;
    case NODES_ADD_LINK:
        if (NodeBlock* b = Current(); b && lparam)
        {
            const NodeLinkNames& link = *reinterpret_cast<const NodeLinkNames*>(lparam);
            for (NodeOutput& o : b->outputs)
                if (std::strcmp(o.name.GetText(), link.output.GetText()) == 0)
                {
                    // Just names are stored, since the target block may not exist yet. The empty
                    // uid keeps consumers in step with the list of input names until NODES_RESOLVE
                    // makes the link.
                    o.consumers.emplace_back();
                    o.consumerBlocks.push_back(link.block);
                    o.consumerInputs.push_back(link.input);
                    break;
                }
        }
        return 0;
    case NODES_RESOLVE:
        // Turns the stored names into real links once the blocks and their inputs have been added.
        // It has to come before NODES_WRITE, which rebuilds the outputs from the inputs and would
        // leave out a link that was not resolved. Names that match no block or input are passed
        // over.
        for (NodeBlock* b : blocks)
            for (size_t k = 0; k < b->outputs.size(); ++k)
            {
                const NodeOutput& o = b->outputs[k];
                for (size_t j = 0; j < o.consumerBlocks.size(); ++j)
                {
                    NodeBlock* to = FindByName(o.consumerBlocks[j].GetText());
                    if (!to || j >= o.consumerInputs.size())
                        continue;
                    for (NodeInput& in : to->inputs)
                        if (std::strcmp(in.name.GetText(), o.consumerInputs[j].GetText()) == 0)
                        {
                            in.source = b->uid;
                            in.sourceOutput = int32_t(k);
                            break;
                        }
                }
            }
        return 0;
    case NODES_COLLAPSE:
        if (NodeBlock* b = Current())
            b->collapsed = lparam != 0;
        return 0;
    case NODES_HAS_NAME: return wparam && FindByName(reinterpret_cast<const char*>(wparam)) ? 1 : 0;
    case 2000:
        Layout();
        Press(int32_t(wparam), int32_t(lparam));
        break;
    case 2001:
        Layout();
        for (NodeBlock* b : blocks)
            for (NodeInput& in : b->inputs)
                if (IsPointInRect(in.pin, int32_t(wparam), int32_t(lparam)))
                {
                    // An empty uid and -1 remove the link. The output side needs no change,
                    // because it is rebuilt when the graph is written.
                    in.source = ZPUID{};
                    in.sourceOutput = -1;
                }
        break;
    case 2003:
        cursorPoint = POINT{int32_t(wparam), int32_t(lparam)};
        if (dragged >= 0 && size_t(dragged) < blocks.size())
        {
            // The block moves by as much as the cursor has since the press: from x 100, pressed at
            // 210 and now at 230, it goes to 100 - (210 - 230) = 120.
            blocks[size_t(dragged)]->x = dragOrigin.x - (pressPoint.x - cursorPoint.x);
            blocks[size_t(dragged)]->y = dragOrigin.y - (pressPoint.y - cursorPoint.y);
        }
        else
            dragged = -1;
        break;
    case 2004:
        Layout();
        Release(int32_t(wparam), int32_t(lparam));
        break;
    case 2005:
        Layout();
        for (NodeBlock* b : blocks)
            if (IsPointInRect(b->box, int32_t(wparam), int32_t(lparam)) &&
                IsPointInRect(b->title, int32_t(wparam), int32_t(lparam)))
            {
                // The first block in list order whose title holds the point is toggled, and the
                // break keeps one underneath from changing too.
                b->collapsed = !b->collapsed;
                break;
            }
        break;
    default: break;
    }
    return result;
}

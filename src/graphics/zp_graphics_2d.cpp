// The graphics service's 2D drawing: textured rectangles and quads with
// clipping and GUI scaling, gradients, triangles, the colour grid, sprite
// batches, prepared text and formatted text, screen lines, the debugging
// shapes in world space, the clip-rectangle stack, and the quads, box
// outlines and screen passes drawn with the caller's state.

#include "graphics/zp_graphics.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics_2d_state.h"
#include "graphics/zp_standard_constants.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The quad buffers are filled and drawn one primitive at a time: each fill starts at offset zero
// and copies exactly four vertices, so these sizes must stay in step with the copies of q[3] that
// the triangle drawers make.
constexpr uint32_t kQuadBytes = sizeof(ScreenVertex) * 4;
constexpr uint32_t kQuad2Bytes = sizeof(ScreenVertex2) * 4;
constexpr uint32_t kWorldQuadBytes = sizeof(WorldVertex) * 4;
// Grids beyond this many vertices are refused: their buffers would not fit
// the 32-bit sizes of the device calls.
constexpr int64_t kMaxGridVertices = 1 << 22;
constexpr float kPi = 3.14159265358979323846f;

// Layout 6: position and one texture pair, for screen passes.
struct PassVertex
{
    float x, y, z;
    float u, v;
};
// Layout 6 is read with sizeof(PassVertex) as the stride, so the five floats must stay tightly
// packed; padding or an extra field would shift every vertex after the first.
static_assert(sizeof(PassVertex) == 20);

// The order left, top, right, bottom is relied on by index throughout: 0 and 2 are x values, 1 and
// 3 are y values, and texture rectangles use the same layout.
void RectToFloats(const RECT& rect, float out[4])
{
    out[0] = float(rect.left);
    out[1] = float(rect.top);
    out[2] = float(rect.right);
    out[3] = float(rect.bottom);
}

} // namespace

Graphics2DState::Graphics2DState()
{
    std::memset(quad, 0, sizeof quad);
    std::memset(quad2, 0, sizeof quad2);
    std::memset(worldQuad, 0, sizeof worldQuad);
    std::memset(textScratch, 0, sizeof textScratch);
}

// Drops the references held by the target records, either of which may be null, then the text
// buffers that were never handed to ReleaseTextBuffer. The grid buffers are not touched here;
// Release2DDeviceResources is the place that gives them back.
Graphics2DState::~Graphics2DState()
{
    for (RenderTargetRecord& record : targets)
    {
        if (record.colour)
            record.colour->Release();
        if (record.depth)
            record.depth->Release();
    }
    for (ZP_TEXT_BUFFER* buffer : textBuffers)
    {
        if (buffer && buffer->vertices)
            buffer->vertices->Release();
        delete buffer;
    }
}

// ---------------------------------------------------------------------------
// Shared steps

bool ZP_GRAPHICS::GuiScalingOn() const
{
    // Both the scaling parameter and the runtime switch must be nonzero. Drawing code asks here
    // each time, so changing either one takes effect with the next draw.
    return m_params.guiScaling != 0 && m_2d->guiScaleSwitch != 0;
}

uint8_t* ZP_GRAPHICS::GetGuiScaleFlag()
{
    // Hands out the switch itself, not a copy. Writing zero through the pointer turns scaling off
    // for later draws while the scale factors stay untouched, and the pointer is good only as long
    // as the 2D state object lives.
    return &m_2d->guiScaleSwitch;
}

void ZP_GRAPHICS::SetGuiRotation(bool on)
{
    // The flag and the angle are separate, so the angle survives while rotation is off.
    // DrawTexturedQuad passes both on; the two-set path of DrawTexturedRectUV reads neither.
    m_2d->rotation = on ? 1 : 0;
}

void ZP_GRAPHICS::SetGuiRotationAngle(float angle)
{
    m_2d->rotationAngle = angle;
}

// Overwrites the buffer from its start. A null buffer or a failed lock gives false, and callers
// then return before changing any device state. With D3DLOCK_DISCARD, Direct3D may hand out fresh
// memory, so a draw still using the old contents is not disturbed; that flag requires a dynamic
// buffer.
bool ZP_GRAPHICS::FillVertexBuffer(IDirect3DVertexBuffer9* buffer, const void* vertices, uint32_t bytes,
                                   uint32_t flags)
{
    void* bits = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, bytes, &bits, flags)) || !bits)
        return false;
    std::memcpy(bits, vertices, bytes);
    buffer->Unlock();
    return true;
}

// Copies four screen vertices into the quad buffer and draws them as a strip
// with depth testing off.
void ZP_GRAPHICS::DrawScreenQuad(const ScreenVertex* vertices, uint32_t triangles)
{
    if (!FillVertexBuffer(m_quadBuffer, vertices, kQuadBytes, D3DLOCK_DISCARD))
        return;
    SetRenderState(D3DRS_ZENABLE, 0);
    m_device->SetStreamSource(0, m_quadBuffer, 0, sizeof(ScreenVertex));
    SetVertexDeclById(2);
    DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, triangles);
    // Depth testing is left on, whatever it was before the call. A caller that wants it off for
    // its own drawing has to turn it off again after each quad.
    SetRenderState(D3DRS_ZENABLE, 1);
}

// Resetting the sizes along with the pointers makes the next DrawColourGrid rebuild both buffers.
// DrawColourGrid also calls this to drop half-built buffers, so either pointer may be null here.
void ZP_GRAPHICS::Release2DDeviceResources()
{
    if (m_2d->gridVertices)
        ReleaseVertexBuffer(m_2d->gridVertices);
    if (m_2d->gridIndices)
        ReleaseIndexBuffer(m_2d->gridIndices);
    m_2d->gridVertices = nullptr;
    m_2d->gridIndices = nullptr;
    m_2d->gridColumns = 0;
    m_2d->gridRows = 0;
}

// ---------------------------------------------------------------------------
// Rectangles and quads

void ZP_GRAPHICS::DrawTexturedQuad(const float* rect, uint32_t colour, const float* uv)
{
    if (!m_quadBuffer || !rect)
        return;
    QuadPlacement placement;
    const RECT* clip = ClipRectGet();
    // The stack can hold a rectangle while clipping is switched off, as after ClipRectSet with
    // null, so the flag decides whether the top entry is used.
    placement.clip = m_2d->clipping ? clip : nullptr;
    placement.scale = GuiScalingOn();
    placement.scaleX = m_params.guiScaleX;
    placement.scaleY = m_params.guiScaleY;
    placement.rotate = m_2d->rotation != 0;
    placement.angle = m_2d->rotationAngle;
    // A false result means there is nothing to draw, for instance when the clip rectangle leaves
    // no visible part, and the quad buffer is not touched.
    if (!MakeTexturedQuad(rect, uv, colour, placement, m_2d->quad))
        return;
    DrawScreenQuad(m_2d->quad, 2);
}

void ZP_GRAPHICS::DrawTexturedRect(const RECT& rect, uint32_t colour, const float* uv)
{
    float r[4];
    RectToFloats(rect, r);
    DrawTexturedQuad(r, colour, uv);
}

void ZP_GRAPHICS::DrawTexturedRectSimple(const RECT* rect, uint32_t colour, const float* uv)
{
    if (rect)
        DrawTexturedRect(*rect, colour, uv);
}

void ZP_GRAPHICS::DrawTexturedRectUV(const RECT& rect, uint32_t colour, const float (*uvSets)[4], int32_t setCount)
{
    float r[4];
    RectToFloats(rect, r);
    // With no sets or a single one, the ordinary quad path does the work, and with it come
    // clipping, scaling and rotation. A count of zero or a null array passes a null texture
    // rectangle on.
    if (!uvSets || setCount <= 1)
    {
        DrawTexturedQuad(r, colour, uvSets && setCount == 1 ? uvSets[0] : nullptr);
        return;
    }
    if (!m_quadBuffer2)
        return;
    // The layout carries two sets; further sets have no place in it.
    float sets[2][4];
    // The sets are copied because clipping trims them together with the rectangle, and the
    // caller's array is const. The copy takes exactly the first two sets, eight floats.
    std::memcpy(sets, uvSets, sizeof sets);
    const RECT* clip = ClipRectGet();
    // Clipping comes before scaling because clip rectangles are in unscaled GUI coordinates.
    // Scaling first would compare positions of two different systems.
    if (m_2d->clipping && clip && !ClipTexturedRect(r, sets, 2, *clip))
        return;
    if (GuiScalingOn())
    {
        r[0] *= m_params.guiScaleX;
        r[2] *= m_params.guiScaleX;
        r[1] *= m_params.guiScaleY;
        r[3] *= m_params.guiScaleY;
    }
    const float* a = sets[0];
    const float* b = sets[1];
    ScreenVertex2* q = m_2d->quad2;
    // Strip order is bottom left, bottom right, top left, top right, so the two triangles share
    // the diagonal from bottom right to top left. Each corner pairs its x and y with the matching
    // u and v of both sets.
    q[0] = ScreenVertex2{r[0], r[3], 0.5f, 1.0f, colour, a[0], a[3], b[0], b[3]};
    q[1] = ScreenVertex2{r[2], r[3], 0.5f, 1.0f, colour, a[2], a[3], b[2], b[3]};
    q[2] = ScreenVertex2{r[0], r[1], 0.5f, 1.0f, colour, a[0], a[1], b[0], b[1]};
    q[3] = ScreenVertex2{r[2], r[1], 0.5f, 1.0f, colour, a[2], a[1], b[2], b[1]};
    if (!FillVertexBuffer(m_quadBuffer2, q, kQuad2Bytes, D3DLOCK_DISCARD))
        return;
    SetRenderState(D3DRS_ZENABLE, 0);
    m_device->SetStreamSource(0, m_quadBuffer2, 0, sizeof(ScreenVertex2));
    SetVertexDeclById(3);
    DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    SetRenderState(D3DRS_ZENABLE, 1);
}

// Colours run round the rectangle from the top left: c0 top left, c1 bottom left, c2 bottom right,
// c3 top right. The strip needs another order, hence c1, c2, c0, c3 below. Neither the clip
// rectangle nor GUI scaling is applied.
void ZP_GRAPHICS::DrawGradientRect(const RECT& rect, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    if (!m_quadBuffer)
        return;
    float r[4];
    RectToFloats(rect, r);
    ScreenVertex* q = m_2d->quad;
    q[0] = ScreenVertex{r[0], r[3], 0.5f, 1.0f, c1, 0.0f, 1.0f};
    q[1] = ScreenVertex{r[2], r[3], 0.5f, 1.0f, c2, 1.0f, 1.0f};
    q[2] = ScreenVertex{r[0], r[1], 0.5f, 1.0f, c0, 0.0f, 0.0f};
    q[3] = ScreenVertex{r[2], r[1], 0.5f, 1.0f, c3, 1.0f, 0.0f};
    DrawScreenQuad(q, 2);
}

void ZP_GRAPHICS::DrawTriangle2D(const float* p0, const float* p1, const float* p2, uint32_t colour)
{
    if (!m_quadBuffer || !p0 || !p1 || !p2)
        return;
    ScreenVertex* q = m_2d->quad;
    q[0] = ScreenVertex{p0[0], p0[1], 0.5f, 1.0f, colour, 0.0f, 0.0f};
    q[1] = ScreenVertex{p1[0], p1[1], 0.5f, 1.0f, colour, 0.0f, 0.0f};
    q[2] = ScreenVertex{p2[0], p2[1], 0.5f, 1.0f, colour, 0.0f, 0.0f};
    // DrawScreenQuad copies four vertices whatever the triangle count, so the last one is repeated
    // to keep the fourth defined. One strip triangle uses just the first three.
    q[3] = q[2];
    DrawScreenQuad(q, 1);
}

// The colours belong to grid points, not cells: the array must hold (columns + 1) * (rows + 1)
// entries, row by row from the top. A grid of 2 by 1 cells needs 6 colours. Colours blend across
// each cell, and the clip rectangle is not applied.
void ZP_GRAPHICS::DrawColourGrid(const RECT& rect, int32_t columns, int32_t rows, const uint32_t* colours)
{
    if (columns <= 0 || rows <= 0 || !colours || !m_device)
        return;
    // Computed in 64 bits so that large sizes are caught by the limit below rather than wrapping
    // round to a small count.
    int64_t vertexCount = int64_t(columns + 1) * int64_t(rows + 1);
    if (vertexCount > kMaxGridVertices)
    {
        ZP_LOG_CHECK_FAILED("zp_graphics_2d");
        return;
    }
    Graphics2DState& s = *m_2d;
    // Indices depend only on the grid's dimensions, so the buffers are kept while these stay the
    // same. Alternating between two sizes rebuilds both buffers on each call.
    if (!s.gridVertices || !s.gridIndices || s.gridColumns != columns || s.gridRows != rows)
    {
        Release2DDeviceResources();
        uint32_t indexCount = uint32_t(columns) * uint32_t(rows) * 6;
        if (FAILED(CreateVertexBuffer(uint32_t(vertexCount) * sizeof(ScreenVertex),
                                      D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, s.gridVertices,
                                      __FILE__, __LINE__)) ||
            FAILED(CreateIndexBuffer(indexCount * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT,
                                     s.gridIndices, __FILE__, __LINE__)))
        {
            ZP_LOG_CHECK_FAILED("zp_graphics_2d");
            Release2DDeviceResources();
            return;
        }
        void* bits = nullptr;
        if (FAILED(s.gridIndices->Lock(0, indexCount * 4, &bits, 0)) || !bits)
        {
            // Dropping both buffers makes the next call start afresh; keeping them would leave an
            // index buffer that was never filled.
            Release2DDeviceResources();
            return;
        }
        auto* indices = static_cast<uint32_t*>(bits);
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < columns; ++j)
            {
                // n is the cell's top left point and m the point below it; a row has columns + 1
                // points. In a grid 2 cells wide, cell j = 1 of row 0 has n = 1 and m = 4, giving
                // triangles 1, 2, 5 and 1, 5, 4.
                uint32_t n = uint32_t(i * (columns + 1) + j);
                uint32_t m = n + uint32_t(columns) + 1;
                *indices++ = n;
                *indices++ = n + 1;
                *indices++ = m + 1;
                *indices++ = n;
                *indices++ = m + 1;
                *indices++ = m;
            }
        s.gridIndices->Unlock();
        // The dimensions are recorded only after the indices are written, so they describe a
        // finished index buffer.
        s.gridColumns = columns;
        s.gridRows = rows;
    }
    void* bits = nullptr;
    // Positions and colours are rewritten on every call, since the rectangle, colours or scale may
    // change while the dimensions do not.
    if (FAILED(s.gridVertices->Lock(0, uint32_t(vertexCount) * sizeof(ScreenVertex), &bits, D3DLOCK_DISCARD)) ||
        !bits)
        return;
    bool scale = GuiScalingOn();
    // The cell size is fractional, so the grid spans the whole rectangle without rounding gaps. A
    // width of 100 over 8 columns gives 12.5, and the last point lands at left + 8 * 12.5.
    float cellWidth = float(rect.right - rect.left) / float(columns);
    float cellHeight = float(rect.bottom - rect.top) / float(rows);
    auto* vertices = static_cast<ScreenVertex*>(bits);
    for (int32_t i = 0; i <= rows; ++i)
        for (int32_t j = 0; j <= columns; ++j)
        {
            float x = float(rect.left) + float(j) * cellWidth;
            float y = float(rect.top) + float(i) * cellHeight;
            if (scale)
            {
                x *= m_params.guiScaleX;
                y *= m_params.guiScaleY;
            }
            *vertices++ = ScreenVertex{x, y, 0.0f, 1.0f, colours[i * (columns + 1) + j], 0.0f, 0.0f};
        }
    s.gridVertices->Unlock();
    SetRenderState(D3DRS_ZENABLE, 0);
    m_device->SetStreamSource(0, s.gridVertices, 0, sizeof(ScreenVertex));
    m_device->SetIndices(s.gridIndices);
    SetVertexDeclById(2);
    DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(vertexCount), 0, uint32_t(columns * rows * 2));
    SetRenderState(D3DRS_ZENABLE, 1);
}

// ---------------------------------------------------------------------------
// Sprite batches: a batch is a font-buffer slot counted in sprites; the items
// of the batch being filled live in one list shared by all batches.

namespace {

// A sprite takes six vertices because batches are drawn as a triangle list; separate sprites
// cannot share a strip.
constexpr uint32_t kSpriteBytes = sizeof(ScreenVertex) * 6;

} // namespace

// Resets just the count. The vertex buffer and its capacity stay for the next fill. Drawing does
// not clear a batch, so without this call new sprites are added after the old ones.
void ZP_GRAPHICS::ClearSpriteBatch(int32_t batch)
{
    if (FontBufferSlot* slot = GetFontBufferSlot(batch))
        slot->used = 0;
}

// Stores the sprite after clipping but before scaling; DrawSpriteBatch applies the scale when it
// writes vertices. Because the item list is shared and indexed from each batch's own count, a
// batch must be filled and drawn before another one is started, or their items overwrite each
// other.
bool ZP_GRAPHICS::AddSpriteToBatch(int32_t batch, const float* rect, uint32_t colour, const float* uv)
{
    FontBufferSlot* slot = GetFontBufferSlot(batch);
    if (!slot || !rect)
        return false;
    CDynamicArray<SpriteItem>& items = m_2d->spriteItems;
    // The list grows to the largest batch seen and is not shrunk here, so its length says nothing
    // about the current batch; slot->used does.
    if (items.GetCount() < slot->used + 1)
        items.SetSize(slot->used + 1);
    SpriteItem item;
    const float* t = uv ? uv : kWholeTexture;
    float cut[1][4] = {{t[0], t[1], t[2], t[3]}};
    std::memcpy(item.rect, rect, sizeof item.rect);
    const RECT* clip = ClipRectGet();
    // A sprite wholly outside the clip rectangle is not counted, so the next one takes its place.
    // False therefore also covers a sprite that is merely invisible.
    if (m_2d->clipping && clip && !ClipTexturedRect(item.rect, cut, 1, *clip))
        return false;
    std::memcpy(item.uv, cut[0], sizeof item.uv);
    item.colour = colour;
    items[slot->used] = item;
    ++slot->used;
    return true;
}

// With reuse set, the vertices from an earlier draw are used again and the shared item list is not
// read, so other batches may have been filled since. The sprite count must still match what was
// written then.
void ZP_GRAPHICS::DrawSpriteBatch(int32_t batch, ShaderProgram* vertexShader, bool reuse)
{
    FontBufferSlot* slot = GetFontBufferSlot(batch);
    if (!slot || slot->capacity == 0 || !m_device)
        return;
    uint32_t count = slot->used;
    if (!reuse)
    {
        // Capacity is counted in sprites. When the batch has outgrown the buffer, the old one is
        // released first and the new one is made to fit exactly.
        if (count > slot->capacity)
        {
            ReleaseVertexBuffer(slot->buffer);
            if (FAILED(CreateVertexBuffer(count * kSpriteBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_DEFAULT, slot->buffer, __FILE__, __LINE__)))
            {
                ZP_LOG_CHECK_FAILED("zp_graphics_2d");
                return;
            }
            slot->capacity = count;
        }
        if (count != 0)
        {
            void* bits = nullptr;
            if (!slot->buffer || FAILED(slot->buffer->Lock(0, count * kSpriteBytes, &bits, D3DLOCK_DISCARD)) || !bits)
                return;
            auto* vertices = static_cast<ScreenVertex*>(bits);
            bool scale = GuiScalingOn();
            for (uint32_t i = 0; i < count; ++i, vertices += 6)
            {
                const SpriteItem& item = m_2d->spriteItems[i];
                // Scale factors are baked into the vertices, so a later draw with reuse keeps the
                // scale that was in force at this point.
                MakeSpriteVertices(item.rect, item.uv, item.colour, scale, m_params.guiScaleX, m_params.guiScaleY,
                                   vertices);
            }
            slot->buffer->Unlock();
        }
    }
    SetRenderState(D3DRS_ZENABLE, 0);
    m_device->SetStreamSource(0, slot->buffer, 0, sizeof(ScreenVertex));
    m_device->SetIndices(nullptr);
    if (vertexShader)
    {
        SetVertexDecl(2);
        SetVertexShader(vertexShader);
    }
    else
        SetVertexDeclById(2);
    // Direct3D does not accept a draw of zero primitives. Each sprite is two triangles, so 5
    // sprites draw 10.
    if (count != 0)
        DrawPrimitive(D3DPT_TRIANGLELIST, 0, count * 2);
    SetRenderState(D3DRS_ZENABLE, 1);
}

// ---------------------------------------------------------------------------
// Text

bool ZP_GRAPHICS::DrawText(ZP_TEXT_BUFFER* buffer, int32_t)
{
    if (!buffer)
        return false;
    SetTexture(buffer->texture, 0);
    // The returned value is stored and handed to the next begin or end, so it carries over between
    // text draws. The line drawers start from -1 each time instead.
    m_2d->fontTechnique = BeginTechnique("font", m_2d->fontTechnique);
    SetRenderState(D3DRS_ZENABLE, 0);
    if (m_device)
    {
        m_device->SetStreamSource(0, buffer->vertices, 0, sizeof(ScreenVertex));
        m_device->SetIndices(nullptr);
    }
    SetVertexDeclById(2);
    SetPixelShader(nullptr);
    DrawPrimitive(D3DPT_TRIANGLELIST, 0, buffer->quadCount * 2);
    SetRenderState(D3DRS_ZENABLE, 1);
    m_2d->fontTechnique = EndTechnique("font", m_2d->fontTechnique);
    return true;
}

// Only buffers in the state's list are accepted. The lookup compares the pointer before anything
// is read through it, so one that is not listed is refused untouched. On success the caller's
// pointer becomes null, but other copies of it are left dangling.
bool ZP_GRAPHICS::ReleaseTextBuffer(ZP_TEXT_BUFFER** buffer)
{
    if (!buffer || !*buffer)
        return false;
    int at = m_2d->textBuffers.Find(*buffer);
    if (at < 0)
        return false;
    if ((*buffer)->vertices)
        ReleaseVertexBuffer((*buffer)->vertices);
    delete *buffer;
    *buffer = nullptr;
    // Without this removal the state's destructor would delete the same buffer a second time.
    m_2d->textBuffers.RemoveAt(uint32_t(at));
    return true;
}

namespace {

// Formats into the scratch (at most 4094 characters); false for a null or
// empty format.
bool FormatScratch(char* scratch, const char* format, va_list args)
{
    if (!format || !*format)
        return false;
    // Longer output is cut off and still terminated. All text functions share this scratch, so
    // each call overwrites the last text, and the scratch itself must not be passed as an argument
    // to be formatted.
    std::vsnprintf(scratch, 4095, format, args);
    return true;
}

} // namespace

void ZP_GRAPHICS::DebugPrint(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is kept in a variable so that va_end runs on the failing path too.
    bool formatted = FormatScratch(m_2d->textScratch, format, args);
    va_end(args);
    if (formatted)
        DrawStringInCurrentFont(x, y, m_2d->textScratch, colour);
}

void ZP_GRAPHICS::DebugPrintAt(int32_t x, int32_t y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool formatted = FormatScratch(m_2d->textScratch, format, args);
    va_end(args);
    if (formatted)
        DrawStringInCurrentFont(x, y, m_2d->textScratch, 0xffffffffu);
}

int32_t ZP_GRAPHICS::GetTextWidth(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool formatted = FormatScratch(m_2d->textScratch, format, args);
    va_end(args);
    // The width is measured on the formatted text, so the arguments count, not the format's own
    // length. A null or empty format measures zero.
    return formatted ? MeasureInCurrentFont(m_2d->textScratch, nullptr) : 0;
}

void ZP_GRAPHICS::GetTextExtent(const void*, const char* format, int32_t* size, ...)
{
    if (size)
    {
        // Zeroed first so that a null or empty format leaves a defined extent of 0 by 0.
        size[0] = 0;
        size[1] = 0;
    }
    va_list args;
    // va_start must name the last parameter before the ellipsis, which here is size, not format.
    va_start(args, size);
    bool formatted = FormatScratch(m_2d->textScratch, format, args);
    va_end(args);
    if (formatted && size)
        MeasureInCurrentFont(m_2d->textScratch, size);
}

// ---------------------------------------------------------------------------
// Lines and world-space shapes

bool ZP_GRAPHICS::DrawLine(const POINT& from, const POINT& to, uint32_t colour, const char* technique)
{
    // The ends are copied because clipping works on these local values in unscaled coordinates;
    // the scale is applied to whatever remains. A line wholly outside gives false and draws
    // nothing.
    int32_t x0 = from.x;
    int32_t y0 = from.y;
    int32_t x1 = to.x;
    int32_t y1 = to.y;
    const RECT* clip = ClipRectGet();
    if (m_2d->clipping && clip && !ClipScreenLine(x0, y0, x1, y1, *clip))
        return false;
    bool scale = GuiScalingOn();
    float sx = scale ? m_params.guiScaleX : 1.0f;
    float sy = scale ? m_params.guiScaleY : 1.0f;
    ColourScreenVertex line[2] = {{float(x0) * sx, float(y0) * sy, 0.0f, 1.0f, colour},
                                  {float(x1) * sx, float(y1) * sy, 0.0f, 1.0f, colour}};
    int32_t first = -1;
    int32_t second = -1;
    // A null technique means the built-in pair, "line" with "noz" inside it. An empty name begins
    // none and draws with the caller's state, and any other name is begun alone.
    if (!technique)
    {
        first = BeginTechnique("line", -1);
        second = BeginTechnique("noz", -1);
    }
    else if (*technique)
        first = BeginTechnique(technique, -1);
    SetObjectTransform(Matrix4());
    SetVertexDeclById(0);
    DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ColourScreenVertex));
    if (!technique)
    {
        // Ended in the reverse order of beginning, so the inner technique is undone before the
        // outer one.
        EndTechnique("noz", second);
        EndTechnique("line", first);
    }
    else if (*technique)
        EndTechnique(technique, first);
    return true;
}

// GUI scaling applies to x and y but not z, so shapes built from this call, such as the cross,
// sphere and box outline, are stretched with the GUI when scaling is on. DrawLineList3D does not
// scale.
void ZP_GRAPHICS::DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2, uint32_t colour)
{
    bool scale = GuiScalingOn();
    float sx = scale ? m_params.guiScaleX : 1.0f;
    float sy = scale ? m_params.guiScaleY : 1.0f;
    WorldColourVertex line[2] = {{x1 * sx, y1 * sy, z1, colour}, {x2 * sx, y2 * sy, z2, colour}};
    int32_t technique = BeginTechnique("line", -1);
    SetObjectTransform(Matrix4());
    SetVertexDeclById(5);
    DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(WorldColourVertex));
    EndTechnique("line", technique);
}

void ZP_GRAPHICS::DrawLineList3D(const float* lines, uint32_t count, uint32_t colour)
{
    if (!lines || count == 0)
        return;
    std::vector<WorldColourVertex> vertices(size_t(count) * 2);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = WorldColourVertex{lines[i * 3], lines[i * 3 + 1], lines[i * 3 + 2], colour};
    int32_t technique = BeginTechnique("line", -1);
    SetObjectTransform(Matrix4());
    SetVertexDeclById(5);
    DrawPrimitiveUP(D3DPT_LINELIST, count, vertices.data(), sizeof(WorldColourVertex));
    EndTechnique("line", technique);
}

void ZP_GRAPHICS::DrawTriangle3D(const Vector3& a, const Vector3& b, const Vector3& c, uint32_t colour)
{
    if (!m_worldQuadBuffer)
        return;
    WorldVertex* q = m_2d->worldQuad;
    // The order b, c, a is a rotation of a, b, c, so the winding is the caller's. Depth testing is
    // not changed, unlike in the screen quads, so the triangle can be hidden by the scene.
    q[0] = WorldVertex{b.x, b.y, b.z, colour, 0.0f, 1.0f};
    q[1] = WorldVertex{c.x, c.y, c.z, colour, 1.0f, 1.0f};
    q[2] = WorldVertex{a.x, a.y, a.z, colour, 0.0f, 0.0f};
    q[3] = q[2];
    if (!FillVertexBuffer(m_worldQuadBuffer, q, kWorldQuadBytes, D3DLOCK_DISCARD))
        return;
    m_device->SetStreamSource(0, m_worldQuadBuffer, 0, sizeof(WorldVertex));
    SetObjectTransform(Matrix4());
    SetVertexDeclById(8);
    DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1);
}

void ZP_GRAPHICS::DrawQuad3D(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                             uint32_t colour)
{
    if (!m_worldQuadBuffer)
        return;
    WorldVertex* q = m_2d->worldQuad;
    // The corners go round the quad: a top left, b bottom left, c bottom right, d top right in
    // texture terms. The strip needs b, c, a, d; passing them straight through would make a bow
    // tie.
    q[0] = WorldVertex{b.x, b.y, b.z, colour, 0.0f, 1.0f};
    q[1] = WorldVertex{c.x, c.y, c.z, colour, 1.0f, 1.0f};
    q[2] = WorldVertex{a.x, a.y, a.z, colour, 0.0f, 0.0f};
    q[3] = WorldVertex{d.x, d.y, d.z, colour, 1.0f, 0.0f};
    if (!FillVertexBuffer(m_worldQuadBuffer, q, kWorldQuadBytes, 0))
        return;
    m_device->SetStreamSource(0, m_worldQuadBuffer, 0, sizeof(WorldVertex));
    SetObjectTransform(Matrix4());
    SetVertexDeclById(8);
    DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void ZP_GRAPHICS::DrawCross3D(float x, float y, float z, uint32_t colour, float size)
{
    // size is the full length of each arm pair, so a size of 2 reaches 1 unit either side of the
    // centre on every axis.
    float h = size * 0.5f;
    DrawLine3D(x - h, y, z, x + h, y, z, colour);
    DrawLine3D(x, y - h, z, x, y + h, z, colour);
    DrawLine3D(x, y, z - h, x, y, z + h, colour);
}

void ZP_GRAPHICS::DrawSphere3D(float x, float y, float z, float radius, uint32_t colour, int32_t segments)
{
    // The cost grows with the square: two sets of segments rings with segments edges each, every
    // edge its own DrawLine3D. 16 segments already make 512 lines. The lower bound also keeps n
    // from being zero.
    if (segments <= 0 || segments > 2000)
        return;
    float n = float(segments);
    auto ringRadius = [&](float offset) {
        float squared = radius * radius - offset * offset;
        // At the poles rounding can make the difference slightly negative, and its square root
        // would be NaN, so it is clamped to a radius of zero.
        return squared > 0.0f ? std::sqrt(squared) : 0.0f;
    };
    // Rings along one axis through the centre: line(at, c0, s0, c1, s1) draws
    // one edge of the ring at that axis position, from angle a0 to a1.
    auto rings = [&](float centre, auto line) {
        for (int32_t k = 0; k < segments; ++k)
        {
            // k stops before segments, so the first ring is a point at the near pole and none is
            // drawn at the far pole. With radius 10 and 4 segments the offsets are -10, -5, 0 and
            // 5, with radii 0, about 8.66, 10 and about 8.66.
            float at = centre - radius + radius * 2.0f * float(k) / n;
            float r = ringRadius(at - centre);
            for (int32_t i = 0; i < segments; ++i)
            {
                float a0 = 2.0f * kPi * float(i) / n;
                float a1 = 2.0f * kPi * float(i + 1) / n;
                line(at, r * std::cos(a0), r * std::sin(a0), r * std::cos(a1), r * std::sin(a1));
            }
        }
    };
    rings(y, [&](float height, float c0, float s0, float c1, float s1) {
        DrawLine3D(x + c0, height, z + s0, x + c1, height, z + s1, colour);
    });
    rings(z, [&](float depth, float c0, float s0, float c1, float s1) {
        DrawLine3D(x + c0, y + s0, depth, x + c1, y + s1, depth, colour);
    });
}

// ---------------------------------------------------------------------------
// Clip rectangles

void ZP_GRAPHICS::ClipRectSet(const RECT* rect)
{
    m_2d->clipStack.Add(rect ? *rect : m_viewRect);
    m_2d->clipping = rect != nullptr;
}

void ZP_GRAPHICS::ClipRectPush(const RECT& rect)
{
    CDynamicArray<RECT>& stack = m_2d->clipStack;
    stack.Add(rect);
    uint32_t count = stack.GetCount();
    if (count >= 2)
        stack[count - 1] = IntersectRects(stack[count - 1], stack[count - 2]);
    m_2d->clipping = true;
}

void ZP_GRAPHICS::ClipRectPop()
{
    CDynamicArray<RECT>& stack = m_2d->clipStack;
    if (stack.IsEmpty())
    {
        LogError("ZP_GRAPHICS::ClipRectPop : no data");
        return;
    }
    stack.RemoveAt(stack.GetCount() - 1);
    // The flag follows whether entries remain, not how the uncovered one was added. An unmatched
    // pop is logged and changes nothing.
    m_2d->clipping = !stack.IsEmpty();
}

const RECT* ZP_GRAPHICS::ClipRectGet()
{
    CDynamicArray<RECT>& stack = m_2d->clipStack;
    // The pointer leads into the stack's own storage, so use it before the next set, push or pop.
    // Null means the stack is empty; callers check the clipping flag as well.
    return stack.IsEmpty() ? nullptr : &stack[stack.GetCount() - 1];
}

// ---------------------------------------------------------------------------
// Quads, box outlines and screen passes

void ZP_GRAPHICS::DrawTexturedQuad3D(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                                     uint32_t colour, const float* uv)
{
    if (!m_worldQuadBuffer)
        return;
    const float* t = uv ? uv : kWholeTexture;
    WorldVertex* q = m_2d->worldQuad;
    // Same corner order as DrawQuad3D, but with the caller's texture rectangle: a receives its
    // left and top, c its right and bottom.
    q[0] = WorldVertex{b.x, b.y, b.z, colour, t[0], t[3]};
    q[1] = WorldVertex{c.x, c.y, c.z, colour, t[2], t[3]};
    q[2] = WorldVertex{a.x, a.y, a.z, colour, t[0], t[1]};
    q[3] = WorldVertex{d.x, d.y, d.z, colour, t[2], t[1]};
    if (!FillVertexBuffer(m_worldQuadBuffer, q, kWorldQuadBytes, 0))
        return;
    m_device->SetStreamSource(0, m_worldQuadBuffer, 0, sizeof(WorldVertex));
    SetObjectTransform(Matrix4());
    SetVertexDeclById(8);
    DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void ZP_GRAPHICS::DrawRotatedQuad(const RECT& rect, uint32_t colour, const float* uv, float angle,
                                  const Vector3* centre)
{
    if (!m_quadBuffer)
        return;
    const float* t = uv ? uv : kWholeTexture;
    float left = float(rect.left);
    float top = float(rect.top);
    float right = float(rect.right);
    float bottom = float(rect.bottom);
    // The pivot is in screen coordinates and defaults to the middle of the rectangle. For 10, 20,
    // 30, 40 that is 20, 30. A pivot elsewhere makes the quad swing round that point.
    Vector3 pivot = centre ? *centre
                           : Vector3(left + (right - left) * 0.5f, top + (bottom - top) * 0.5f, 0.0f);
    Matrix4 turn;
    MatrixFromEuler(turn, 0.0f, 0.0f, angle, 0.0f, 0.0f, 0.0f);
    auto place = [&](float x, float y, float u, float v) {
        // The matrix turns about the origin, so the pivot is subtracted first and added back
        // afterwards. Texture coordinates stay with their corners, and the image turns with the
        // quad.
        Vector3 p = Vec3TransformPoint(Vector3(x - pivot.x, y - pivot.y, 0.0f), turn);
        return ScreenVertex{p.x + pivot.x, p.y + pivot.y, 0.5f, 1.0f, colour, u, v};
    };
    ScreenVertex* q = m_2d->quad;
    q[0] = place(right, top, t[2], t[1]);
    q[1] = place(left, top, t[0], t[1]);
    q[2] = place(right, bottom, t[2], t[3]);
    q[3] = place(left, bottom, t[0], t[3]);
    DrawScreenQuad(q, 2);
}

void ZP_GRAPHICS::DrawBoxOutline(const Vector3* corners, const Matrix4* matrix)
{
    if (!corners)
        return;
    // Corners 0 to 3 must go round one face and 4 to 7 round the opposite one, with i and i + 4
    // joined by an edge. Another numbering would draw diagonals.
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 4}};
    Vector3 points[8];
    // All corners are transformed once up front, since each belongs to three edges.
    for (int i = 0; i < 8; ++i)
        points[i] = matrix ? Vec3TransformPoint(corners[i], *matrix) : corners[i];
    for (const auto& edge : kEdges)
    {
        const Vector3& a = points[edge[0]];
        const Vector3& b = points[edge[1]];
        DrawLine3D(a.x, a.y, a.z, b.x, b.y, b.z, 0xffffffffu);
    }
}

void ZP_GRAPHICS::DrawScreenPass(ShaderProgram* pixelProgram, const RECT& rect)
{
    const RECT& view = m_viewportRect;
    float width = float(view.right - view.left);
    float height = float(view.bottom - view.top);
    // An empty viewport has nothing to draw on, and its size is the divisor below.
    if (width <= 0.0f || height <= 0.0f)
        return;
    auto corner = [&](LONG x, LONG y) {
        float fx = float(x);
        float fy = float(y);
        // Maps pixels to clip space, with y flipped. Direct3D 9 puts pixel centres on whole
        // coordinates, so the half-pixel shift lines texels up with pixels. In an 800 wide
        // viewport x = 0 becomes -1.00125 and x = 800 becomes 0.99875, while u runs from 0 to 1.
        return PassVertex{(fx - 0.5f) / width * 2.0f - 1.0f, 1.0f - (fy - 0.5f) / height * 2.0f, 0.0f, fx / width,
                          fy / height};
    };
    PassVertex fan[4] = {corner(rect.left, rect.top), corner(rect.right, rect.top), corner(rect.right, rect.bottom),
                         corner(rect.left, rect.bottom)};
    SetFixedTransformIdentity();
    SetVertexDeclById(6);
    // The pixel program stays set after the call, and depth and blending are left as the caller
    // has them.
    SetPixelShader(pixelProgram);
    DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(PassVertex));
}

// ---------------------------------------------------------------------------
void ZP_GRAPHICS::SetFixedTransformIdentity()
{
    SetShaderConstant(104, ZPShaderValue::Matrix(Matrix4()));
}

ZP_GRAPHICS::Transform2D ZP_GRAPHICS::Get2DTransform() const
{
    // Together with Set2DTransform this lets a caller save and restore scaling. The runtime switch
    // behind GetGuiScaleFlag is not part of the value, so restoring does not turn scaling on while
    // that switch is zero.
    return Transform2D{m_params.guiScaling != 0, m_params.guiScaleX, m_params.guiScaleY};
}

void ZP_GRAPHICS::Set2DTransform(const Transform2D& transform)
{
    m_params.guiScaling = transform.scaled ? 1 : 0;
    m_params.guiScaleX = transform.scaleX;
    m_params.guiScaleY = transform.scaleY;
}

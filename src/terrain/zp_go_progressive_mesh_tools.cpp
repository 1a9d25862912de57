// The sculpted terrain's editing tools: each step goes to every block, the
// seams between changed blocks and their neighbours are kept common, the
// changed blocks refresh their draw data, and the step is recorded when a
// macro is being recorded. Recorded macros replay their steps elsewhere.
#include "zp_go_progressive_mesh.h"
#include "zp_pmsblock_subdivision.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void ToolTrace(void (*trace)(const char*), const char* format, ...) __attribute__((format(printf, 2, 3)));

void ToolTrace(void (*trace)(const char*), const char* format, ...)
{
    // Without a trace callback nothing is formatted, so the tools can call this on each step at
    // little cost.
    if (!trace)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a line longer than 511 characters and still ends it with a zero, so the
    // callback gets a proper string.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    trace(line);
}

} // namespace

// Grid coordinates run over the whole terrain at the given level, where each level doubles the
// cells per block side. The result is false, with out left alone, when the point lies off the grid
// or its block lacks that level.
bool ZPProgressiveMesh::LevelSurfacePoint(uint32_t level, int32_t gx, int32_t gz, Vector3& out) const
{
    // Levels from 31 up are refused because the shift below must stay within 32 bits.
    if (blocks.empty() || gx < 0 || gz < 0 || level >= 31)
        return false;
    const uint32_t f = 1u << level, bw = blockCellsX * f, bh = blockCellsZ * f;
    if (uint32_t(gx) > bw * blocksX || uint32_t(gz) > bh * blocksZ)
        return false;
    // The far edge belongs to the last block, hence the min. With 16 cells per block, level 1 and
    // 2 blocks, bw is 32: gx 64 divides to block 2, is held to block 1 and becomes column 32
    // there. An inner seam such as gx 32 is read from the right-hand block, column 0.
    const uint32_t bx = std::min(uint32_t(gx) / bw, blocksX - 1), bz = std::min(uint32_t(gz) / bh, blocksZ - 1);
    const ZPPmsBlock* block = Block(bx + bz * blocksX);
    const ZPPmsBlockSubdivision* l = block ? block->Level(level) : nullptr;
    if (!l)
        return false;
    const uint32_t col = uint32_t(gx) - bx * bw, row = uint32_t(gz) - bz * bh;
    if (col >= l->vertsX || row >= l->vertsZ)
        return false;
    out = l->positions[row * l->vertsX + col];
    return true;
}

// Changed is only read and touched only written, so marking a neighbour does not spread further
// across the terrain. The caller uses touched afterwards to decide which blocks need new draw
// vertices.
void ZPProgressiveMesh::StitchChangedSeams(const std::vector<uint8_t>& changed, std::vector<uint8_t>& touched)
{
    auto pair = [&](uint32_t a, uint32_t b, bool columnSeam) {
        if (!changed[a] && !changed[b])
            return;
        ZPPmsBlock* first = Block(a);
        ZPPmsBlock* second = Block(b);
        // Seam vertices pair up one to one only when both blocks show the same level, so other
        // pairs are not stitched. They are still marked as touched.
        if (first->Active() && second->Active() && first->activeLevel == second->activeLevel)
        {
            if (columnSeam)
                second->Active()->StitchNormalsX(first->Active());
            else
                second->Active()->StitchNormalsZ(first->Active());
        }
        touched[a] = touched[b] = 1;
    };
    // Column seams join each block to its left neighbour and run first. Row seams then join each
    // block to the one in the row before it.
    for (uint32_t row = 0; row < blocksZ; ++row)
        for (uint32_t j = 1; j < blocksX; ++j)
            pair(row * blocksX + j - 1, row * blocksX + j, true);
    for (uint32_t col = 0; col < blocksX; ++col)
        for (uint32_t j = 1; j < blocksZ; ++j)
            pair((j - 1) * blocksX + col, j * blocksX + col, false);
}

// The order matters: the brush changes the blocks, gathered smoothing is applied, seams are
// stitched on the result, and only then are draw vertices refilled. With no blocks the call
// returns false and records nothing.
bool ZPProgressiveMesh::Sculpt(float centreX, float centreZ, const Vector3& direction, float radius, float strength,
                               uint32_t mode)
{
    ToolTrace(toolTrace, "op sculpt %g %g %g %g %u", double(centreX), double(centreZ), double(radius),
              double(strength), mode);
    if (blocks.empty())
        return false;
    PmsBrush brush;
    brush.centreX = centreX;
    brush.centreZ = centreZ;
    brush.direction = direction;
    brush.radius = radius;
    brush.strength = strength;
    brush.flags = mode;
    if (stampTool)
    {
        // The height image is handed over only when its size matches its stated width and height,
        // so the brush cannot index past its end. The brush borrows the pointer for the length of
        // this call.
        if (!stampImage.empty() && stampImage.size() == size_t(stampImageWidth) * stampImageHeight)
        {
            brush.heights = stampImage.data();
            brush.width = stampImageWidth;
            brush.height = stampImageHeight;
        }
        const Stamp* stamp =
            currentStamp >= 0 && size_t(currentStamp) < stamps.size() ? stamps[size_t(currentStamp)].get() : nullptr;
        brush.tiled = stamp && stamp->tiled;
    }
    else if (!brushImage.empty())
    {
        brush.texels = brushImage.data();
        brush.width = brushImageWidth;
        brush.height = brushImageHeight;
    }
    // Changed marks the blocks the brush altered. Touched starts as a copy and can grow by
    // neighbours when seams are stitched.
    std::vector<uint8_t> changed(blocks.size(), 0), touched(blocks.size(), 0);
    for (size_t i = 0; i < blocks.size(); ++i)
        changed[i] = touched[i] = blocks[i]->ApplySculptBrush(brush, false) ? 1 : 0;
    if (mode & PMS_SCULPT_SMOOTH)
    {
        // Every level that gathered smoothing applies it, so none is left
        // waiting for a later stroke.
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            bool applied = false;
            // ApplySmoothDelta stands before the "or" on purpose. The other way round, the first
            // level that applied something would stop the calls for the levels after it.
            for (uint32_t l = 0; l < blocks[i]->LevelCount(); ++l)
                applied = blocks[i]->Level(l)->ApplySmoothDelta() || applied;
            if (applied)
                blocks[i]->RefreshCollision(blocks[i]->activeLevel);
        }
    }
    if (autoStitch)
        StitchChangedSeams(changed, touched);
    // While a macro plays, this refresh is left out for each step; PlayMacro relaxes the UVs,
    // rebuilds the blocks and recomputes the bounds once at its end.
    if (!macroPlaying)
    {
        RelaxUvs();
        for (size_t i = 0; i < blocks.size(); ++i)
            if (touched[i])
                blocks[i]->RefillBatchVertices();
        RecomputeBounds();
    }
    if (macroRecording)
        RecordSculptStep(centreX, centreZ, direction, radius, strength, mode);
    return true;
}

bool ZPProgressiveMesh::PaintTexture(int32_t textureIndex, float centreX, float centreZ, float radius)
{
    ToolTrace(toolTrace, "op paint %d %g %g %g", textureIndex, double(centreX), double(centreZ), double(radius));
    if (blocks.empty())
        return false;
    // Paint values are bytes and 255 means no value: other indexes paint
    // nothing.
    if (textureIndex >= 0 && textureIndex < 255)
        for (auto& block : blocks)
            block->PaintVertices(centreX, centreZ, radius, uint8_t(textureIndex), macroPlaying != 0);
    // The step is recorded with the index as given, even one that painted nothing, and replaying
    // it paints nothing again.
    if (macroRecording)
        RecordPaintStep(centreX, centreZ, radius, textureIndex);
    return true;
}

bool ZPProgressiveMesh::PaintCellMask(float centreX, float centreZ, float radius, uint32_t colour)
{
    ToolTrace(toolTrace, "op mask %08x %g %g %g", colour, double(centreX), double(centreZ), double(radius));
    if (blocks.empty())
        return false;
    for (auto& block : blocks)
        block->PaintCells(centreX, centreZ, radius, colour);
    return true;
}

uint32_t ZPProgressiveMesh::StampDeformFlags(int32_t stampIndex) const
{
    // An index without a stamp gets the same answer as an unknown deform mode: the heights are set
    // outright.
    if (stampIndex < 0 || size_t(stampIndex) >= stamps.size())
        return PMS_STAMP_SET;
    switch (stamps[size_t(stampIndex)]->deformMode)
    {
    case 0: return PMS_STAMP_MAX;
    case 1: return PMS_STAMP_MIN;
    case 2: return PMS_STAMP_ADD;
    case 3: return PMS_STAMP_SUB;
    default: return PMS_STAMP_SET;
    }
}

void ZPProgressiveMesh::ClassifySteepCells(float threshold)
{
    // Only the active level of each block is classified, and blocks without one are passed over.
    // The mask vertices are refilled right after, so the shown mask follows the new classes.
    for (auto& block : blocks)
        if (ZPPmsBlockSubdivision* level = block->Active())
        {
            level->ClassifyCellsBySlope(threshold);
            block->FillMaskVertices();
        }
}

bool ZPProgressiveMesh::LoadBrushImage(const char* file)
{
    ToolTrace(toolTrace, "op image \"%s\"", file ? file : "");
    // The old image is dropped before the new one is tried, so a failed load leaves no brush image
    // at all. A null or empty name is therefore the way to clear the brush, and it counts as
    // success.
    brushImage = {};
    brushImageWidth = brushImageHeight = 0;
    brushImageName = "";
    bool result = true;
    if (file && *file)
    {
        uint8_t* image = nullptr;
        int32_t width = 0, height = 0, bpp = 0;
        result = g_graphics && g_graphics->LoadTgaFile(file, &image, &width, &height, &bpp, false) && image &&
                 width > 0 && height > 0;
        if (result)
        {
            brushImage.resize(size_t(width) * size_t(height));
            // Each texel takes four bytes, hence the factor on the element count.
            std::memcpy(brushImage.data(), image, brushImage.size() * 4);
            brushImageWidth = uint32_t(width);
            brushImageHeight = uint32_t(height);
            brushImageName = file;
        }
        else
            LogError("Cant load brush image: %s", file);
        // The loader's buffer belongs to this function once it is handed out. It is freed on the
        // failure path too, for instance when the sizes come back as zero.
        if (image)
            MemFree(image);
    }
    // A failed load is recorded with an empty name, so replaying the macro clears the brush image
    // just as happened here.
    if (macroRecording)
        RecordBrushImageStep(result && file ? file : "");
    return result;
}

// ---------------------------------------------------------------------------
// Macros

void ZPProgressiveMesh::SetMacroRecording(bool on)
{
    // Switching on starts an empty step list; switching off moves the collected steps into a new
    // macro at the end of the list.
    macroRecording = on ? 1 : 0;
    if (on)
    {
        macroSteps.clear();
        macroHasAnchor = 0;
        // The brush image in use becomes the first step, because later sculpt steps depend on it
        // and the replay may start with another image loaded.
        RecordBrushImageStep(brushImageName.GetText());
        return;
    }
    auto macro = std::make_unique<Macro>();
    char name[32];
    // The number is the list size before the new macro is added, so the first one is called
    // "Macros 0".
    std::snprintf(name, sizeof name, "Macros %zu", macros.size());
    macro->name = name;
    macro->steps = std::move(macroSteps);
    macroSteps.clear();
    macros.push_back(std::move(macro));
}

void ZPProgressiveMesh::RecordSculptStep(float centreX, float centreZ, const Vector3& direction, float radius,
                                         float strength, uint32_t mode)
{
    MacroStep step;
    step.kind = MACRO_SCULPT;
    step.centreX = centreX;
    step.centreZ = centreZ;
    step.direction = direction;
    step.radius = radius;
    step.strength = strength;
    step.mode = int32_t(mode);
    macroSteps.push_back(std::move(step));
    // The first sculpt or paint step of a recording sets the anchor; later steps leave it alone
    // until SetMacroRecording clears the flag.
    if (!macroHasAnchor)
    {
        macroAnchorX = centreX;
        macroAnchorZ = centreZ;
        macroHasAnchor = 1;
    }
}

void ZPProgressiveMesh::RecordPaintStep(float centreX, float centreZ, float radius, int32_t textureIndex)
{
    MacroStep step;
    step.kind = MACRO_PAINT;
    step.centreX = centreX;
    step.centreZ = centreZ;
    step.radius = radius;
    step.textureIndex = textureIndex;
    macroSteps.push_back(std::move(step));
    // Painting shares the anchor with sculpting: whichever step comes first sets it.
    if (!macroHasAnchor)
    {
        macroAnchorX = centreX;
        macroAnchorZ = centreZ;
        macroHasAnchor = 1;
    }
}

// Image steps carry no position, so they set no anchor, and PlayMacro passes over them when it
// looks for its offset.
void ZPProgressiveMesh::RecordBrushImageStep(const char* file)
{
    MacroStep step;
    step.kind = MACRO_BRUSH_IMAGE;
    step.imageFile = file ? file : "";
    macroSteps.push_back(std::move(step));
}

// Steps are replayed through the same tool methods the user drives, shifted so that the first
// sculpt or paint lands on the given point. The distances between steps stay as recorded.
void ZPProgressiveMesh::PlayMacro(int32_t index, float pointX, float pointZ)
{
    if (index < 0 || size_t(index) >= macros.size())
        return;
    // The flag must be up before the first step, as Sculpt reads it to skip its own refresh and
    // PaintTexture passes it on to the blocks.
    macroPlaying = 1;
    // Copied: a step may record into the macro list while it plays.
    const std::vector<MacroStep> steps = macros[size_t(index)]->steps;
    float offsetX = 0.0f, offsetZ = 0.0f;
    for (const MacroStep& step : steps)
        if (step.kind == MACRO_SCULPT || step.kind == MACRO_PAINT)
        {
            // The first positioned step fixes the shift for all of them. If it was recorded at
            // (10, 20) and the point is (50, 20), the offset is (40, 0), and a later step at (12,
            // 25) plays at (52, 25).
            offsetX = pointX - step.centreX;
            offsetZ = pointZ - step.centreZ;
            break;
        }
    bool sculpted = false;
    for (const MacroStep& step : steps)
    {
        if (step.kind == MACRO_PAINT)
            PaintTexture(step.textureIndex, step.centreX + offsetX, step.centreZ + offsetZ, step.radius);
        else if (step.kind == MACRO_BRUSH_IMAGE)
            LoadBrushImage(step.imageFile.GetText());
        else if (step.kind == MACRO_SCULPT)
        {
            Sculpt(step.centreX + offsetX, step.centreZ + offsetZ, step.direction, step.radius, step.strength,
                   uint32_t(step.mode));
            sculpted = true;
        }
    }
    macroArmed = 0;
    // The flag is lowered before the final rebuild, which makes up in one go for the refreshes the
    // steps left out.
    macroPlaying = 0;
    if (sculpted)
        RelaxUvs();
    RebuildAllBlocks();
    RecomputeBounds();
}

void ZPProgressiveMesh::DeleteMacro(int32_t index)
{
    if (index < 0 || size_t(index) >= macros.size())
        return;
    macros.erase(macros.begin() + index);
    // Macros behind the deleted one move down by one place, so the selection follows its macro:
    // with 3 selected, deleting 1 leaves 2 selected. Deleting the selected macro leaves none
    // selected.
    if (currentMacro == index)
        currentMacro = -1;
    else if (currentMacro > index)
        --currentMacro;
}

// ---------------------------------------------------------------------------
// Stamps

bool ZPProgressiveMesh::StampTileOfCode(uint32_t code, uint32_t& column, uint32_t& row)
{
    static const uint8_t kTiles[16][2] = {{1, 1}, {0, 0}, {1, 0}, {3, 0}, {3, 1}, {3, 3}, {1, 3}, {0, 3},
                                          {0, 1}, {3, 2}, {0, 2}, {2, 3}, {2, 0}, {2, 2}, {2, 1}, {1, 2}};
    // A code outside the table leaves column and row as the caller set them. ApplyStampVariant
    // relies on this: it starts both at 0 and does not look at the result.
    if (code >= 16)
        return false;
    column = kTiles[code][0];
    row = kTiles[code][1];
    return true;
}

// Finds the stamp material closest in colour and answers with the index of the texture of that
// name. PMS_NO_STAMP is the answer for an unknown stamp, a stamp without materials, a transparent
// match or a texture not in the list.
uint8_t ZPProgressiveMesh::StampMaterialToTexture(uint32_t colour, int32_t stampIndex) const
{
    if (stampIndex < 0 || size_t(stampIndex) >= stamps.size())
        return PMS_NO_STAMP;
    const StampMaterial* best = nullptr;
    uint32_t bestDistance = 0;
    for (const StampMaterial& material : stamps[size_t(stampIndex)]->materials)
    {
        uint32_t distance = 0;
        // Distance is the sum of the differences of the three low bytes; the top byte is ignored.
        // For 0x102030 against 0x112233 it is 3 + 2 + 1 = 6.
        for (int k = 0; k < 3; ++k)
        {
            const int32_t a = int32_t((colour >> (8 * k)) & 0xFFu), b = int32_t((material.colour >> (8 * k)) & 0xFFu);
            distance += uint32_t(a > b ? a - b : b - a);
        }
        // The strict comparison keeps the earlier material when two are equally close.
        if (!best || distance < bestDistance)
        {
            best = &material;
            bestDistance = distance;
        }
    }
    if (!best || best->transparent)
        return PMS_NO_STAMP;
    const int32_t texture = FindTexture(best->name.GetText(), true);
    // The result is stored as a byte, and 255 means no value in the paint data, so an index from
    // 255 up cannot be passed on.
    return texture >= 0 && texture < 255 ? uint8_t(texture) : PMS_NO_STAMP;
}

// Fills one brush from the chosen variant and applies it to every block. The brush points into the
// variant's images without owning them, so the stamp must stay alive and unchanged until the call
// returns.
bool ZPProgressiveMesh::ApplyStampVariant(float centreX, float centreZ, const Vector3& direction, float radius,
                                          float height, uint32_t mode, uint32_t tileCode, Stamp* stamp,
                                          int32_t variantIndex, float zeroLevel)
{
    ToolTrace(toolTrace, "op stamp %g %g %g %u", double(centreX), double(centreZ), double(radius), mode);
    if (!stamp || stamp->variants.empty() || variantIndex < 0 || size_t(variantIndex) >= stamp->variants.size() ||
        blocks.empty())
        return false;
    const StampVariant& variant = *stamp->variants[size_t(variantIndex)];
    PmsStampBrush brush;
    brush.centreX = centreX;
    brush.centreZ = centreZ;
    brush.direction = direction;
    brush.radius = radius;
    brush.strength = height;
    brush.base = zeroLevel;
    brush.flags = mode;
    brush.heights = variant.heightImage.empty() ? nullptr : variant.heightImage.data();
    brush.width = variant.heightWidth;
    brush.height = variant.heightHeight;
    // A height image whose size does not fit its stated dimensions is dropped, so that no lookup
    // runs past its end.
    if (variant.heightImage.size() != size_t(brush.width) * brush.height)
        brush.heights = nullptr;
    const int32_t w = int32_t(stampImageWidth), h = int32_t(stampImageHeight);
    uint32_t column = 0, row = 0;
    if (currentStamp >= 0 && size_t(currentStamp) < stamps.size())
    {
        StampTileOfCode(tileCode, column, row);
        // The stamp image is treated as a sheet of 4 by 4 tiles, and the four edges are inclusive
        // texels. With a width of 256 and column 2, left is 128 and right is 63 + 128 = 191.
        brush.left = w * int32_t(column) / 4;
        brush.top = h * int32_t(row) / 4;
        brush.right = w / 4 - 1 + w * int32_t(column) / 4;
        brush.bottom = h / 4 - 1 + h * int32_t(row) / 4;
    }
    else
    {
        brush.right = w;
        brush.bottom = h;
    }
    // The mask must have the same dimensions as the height image, so that one texel position
    // serves both. Otherwise the stamp shapes the ground without bringing materials.
    const bool hasMask = !variant.maskImage.empty() &&
                         variant.maskImage.size() == size_t(variant.maskWidth) * variant.maskHeight &&
                         variant.maskWidth == brush.width && variant.maskHeight == brush.height;
    brush.materialColours = hasMask ? variant.maskImage.data() : nullptr;
    brush.stampIndex = stamp->index;
    brush.layerId = int32_t(stamp->blockSize);
    std::vector<uint8_t> changed(blocks.size(), 0), touched(blocks.size(), 0);
    for (size_t i = 0; i < blocks.size(); ++i)
        changed[i] = touched[i] = blocks[i]->ApplyStamp(brush, false) ? 1 : 0;
    if (autoStitch)
        StitchChangedSeams(changed, touched);
    if (mode & PMS_SCULPT_SMOOTH)
        for (auto& block : blocks)
            for (uint32_t l = 0; l < block->LevelCount(); ++l)
                block->Level(l)->ApplySmoothDelta();
    if (!macroPlaying)
    {
        RelaxUvs();
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            if (!touched[i])
                continue;
            if (hasMask)
            {
                // Materials can change which texture a cell uses, so the batches and their
                // geometry are built anew before the vertices are refilled. A stamp without a mask
                // needs just the refill.
                blocks[i]->RebuildBatches();
                blocks[i]->BuildAllBatchGeometry();
                if (blocks[i]->showCellMask)
                    blocks[i]->BuildMaskGeometry();
            }
            blocks[i]->RefillBatchVertices();
        }
        RecomputeBounds();
    }
    return true;
}

// Patch textures of the tile terrain, painted on the processor from the
// terrain brushes of the nodes; the 16 detail textures the renderer hands to
// the nearest patches; and stamps, decals painted into the detail textures.
#include "terrain/zp_go_terrain.h"

#include "base/crt_rand.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_object_registry.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kKeyY = 'Y';
constexpr int32_t kTextureFormatArgb = 4;
constexpr int32_t kDetailMipLevels = 8;

// Only bit 0x8000 of the returned state counts as held. Without an input object no key is held, so
// painting goes on as usual.
bool TerrainKeyHeld(int32_t key)
{
    return g_input && (g_input->IsKeyDown(key, false, false) & 0x8000) != 0;
}

// A jittered texel position for the fuzzy edge: two rand draws a texel.
uint32_t Jitter(uint32_t at, uint32_t u)
{
    // The draw is centred on zero and scaled by 0.7 * u, so a texel moves at most 0.35 * u either
    // way. With u = 31 and at = 10 the offset runs from -0.85 to 20.85, which the conversion cuts
    // to 0 to 20.
    const float offset = (float(crt_rand()) * (1.0f / 32767.0f) - 0.5f) * float(u) * 0.7f + float(at);
    const int32_t v = int32_t(offset);
    // PaintCell computes u - f and u - v in unsigned arithmetic; a position past u would wrap to a
    // huge weight, hence the clamp to 0..u.
    return uint32_t(std::clamp(v, 0, int32_t(u)));
}

// Patches keep their StampRef entries when a stamp is removed. PaintStamp uses this test to skip
// references whose uid the registry no longer knows.
bool StampAlive(const ZPUID& uid)
{
    return g_objectRegistry && g_objectRegistry->IsValid(uid);
}

} // namespace

// ---------------------------------------------------------------------------
// Painting

TerrainBrush* ZPTerrain::GetTerrainBrushRecord(int32_t index)
{
    if (index < 0 || size_t(index) >= terrainBrushes.size())
        return nullptr;
    return terrainBrushes[size_t(index)].get();
}

// The image is requested through LoadBrushImage before its pixels are handed out, and a null
// result makes PaintCell leave the cell alone. The pointer leads into the brush's own storage, so
// it must not be freed or kept past a change of those pixels.
const uint32_t* ZPTerrain::GetBrushTexels(int32_t index, bool high)
{
    TerrainBrush* brush = GetTerrainBrushRecord(index);
    if (!brush || !LoadBrushImage(*brush))
        return nullptr;
    return high ? brush->hiPixels.data() : brush->loPixels.data();
}

// Paints one cell as an n by n block by blending the brushes of its four corner nodes. row and col
// place the block inside the patch buffer, while cell is the index in the whole terrain, x + z *
// width, from which the corner nodes are found.
bool ZPTerrain::PaintCell(uint32_t row, uint32_t col, uint32_t cell, uint32_t* target, uint32_t n, uint32_t stride,
                          bool high)
{
    // While Y is held each cell is refused here, so the buffer keeps the texels it already had.
    if (TerrainKeyHeld(kKeyY) || !target || nodeMarks.empty())
        return false;
    const uint32_t x = width ? cell % width : 0, z = width ? cell / width : 0;
    // n = 1 would make u zero and the blend would divide by it. The upper limit keeps a row within
    // 256 entries of paintRowBuffer. The last test covers the far corner node of the cell.
    if (n < 2 || n > 256 || cell >= width * height || size_t(NodeIndex(x + 1, z + 1)) >= nodeMarks.size())
        return false;
    // The brush images have the buffer's size; the cell's block must lie in it.
    const uint32_t rows = high ? hiResHeight : loResHeight;
    if (stride != (high ? hiResWidth : loResWidth) || (col + 1) * n > stride || (row + 1) * n > rows)
        return false;
    const uint32_t* a = GetBrushTexels(nodeMarks[NodeIndex(x, z)], high);
    const uint32_t* b = GetBrushTexels(nodeMarks[NodeIndex(x + 1, z)], high);
    const uint32_t* c = GetBrushTexels(nodeMarks[NodeIndex(x, z + 1)], high);
    const uint32_t* d = GetBrushTexels(nodeMarks[NodeIndex(x + 1, z + 1)], high);
    if (!a || !b || !c || !d)
        return false;
    // One offset serves both the target and the brush images, so a brush image lies across the
    // whole patch instead of starting anew in each cell. With n = 32, stride = 256, row 1 and col
    // 2 it is 1 * 32 * 256 + 64 = 8256.
    const size_t origin = size_t(row) * n * stride + size_t(col) * n;
    // Equal pointers mean the same brush at the four corners. There is nothing to blend, so the
    // block is copied row by row, top byte included, and no random numbers are drawn.
    if (a == b && a == c && a == d)
    {
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(target + origin + size_t(i) * stride, a + origin + size_t(i) * stride, n * 4);
        return true;
    }
    // Weights run from 0 to u, not to n, so that without jitter the first texel belongs wholly to
    // the near corner and the last one wholly to the far corner.
    const uint32_t u = n - 1;
    for (uint32_t i = 0; i <= u; ++i)
    {
        for (uint32_t j = 0; j <= u; ++j)
        {
            uint32_t v = i, f = j;
            if (fuzzyEdge)
            {
                // Jitter moves just the blend weights. The texels are still read at the true
                // position below, so the border between brushes frays while the images themselves
                // stay sharp.
                v = Jitter(i, u);
                f = Jitter(j, u);
            }
            const size_t at = origin + size_t(i) * stride + j;
            // The loop fills the three low bytes; the top byte of a blended texel stays zero.
            uint32_t out = 0;
            for (uint32_t shift = 0; shift < 24; shift += 8)
            {
                const uint32_t ca = (a[at] >> shift) & 0xFF, cb = (b[at] >> shift) & 0xFF;
                const uint32_t cc = (c[at] >> shift) & 0xFF, cd = (d[at] >> shift) & 0xFF;
                // Blends along x first, then along z between the two results, in whole numbers
                // rounded down. With u = 4, f = 1, ca = 100 and cb = 200, top is (200 + 300) / 4 =
                // 125; if bottom is 100 and v = 2, the channel becomes (250 + 200) / 4 = 112.
                const uint32_t top = (cb * f + ca * (u - f)) / u;
                const uint32_t bottom = (cd * f + cc * (u - f)) / u;
                out |= ((top * (u - v) + bottom * v) / u) << shift;
            }
            paintRowBuffer[j] = out;
        }
        std::memcpy(target + origin + size_t(i) * stride, paintRowBuffer, n * 4);
    }
    return true;
}

// Composes the image of patch p cell by cell in the processor buffer of the chosen resolution.
// Nothing is uploaded here; RepaintPatch and AssignDetailSlot do that after the call.
bool ZPTerrain::PaintPatch(bool high, uint32_t p)
{
    // One buffer per resolution is shared by the patches, so its content has to be uploaded before
    // the next patch is painted.
    std::vector<uint32_t>& buffer = high ? hiResMap : loResMap;
    if (buffer.empty() || cellRecords.empty() || patchCellsX == 0 || p >= patches.size())
        return false;
    const uint32_t perRow = width / patchCellsX;
    if (perRow == 0)
        return false;
    // Patches are numbered row by row. With width = 64 and patchCellsX = patchCellsZ = 8 there are
    // 8 in a row, so p = 19 is row 2, column 3; its cell r = 0, c = 1 is then cx = 25, cz = 16,
    // index 1049.
    const uint32_t pr = p / perRow, pc = p % perRow;
    const uint32_t n = high ? detailTexelsPerCell : patchTexelsPerCell;
    const uint32_t stride = high ? hiResWidth : loResWidth;
    for (uint32_t r = 0; r < patchCellsZ; ++r)
        for (uint32_t c = 0; c < patchCellsX; ++c)
        {
            const uint32_t cx = pc * patchCellsX + c, cz = pr * patchCellsZ + r;
            // Cell positions outside the terrain are skipped, and the rest of the patch is still
            // painted.
            if (cx < width && cz < height)
                PaintCell(r, c, cx + cz * width, buffer.data(), n, stride, high);
        }
    // Stamps blend over what is already in the buffer, so they have to follow the cells. They
    // exist at detail resolution only.
    if (high)
        PaintPatchStamps(true, p);
    return true;
}

// Paints the low resolution image of one patch and uploads it at once, before the shared buffer is
// used again. With no terrain brushes loaded the texture keeps its present content.
void ZPTerrain::RepaintPatch(int32_t p)
{
    if (terrainBrushes.empty() || p < 0 || size_t(p) >= patches.size())
        return;
    PaintPatch(false, uint32_t(p));
    if (GENERAL_TEXTURE* texture = patches[size_t(p)]->texture)
        texture->SetPixels(loResMap.data(), loResWidth, loResHeight, true);
}

void ZPTerrain::PaintAllPatches()
{
    if (terrainBrushes.empty())
        return;
    for (size_t i = 0; i < patches.size(); ++i)
        RepaintPatch(int32_t(i));
}

void ZPTerrain::CreatePatchTextures()
{
    // The terrain's own graphics object takes precedence, with the global one as fallback.
    ZP_GRAPHICS* service = graphics ? graphics : g_graphics;
    if (!service || !service->GetDevice())
        return;
    // Patches that already have a texture keep it, so a repeated call fills in the missing ones
    // and then repaints the whole set.
    for (auto& patch : patches)
        if (!patch->texture)
            patch->texture = service->CreateTexture(kTextureFormatArgb, int32_t(hilowParams[0]),
                                                    int32_t(hilowParams[1]), kDetailMipLevels, false, false, false,
                                                    false);
    PaintAllPatches();
}

void ZPTerrain::ReleasePatchTextures()
{
    for (auto& patch : patches)
        if (patch->texture)
        {
            patch->texture->Release();
            // A cleared pointer is what lets CreatePatchTextures make a new texture later and
            // RepaintPatch skip the upload.
            patch->texture = nullptr;
        }
}

// ---------------------------------------------------------------------------
// Detail slots

bool ZPTerrain::AssignDetailSlot(uint32_t k, uint32_t p)
{
    // Shows patch p in detail slot k: the patch is painted into the shared high resolution buffer,
    // uploaded to the slot's texture, and then recorded as the slot's content.
    if (k >= kDetailSlotCount || !detailSlots[k].texture || p >= patches.size())
        return false;
    PaintPatch(true, p);
    detailSlots[k].texture->SetPixels(hiResMap.data(), hiResWidth, hiResHeight, true);
    detailSlots[k].patch = int32_t(p);
    return true;
}

// Replaces the texture of each slot in turn and marks it as holding no patch. The first slot that
// gets no texture ends the work with false, and the slots after it are not touched.
bool ZPTerrain::CreateDetailTextures()
{
    ZP_GRAPHICS* service = graphics ? graphics : g_graphics;
    for (DetailSlot& slot : detailSlots)
    {
        if (slot.texture)
            slot.texture->Release();
        slot.texture = nullptr;
        slot.patch = -1;
        if (service)
            slot.texture = service->CreateTexture(kTextureFormatArgb, int32_t(hilowParams[2]),
                                                  int32_t(hilowParams[3]), kDetailMipLevels, false, false, false,
                                                  false);
        if (!slot.texture)
            return false;
    }
    return true;
}

// Besides dropping the textures this also clears inUse, which CreateDetailTextures leaves as it
// is.
void ZPTerrain::ReleaseDetailTextures()
{
    for (DetailSlot& slot : detailSlots)
    {
        slot.inUse = false;
        if (slot.texture)
            slot.texture->Release();
        slot.texture = nullptr;
        slot.patch = -1;
    }
}

// Keeps the textures and just forgets which patches they show; -1 marks a slot whose content
// counts for no patch.
void ZPTerrain::ResetDetailSlots()
{
    for (DetailSlot& slot : detailSlots)
        slot.patch = -1;
}

namespace {

// Scales the high resolution image to w by h and puts it into a new texture with a single mip
// level. The texture is not stored here, so it is the caller's to release.
GENERAL_TEXTURE* MakePreview(ZP_GRAPHICS* service, const TerrainBrush& brush, uint32_t w, uint32_t h)
{
    // The image is not loaded on demand as in GetBrushTexels: a brush whose high resolution pixels
    // are still empty gives no preview.
    if (!service || brush.hiPixels.empty() || w == 0 || h == 0)
        return nullptr;
    uint8_t* resized = nullptr;
    if (!service->ResizeImage(&resized, int32_t(w), int32_t(h), reinterpret_cast<const uint8_t*>(brush.hiPixels.data()),
                              int32_t(brush.hiWidth), int32_t(brush.hiHeight), true) ||
        !resized)
        return nullptr;
    GENERAL_TEXTURE* texture = service->CreateTexture(kTextureFormatArgb, int32_t(w), int32_t(h), 1, false, false,
                                                      false, false);
    if (texture)
        texture->SetPixels(reinterpret_cast<const uint32_t*>(resized), w, h, false);
    // The scaled copy is freed whether or not a texture could be created.
    MemFree(resized);
    return texture;
}

} // namespace

GENERAL_TEXTURE* ZPTerrain::CreateTerrainBrushPreview(int32_t index, uint32_t w, uint32_t h)
{
    TerrainBrush* brush = GetTerrainBrushRecord(index);
    return brush ? MakePreview(graphics ? graphics : g_graphics, *brush, w, h) : nullptr;
}

GENERAL_TEXTURE* ZPTerrain::CreateStampBrushPreview(int32_t index, uint32_t w, uint32_t h)
{
    if (index < 0 || size_t(index) >= stampBrushes.size())
        return nullptr;
    return MakePreview(graphics ? graphics : g_graphics, *stampBrushes[size_t(index)], w, h);
}

// Fills out[0] to out[3] with the terrain types of the corners (x, z), (x + 1, z), (x, z + 1) and
// (x + 1, z + 1), and out[4] with the type of the most frequent brush. If a corner has no brush,
// out is left untouched.
bool ZPTerrain::GetCellTerrainTypes(int32_t cell, CString out[5])
{
    if (nodeMarks.empty() || cell < 0 || uint32_t(cell) >= width * height)
        return false;
    const uint32_t x = uint32_t(cell) % width, z = uint32_t(cell) / width;
    TerrainBrush* corners[4] = {GetTerrainBrushRecord(nodeMarks[NodeIndex(x, z)]),
                                GetTerrainBrushRecord(nodeMarks[NodeIndex(x + 1, z)]),
                                GetTerrainBrushRecord(nodeMarks[NodeIndex(x, z + 1)]),
                                GetTerrainBrushRecord(nodeMarks[NodeIndex(x + 1, z + 1)])};
    int32_t best = 0, bestCount = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        if (!corners[i])
            return false;
        int32_t count = 0;
        for (TerrainBrush* other : corners)
            count += other == corners[i] ? 1 : 0;
        // The strict comparison gives a tie to the earlier corner: brushes A, B, B, A count two
        // each, and A wins.
        if (count > bestCount)
        {
            best = i;
            bestCount = count;
        }
    }
    for (int32_t i = 0; i < 4; ++i)
        out[i] = corners[i]->terrainType;
    out[4] = corners[best]->terrainType;
    return true;
}

// ---------------------------------------------------------------------------
// Stamps

bool ZPTerrain::PlaceStamp(int32_t b, const Vector3& p)
{
    if (b < 0 || size_t(b) >= stampBrushes.size() || !g_objectRegistry || cellSize <= 0.0f)
        return false;
    auto stamp = std::make_unique<StampInstance>();
    // Registration comes first because the patch references below carry the uid. The registry gets
    // the address of the heap object, which stays the same when the unique_ptr later moves into
    // stamps.
    stamp->uid = g_objectRegistry->Add(stamp.get(), kStampObjectKind);
    const TerrainBrush& brush = *stampBrushes[size_t(b)];
    const int32_t w = int32_t(brush.hiWidth), h = int32_t(brush.hiHeight);
    // Converts a world position to detail texels, with the terrain centred on the origin, and
    // steps back half the brush size. With width = 64, cellSize = 2, 32 texels a cell, p.x = 10
    // and a brush 128 wide: 74 * 0.5 * 32 = 1184, minus 64 gives 1120.
    const int32_t x0 = int32_t((p.x + float(width / 2) * cellSize) * (1.0f / cellSize) * float(detailTexelsPerCell)) -
                       w / 2;
    const int32_t z0 = int32_t((p.z + float(height / 2) * cellSize) * (1.0f / cellSize) * float(detailTexelsPerCell)) -
                       h / 2;
    const TerrainRect rect{x0, z0, x0 + w, z0 + h};
    const int32_t pw = int32_t(hilowParams[2]), ph = int32_t(hilowParams[3]);
    for (size_t i = 0; i < patches.size(); ++i)
    {
        TerrainPatch& patch = *patches[i];
        // Patch rectangles use the same terrain-wide texel coordinates as the stamp. With pw = 256
        // a stamp from 1120 to 1248 falls into patch column 4, which spans 1024 to 1280.
        const TerrainRect patchRect{int32_t(patch.col) * pw, int32_t(patch.row) * ph, int32_t(patch.col + 1) * pw,
                                    int32_t(patch.row + 1) * ph};
        TerrainRect overlap;
        if (!IntersectRects(rect, patchRect, &overlap))
            continue;
        // The stamp remembers its patches so that removing it can find the detail slots that show
        // it.
        stamp->patchIndexes.push_back(uint32_t(i));
        const bool held = std::any_of(patch.stampRefs.begin(), patch.stampRefs.end(),
                                      [&](const StampRef& r) { return r.uid == stamp->uid; });
        if (!held)
        {
            StampRef ref;
            ref.uid = stamp->uid;
            ref.rect[0] = overlap.x0;
            ref.rect[1] = overlap.z0;
            ref.rect[2] = overlap.x1;
            ref.rect[3] = overlap.z1;
            patch.stampRefs.push_back(ref);
        }
        // A slot showing this patch was painted without the new stamp, so it must stop counting as
        // that patch's image.
        for (DetailSlot& slot : detailSlots)
            if (slot.patch == int32_t(i))
                slot.patch = -1;
    }
    // The stamp keeps its full rectangle, unlike the clipped ones in the patch references, because
    // PaintStamp measures brush coordinates from its corner.
    stamp->texelRect[0] = rect.x0;
    stamp->texelRect[1] = rect.z0;
    stamp->texelRect[2] = rect.x1;
    stamp->texelRect[3] = rect.z1;
    stamp->brushIndex = uint32_t(b);
    stamp->position = p;
    // The flips are drawn once and stored, so each repaint shows the stamp the same way round.
    if (brush.randomFlip)
    {
        stamp->flipX = float(crt_rand()) * (1.0f / 32767.0f) > 0.5f;
        stamp->flipZ = float(crt_rand()) * (1.0f / 32767.0f) > 0.5f;
    }
    // A stamp that overlaps no patch is kept as well, and the call still succeeds.
    stamps.push_back(std::move(stamp));
    return true;
}

bool ZPTerrain::PlaceStampAtNode(int32_t brush, int32_t node)
{
    if (nodePositions.empty() || node < 0 || size_t(node) >= nodePositions.size())
        return false;
    return PlaceStamp(brush, nodePositions[size_t(node)]);
}

namespace {

void ForgetStamp(ObjectRegistry* registry, StampInstance& stamp)
{
    if (registry && registry->IsValid(stamp.uid))
        registry->Remove(stamp.uid);
}

} // namespace

// Takes a stamp out of the list and the registry. The references in the patches remain and are
// passed over when painting, because their uid is no longer valid.
void ZPTerrain::RemoveStamp(int32_t index)
{
    if (index < 0 || size_t(index) >= stamps.size())
        return;
    StampInstance& stamp = *stamps[size_t(index)];
    for (DetailSlot& slot : detailSlots)
        for (uint32_t p : stamp.patchIndexes)
            if (slot.patch == int32_t(p))
                slot.patch = -1;
    // This has to precede the move below, which frees the object that stamp refers to when another
    // stamp takes its place.
    ForgetStamp(g_objectRegistry, stamp);
    // The last stamp fills the gap, so indices are not stable: removing index 1 of five stamps
    // turns index 4 into index 1.
    stamps[size_t(index)] = std::move(stamps.back());
    stamps.pop_back();
}

void ZPTerrain::ClearStamps()
{
    for (auto& stamp : stamps)
    {
        // The slots are reset while the stamps still exist, since their patch lists are needed for
        // it.
        for (DetailSlot& slot : detailSlots)
            for (uint32_t p : stamp->patchIndexes)
                if (slot.patch == int32_t(p))
                    slot.patch = -1;
        ForgetStamp(g_objectRegistry, *stamp);
    }
    stamps.clear();
}

bool ZPTerrain::PaintPatchStamps(bool high, uint32_t p)
{
    // Stamps are painted in the order of the references, so a later one covers an earlier one. For
    // the low resolution there is nothing to do, which counts as success.
    if (high && p < patches.size())
        for (uint32_t k = 0; k < patches[p]->stampRefs.size(); ++k)
            PaintStamp(*patches[p], k);
    return true;
}

// Paints the k-th stamp reference of a patch into hiResMap, which must already hold that patch's
// cells. It returns false without painting if the stamp or its brush is gone or the brush image is
// not complete.
bool ZPTerrain::PaintStamp(const TerrainPatch& patch, uint32_t k)
{
    if (hiResMap.empty() || k >= patch.stampRefs.size())
        return false;
    const StampRef& ref = patch.stampRefs[k];
    if (!StampAlive(ref.uid))
        return false;
    const StampInstance* stamp = nullptr;
    for (const auto& s : stamps)
        if (s->uid == ref.uid)
            stamp = s.get();
    if (!stamp || stamp->brushIndex >= stampBrushes.size())
        return false;
    const TerrainBrush& brush = *stampBrushes[stamp->brushIndex];
    const int32_t w = int32_t(brush.hiWidth), h = int32_t(brush.hiHeight);
    // The pixel count must match the size exactly, because the texel lookup below relies on it for
    // its bounds.
    if (brush.hiPixels.size() != size_t(w) * size_t(h) || w <= 0 || h <= 0)
        return false;
    // The patch's corner in terrain-wide texels; subtracting it turns a stamp coordinate into a
    // buffer position.
    const int32_t bx = int32_t(hilowParams[2] * patch.col), bz = int32_t(hilowParams[3] * patch.row);
    // Only texels inside the patch and inside the brush image are painted,
    // whatever the reference's rectangle says.
    const int32_t x0 = std::max({ref.rect[0], bx, stamp->texelRect[0]});
    const int32_t z0 = std::max({ref.rect[1], bz, stamp->texelRect[1]});
    const int32_t x1 = std::min({ref.rect[2], bx + int32_t(hiResWidth), stamp->texelRect[0] + w});
    const int32_t z1 = std::min({ref.rect[3], bz + int32_t(hiResHeight), stamp->texelRect[1] + h});
    // Only a 32-bit brush image is blended by its top byte; other depths overwrite the target.
    const bool alpha = brush.bitsPerPixel == 32;
    for (int32_t z = z0; z < z1; ++z)
        for (int32_t x = x0; x < x1; ++x)
        {
            // The brush texel is measured from the stamp's unclipped corner. For x = 1130, a
            // corner at 1120 and w = 128, sx is 10, or 117 when flipped; with bx = 1024 the target
            // column is 106.
            int32_t sx = x - stamp->texelRect[0], sz = z - stamp->texelRect[1];
            if (stamp->flipX)
                sx = w - 1 - sx;
            if (stamp->flipZ)
                sz = h - 1 - sz;
            const uint32_t s = brush.hiPixels[size_t(sx) + size_t(sz) * size_t(w)];
            uint32_t& t = hiResMap[size_t(x - bx) + size_t(z - bz) * hiResWidth];
            if (!alpha)
            {
                t = s;
                continue;
            }
            const uint32_t a = s >> 24;
            uint32_t out = 0;
            // Each channel is weighted by the brush's alpha out of 255. With s = 200, a = 64 and t
            // = 100 the result is (12800 + 19100) / 255 = 125. The top byte of the stored texel
            // becomes zero.
            for (uint32_t shift = 0; shift < 24; shift += 8)
                out |= ((((s >> shift) & 0xFF) * a + ((t >> shift) & 0xFF) * (255 - a)) / 255) << shift;
            t = out;
        }
    return true;
}

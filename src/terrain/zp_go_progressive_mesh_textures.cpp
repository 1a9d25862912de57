// The sculpted terrain's texture list and texture sets.
#include "zp_go_progressive_mesh.h"

#include "zp_pmsblock_subdivision.h"

#include "base/crt_rand.h"

#include <cstring>
#include <strings.h>

namespace {

// The pointer returned points into the caller's string just past its last slash or backslash, so
// it lives only as long as that string. "a\b/c.tga" gives "c.tga"; a string without separators
// comes back whole.
const char* AfterFolder(const char* file)
{
    const char* cut = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\')
            cut = p + 1;
    return cut;
}

} // namespace

// Entry 0 becomes "checker", so a valid list index exists from the start.
void ZPProgressiveMesh::ResetTextures()
{
    textures.clear();
    auto entry = std::make_unique<TextureEntry>();
    entry->file = "checker";
    textures.push_back(std::move(entry));
}

bool ZPProgressiveMesh::AddTexture(const char* file)
{
    int32_t found = -1;
    // The test on found ends the scan at the first match, so a file already listed keeps its index
    // and is selected instead of being added twice.
    for (size_t i = 0; i < textures.size() && found < 0; ++i)
        if (TextEqualNoCase(textures[i]->file.GetText(), file))
            found = int32_t(i);
    if (found < 0)
    {
        auto entry = std::make_unique<TextureEntry>();
        entry->file = file ? file : "";
        textures.push_back(std::move(entry));
        found = int32_t(textures.size() - 1);
    }
    return SetCurrentTexture(found, -1);
}

// With fullPath false, the folder is cut from the listed names but not from the wanted one, so the
// caller must pass a bare file name. A null file is compared as an empty string, and -1 means no
// match.
int32_t ZPProgressiveMesh::FindTexture(const char* file, bool fullPath) const
{
    const char* wanted = file ? file : "";
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const char* own = textures[i]->file.GetText();
        if (!fullPath)
            own = AfterFolder(own);
        if (strcasecmp(own, wanted) == 0)
            return int32_t(i);
    }
    return -1;
}

bool ZPProgressiveMesh::SetCurrentTexture(int32_t index, int32_t /*panel*/)
{
    if (index < 0 || size_t(index) >= textures.size())
        return false;
    currentTexture = index;
    return true;
}

bool ZPProgressiveMesh::GetTexturePaintLock(int32_t index) const
{
    return index >= 0 && size_t(index) < textures.size() && textures[size_t(index)]->paintLock != 0;
}

void ZPProgressiveMesh::SetCurrentTexturePaintLock(bool on)
{
    if (currentTexture >= 0 && size_t(currentTexture) < textures.size())
        textures[size_t(currentTexture)]->paintLock = on ? 1 : 0;
}

int32_t ZPProgressiveMesh::GetTextureSetOf(int32_t index) const
{
    return index >= 0 && size_t(index) < textures.size() ? textures[size_t(index)]->setIndex : -1;
}

int32_t ZPProgressiveMesh::FindTextureSet(const char* setName) const
{
    for (size_t i = 0; i < textureSets.size(); ++i)
        if (TextEqualNoCase(textureSets[i]->name.GetText(), setName))
            return int32_t(i);
    return -1;
}

int32_t ZPProgressiveMesh::AddToTextureSet(const char* setName, const char* file)
{
    int32_t index = FindTextureSet(setName);
    if (index < 0)
    {
        auto set = std::make_unique<TextureSet>();
        set->name = setName ? setName : "";
        // The texture index is looked up once, when the member is added, and stored with it. It is
        // -1 if the file is not in the texture list at that moment.
        set->members.push_back({CString(file ? file : ""), FindTexture(file, true)});
        textureSets.push_back(std::move(set));
        return int32_t(textureSets.size() - 1);
    }
    TextureSet& set = *textureSets[size_t(index)];
    // A file already in the set is not added again, since a second copy would make
    // PickTextureFromSet choose it more often.
    for (const TextureSetMember& m : set.members)
        if (TextEqualNoCase(m.file.GetText(), file))
            return index;
    set.members.push_back({CString(file ? file : ""), FindTexture(file, true)});
    return index;
}

int32_t ZPProgressiveMesh::PickTextureFromSet(int32_t setIndex) const
{
    if (setIndex < 0 || size_t(setIndex) >= textureSets.size())
        return -1;
    const TextureSet& set = *textureSets[size_t(setIndex)];
    const int32_t count = int32_t(set.members.size());
    if (count == 0)
        return 0;
    if (count == 1)
        return set.members[0].textureIndex;
    int32_t k = count * crt_rand() / CRT_RAND_MAX;
    // When crt_rand returns CRT_RAND_MAX, the quotient equals count, one past the last member.
    // With 3 members that gives 3, which is pulled back to 2.
    if (k >= count)
        k = count - 1;
    return set.members[size_t(k)].textureIndex;
}

void ZPProgressiveMesh::ApplyTextureToBlocks(const char* file)
{
    for (auto& block : blocks)
        block->SetBaseTexture(file);
    RebuildAllBlocks();
}

void ZPProgressiveMesh::ApplyTextureIndexToBlocks(int32_t index)
{
    if (index < 0 || size_t(index) >= textures.size())
        return;
    // The index is painted into every level of every block, so a later change of active level
    // shows the same texture.
    for (auto& block : blocks)
        for (auto& level : block->levels)
            level->FillPaint(uint8_t(index));
    RebuildAllBlocks();
}

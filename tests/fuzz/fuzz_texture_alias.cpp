// Reads any input as the texture alias list ("Resources\textures.alias") and
// loads textures by the names it may give: every alias found is a text, and
// a name an alias leads to is loaded (or refused) like any other.
#include "fuzz/fuzz_texture_harness.h"
#include "fuzz_registry.h"

#include <cstring>

namespace fuzz_texture_alias {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextures textures;
    static const uint8_t kTexture[] = {0};
    textures.Write("fuzz.t", kTexture, 0);
    textures.Write("Resources/textures.alias", data, size);
    ZP_TEXTURE_MANAGER& manager = textures.Manager();
    manager.LoadAliasList();
    for (const char* name : {"a", "b", "fuzz", "checker", "fuzz.t", "Resources\\textures.alias"})
    {
        if (const char* alias = manager.FindAlias(name))
            if (std::strlen(alias) > size)
                std::abort();
        if (GENERAL_TEXTURE* texture = manager.LoadTexture(name, nullptr, false, false))
            texture->Release();
    }
    return 0;
}

} // namespace fuzz_texture_alias

ZP_FUZZ_TARGET(fuzz_texture_alias)

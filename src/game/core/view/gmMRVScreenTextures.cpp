/*
 * Holds textures by reference count and remembers them by id. KeepScreenTextures appends to the
 * list, and ReleaseScreenTextures later gives back one reference per entry and empties it, so the
 * two must be paired on the same list.
 */
#include "game/core/view/gmMRVScreenTextures.h"

#include "game/core/view/gmMRVCoreView.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wnd.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <Headers/igui.h>

#include <vector>

void ReleaseScreenTextures(CDynamicArray<ZPUID>& kept)
{
    // An id whose texture is gone is skipped.
    for (const ZPUID& id : kept)
        if (g_objectRegistry && g_objectRegistry->IsValid(id))
            if (auto* texture = static_cast<GENERAL_TEXTURE*>(g_objectRegistry->Resolve(id)))
                texture->Release();
    kept.RemoveAll();
}

void KeepScreenTextures(const CDynamicArray<ZPUID>& windows, const CDynamicArray<CString>& names,
                        CDynamicArray<ZPUID>& kept)
{
    ZP_GRAPHICS* graphics = CoreGraphics();
    std::vector<GENERAL_TEXTURE*> textures;
    if (g_gui)
        for (const ZPUID& window : windows)
            if (ZPWND* wnd = g_gui->GetWindowPtr(&window))
                wnd->CollectTextures(textures);
    // A texture collected twice gets two references and two entries, which the release balances.
    for (GENERAL_TEXTURE* texture : textures)
    {
        texture->AddRef();
        kept.Add(texture->GetId());
    }
    if (graphics)
        for (const CString& file : names)
            if (!file.IsEmpty())
                if (GENERAL_TEXTURE* texture = graphics->LoadTexture(file.GetText(), nullptr, false, false))
                    kept.Add(texture->GetId());
}

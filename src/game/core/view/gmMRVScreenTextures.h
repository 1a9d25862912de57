#pragma once
// The textures a screen keeps while it is open: those its windows use and
// those it names, each held by one reference until the screen lets go.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

// Releases every kept texture that still resolves; the list ends empty.
void ReleaseScreenTextures(CDynamicArray<ZPUID>& kept);
// Adds the textures of the windows and of the named files (loaded through
// the graphics service, when there is one) to the list.
void KeepScreenTextures(const CDynamicArray<ZPUID>& windows, const CDynamicArray<CString>& names,
                        CDynamicArray<ZPUID>& kept);

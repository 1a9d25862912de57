#pragma once
// A scene graph with no objects, for the tests and tools that stand in for
// the scene: every question answers nothing. Derived stand-ins answer the
// one question they are about (the selection, the point under the cursor).

#include "Headers/zp_igobject.h"

class EmptySceneGraph : public ZPSceneGraph
{
public:
    void GetRoot(ZPUID& out) override { out = ZPUID(); }
    void AttachObject(const ZPUID&, const ZPUID&) override {}
    void CollectSubtree(CDynamicArray<ZPUID>&, const ZPUID&, int32_t, int32_t, int32_t) override {}
    void DeleteObject(const ZPUID&) override {}
    void FindObject(ZPUID& out, const char*, const ZPUID&) override { out = ZPUID(); }
    int32_t GetKeywordId(const char*, const char*) override { return -1; }
    void LinkBones(const ZPUID&, const char*) override {}
};

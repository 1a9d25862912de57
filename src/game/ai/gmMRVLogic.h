#pragma once
// The logic owner: holds one tree of logic nodes (a side's on the world map,
// or a battle's), steps it once per frame and draws it for the debug view.

#include "game/ai/gmMRVLogicNode.h"

#include <memory>

class ZP_FONTX;
class ZP_GRAPHICS;

class GMMRVLOGIC : public MRVLOGICOWNER
{
public:
    GMMRVLOGIC();
    ~GMMRVLOGIC() override;
    GMMRVLOGIC(const GMMRVLOGIC&) = delete;
    GMMRVLOGIC& operator=(const GMMRVLOGIC&) = delete;

    bool AddNode(const ZPUID& parentId, ZPUID& outId, const char* className) override;
    bool RemoveNode(const ZPUID& targetId, bool deferred) override;
    void ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId) override;

    // Purges the dead nodes, then steps the root; 0.
    int32_t Process();
    // The title line with the acting side's name (empty for none), then the
    // tree from (100, 100).
    void DebugRender(const char* actingSideName);

    // Replaces the root (the old tree is deleted first).
    void SetRoot(MRVLOGICNODE* node);
    MRVLOGICNODE* GetRoot() const { return root.get(); }

    // A world-map side's tree: a plain root with the capital's and the
    // units' tasks.
    void BuildSideTree();

private:
    std::unique_ptr<MRVLOGICNODE> root;
    ZP_FONTX* debugFont = nullptr;
    // The service the font came from, which takes it back.
    ZP_GRAPHICS* fontGraphics = nullptr;
};

// The side's owner and tree, or null for the neutral side.
std::unique_ptr<GMMRVLOGIC> CreateSideLogic(const char* sideName);

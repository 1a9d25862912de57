/*
 * Owns one tree of logic nodes and passes the frame step, removals, unit id changes and debug
 * drawing on to its root. Nodes are made by class name with this object as their owner, and belong
 * to the tree only once AddChild has accepted them. Without a root, stepping and drawing do
 * nothing and removal returns false.
 */
#include "game/ai/gmMRVLogic.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"

#include <cstdio>

GMMRVLOGIC::GMMRVLOGIC()
{
    fontGraphics = g_graphics;
    if (fontGraphics)
        debugFont = fontGraphics->CreateFont("Linotype_24_border");
}

GMMRVLOGIC::~GMMRVLOGIC()
{
    root.reset();
    // The font goes back only while the service that made it is still the current one; the stored
    // pointer is compared, not called, otherwise.
    if (fontGraphics && debugFont && fontGraphics == g_graphics)
        fontGraphics->ReleaseFont(debugFont);
}

bool GMMRVLOGIC::AddNode(const ZPUID& parentId, ZPUID& outId, const char* className)
{
    MRVLOGICNODE* parent = MRVLOGICNODE::FromId(parentId);
    if (!parent)
        return false;
    MRVLOGICNODE* node = CreateLogicNodeByName(className, this);
    if (!node)
        return false;
    node->typeText = className;
    outId = node->id;
    if (!parent->AddChild(outId))
    {
        // Without a registered id the node could never be reached again.
        delete node;
        return false;
    }
    return true;
}

bool GMMRVLOGIC::RemoveNode(const ZPUID& targetId, bool deferred)
{
    return root && root->RemoveNode(targetId, deferred);
}

void GMMRVLOGIC::ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId)
{
    if (root)
        root->ReplaceUnitId(oldId, newId);
}

int32_t GMMRVLOGIC::Process()
{
    if (root)
    {
        // Nodes marked dead during the last step are deleted here, when none of them is running.
        // PurgeDead looks only at children, so a root marked dead stays.
        root->PurgeDead();
        root->Process();
    }
    return 0;
}

void GMMRVLOGIC::DebugRender(const char* actingSideName)
{
    if (!root)
        return;
    if (g_graphics && debugFont)
        g_graphics->SetCurrentFont(debugFont);
    char title[512];
    std::snprintf(title, sizeof title, "GMMRVLOGIC Debug Render - '%s'", actingSideName ? actingSideName : "");
    LogicDebugPrint(100, 100, 0xFFFFFFFFu, title);
    LogicDebugPos pos{100, 100};
    root->DebugRender(pos);
}

void GMMRVLOGIC::SetRoot(MRVLOGICNODE* node)
{
    root.reset(node);
}

void GMMRVLOGIC::BuildSideTree()
{
    root.reset();
    // A name without a registered class yields a plain base node.
    root.reset(CreateLogicNodeByName("default", this));
    if (!root)
        return;
    for (const char* className : {"MRVLOGICNODE_UPGRADECAPITAL", "MRVLOGICNODE_PROCESS_UNITS"})
        if (MRVLOGICNODE* child = CreateLogicNodeByName(className, this))
        {
            // A refused child has no parent to free it.
            if (!root->AddChild(child->id))
                delete child;
        }
}

std::unique_ptr<GMMRVLOGIC> CreateSideLogic(const char* sideName)
{
    if (LogicNamesEqual(sideName, "neutral"))
        return nullptr;
    auto logic = std::make_unique<GMMRVLOGIC>();
    logic->BuildSideTree();
    return logic;
}

#pragma once
// ZPWNDFRAGMENTEDITOR ("fragmenteditor"): shader fragments as boxes on a
// grey board, each with an optional input connector above and output
// connector below, chained by dragging links between them; the chain is read
// back from the box marked as the start.

#include "gui/zp_wndstd.h"

#include "kernel/zp_string.h"

#include <vector>

struct FragmentNode
{
    int32_t fragment = 0;
    uint8_t start = 0;
    uint8_t hasInput = 0;
    uint8_t hasOutput = 0;
    CString name;
    RECT box{}, input{}, output{};
    FragmentNode* inputLink = nullptr;
    FragmentNode* outputLink = nullptr;

    void Place(int32_t x, int32_t y);
};

// What the owner passes with message 9900.
struct FragmentNodeDesc
{
    CString name;
    int32_t fragment = 0;
    int32_t x = 0, y = 0;
    uint8_t hasInput = 0, hasOutput = 0, start = 0;
};

class ZPWNDFRAGMENTEDITOR : public ZPWNDSTD
{
public:
    ZPWNDFRAGMENTEDITOR();
    ~ZPWNDFRAGMENTEDITOR() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // No node has an input without its link or an output without its link.
    bool IsValid() const;
    // From the first start node along the output links; stops at a node
    // already in the chain, so a loop ends it.
    size_t BuildChain();
    void Delete(FragmentNode* node);
    void DestroyAll();

    // Fields (declaration order).
    std::vector<FragmentNode*> nodes;
    std::vector<FragmentNode*> chain;
    uint8_t moving = 0;
    FragmentNode* selected = nullptr;
    FragmentNode* linkFromInput = nullptr;
    FragmentNode* linkFromOutput = nullptr;
    POINT grab{0, 0};
    POINT cursor{0, 0};

private:
    void Press(int32_t x, int32_t y);
    void Release(int32_t x, int32_t y);
    void Draw();
};

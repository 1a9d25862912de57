#pragma once
// ZPWNDTREE ("tree"): a hierarchy of text items with expanders, connecting
// lines, icons, a row of check boxes per item and a selection. Items are
// named by the handle the tree returns or by a key, a block of the tree's
// data size compared byte by byte.

#include "gui/zp_wndstd.h"

#include <functional>
#include <memory>
#include <vector>

struct ZPWNDTREE_ITEM
{
    ZPUID uid;
    CString text;
    uint8_t marked = 0;
    uint8_t hasIcon = 0;
    float iconUV[4] = {};
    std::vector<uint8_t> data;
    uint32_t dataSize = 0;
    uint8_t expanded = 0;
    std::vector<uint8_t> checks;
    std::vector<std::unique_ptr<ZPWNDTREE_ITEM>> children;
};

class ZPWNDTREE : public ZPWNDSTD
{
  public:
    ZPWNDTREE();
    ~ZPWNDTREE() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    ZPWNDTREE_ITEM* FindKey(const void* key);
    bool Contains(const ZPWNDTREE_ITEM* item);
    // The content's extent from the expanded items.
    void Measure();

    ZPWNDTREE_ITEM root;
    ZPWNDTREE_ITEM* selectedItem = nullptr;
    uint8_t listenPending = 1;
    GENERAL_TEXTURE* iconTexture = nullptr;
    int32_t iconTechnique = -1;
    int32_t lastColumn = -1;

  private:
    // Walks the shown items from the origin with the pen: the item, the
    // pen x after entering it (x') and its row's y. The visitor answers
    // false to stop.
    using Visit = std::function<bool(ZPWNDTREE_ITEM&, int32_t, int32_t)>;
    bool Walk(ZPWNDTREE_ITEM& item, int32_t& x, int32_t& y, const Visit& visit);
    POINT Origin() const;
    int32_t LabelWidth(const ZPWNDTREE_ITEM& item, bool icons) const;
    void Draw();
    void Click(int32_t px, int32_t py);
    void Wheel(intptr_t value);
    void Relayout();
    void MoveThumb(int32_t row);
};

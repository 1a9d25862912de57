#pragma once
// zpwndchat ("chat"): a log of chat messages anchored at the bottom, each
// shown by a pooled line of windows built from the owner's layout text (a
// name window, id 1234562, and a text window, id 1234561, whose first line
// is indented past the name). Only visible messages have line windows.

#include "gui/zp_wndstd.h"
#include "kernel/zp_array.h"

#include <memory>
#include <vector>

// The record an owner passes with message 19000 (colour 0: the template's).
struct ChatMessage
{
    const char* name = nullptr;
    const char* text = nullptr;
    uint32_t nameColour = 0;
    uint32_t textColour = 0;
};

// The thumb of a log `total` pixels high seen through `view` pixels at
// `scroll` pixels above the bottom, on the track top .. bottom; and back.
RECT ChatThumb(int32_t trackTop, int32_t trackBottom, int32_t view, int32_t total, int32_t scroll);
int32_t ChatScrollFromThumb(int32_t trackTop, int32_t trackBottom, int32_t view, int32_t total, int32_t centre);

class zpwndchat : public ZPWNDSTD
{
public:
    static constexpr int32_t kTextId = 1234561;
    static constexpr int32_t kNameId = 1234562;
    static constexpr uint32_t kMaxEntries = 1000;

    struct Entry
    {
        CString name, text;
        uint32_t nameColour = 0, textColour = 0;
        int32_t y = 0, height = 0;
    };
    struct Line
    {
        ZPUID root, textWindow, nameWindow;
        uint32_t nameColour = 0, textColour = 0;
        uint8_t hasName = 0;
    };

    zpwndchat();
    ~zpwndchat() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void Show(uint32_t mode) override;

    int32_t MaxScroll();

    std::vector<Entry> entries;
    std::vector<std::unique_ptr<Line>> pool;
    std::unique_ptr<Line> measuring;
    int32_t scroll = 0;
    uint8_t keyListener = 0;
    int32_t total = 0;
    CString lineTemplate;
    uint8_t linesDirty = 0;
    uint8_t thumbDirty = 1;
    int32_t spacing = 0;

private:
    std::unique_ptr<Line> MakeLine();
    void CloseLine(const Line& line);
    void Fill(Line& line, const Entry& entry);
    int32_t LayOut(Line& line);
    void Append(const ChatMessage& message);
    void Recompute();
    void Rebuild();
    void UpdateThumb();
    void ScrollByMessage(bool newer);
    void SetScroll(int32_t value);
};

#pragma once
// Two small stat-screen widgets: the resistance bar ("kvscroll"), a track
// filled up to a value with a cover mark at its end, and the party panel
// ("wndmrvparty"), the leader's icon and one square per living member.

#include "gui/zp_wndstd.h"

class MRVUNIT;

class ZPWNDKVSCROLL : public ZPWNDSTD
{
public:
    ZPWNDKVSCROLL();
    ~ZPWNDKVSCROLL() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The filled part for the value.
    RECT FilledRect() const;

    GENERAL_TEXTURE* emptyTexture = nullptr;
    GENERAL_TEXTURE* coverTexture = nullptr;
    GENERAL_TEXTURE* fullTexture = nullptr;
    int32_t barTechnique = -1;
    float value = 0.5f;

private:
    void Draw();
};

class ZPWNDMRVPARTY : public ZPWNDSTD
{
public:
    ZPWNDMRVPARTY() = default;
    ~ZPWNDMRVPARTY() override = default;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    RECT LeaderRect() const;
    // The cells of the live members in order, with their units.
    struct MemberCell
    {
        RECT rect;
        MRVUNIT* unit;
    };
    std::vector<MemberCell> MemberCells() const;
    void Click(int32_t x, int32_t y);

    MRVUNIT* leader = nullptr;

private:
    intptr_t Draw(intptr_t wparam, intptr_t lparam);
};

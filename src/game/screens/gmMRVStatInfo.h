#pragma once
// The stat tooltip ("StatInfo"): one derived stat of a unit, its value and
// either what it contributes to or what it is made of, shown while a mouse
// button is held. The screens that show stats open it and fill it with
// ShowStat.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_text_params.h"

#include <cstdint>

struct MRVSTATS;

// A named template parameter holding a float, rendered with FloatToText and
// the template's flags.
class TEXT_PARAM_FLOAT : public TEXT_PARAM
{
public:
    TEXT_PARAM_FLOAT(const char* name, float value) : m_name(name), m_value(value) {}
    void GetValue(CString& out, TextSlice name, int32_t flags) override;

private:
    CString m_name;
    float m_value;
};

// The markup characters of the GUI's text drawing around the smaller second
// line of a composition entry.
constexpr char kTextMarkupSmall = '\x06';
constexpr char kTextMarkupEnd = '\x05';

// The texts of the stat tooltip: the count line, the stats it contributes
// to (with details) and what it is made of (without).
struct StatInfoTexts
{
    CString title;
    CString count;
    CString details;
    CString composition;
};
// Empty texts for a stat outside 0..35.
StatInfoTexts BuildStatInfoTexts(const MRVSTATS& stats, int32_t stat, bool details);

class GMMRV_STAT_INFO_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_STAT_INFO_INTERFACE() { windowList = &windows; }

    bool Open() override;
    void Close() override;
    void Update() override;

    // Fills the open panel with the stat of the block.
    static void ShowStat(GMMRV_STAT_INFO_INTERFACE* screen, const MRVSTATS& stats, int32_t stat, bool details);

    CDynamicArray<ZPUID> windows;
};

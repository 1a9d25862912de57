#pragma once
// The effect icon ("zpwndkveffect"): the icon of an effect on a unit, one
// of its skills or an item, described by an IconReference that the widget
// adopts from a window field cell; a right click opens the matching
// information screen.

#include "gui/zp_wndstd.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

struct MRVSKILL;

// A plain record from the engine allocator, entered in the kernel's id
// table; the widget that adopts it unregisters and frees it.
struct IconReference
{
    ZPUID target;                    // effect instance (kind 0) or item profile (kind 2)
    const MRVSKILL* skill = nullptr; // kind 1
    int32_t kind = 0;                // 0 effect, 1 skill, 2 item
    ZPUID owner;                     // the unit that has the skill
    ZPUID id;                        // the record's own id
    uint32_t dim = 0;                // 0 normal, else faded by min(dim / 255, 1)

    // The kind tag of record ids: message 46000 adopts only ids of records.
    static constexpr uint32_t kIdKind = 0x4943524Bu;

    // Allocates and registers a record.
    static IconReference* Create(int32_t kind, const ZPUID& target, const MRVSKILL* skill, const ZPUID& owner,
                                 uint32_t dim);
    // Unregisters and frees a record (null does nothing).
    static void Free(IconReference* record);
};

CString GetReferenceIcon(const IconReference* record);
CString DescribeReference(const IconReference* record);

class ZPWNDKVEFFECT : public ZPWNDSTD
{
public:
    ZPWNDKVEFFECT();
    ~ZPWNDKVEFFECT() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    void SetReference(IconReference* record);
    void ShowReferenceInfo();

    IconReference* reference = nullptr;
    GENERAL_TEXTURE* icon = nullptr;
    int32_t iconTechnique = -1;

private:
    intptr_t Draw(intptr_t wparam, intptr_t lparam);
};

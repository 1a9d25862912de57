#pragma once
// MRVUNITITEM: one carried or worn item stack of a unit, registered with the
// kernel under kind 0 while it lives. Copying it (one item of a stack worn)
// copies every field but registers a new id.

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MRVUNITITEM
{
public:
    MRVUNITITEM();
    ~MRVUNITITEM();
    MRVUNITITEM(const MRVUNITITEM& other);
    MRVUNITITEM& operator=(const MRVUNITITEM&) = delete;

    // The item behind an id of kind 0, else null.
    static MRVUNITITEM* FromId(const ZPUID& itemId);

    bool wear = false;
    CString name;
    int32_t count = 0;
    int32_t profile = -1;
    int32_t reserved[2] = {-1, -1};
    ZPUID id;
};

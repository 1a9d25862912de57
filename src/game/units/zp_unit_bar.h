#pragma once
// A scene object that shows one unit (the arena unit bar): the unit gives it
// its id when it makes the object, and the object reads the unit from then on.

#include "kernel/zp_uid.h"

class UnitBar
{
public:
    virtual ~UnitBar() = default;
    // Stores the uid; whether it still names a live object.
    virtual bool SetUnitUid(const ZPUID& unit) = 0;
};

#pragma once
// The owner icon of a map object: the translated icon text of the side that
// owns it, chosen by the owner's name.

#include "kernel/zp_string.h"

// Empty for a null or empty name, without a text service, or when no owner
// icon fits the name. The name is compared in lower case; "legions" counts
// as "demons". The first of own_empire, own_elves, own_demons, own_neutral,
// own_dwarves, own_undead that occurs in the name, or in which the name
// occurs, gives its translation.
CString GetOwnerIconName(const char* ownerName);

#pragma once
// The inventory parts' subcommands of "zptool screens": grid, filter, slots
// and viewcam (zptool_screens_inventory.cpp), listed in the group's table.
#include "zptool.h"

int ScreensGridCommand(const ZpToolArgs& args);
int ScreensFilterCommand(const ZpToolArgs& args);
int ScreensSlotsCommand(const ZpToolArgs& args);
int ScreensViewcamCommand(const ZpToolArgs& args);

#pragma once
// The unit card's subcommands of "zptool screens": statline and training
// (zptool_screens_unit_card.cpp), listed in the group's table.
#include "zptool.h"

int ScreensStatlineCommand(const ZpToolArgs& args);
int ScreensTrainingCommand(const ZpToolArgs& args);

#pragma once
// The network panels' subcommands of "zptool screens": turntimer
// (zptool_screens_net.cpp), listed in the group's table.
#include "zptool.h"

int ScreensTurntimerCommand(const ZpToolArgs& args);

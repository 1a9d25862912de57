#pragma once
// The network panels' subcommands of "zptool screens": turntimer and chat
// (zptool_screens_net.cpp), listed in the group's table.
#include "zptool.h"

int ScreensTurntimerCommand(const ZpToolArgs& args);
int ScreensChatCommand(const ZpToolArgs& args);

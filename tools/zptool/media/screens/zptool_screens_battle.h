#pragma once
// The battle screens' subcommands of "zptool screens": startcam, bubbles
// and panels (zptool_screens_battle.cpp), listed in the group's table.
#include "zptool.h"

int ScreensStartcamCommand(const ZpToolArgs& args);
int ScreensBubblesCommand(const ZpToolArgs& args);
int ScreensPanelsCommand(const ZpToolArgs& args);
int ScreensSkillbarCommand(const ZpToolArgs& args);
int ScreensExptextCommand(const ZpToolArgs& args);

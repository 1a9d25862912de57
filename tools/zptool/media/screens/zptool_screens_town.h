#pragma once
// The town screens' parts of "zptool screens": the prices of healing,
// raising and hiring (the price subcommand) and the run verbs that open a
// town and build in it (zptool_screens_town.cpp).
#include "zptool.h"

#include <string>
#include <vector>

class GMMRVCORE;

int ScreensTownPriceCommand(const ZpToolArgs& args);
// "town NAME" and "build NAME" of screens run; the error text, empty when the
// verb ran.
std::string TownScreensVerb(GMMRVCORE& core, const std::vector<std::string>& words);

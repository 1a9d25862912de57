#pragma once
// The shop's and the spell book's parts of "zptool screens": the price
// subcommand, listed in the group's table, and the verbs of "screens run"
// (zptool_screens_trade.cpp).
#include "zptool.h"

#include <string>
#include <vector>

class GMMRVCORE;

int ScreensTradePriceCommand(const ZpToolArgs& args);
// A verb of "screens run": shop OBJECT UNIT, learn SPELL, spells; false for
// any other line (the error is set for a line it took and could not run).
bool ScreensTradeVerb(GMMRVCORE& core, const std::vector<std::string>& w, std::string& error);

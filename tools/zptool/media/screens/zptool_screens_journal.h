#pragma once
// The mission-text parts of "zptool screens": a dialog script and the help
// index as the game reads them, and the run verbs of the objectives panel
// and the journal (zptool_screens_journal.cpp).
#include "zptool.h"

#include <string>
#include <vector>

class GMMRVCORE;

int ScreensDialogCommand(const ZpToolArgs& args);
int ScreensHelpCommand(const ZpToolArgs& args);
// "objective", "objectives" and "journalsave" of screens run: the error
// text, empty when the verb ran, "-" for a verb of another group.
std::string JournalScreensVerb(GMMRVCORE& core, const std::vector<std::string>& words);

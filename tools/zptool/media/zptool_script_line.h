#pragma once
// The words of one line of a zptool script (game run, core run).

#include <string>
#include <vector>

// Splits a line at blanks; '#' outside a word starts a comment. A
// double-quoted word may hold blanks or be empty and takes the escapes
// \n \t \r \\ \" \0. False for an unclosed quote or a bad escape.
bool ToolSplitScriptLine(const std::string& line, std::vector<std::string>& words);

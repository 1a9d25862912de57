#pragma once
// The words of one line of a zptool script (game run, core run, screens
// run), and the run of a script's lines.

#include <functional>
#include <string>
#include <vector>

// Splits a line at blanks; '#' outside a word starts a comment. A
// double-quoted word may hold blanks or be empty and takes the escapes
// \n \t \r \\ \" \0. False for an unclosed quote or a bad escape.
bool ToolSplitScriptLine(const std::string& line, std::vector<std::string>& words);

// Runs the lines of the text in order: each is split into words and, when it
// has any, handed to run, which answers the error text (empty when the line
// ran). After each line that had words (or a bad quoting), after runs. The
// first error prints "<errorPrefix><N>: <error>" and ends the run: 1; else 0.
int ToolRunScriptLines(const std::string& text, const std::function<std::string(const std::vector<std::string>&)>& run,
                       const char* errorPrefix, const std::function<void()>& after = nullptr);
// The same, run also given the line as it stands (for a verb whose text is
// the rest of its line).
int ToolRunScriptLines(const std::string& text,
                       const std::function<std::string(const std::vector<std::string>&, const std::string&)>& run,
                       const char* errorPrefix, const std::function<void()>& after = nullptr);

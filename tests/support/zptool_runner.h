#pragma once
// Running this build tree's programs from a test, and where the trees are.

#include <string>
#include <vector>

// The source tree (its data/ is the sample data) and the build tree.
const std::string& SourceDir();
const std::string& BinaryDir();
// build/tools/zptool/zptool of this build tree.
const std::string& ZptoolPath();

// What a run gave: the exit code and both output streams.
struct ToolResult
{
    int code = -1;
    std::string out;
    std::string err;
};

// Runs "zptool <command> <args>"; args are shell words, so quote file names
// with ShellQuote. With a folder, zptool runs in that folder.
ToolResult RunZptool(const std::string& command, const std::string& args = "", const std::string& folder = "");

// One shell word holding the text as it is.
std::string ShellQuote(const std::string& text);

// The sample data folder as one shell word, for "--program".
std::string SampleProgram();

// The names of the sample technique files (data/System/Technique/*.tch
// without the extension) in byte order: the order, and so the ids, the
// technique manager gives them.
std::vector<std::string> SampleTechniqueNames();

// The text listings under data/Sources whose names end in one of the endings
// (".g.txt"), as paths relative to that folder, in byte order.
std::vector<std::string> SampleListings(const std::vector<std::string>& endings);

// The lines of a program's output, without their line ends.
std::vector<std::string> OutputLines(const std::string& text);
// The lines of the output that start with one of the prefixes, in order.
std::vector<std::string> OutputLinesStartingWith(const std::string& text, const std::vector<std::string>& prefixes);

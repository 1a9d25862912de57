#include "support/zptool_runner.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

const std::string& SourceDir()
{
    static const std::string s_dir = ZP_SOURCE_DIR;
    return s_dir;
}

const std::string& BinaryDir()
{
    static const std::string s_dir = ZP_BINARY_DIR;
    return s_dir;
}

const std::string& ZptoolPath()
{
    static const std::string s_path = BinaryDir() + "/tools/zptool/zptool";
    return s_path;
}

ToolResult RunZptool(const std::string& command, const std::string& args, const std::string& folder)
{
    // The sanitizer tree does not build the tool: suites that start it run in
    // the release tree (tests/release_tests.txt).
    if (!std::filesystem::exists(ZptoolPath()))
    {
        ToolResult missing;
        missing.err = "zptool is not built in " + BinaryDir() +
                      ": move the suite to a file that tests/release_tests.txt names, whose tests the release tree runs";
        ADD_FAILURE() << missing.err;
        return missing;
    }
    std::string line = ShellQuote(ZptoolPath());
    if (!command.empty())
        line += " " + command;
    if (!args.empty())
        line += " " + args;
    // In a sanitizer tree the tool runs without the leak check at exit: the
    // checker's tracer, stopping the threads the GL libraries leave, now and
    // then crashes there ("Tracer caught signal 11") and takes the tool's exit
    // code with it. Address and undefined-behaviour errors still end the run,
    // and the engine's leaks are checked in the test processes themselves.
    line = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " + line;
    if (!folder.empty())
        line = "cd " + ShellQuote(folder) + " && " + line;
    ToolResult result;
    result.code = RunCommand(line, &result.out, &result.err);
    return result;
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
    {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string SampleProgram()
{
    return ShellQuote(SourceDir() + "/data");
}

std::vector<std::string> OutputLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> OutputLinesStartingWith(const std::string& text, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> picked;
    for (const std::string& line : OutputLines(text))
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                picked.push_back(line);
                break;
            }
    return picked;
}

std::vector<std::string> SampleTechniqueNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/data/System/Technique"))
        if (entry.path().extension() == ".tch")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SampleListings(const std::vector<std::string>& endings)
{
    const std::filesystem::path root = SourceDir() + "/data/Sources";
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        std::string name = entry.path().filename().string();
        bool listed = std::any_of(endings.begin(), endings.end(), [&](const std::string& ending) {
            return name.size() > ending.size() && name.ends_with(ending);
        });
        if (entry.is_regular_file() && listed)
            out.push_back(entry.path().lexically_relative(root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

#pragma once
// zptool: the engine's own operations on the command line. Each source file of
// this folder registers its command groups with ZPTOOL_GROUP; output is plain
// text on stdout, failures print a line on stderr and exit non-zero.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OsFile;

using ZpToolArgs = std::vector<std::string>;
using ZpToolHandler = int (*)(const ZpToolArgs& args);

// One verb of a command group: what `zptool help` shows, and what runs. A
// group that is a single command has one verb named "".
struct ZpToolVerb
{
    const char* name;
    const char* args;    // the arguments after the verb, one short line
    const char* summary; // what it does, one line
    // Called with the group's whole argument list (args[0] is the verb); null:
    // the group's own handler takes it.
    ZpToolHandler run;
    const char* details = nullptr; // options and notes, lines joined by '\n'
};

struct ZpToolCommand
{
    const char* name;
    const char* summary;
    const ZpToolVerb* verbs;
    size_t verbCount;
    ZpToolHandler run; // null: each verb runs its own handler
};

struct ZpToolRegistrar
{
    ZpToolRegistrar(const char* name, const char* summary, const ZpToolVerb* verbs, size_t verbCount,
                    ZpToolHandler run);
};

// Every registered group, by name.
std::vector<const ZpToolCommand*> ToolCommands();
const ZpToolCommand* ToolFindCommand(const std::string& name);
// The verb of a group args[0] names (the one verb of a single command);
// null when there is none.
const ZpToolVerb* ToolFindVerb(const ZpToolCommand& command, const ZpToolArgs& args);
// The usage line and every group with its summary, one a line.
std::string ToolGroupList();
// Whether the group is one command rather than a set of verbs.
bool ToolIsSingle(const ZpToolCommand& command);

// Prints "zptool: <message>" on stderr and returns 1 (the exit code for bad
// arguments and failures).
int ToolFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints the usage line of one command on stderr and returns 1: the line of
// the verb being run, or of the group, each pointing at `zptool help`.
int ToolUsage(const char* command);

// Plain decimal digits (at most ten) of a value from low to high; false for
// anything else (a sign, a space, a value out of the range).
bool ToolParseDecimal(const std::string& text, uint32_t low, uint32_t high, uint32_t& out);
// A whole number from low to high: plain decimal digits, with a leading '-'
// where low is below zero; false for anything else.
bool ToolParseInt(const std::string& text, int32_t low, int32_t high, int32_t& out);
// Two whole numbers from low to high joined by one of `separators`
// ("WxH" with "xX", "X,Y" with ","); false for anything else.
bool ToolParsePair(const std::string& text, const char* separators, int32_t low, int32_t high, int32_t& first,
                   int32_t& second);
// A float the whole text spells (as strtof reads it); false for an empty
// text or anything after the number.
bool ToolParseFloat(const std::string& text, float& out);
// The same for a double (as strtod reads it).
bool ToolParseDouble(const std::string& text, double& out);

// Reads a whole file; false (and a message on stderr) when it cannot be read.
bool ToolReadFile(const std::string& path, std::vector<unsigned char>& out);
// Opens a file for reading, or reports why not ("cannot open" / "cannot read").
bool ToolOpenFile(const std::string& path, OsFile& file);
// Replaces a whole file (ReplaceFileContents): a failed write keeps the old one.
bool ToolWriteFile(const std::string& path, const std::vector<unsigned char>& data);

// Commands that need the window, sound, video or GL libraries are built only
// into the sibling program "zptool-media". A command (or a "d3d" subcommand)
// that this program does not hold is handed over to it: the sibling runs with
// the same arguments and this call does not return. It returns (printing
// nothing) where there is no sibling to hand over to, or this is it.
void ToolHandOver();

// Set by the sibling program's own source file: this program holds every command.
struct ZpToolMediaMark
{
    ZpToolMediaMark();
};

// More verbs of a group from another file: a group's verbs may live in
// several files, each registering its own table. The group's own table
// (ZPTOOL_GROUP) comes first, then the parts' tables in the order of their
// first verbs' names; a part's summary is used only while the group has no
// own registration.
struct ZpToolPartRegistrar
{
    ZpToolPartRegistrar(const char* name, const char* summary, const ZpToolVerb* verbs, size_t verbCount);
};

#define ZPTOOL_CONCAT2(a, b) a##b
#define ZPTOOL_CONCAT(a, b) ZPTOOL_CONCAT2(a, b)
// Registers a group with its verb table; fn (or null) as in ZpToolCommand.
#define ZPTOOL_GROUP(name, summary, verbs, fn) \
    static ZpToolRegistrar ZPTOOL_CONCAT(s_zptoolCommand_, __COUNTER__)(name, summary, verbs, \
                                                                        sizeof(verbs) / sizeof(verbs[0]), fn)
// Adds a verb table to the group of that name (see ZpToolPartRegistrar).
#define ZPTOOL_GROUP_PART(name, summary, verbs) \
    static ZpToolPartRegistrar ZPTOOL_CONCAT(s_zptoolPart_, __COUNTER__)(name, summary, verbs, \
                                                                        sizeof(verbs) / sizeof(verbs[0]))

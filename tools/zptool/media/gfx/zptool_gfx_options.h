#pragma once
// The options of the gfx commands that start the graphics service: --program
// DIR (default data), --backend gl|null, --documents DIR (a documents folder
// kept after the run) and --set NAME=VALUE (an integer setting, repeatable).
// Every other "--name value" is kept for the command to read, and the
// value-less switches a command declares are kept by name; words are the
// arguments that are no option.

#include "zptool.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class ToolEngine;

struct GfxOptions
{
    std::string program = "data";
    std::string backend;
    std::string documents;
    std::vector<std::string> settings;
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> named;
    std::vector<std::string> switches;

    // The value of the first "--name value" of that name, or null.
    const std::string* Get(const char* name) const;
    // How often the switch was given.
    size_t Count(const char* name) const;
    // True when every named value is one of these.
    bool NamedOnly(std::initializer_list<const char*> names) const;
};

// Reads args from index first on. False for an option without its value or a
// back end other than gl or null.
bool ParseGfxOptions(const ZpToolArgs& args, size_t first, GfxOptions& options,
                     std::initializer_list<const char*> switches = {});

// Hands the documents folder and the settings to the session and opens its
// kernel on the program folder.
bool OpenGfxKernel(ToolEngine& session, const GfxOptions& options);

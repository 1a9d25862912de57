#pragma once
// A script value as one line of text, as zptool prints it: numbers and texts
// as the settings files write them, arrays and records as their values in
// braces ("{1, 2, {a, b}}").

#include <string>

class ZP_SCRIPT_VALUE;

std::string ScriptValueText(const ZP_SCRIPT_VALUE& value);

#pragma once
// "-install": registers the program with benchmark-automation hosts. The
// registration values go into "OpenAutomate.txt" in the user folder, this
// platform's place for the host's registry key.

// True on success.
bool RegisterOpenAutomate();
// A registration from the same folder (any case) writes nothing again.
bool RegisterOpenAutomateIn(const char* realFile, const char* programFolder, const char* programPath);

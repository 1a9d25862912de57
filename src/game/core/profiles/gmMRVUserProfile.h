#pragma once
// What the player keeps across missions: the user profile (user name, the
// current and the furthest campaign, the achievement letters of the last
// mission, the maps won), its "*.user" files in the user folder, and the two
// profiles the core holds (a fallback and the current one).

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CampaignList;
class ZP_PARSER;

struct UserProfile
{
    CString filePath;
    CString name;
    CString currentCampaign;
    CString highestCampaign;
    CString achievements;
    CDynamicArray<CString> completedMaps;

    // A profile with the defaults.
    UserProfile();
    void Reset();
    // The file text: the "user" block, CR LF line ends.
    std::string Format() const;
    // The map without its folder and extension, once (any letter case).
    static void AddCompletedMap(UserProfile& profile, const char* mapName);

private:
    // The completed maps' names in lower case: an add looks its name up
    // instead of comparing it with every map before it. The list keeps the
    // order the file is written in.
    std::unordered_set<std::string> m_completedNames;
};

// The fallback and the current profile of the core, and the operations on
// the profile in use (the current one, else the fallback).
class UserProfiles
{
public:
    UserProfiles();
    UserProfile& InUse() { return current ? *current : fallback; }
    const UserProfile& InUse() const { return current ? *current : fallback; }

    // Every profile of the "*.user" files of the folder (variables put in),
    // in the order the files were found and the blocks stood; false (and no
    // list) when the folder holds no such file.
    bool Load(const char* folder, std::vector<UserProfile>& out);
    // Reads one file as the loader does (the reader state carries on); false
    // when it cannot be loaded.
    bool ReadFile(const char* path, std::vector<UserProfile>& out);
    // Reads one text as the loader does (the parser state carries on from
    // the text before when the same reader is used).
    void ReadText(const char* text, const char* filePath, std::vector<UserProfile>& out);
    // The profile of that user name (none or empty: the one without a name)
    // becomes the current profile; without one the profile in use is written
    // and the current profile gets the defaults. True.
    bool Select(const std::vector<UserProfile>& list, const char* name);
    // The profile in use written to its file through a temporary file beside
    // it; false (nothing changed) when it cannot be written.
    bool WriteFile();
    // The campaign in the profile in use: the highest when the list places it
    // after the highest, the current unless empty. True.
    bool SetCampaign(const CampaignList& campaigns, const char* name);

    UserProfile fallback;
    std::unique_ptr<UserProfile> current;

private:
    void ReadTokens(ZP_PARSER& parser, const char* filePath, std::vector<UserProfile>& out);
    bool ReadFile(ZP_PARSER& parser, const char* path, std::vector<UserProfile>& out);

    // The reader's state: it carries over from one file to the next.
    int32_t m_open = -1;
    bool m_inside = false;
};

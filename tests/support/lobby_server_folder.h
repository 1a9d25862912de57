#pragma once
// A folder for a test's lobby server that the server's own unprivileged user
// can reach (a fresh /tmp folder, mode 0755); the server started in it is
// stopped and the folder removed when the object goes away.

#include "platform/steam/lobby_server.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class LobbyServerFolder
{
public:
    explicit LobbyServerFolder(const char* prefix = "zp-lobby-test")
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()))
        {
            m_path = pattern;
            chmod(m_path.c_str(), 0755);
        }
    }
    ~LobbyServerFolder()
    {
        if (m_path.empty())
            return;
        std::string error;
        StopLobbyServer(m_path, error);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    LobbyServerFolder(const LobbyServerFolder&) = delete;
    LobbyServerFolder& operator=(const LobbyServerFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

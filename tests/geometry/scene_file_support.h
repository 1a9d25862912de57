#pragma once
// The bytes of a scene file, for the binary scene tests in process and the
// ones that run zptool.

#include <fstream>
#include <sstream>
#include <string>

namespace geometry_test {

inline std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace geometry_test

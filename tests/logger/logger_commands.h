#pragma once
// The command lines of the logger exchanges, for checking what a logger received.

#include <initializer_list>
#include <string>
#include <vector>

inline const std::vector<std::string> LOGIN { "@AL" };
inline const std::vector<std::string> POINTERS { "@AL,05,01", "@AL,05,02", "@AL,05,09", "@AL,05,10" };
inline const std::vector<std::string> VERSIONS { "@AL,8,1", "@AL,8,2", "@AL,8,3" };
inline const std::vector<std::string> ERASE { "@AL,05,06" };
inline const std::vector<std::string> LOGOUT { "@AL,02,01" };

// The parts one after the other.
inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

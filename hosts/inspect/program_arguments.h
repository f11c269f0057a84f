// The command line as UTF-8, whatever the platform passes to main: on
// Windows the wide command line, so that any file name arrives intact.
// Also sets the console to show UTF-8, which every message is in.
#pragma once

#include <string>
#include <vector>

namespace kelvo::inspect {

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace kelvo::inspect

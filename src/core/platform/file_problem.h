#pragma once
// A problem the core met with one of the user's files, for the front end to
// show (the command line prints it, the window puts it in its message log).
#include <string>

namespace quarrow {

struct FileProblem {
    std::string File;  // the file concerned, as a full path
    std::string Text;  // what is wrong, or what was done about it
};

}  // namespace quarrow

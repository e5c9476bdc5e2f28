// One uiauto run: checks the command line, sends the request, prints or saves the answer.
#pragma once

#include <string>
#include <vector>

namespace uiauto {

enum ExitCode {
    kDone = 0,
    kRefused = 1,     // the program answered with an error (no box open, no such control...)
    kUsage = 2,       // the command line is wrong
    kUnreachable = 3, // no program answers at the socket, or the answer was broken
};

// `args` are the words after the program name. Writes the answer to stdout and every
// failure, as one sentence, to stderr.
int run(const std::vector<std::string>& args);

} // namespace uiauto

// The log pane's text cut into its lines, for standard output and the report: a try and
// its "Succès" are logged in two pieces but make one line.
#pragma once

#include <string>
#include <vector>

class CLogLines {
public:
    // Takes the next piece of text; returns the lines it ended, without their line
    // ends, empty ones left out.
    std::vector<std::string> Add(const char* text);
    // The start of a line not yet ended, taken away.
    std::string TakeRest();

private:
    std::string m_strPartialLine;
};

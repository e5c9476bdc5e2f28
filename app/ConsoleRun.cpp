// Boxes answered on standard output.
#include "app/ConsoleRun.h"

#include "window/BoxButtons.h"
#include "window/MessageBox.h"

#include <cstdio>

namespace {

// One line of standard output for a text of several lines.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
            continue;
        }
        line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

CConsoleRun::CConsoleRun() : m_dialog(this, this, this) {}

void CConsoleRun::PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int CConsoleRun::ShowBox(const char* text, const char* title, UINT type) {
    // Enter on the box: its default button, named as its label reads ("Oui").
    const platform::BoxButton& answer = platform::boxButtons(type).defaultButton();
    const std::string answerName = answer.text();
    const std::string shownTitle = title ? title : AfxGetApp()->m_pszAppName;
    std::lock_guard lock(m_mutex);
    PrintLine("[" + shownTitle + "] " + OneLine(text ? text : "") + " => " + answerName);
    NoteBox(shownTitle, text, answerName.c_str());
    return answer.id;
}

// Boxes answered on standard output.
#include "app/ConsoleRun.h"

#include "window/MessageBox.h"

#include <cstdio>

namespace {

struct DefaultAnswer {
    int id;
    const char* name;
};

// The button a box gives when Enter is pressed on it: its default button.
DefaultAnswer DefaultButton(UINT type) {
    static const DefaultAnswer OK_CANCEL[] = {{IDOK, "OK"}, {IDCANCEL, "Annuler"}};
    static const DefaultAnswer YES_NO_CANCEL[] = {{IDYES, "Oui"}, {IDNO, "Non"}, {IDCANCEL, "Annuler"}};
    static const DefaultAnswer RETRY_CANCEL[] = {{IDRETRY, "Réessayer"}, {IDCANCEL, "Annuler"}};
    const unsigned which = (type & MB_DEFMASK) >> 8;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return OK_CANCEL[which < 2 ? which : 0];
    case MB_YESNOCANCEL:
        return YES_NO_CANCEL[which < 3 ? which : 0];
    case MB_YESNO:
        return YES_NO_CANCEL[which < 2 ? which : 0];
    case MB_RETRYCANCEL:
        return RETRY_CANCEL[which < 2 ? which : 0];
    default:
        return {IDOK, "OK"};
    }
}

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
    const DefaultAnswer answer = DefaultButton(type);
    const std::string shownTitle = title ? title : AfxGetApp()->m_pszAppName;
    std::lock_guard lock(m_mutex);
    PrintLine("[" + shownTitle + "] " + OneLine(text ? text : "") + " => " + answer.name);
    NoteBox(shownTitle, text, answer.name);
    return answer.id;
}

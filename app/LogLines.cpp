// Cutting the log into lines.
#include "app/LogLines.h"

// Joins pieces of text to the unfinished line and cuts off what a newline has ended: "ab\r\ncd"
// returns "ab" and keeps "cd" for the next Add or for TakeRest.
std::vector<std::string> CLogLines::Add(const char* text) {
    std::vector<std::string> lines;
    m_strPartialLine += text ? text : "";
    std::size_t end;
    while ((end = m_strPartialLine.find('\n')) != std::string::npos) {
        std::string line = m_strPartialLine.substr(0, end);
        m_strPartialLine.erase(0, end + 1);
        // Stripped only once the newline is there, so a "\r\n" split over two pieces leaves no
        // '\r' either.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

std::string CLogLines::TakeRest() {
    std::string rest;
    rest.swap(m_strPartialLine);
    return rest;
}

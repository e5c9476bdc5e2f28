// The reader's kernel version text, read. A reader names its software in the text's last
// word ("VORLAN 2.10"); one whose installation was cut short names its boot software.
#include "update/ReaderSelfReport.h"

#include <cctype>

namespace {

// The preparation software that KOTA0298.TRS installs: a reader running it waits for an
// application image.
constexpr int PREPARATION_VERSION = 298;

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "3.00" -> 300; -1 for anything else.
int ParseVersion(const std::string& word) {
    const std::size_t dot = word.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 2 || word.size() != dot + 3)
        return -1;
    int major = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (!IsDigit(word[i]))
            return -1;
        major = major * 10 + (word[i] - '0');
    }
    if (!IsDigit(word[dot + 1]) || !IsDigit(word[dot + 2]))
        return -1;
    return major * 100 + (word[dot + 1] - '0') * 10 + (word[dot + 2] - '0');
}

} // namespace

ReaderSelfReport ReadKernelVersion(const BYTE (&area)[12]) {
    ReaderSelfReport report;
    report.m_bAnswered = true;
    for (BYTE c : area) {
        if (c == 0)
            break;
        // Only what can be printed goes on into reports.
        report.m_strKernel += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    while (!report.m_strKernel.empty() && report.m_strKernel.back() == ' ')
        report.m_strKernel.pop_back();
    const std::size_t space = report.m_strKernel.rfind(' ');
    const std::string last =
        space == std::string::npos ? report.m_strKernel : report.m_strKernel.substr(space + 1);
    report.m_nVersion = ParseVersion(last);
    if (report.m_nVersion >= 0) {
        report.m_strVersion = last;
        report.m_strState = report.m_nVersion == PREPARATION_VERSION ? "prepared" : "application";
    } else {
        report.m_strState = last == "BOOT" ? "interrupted" : "unknown";
    }
    return report;
}

int VersionOfTarget(FirmwareTarget target) {
    return target == TARGET_VERSION_210 ? 210 : target == TARGET_VERSION_300 ? 300 : PREPARATION_VERSION;
}

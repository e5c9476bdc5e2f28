// CString over std::string.
#include "framework/CString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Keeps its text in one std::string, m_text, and does searching, cutting, replacing and printf
// formatting on it, with positions and lengths counted in bytes. Left, Right and the short Mid all
// end in the two-argument Mid, which does the clamping. GetBuffer lends out the string's own
// storage, so ReleaseBuffer has to follow a write to set the length again. Comparing with a plain
// pointer stops at the first zero byte, while comparing two CStrings covers their whole length.
CString::CString(LPCSTR text, int length) {
    if (text && length > 0)
        m_text.assign(text, static_cast<std::size_t>(length));
}

CString::CString(char ch, int repeat) {
    if (repeat > 0)
        m_text.assign(static_cast<std::size_t>(repeat), ch);
}

CString& CString::operator=(LPCSTR text) {
    // A null pointer counts as empty text; std::string itself must not be assigned from null.
    m_text = text ? text : "";
    return *this;
}

CString& CString::operator=(char ch) {
    m_text.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
}

CString& CString::operator+=(LPCSTR text) {
    if (text)
        m_text += text;
    return *this;
}

CString& CString::operator+=(char ch) {
    m_text += ch;
    return *this;
}

int CString::Compare(LPCSTR other) const {
    return std::strcmp(m_text.c_str(), other ? other : "");
}

int CString::CompareNoCase(LPCSTR other) const {
    return strcasecmp(m_text.c_str(), other ? other : "");
}

CString CString::Mid(int first) const {
    // The full length is more than enough as a count, since Mid cuts it to what is left after
    // first.
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    // Out-of-range arguments are clamped, as the framework does.
    first = std::clamp(first, 0, GetLength());
    // The limit is what remains after the clamped first: on "hello", Mid(3, 10) becomes 3 and 2
    // and gives "lo". Without this order substr could throw on a bad start.
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    // Right(2) on "hello" is Mid(3, 2), "lo". A negative count becomes 0 and gives an empty
    // string.
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

int CString::Find(char ch, int start) const {
    if (start < 0 || start > GetLength())
        return -1;
    auto at = m_text.find(ch, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR sub, int start) const {
    // A start equal to the length is allowed: an empty sub is then found there, other text gives
    // -1.
    if (!sub || start < 0 || start > GetLength())
        return -1;
    auto at = m_text.find(sub, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    auto at = m_text.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Case changes touch ASCII letters only: the bytes of accented UTF-8 letters are left whole.
CString& CString::MakeUpper() {
    for (auto& c : m_text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : m_text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return *this;
}

CString& CString::TrimLeft() {
    // The lambda takes unsigned char because isspace is undefined for negative values, which bytes
    // above 127 would be in a signed char.
    auto first = std::find_if(m_text.begin(), m_text.end(), [](unsigned char c) { return !std::isspace(c); });
    m_text.erase(m_text.begin(), first);
    return *this;
}

CString& CString::TrimRight() {
    auto last =
        std::find_if(m_text.rbegin(), m_text.rend(), [](unsigned char c) { return !std::isspace(c); });
    // base() of the reverse iterator points just after the last non-space byte. If the text is all
    // spaces it is begin(), and everything is erased.
    m_text.erase(last.base(), m_text.end());
    return *this;
}

CString& CString::Trim() {
    // The right end is cut first, so fewer bytes have to move when the left end goes.
    return TrimRight().TrimLeft();
}

int CString::Replace(char from, char to) {
    int count = 0;
    for (auto& c : m_text)
        if (c == from)
            c = to, ++count;
    return count;
}

int CString::Replace(LPCSTR from, LPCSTR to) {
    // An empty from would match at the same place forever, because the loop below advances by its
    // length.
    if (!from || !*from)
        return 0;
    std::string_view f(from), t(to ? to : "");
    int count = 0;
    std::string result;
    std::size_t at = 0;
    // Each pass copies the gap before the match, then the new text, and goes on after the match,
    // so inserted text is not searched again. Replacing "a" by "aa" in "aba" gives "aabaa" and
    // returns 2.
    for (std::size_t hit; (hit = m_text.find(f, at)) != std::string::npos; at = hit + f.size(), ++count)
        result.append(m_text, at, hit - at).append(t);
    // m_text is untouched until here, so from and to may point into this string's own text.
    if (count) {
        result.append(m_text, at);
        m_text = std::move(result);
    }
    return count;
}

void CString::Format(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCSTR format, va_list args) {
    va_list copy;
    // The first vsnprintf only measures, and it uses up the list it reads, so it works on a copy
    // and args is kept for the second pass.
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        m_text.clear();
        return;
    }
    // The extra byte is for the terminator, which the resize below drops: "%d" with 42 needs 2,
    // gets 3 and ends with length 2.
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(needed));
    // The result is built apart and moved in last, so an argument may be this string's own text.
    m_text = std::move(out);
}

// Grows the text with zero bytes if needed but does not shrink it. The pointer holds only until
// the string is next changed in size.
LPSTR CString::GetBuffer(int minLength) {
    if (minLength > GetLength())
        m_text.resize(static_cast<std::size_t>(minLength));
    return m_text.data();
}

LPSTR CString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means up to the first zero byte: after GetBuffer(10) and writing "abc",
    // the text is cut to 3.
    if (newLength < 0)
        newLength = static_cast<int>(std::strlen(m_text.c_str()));
    // The smaller value wins, so a length past the buffer does not add bytes.
    m_text.resize(static_cast<std::size_t>(std::min(newLength, GetLength())));
}

CString operator+(const CString& a, const CString& b) {
    return CString(a.str() + b.str());
}
CString operator+(const CString& a, LPCSTR b) {
    return CString(a) += b;
}
CString operator+(LPCSTR a, const CString& b) {
    return CString(a) += b;
}
CString operator+(const CString& a, char b) {
    return CString(a) += b;
}
CString operator+(char a, const CString& b) {
    return CString(a) += b;
}

bool operator==(const CString& a, const CString& b) {
    return a.str() == b.str();
}
bool operator==(const CString& a, LPCSTR b) {
    return a.Compare(b) == 0;
}
bool operator==(LPCSTR a, const CString& b) {
    return b.Compare(a) == 0;
}
bool operator!=(const CString& a, const CString& b) {
    return !(a == b);
}
bool operator!=(const CString& a, LPCSTR b) {
    return !(a == b);
}
bool operator!=(LPCSTR a, const CString& b) {
    return !(a == b);
}
bool operator<(const CString& a, const CString& b) {
    // The other three orderings are derived from this one, so a change here carries over to them.
    return a.str() < b.str();
}
bool operator>(const CString& a, const CString& b) {
    return b < a;
}
bool operator<=(const CString& a, const CString& b) {
    return !(b < a);
}
bool operator>=(const CString& a, const CString& b) {
    return !(a < b);
}

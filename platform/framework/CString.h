// CString: the framework's text string, UTF-8 like the rest of the platform. Passing one
// through "..." (Format, printf) needs an explicit (LPCTSTR) cast: it is not a bare pointer.
#pragma once

#include "kernel/Types.h"

#include <cstdarg>
#include <string>
#include <string_view>

// Wraps one std::string, so copies are independent and memory is managed by that member. Lengths
// and indexes count bytes, not letters: an accented "é" takes two in UTF-8, and cutting between
// them leaves broken text.
class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    // A null pointer becomes the empty string, since std::string cannot be built from null.
    CString(LPCSTR text) : m_text(text ? text : "") {}
    CString(LPCSTR text, int length);
    CString(char ch, int repeat = 1);
    // Explicit, so a std::string does not turn into a CString unnoticed.
    explicit CString(std::string text) : m_text(std::move(text)) {}
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCSTR text);
    CString& operator=(char ch);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    // Checked access: an index equal to the length throws std::out_of_range, and so does a
    // negative one, which becomes a huge value in the cast.
    char GetAt(int index) const { return m_text.at(static_cast<std::size_t>(index)); }
    char operator[](int index) const { return GetAt(index); }
    // Overwrites an existing byte only; it cannot lengthen the string.
    void SetAt(int index, char ch) { m_text.at(static_cast<std::size_t>(index)) = ch; }

    // The pointer belongs to this string and is valid until the string is changed or destroyed, so
    // do not keep one taken from a temporary.
    operator LPCSTR() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    CString& operator+=(const CString& other);
    CString& operator+=(LPCSTR text);
    CString& operator+=(char ch);

    int Compare(LPCSTR other) const;
    int CompareNoCase(LPCSTR other) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    int Find(char ch, int start = 0) const;
    int Find(LPCSTR sub, int start = 0) const;
    int ReverseFind(char ch) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim();
    int Replace(char from, char to);
    int Replace(LPCSTR from, LPCSTR to);

    // The attribute makes the compiler check arguments against the format. The hidden object
    // pointer counts as argument 1, so the format is 2 and the values start at 3.
    void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    // The 0 says there are no values to check, as a va_list hides them; only the format itself is
    // examined.
    void FormatV(LPCSTR format, va_list args) __attribute__((format(printf, 2, 0)));

    // A writable buffer of at least `minLength` characters; ReleaseBuffer(-1) takes the
    // length up to the first NUL.
    LPSTR GetBuffer(int minLength);
    // Once the buffer has been written through the pointer, call ReleaseBuffer before using the
    // string in other ways.
    LPSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    std::string m_text;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCSTR b);
CString operator+(LPCSTR a, const CString& b);
// The char forms are needed: without them, adding a char would compete with pointer arithmetic on
// the LPCSTR conversion and be ambiguous.
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

bool operator==(const CString& a, const CString& b);
// The LPCSTR forms make comparison with a literal compare text. Without them the call would be
// ambiguous with the built-in comparison of two pointers.
bool operator==(const CString& a, LPCSTR b);
bool operator==(LPCSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCSTR b);
bool operator!=(LPCSTR a, const CString& b);
// Ordering is declared for two CStrings only, so wrap a literal in CString first.
bool operator<(const CString& a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);

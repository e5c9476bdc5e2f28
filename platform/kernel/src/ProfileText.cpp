// Line-preserving reading and editing of profile text.
#include "ProfileText.h"

#include <algorithm>
#include <cctype>

namespace platform::profile {

namespace {

struct Line {
    std::string body; // without its line end
    std::string end;  // "\r\n", "\n" or "" (last line without one)
};

// Loses nothing, so joinLines gives back the same bytes: "a\r\nb" becomes "a" with "\r\n" and "b"
// with no end. A text that ends in a newline yields no extra empty line.
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back({std::string(text.substr(start)), ""});
            break;
        }
        std::size_t bodyEnd = newline;
        // Only a '\r' directly before the newline belongs to the line end; one elsewhere stays in
        // the body.
        if (bodyEnd > start && text[bodyEnd - 1] == '\r')
            --bodyEnd;
        lines.push_back({std::string(text.substr(start, bodyEnd - start)),
                         std::string(text.substr(bodyEnd, newline + 1 - bodyEnd))});
        start = newline + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<Line>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line.body + line.end;
    return text;
}

// The result is a view into the argument, so it must not outlive the text it came from.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Compares without regard to case. Both ranges are given in full, so names of different length are
// unequal. The casts matter because tolower is undefined for negative char values.
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The section a header line opens, if it is one.
std::optional<std::string_view> headerName(std::string_view body) {
    // Text after the first ']' is ignored and a missing ']' is tolerated: "[ Main ] x" and "[Main"
    // both open "Main".
    std::string_view t = trim(body);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    t.remove_prefix(1);
    auto close = t.find(']');
    return trim(close == std::string_view::npos ? t : t.substr(0, close));
}

// The key a line sets, if it is a key line.
std::optional<std::string_view> keyName(std::string_view body) {
    std::string_view t = trim(body);
    // Comment lines are left out even when they contain '=', so ";a=1" never matches key "a".
    if (t.empty() || t.front() == ';')
        return std::nullopt;
    auto equals = t.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return trim(t.substr(0, equals));
}

// Lets edit put a new key ahead of the blank lines that close a section.
bool isBlank(const Line& line) {
    return trim(line.body).empty();
}

// Lines [first, last) of the first section named `section`: its header is first - 1.
struct Range {
    std::size_t first;
    std::size_t last;
};

// Only the first section of a name counts; a later one with the same name is neither merged nor
// searched. For "[A]", "x=1", "[B]" the range of A is first 1, last 2.
std::optional<Range> findSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = headerName(lines[i].body);
        if (!name || !sameName(*name, trim(section)))
            continue;
        std::size_t end = i + 1;
        // The section runs to the next header of whatever name, or to the end of the text.
        while (end < lines.size() && !headerName(lines[end].body))
            ++end;
        return Range{i + 1, end};
    }
    return std::nullopt;
}

// Returns an index into all the lines, not one relative to the range. Of duplicate keys the first
// wins.
std::optional<std::size_t> findKey(const std::vector<Line>& lines, Range range, std::string_view key) {
    for (std::size_t i = range.first; i < range.last; ++i) {
        auto name = keyName(lines[i].body);
        if (name && sameName(*name, trim(key)))
            return i;
    }
    return std::nullopt;
}

// The first line end found stands for the whole file, so added lines match it. An empty text, or a
// single line without an end, gets "\r\n".
std::string fileLineEnd(const std::vector<Line>& lines) {
    for (const auto& line : lines)
        if (!line.end.empty())
            return line.end;
    return "\r\n";
}

// Inserts a line before `at`, giving the line before it a line end if it had none.
void insertLine(std::vector<Line>& lines, std::size_t at, std::string body, const std::string& end) {
    // Without this the new text would run on from the last line: adding y=2 after an unterminated
    // "x=1" would give "x=1y=2".
    if (at > 0 && lines[at - 1].end.empty())
        lines[at - 1].end = end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(body), end});
}

} // namespace

// All changes work on the split lines, and lines not concerned are joined back as they were.
// Deleting something that is absent returns the text unchanged, which the caller compares to skip
// the write.
std::string edit(std::string_view text, std::string_view section, const char* key, const char* value) {
    std::vector<Line> lines = splitLines(text);
    std::string end = fileLineEnd(lines);
    auto range = findSection(lines, section);

    if (!key) {
        // The range starts after the header, so first - 1 takes the header out along with its
        // lines, including comments and blanks up to the next header.
        if (range)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                        lines.begin() + static_cast<std::ptrdiff_t>(range->last));
        return joinLines(lines);
    }
    if (!value) {
        if (range)
            if (auto at = findKey(lines, *range, key))
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
        return joinLines(lines);
    }
    if (!range) {
        // The size is read again for the second call, so the key lands after the new header. An
        // empty text with section A, key k and value v becomes "[A]\r\nk=v\r\n".
        insertLine(lines, lines.size(), "[" + std::string(section) + "]", end);
        insertLine(lines, lines.size(), std::string(key) + "=" + value, end);
        return joinLines(lines);
    }
    if (auto at = findKey(lines, *range, key)) {
        std::string& body = lines[*at].body;
        // Everything up to the first '=' is kept, so the key's spelling and spacing survive: "Key
        // = old" set to "new" becomes "Key =new".
        body = body.substr(0, body.find('=') + 1) + value;
        return joinLines(lines);
    }
    // The new key goes after the last line that is not blank, so the gap before the next header
    // stays. For "[A]", "x=1", "", "[B]" it is inserted at index 2, before the blank line. A
    // section with no such line gets it right under the header.
    std::size_t after = range->first;
    for (std::size_t i = range->first; i < range->last; ++i)
        if (!isBlank(lines[i]))
            after = i + 1;
    insertLine(lines, after, std::string(key) + "=" + value, end);
    return joinLines(lines);
}

std::optional<std::string> lookup(std::string_view text, std::string_view section, std::string_view key) {
    std::vector<Line> lines = splitLines(text);
    auto range = findSection(lines, section);
    if (!range)
        return std::nullopt;
    auto at = findKey(lines, *range, key);
    if (!at)
        return std::nullopt;
    std::string_view body = lines[*at].body;
    // The split is at the first '=', so the value itself may contain more of them.
    std::string_view value = trim(body.substr(body.find('=') + 1));
    // The quotes must match and be two separate characters, so a lone quote is kept. Blanks inside
    // the quotes survive because trimming came first.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Names come in file order, and a section that appears twice is listed twice. They are copied into
// strings because the views point into lines that do not outlive the loop.
std::vector<std::string> sectionNames(std::string_view text) {
    std::vector<std::string> names;
    for (const auto& line : splitLines(text))
        if (auto name = headerName(line.body))
            names.emplace_back(*name);
    return names;
}

// Lists the keys of the first section of that name, in file order and with duplicates. An unknown
// section gives an empty list.
std::vector<std::string> keyNames(std::string_view text, std::string_view section) {
    std::vector<Line> lines = splitLines(text);
    std::vector<std::string> names;
    if (auto range = findSection(lines, section))
        for (std::size_t i = range->first; i < range->last; ++i)
            if (auto name = keyName(lines[i].body))
                names.emplace_back(*name);
    return names;
}

} // namespace platform::profile

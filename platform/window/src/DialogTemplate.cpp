// Reading dialog templates from their text form.
#include "window/DialogTemplate.h"

#include "controls/ControlStyles.h"
#include "window/Dialog.h"
#include "window/Window.h"

#include <cctype>
#include <charconv>
#include <unordered_map>

namespace platform {

// Turns the text of a dialog template into a DialogTemplate, or into an error with a line number.
// parseDialogTemplate walks the text line by line through the stages header, options and controls,
// and gives each line that is not blank or a comment to a LineReader, which holds one token of
// lookahead over a Lexer. The readers throw Fail at the first thing they cannot accept, and
// parseDialogTemplate alone catches it. Style expressions look each word up in the table of
// styleByName before they try it as a number.
std::optional<DWORD> styleByName(std::string_view name) {
// The # operator takes the argument unexpanded, so the key is the style's name as written while
// the second n becomes its value.
#define STYLE(n)                                                                                             \
    { #n, n }
    static const std::unordered_map<std::string_view, DWORD> names = {
        STYLE(WS_OVERLAPPED),
        STYLE(WS_POPUP),
        STYLE(WS_CHILD),
        STYLE(WS_MINIMIZE),
        STYLE(WS_VISIBLE),
        STYLE(WS_DISABLED),
        STYLE(WS_CLIPSIBLINGS),
        STYLE(WS_CLIPCHILDREN),
        STYLE(WS_MAXIMIZE),
        STYLE(WS_CAPTION),
        STYLE(WS_BORDER),
        STYLE(WS_DLGFRAME),
        STYLE(WS_VSCROLL),
        STYLE(WS_HSCROLL),
        STYLE(WS_SYSMENU),
        STYLE(WS_THICKFRAME),
        STYLE(WS_GROUP),
        STYLE(WS_TABSTOP),
        STYLE(WS_MINIMIZEBOX),
        STYLE(WS_MAXIMIZEBOX),
        STYLE(WS_EX_DLGMODALFRAME),
        STYLE(WS_EX_TOPMOST),
        STYLE(WS_EX_WINDOWEDGE),
        STYLE(WS_EX_CLIENTEDGE),
        STYLE(WS_EX_CONTROLPARENT),
        STYLE(WS_EX_STATICEDGE),
        STYLE(WS_EX_APPWINDOW),
        STYLE(DS_ABSALIGN),
        STYLE(DS_SYSMODAL),
        STYLE(DS_3DLOOK),
        STYLE(DS_SETFONT),
        STYLE(DS_MODALFRAME),
        STYLE(DS_SETFOREGROUND),
        STYLE(DS_CENTER),
        STYLE(SS_LEFT),
        STYLE(SS_CENTER),
        STYLE(SS_RIGHT),
        STYLE(SS_ICON),
        STYLE(SS_BLACKRECT),
        STYLE(SS_GRAYRECT),
        STYLE(SS_WHITERECT),
        STYLE(SS_BLACKFRAME),
        STYLE(SS_GRAYFRAME),
        STYLE(SS_WHITEFRAME),
        STYLE(SS_SIMPLE),
        STYLE(SS_LEFTNOWORDWRAP),
        STYLE(SS_OWNERDRAW),
        STYLE(SS_BITMAP),
        STYLE(SS_ETCHEDFRAME),
        STYLE(SS_NOPREFIX),
        STYLE(SS_NOTIFY),
        STYLE(SS_CENTERIMAGE),
        STYLE(SS_SUNKEN),
        STYLE(BS_PUSHBUTTON),
        STYLE(BS_DEFPUSHBUTTON),
        STYLE(BS_CHECKBOX),
        STYLE(BS_AUTOCHECKBOX),
        STYLE(BS_RADIOBUTTON),
        STYLE(BS_GROUPBOX),
        STYLE(BS_AUTORADIOBUTTON),
        STYLE(BS_OWNERDRAW),
        STYLE(ES_LEFT),
        STYLE(ES_CENTER),
        STYLE(ES_RIGHT),
        STYLE(ES_MULTILINE),
        STYLE(ES_AUTOVSCROLL),
        STYLE(ES_AUTOHSCROLL),
        STYLE(ES_NOHIDESEL),
        STYLE(ES_READONLY),
        STYLE(ES_WANTRETURN),
    };
#undef STYLE
    auto it = names.find(name);
    // An unknown name gives nullopt and not 0, because 0 is the true value of styles such as
    // WS_OVERLAPPED, SS_LEFT and ES_LEFT.
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

namespace {

// Splits one line into tokens: quoted strings, words, numbers, and the marks , |.
class Lexer {
public:
    explicit Lexer(std::string_view line) : m_line(line) {}

    enum class Kind { End, String, Word, Comma, Bar, Error };
    struct Token {
        Kind kind = Kind::End;
        std::string text;
    };

    // Reads the token at m_pos and moves past it. At the end of the line each further call gives
    // End again, so callers may ask once too often.
    Token next() {
        while (m_pos < m_line.size() && std::isspace(static_cast<unsigned char>(m_line[m_pos])))
            ++m_pos;
        if (m_pos >= m_line.size())
            return {};
        char c = m_line[m_pos];
        if (c == ',') {
            ++m_pos;
            return {Kind::Comma, ","};
        }
        if (c == '|') {
            ++m_pos;
            return {Kind::Bar, "|"};
        }
        if (c == '"')
            return readString();
        // A word runs up to white space, a comma, a bar or a quote, so WS_CHILD|WS_VISIBLE gives
        // three tokens without any spaces. Signs and digits stay in the word; parseNumber decides
        // later whether it is a number.
        std::size_t start = m_pos;
        while (m_pos < m_line.size() && !std::isspace(static_cast<unsigned char>(m_line[m_pos])) &&
               m_line[m_pos] != ',' && m_line[m_pos] != '|' && m_line[m_pos] != '"')
            ++m_pos;
        return {Kind::Word, std::string(m_line.substr(start, m_pos - start))};
    }

private:
    // Reads from the opening quote to the closing one and returns the text with its escapes
    // resolved. Line ends inside a text must be written as \n, since the lexer sees one line only.
    Token readString() {
        std::string out;
        ++m_pos;
        while (m_pos < m_line.size()) {
            char c = m_line[m_pos++];
            if (c == '"') {
                // A doubled quote stands for one quote and does not end the string: "say ""hi"""
                // gives say "hi".
                if (m_pos < m_line.size() && m_line[m_pos] == '"') {
                    out += '"';
                    ++m_pos;
                    continue;
                }
                return {Kind::String, out};
            }
            if (c == '\\' && m_pos < m_line.size()) {
                char e = m_line[m_pos++];
                switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                default:
                    out += e;
                    break;
                }
                continue;
            }
            out += c;
        }
        return {Kind::Error, "unterminated string"};
    }

    // A view, not a copy: the template text must outlive the lexer. Tokens own their text.
    std::string_view m_line;
    std::size_t m_pos = 0;
};

// The whole word must be a number, in decimal or with 0x in hexadecimal, with an optional minus in
// front: -0x10 gives -16, while 12a and a lone 0x give nullopt.
std::optional<long> parseNumber(const std::string& word) {
    std::string_view s = word;
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        // from_chars does not accept the 0x prefix, even in base 16, so it is cut off first.
        s.remove_prefix(2);
    }
    long value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The end check rejects trailing characters, and ec reports a word without digits or a value
    // that does not fit a long.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return negative ? -value : value;
}

// Thrown by the readers with the message alone; parseDialogTemplate adds the line number.
struct Fail {
    std::string message;
};

class LineReader {
public:
    // Loads the first token at once, so that atEnd and peek have something to look at before the
    // first take.
    explicit LineReader(std::string_view line) : m_lexer(line) { m_token = m_lexer.next(); }

    bool atEnd() const { return m_token.kind == Lexer::Kind::End; }
    const Lexer::Token& peek() const { return m_token; }
    // Hands out the current token and reads the next. A lexer error is thrown when its token is
    // taken, not when it is only looked ahead at.
    Lexer::Token take() {
        auto t = m_token;
        m_token = m_lexer.next();
        if (t.kind == Lexer::Kind::Error)
            throw Fail{t.text};
        return t;
    }
    void comma() {
        if (take().kind != Lexer::Kind::Comma)
            throw Fail{"expected ','"};
    }
    long number() {
        auto t = take();
        auto n = t.kind == Lexer::Kind::Word ? parseNumber(t.text) : std::nullopt;
        if (!n)
            throw Fail{"expected a number, found '" + t.text + "'"};
        return *n;
    }
    std::string string() {
        auto t = take();
        if (t.kind != Lexer::Kind::String)
            throw Fail{"expected a quoted string"};
        return t.text;
    }
    // Style words joined by |, each maybe preceded by NOT. Returns (set, cleared).
    std::pair<DWORD, DWORD> styles() {
        // NOT applies to the one word after it: WS_BORDER | NOT WS_VISIBLE | 0x2 returns WS_BORDER
        // | 2 as set and WS_VISIBLE as cleared.
        DWORD set = 0, cleared = 0;
        for (;;) {
            auto t = take();
            bool negate = false;
            if (t.kind == Lexer::Kind::Word && t.text == "NOT") {
                negate = true;
                t = take();
            }
            if (t.kind != Lexer::Kind::Word)
                throw Fail{"expected a style"};
            std::optional<DWORD> value = styleByName(t.text);
            if (!value)
                if (auto n = parseNumber(t.text))
                    value = static_cast<DWORD>(*n);
            if (!value)
                throw Fail{"unknown style '" + t.text + "'"};
            (negate ? cleared : set) |= *value;
            // The token after the last style stays in m_token, so the caller can go on with its
            // comma or the end of the line.
            if (m_token.kind != Lexer::Kind::Bar)
                return {set, cleared};
            take();
        }
    }

private:
    Lexer m_lexer;
    Lexer::Token m_token;
};

// Reads what follows CONTROL in fixed order: text, id, class, styles, x, y, cx, cy and, if the
// line goes on, extended styles.
DialogItemTemplate parseControl(LineReader& in) {
    DialogItemTemplate item;
    auto text = in.take();
    if (text.kind == Lexer::Kind::String)
        item.text = text.text;
    else if (text.kind == Lexer::Kind::Word && parseNumber(text.text))
        item.text = "#" + std::to_string(*parseNumber(text.text));
    else
        throw Fail{"expected the control's text"};
    in.comma();
    item.id = static_cast<int>(in.number());
    in.comma();
    item.className = in.string();
    in.comma();
    auto [set, cleared] = in.styles();
    // Controls are visible children unless told otherwise. Clearing comes last, so NOT WS_VISIBLE
    // takes away the default, and a NOT wins over the same style set elsewhere in the line.
    item.style = ((WS_CHILD | WS_VISIBLE) | set) & ~cleared;
    in.comma();
    item.x = static_cast<int>(in.number());
    in.comma();
    item.y = static_cast<int>(in.number());
    in.comma();
    item.cx = static_cast<int>(in.number());
    in.comma();
    item.cy = static_cast<int>(in.number());
    if (!in.atEnd()) {
        in.comma();
        item.exStyle = in.styles().first;
    }
    return item;
}

} // namespace

// Returns the template, or nullopt at the first bad line. The error is written only on failure,
// and its pointer may be null.
std::optional<DialogTemplate> parseDialogTemplate(std::string_view text, TemplateError* error) {
    DialogTemplate result;
    enum class Stage { Header, Options, Controls, Done } stage = Stage::Header;
    int lineNo = 0;
    try {
        std::size_t pos = 0;
        // Reading stops at END; text after that line is not looked at.
        while (pos < text.size() && stage != Stage::Done) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            // Without a final line break, end is text.size(), so pos goes one past it and the loop
            // ends.
            pos = end + 1;
            // Blank and comment lines count too, so the number matches the line in the text, from
            // 1.
            ++lineNo;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            std::size_t first = line.find_first_not_of(" \t");
            // Only a line that starts with // is a comment; after a statement the marks would be
            // read as tokens.
            if (first == std::string_view::npos || line.substr(first, 2) == "//")
                continue;
            LineReader in(line);
            switch (stage) {
            // A header looks like 101 DIALOG 0, 0, 186, 95: id, keyword, x, y, width and height.
            case Stage::Header: {
                result.id = static_cast<int>(in.number());
                auto keyword = in.take();
                if (keyword.text != "DIALOG" && keyword.text != "DIALOGEX")
                    throw Fail{"expected DIALOG"};
                result.x = static_cast<int>(in.number());
                in.comma();
                result.y = static_cast<int>(in.number());
                in.comma();
                result.cx = static_cast<int>(in.number());
                in.comma();
                result.cy = static_cast<int>(in.number());
                stage = Stage::Options;
                break;
            }
            // These statements may come in any order or be left out, and a repeated one replaces
            // the earlier value. Only BEGIN or { leads on to the controls.
            case Stage::Options: {
                // Held by value, because keyword refers to its text while the reader moves on.
                const Lexer::Token statement = in.take();
                const std::string& keyword = statement.text;
                if (keyword == "STYLE")
                    result.style = in.styles().first;
                else if (keyword == "EXSTYLE")
                    result.exStyle = in.styles().first;
                else if (keyword == "CAPTION")
                    result.caption = in.string();
                else if (keyword == "FONT") {
                    result.fontPoints = static_cast<int>(in.number());
                    in.comma();
                    result.fontName = in.string();
                } else if (keyword == "BEGIN" || keyword == "{")
                    stage = Stage::Controls;
                else
                    throw Fail{"unknown statement '" + keyword + "'"};
                break;
            }
            case Stage::Controls: {
                const Lexer::Token statement = in.take();
                const std::string& keyword = statement.text;
                if (keyword == "END" || keyword == "}")
                    stage = Stage::Done;
                else if (keyword == "CONTROL")
                    result.items.push_back(parseControl(in));
                else
                    throw Fail{"unknown statement '" + keyword + "'"};
                break;
            }
            case Stage::Done:
                break;
            }
            // Each statement must use up its line, so leftovers are an error and not silently
            // dropped.
            if (stage != Stage::Done && !in.atEnd())
                throw Fail{"unexpected '" + in.peek().text + "'"};
        }
        // Reached when the text runs out early. Empty text ends here as well, with line number 0.
        if (stage != Stage::Done)
            throw Fail{"missing END"};
    } catch (const Fail& fail) {
        if (error)
            *error = {lineNo, fail.message};
        return std::nullopt;
    }
    return result;
}

} // namespace platform

/*
 * Looks up and edits values in INI text, working on whole lines and leaving the layout alone.
 * NextLine cuts the text into lines and Classify tells what each one is; Index and SetValue both
 * run on this pair, so they agree on which entry a key means. Index copies the values into maps
 * once, while SetValue keeps no state and returns a new text, with the value replaced in place or
 * a line added through InsertAfter or AppendSection. SetValue does not check its names, so
 * IsWritable has to be asked first.
 */
#include "infra/ini_text.h"

namespace ini {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultLineEnd = "\n";

// One line: its content is [begin, end), its line ending [end, next).
struct Line {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;

    bool HasEnding() const { return next > end; }
};

enum class Kind { Blank, Comment, Header, Entry, Other };

// The views point into the line that was classified, so they last only as long as the text behind
// it.
struct Classified {
    Kind kind = Kind::Other;
    std::string_view name;    // header name or entry key
    std::string_view value;   // entry value, trimmed
    size_t value_offset = 0;  // where the value starts in the line
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// ASCII only, whatever locale the process runs in.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = Lower(c);
    return lower;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// Without this skip, a header on the first line would start with the mark's bytes instead of '['
// and would not be recognised.
size_t FirstLineStart(std::string_view text) {
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

// The line starting at `pos`; false at the end of the text.
bool NextLine(std::string_view text, size_t pos, Line& line) {
    if (pos >= text.size()) return false;
    line.begin = pos;
    line.end = text.find_first_of("\r\n", pos);
    if (line.end == std::string_view::npos) line.end = text.size();
    line.next = line.end;
    if (line.end < text.size()) {
        const bool crlf =
            text[line.end] == '\r' && line.end + 1 < text.size() && text[line.end + 1] == '\n';
        line.next = line.end + (crlf ? 2 : 1);
    }
    return true;
}

Classified Classify(std::string_view content) {
    Classified line;
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty()) {
        line.kind = Kind::Blank;
    } else if (trimmed.front() == ';' || trimmed.front() == '#') {
        line.kind = Kind::Comment;
    } else if (trimmed.front() == '[') {
        // Without a ']' the line stays Other, even if it contains '=': "[a=b" is not an entry.
        const size_t close = trimmed.find(']');
        if (close != std::string_view::npos) {
            line.kind = Kind::Header;
            line.name = Trim(trimmed.substr(1, close - 1));
        }
    } else if (const size_t equals = content.find('='); equals != std::string_view::npos) {
        line.kind = Kind::Entry;
        line.name = Trim(content.substr(0, equals));
        // The offset counts from the start of the untrimmed line, so SetValue can add it to the
        // line's position in the text. In "key =  5" the '=' is at 4 and the offset moves from 5
        // to 7.
        line.value_offset = equals + 1;
        while (line.value_offset < content.size() && IsBlank(content[line.value_offset])) {
            ++line.value_offset;
        }
        line.value = Trim(content.substr(equals + 1));
    }
    return line;
}

std::string_view Content(std::string_view text, const Line& line) {
    return text.substr(line.begin, line.end - line.begin);
}

std::string_view Ending(std::string_view text, const Line& line) {
    return text.substr(line.end, line.next - line.end);
}

std::string_view FirstLineEnd(std::string_view text) {
    Line line;
    for (size_t pos = FirstLineStart(text); NextLine(text, pos, line); pos = line.next) {
        if (line.HasEnding()) return Ending(text, line);
    }
    return kDefaultLineEnd;
}

bool HasAny(std::string_view text, std::string_view bytes) {
    for (char c : text) {
        if (bytes.find(c) != std::string_view::npos) return true;
    }
    return false;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

// TEXT with ADDED put after LINE (which gets the line ending it lacked).
std::string InsertAfter(std::string_view text, const Line& line, std::string_view added) {
    const std::string_view ending = line.HasEnding() ? Ending(text, line) : FirstLineEnd(text);
    std::string out(text.substr(0, line.next));
    if (!line.HasEnding()) out += ending;
    out += added;
    out += ending;
    out += text.substr(line.next);
    return out;
}

std::string AppendSection(std::string_view text, std::string_view section, std::string_view entry) {
    std::string_view ending = FirstLineEnd(text);
    Line line;
    Line last;
    bool any = false;
    for (size_t pos = FirstLineStart(text); NextLine(text, pos, line); pos = line.next) {
        last = line;
        any = true;
    }
    // The last line's own ending wins over the first one found, so a file with mixed endings goes
    // on as it stopped.
    if (any && last.HasEnding()) ending = Ending(text, last);
    std::string out(text);
    if (any && !last.HasEnding()) out += ending;
    out += '[';
    out += section;
    out += ']';
    out += ending;
    out += entry;
    out += ending;
    return out;
}

}  // namespace

Index::Index(std::string_view text) {
    // Stays null until the first header, which is how entries before it are dropped.
    std::unordered_map<std::string, std::string>* current = nullptr;
    Line line;
    for (size_t pos = FirstLineStart(text); NextLine(text, pos, line); pos = line.next) {
        const Classified parsed = Classify(Content(text, line));
        if (parsed.kind == Kind::Header) {
            // A repeated header finds the map made earlier, so the parts of a section merge. A
            // section without entries is stored too.
            current = &sections_[LowerCase(parsed.name)];
        } else if (parsed.kind == Kind::Entry && current && !parsed.name.empty()) {
            // try_emplace leaves an existing key alone, so the first entry in the file counts.
            current->try_emplace(LowerCase(parsed.name), parsed.value);
        }
    }
}

std::optional<std::string> Index::Find(std::string_view section, std::string_view key) const {
    auto found_section = sections_.find(LowerCase(Trim(section)));
    if (found_section == sections_.end()) return std::nullopt;
    auto found_key = found_section->second.find(LowerCase(Trim(key)));
    if (found_key == found_section->second.end()) return std::nullopt;
    return found_key->second;
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
    // The length is given because the literal contains a NUL, at which a plain construction would
    // stop.
    constexpr std::string_view kLineBreakOrNul("\r\n\0", 3);
    if (HasAny(section, kLineBreakOrNul) || HasAny(key, kLineBreakOrNul) ||
        HasAny(value, kLineBreakOrNul)) {
        return false;
    }
    // The remaining tests use the trimmed names, since SetValue trims them before writing; a key
    // such as " ;x" would otherwise pass and read back as a comment.
    const std::string_view name = Trim(section);
    const std::string_view entry = Trim(key);
    if (name.empty() || name.find(']') != std::string_view::npos) return false;
    if (entry.empty() || entry.find('=') != std::string_view::npos) return false;
    return entry.front() != '[' && entry.front() != ';' && entry.front() != '#';
}

std::string SetValue(std::string_view text, std::string_view section_in, std::string_view key_in,
                     std::string_view value_in) {
    const std::string_view section = Trim(section_in);
    const std::string_view key = Trim(key_in);
    // Only leading blanks are dropped here; trailing ones are written, though a later read trims
    // them.
    const std::string_view value = WithoutLeadingBlanks(value_in);

    bool in_section = false;   // in a section of the name
    bool found = false;        // a section of the name was seen
    bool first_ended = false;  // the first section of the name lies behind
    Line anchor;               // the line a new entry of the section follows
    Line line;
    for (size_t pos = FirstLineStart(text); NextLine(text, pos, line); pos = line.next) {
        const Classified parsed = Classify(Content(text, line));
        if (parsed.kind == Kind::Header) {
            const bool named = SameName(parsed.name, section);
            // Tested before `found` is updated, so the first header of the name does not end its
            // own part.
            if (found) first_ended = true;  // any header ends the first part
            if (named && !found) anchor = line;
            found = found || named;
            in_section = named;
            continue;
        }
        if (!in_section) continue;
        if (parsed.kind == Kind::Entry && SameName(parsed.name, key)) {
            // Keeps the key, the '=' and the blanks after it, and replaces the rest up to the line
            // ending, trailing blanks included: "a = 1  " set to 2 becomes "a = 2".
            std::string out(text.substr(0, line.begin + parsed.value_offset));
            out += value;
            out += text.substr(line.end);
            return out;
        }
        // Blank lines and comments do not move the anchor, so a new entry goes above the gap
        // before the next header. Later parts of the section are still searched for the key, but
        // they do not move it either.
        if (!first_ended && (parsed.kind == Kind::Entry || parsed.kind == Kind::Other)) {
            anchor = line;
        }
    }

    std::string entry(key);
    entry += '=';
    entry += value;
    if (found) return InsertAfter(text, anchor, entry);
    return AppendSection(text, section, entry);
}

}  // namespace ini

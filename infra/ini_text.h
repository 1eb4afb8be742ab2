#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The text of an INI file as the profile reader and the profile writer both
// see it, line by line. Lines end in CR LF, LF or a lone CR; a UTF-8 byte
// order mark before the first line is not part of it. After blanks and tabs
// are trimmed a line is
//   - blank, or a comment (starting with ';' or '#');
//   - a section header: '[' up to the first ']', the name trimmed (text after
//     the ']' is ignored). A '[' without a ']' is no header;
//   - an entry: a key, '=', a value (both trimmed; the first '=' splits);
//   - anything else (notes, a header without its bracket, NUL bytes): a line
//     that belongs to no key.
// Section and key names compare without regard to ASCII case; all sections
// of one name are one section, and of a key's entries the first one in the
// file counts. Entries before the first header belong to no section.
namespace ini {

// The value of every key of every section, for reads.
class Index {
public:
    explicit Index(std::string_view text);
    // The value as written in the file (trimmed, quotes kept); nothing when
    // the section or the key is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // Lower-case section name -> lower-case key -> value.
    using Sections = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;
    const Sections& sections() const { return sections_; }

private:
    Sections sections_;
};

// Whether a write of these names and this value keeps its meaning: no line
// breaks or NUL bytes anywhere, no ']' in the section name, no '=' in the
// key, a key that does not read as a header or a comment, and names that are
// not empty.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value);

// TEXT with key=value written into SECTION: the value part of the key's line
// is replaced; a missing key is added after the last entry or note of the
// section's first part (right after its header when it has none); a missing
// section is
// added at the end with the key. Every other byte stays as it was; added
// lines end as the line before them (else as the file's first line, else in
// LF). Leading blanks of the value are not written (they would not be read).
// The names must be IsWritable.
std::string SetValue(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value);

}  // namespace ini

/*
 * Turns a capture into CSV text and back. Writing emits the magic line, the "# " header lines, the
 * column line and the rows; parsing walks the same sequence and stops at the first thing that does
 * not fit, returning a message instead of a capture. The file functions add only opening, size and
 * write checks around the text functions. Writer and parser share the magic line, the time
 * column's title and the gain table, so a change to one of these also changes which files load.
 */
#include "diag/scope_csv.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "controller/axes.h"

namespace {

constexpr const char* kTimeColumn = "time (s)";

// The header's keys, in the order they are written.
struct GainKey {
    const char* key;
    int32_t AxisGains::*field;
};
// The parser compares these keys by position, so renaming or reordering an entry makes files
// written before the change fail to load.
constexpr GainKey kGainKeys[] = {
    {"P", &AxisGains::p},
    {"D", &AxisGains::d},
    {"I", &AxisGains::i},
    {"I Limit", &AxisGains::i_limit},
    {"Velocity", &AxisGains::velocity},
    {"Acceleration", &AxisGains::acceleration},
    {"Jerk", &AxisGains::jerk},
};

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    // getline yields no cell after a final comma, so the empty one is added here. "# title," thus
    // gives two cells, and a capture without a title still passes the cell count in
    // ReadHeaderLine.
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

// The whole cell is one finite number.
std::optional<double> CellNumber(const std::string& cell) {
    if (cell.empty()) return std::nullopt;
    const char* begin = cell.c_str();
    char* end = nullptr;
    // strtod sets errno only on failure, so an old value must be cleared first. The end pointer
    // catches trailing text such as "12x", and isfinite refuses "nan" and "inf", which strtod
    // accepts.
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end != begin + cell.size() || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> CellInt(const std::string& cell) {
    const std::optional<double> value = CellNumber(cell);
    // Fractions are refused rather than rounded, and the range test comes before the cast, which
    // is undefined for a double outside int32_t.
    if (!value || *value != std::floor(*value) || std::fabs(*value) > 2147483647.0) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

int AxisOfName(const std::string& name) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        if (name == kAxisNames[axis]) return axis;
    }
    return -1;
}

CsvLoad Refuse(const std::string& why) { return {std::nullopt, why}; }

// One "# key,..." header line into the context; false when it is not one.
bool ReadHeaderLine(const std::vector<std::string>& cells, CaptureContext& context) {
    if (cells.size() < 2) return false;
    // The caller passes only lines that start with "# ", so the first cell has at least the two
    // characters skipped here.
    const std::string key = cells[0].substr(2);
    if (key == "program") {
        context.program_version = cells[1];
    } else if (key == "board serial") {
        context.board_serial = cells[1];
    } else if (key == "axis") {
        context.axis = AxisOfName(cells[1]);
        return context.axis >= 0;
    } else if (key == "units") {
        context.units = cells[1];
    } else if (key == "sample period (ms)") {
        const std::optional<int32_t> period = CellInt(cells[1]);
        if (!period || *period < 1) return false;
        context.sample_period_ms = *period;
    } else if (key == "gains") {
        // One cell for the key and a name and value per gain: seven gains make 15 cells, gain g
        // having its name at 1 + 2g and its value at 2 + 2g.
        if (cells.size() != 1 + 2 * std::size(kGainKeys)) return false;
        for (size_t g = 0; g < std::size(kGainKeys); ++g) {
            const std::optional<int32_t> value = CellInt(cells[2 + 2 * g]);
            if (cells[1 + 2 * g] != kGainKeys[g].key || !value) return false;
            context.gains.*kGainKeys[g].field = *value;
        }
    } else if (key == "title") {
        return true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string ScopeCaptureCsv(const ScopeCapture& capture) {
    const CaptureContext& c = capture.context;
    std::ostringstream out;
    out << kScopeCsvMagic << "\n";
    out << "# title," << capture.title << "\n";
    out << "# program," << c.program_version << "\n";
    out << "# board serial," << c.board_serial << "\n";
    out << "# axis," << (IsAxis(c.axis) ? kAxisNames[c.axis] : "X") << "\n";
    out << "# units," << c.units << "\n";
    out << "# sample period (ms)," << c.sample_period_ms << "\n";
    out << "# gains";
    for (const GainKey& g : kGainKeys) out << "," << g.key << "," << c.gains.*g.field;
    out << "\n" << kTimeColumn;
    for (const std::string& name : capture.names) out << "," << name;
    out << "\n";
    // Nine significant digits are enough to restore a float exactly, and they keep whole
    // milliseconds in times up to 999999.999 s.
    out.precision(9);
    for (size_t i = 0; i < capture.times_s.size(); ++i) {
        out << capture.times_s[i];
        for (const std::vector<float>& trace : capture.values) out << "," << trace[i];
        out << "\n";
    }
    return out.str();
}

bool WriteScopeCsv(const std::string& path, const ScopeCapture& capture) {
    // Binary mode keeps "\n" as it is on every platform; a "\r" before it would stay in the line
    // when read and fail the comparison with the magic line.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << ScopeCaptureCsv(capture);
    // Closing flushes the buffered text, so a full disk shows in the stream state tested next.
    file.close();
    return static_cast<bool>(file);
}

CsvLoad ParseScopeCsv(const std::string& text) {
    if (text.size() > kScopeCsvMaxBytes) return Refuse("The file is too large for a capture.");
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kScopeCsvMagic) {
        return Refuse("The file is not a stagetune scope capture.");
    }
    ScopeCapture capture;
    size_t line_number = 1;
    // Header lines may come in any order or be absent, in which case the context keeps its
    // defaults. The first line without "# " ends the loop and is kept in `line` as the column
    // line.
    while (std::getline(in, line)) {
        ++line_number;
        if (line.rfind("# ", 0) != 0) break;
        if (!ReadHeaderLine(SplitCsv(line), capture.context)) {
            return Refuse("Line " + std::to_string(line_number) + " is not a capture header.");
        }
        // The title is taken from the raw line after the eight characters of "# title,", because
        // splitting would cut it at a comma.
        if (line.rfind("# title,", 0) == 0) capture.title = line.substr(8);
    }
    std::vector<std::string> columns = SplitCsv(line);
    if (columns.size() < 2 || columns[0] != kTimeColumn) {
        return Refuse("The file has no column line \"time (s),...\".");
    }
    capture.names.assign(columns.begin() + 1, columns.end());
    capture.values.resize(capture.names.size());
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty()) continue;
        const std::vector<std::string> cells = SplitCsv(line);
        const std::string where = "Line " + std::to_string(line_number);
        // Equal counts guarantee a value for every trace, which the numbers[t + 1] access below
        // relies on.
        if (cells.size() != columns.size()) {
            return Refuse(where + " has " + std::to_string(cells.size()) + " values, not " +
                          std::to_string(columns.size()) + ".");
        }
        std::vector<double> numbers;
        for (const std::string& cell : cells) {
            const std::optional<double> number = CellNumber(cell);
            if (!number) return Refuse(where + " holds \"" + cell + "\", which is not a number.");
            numbers.push_back(*number);
        }
        capture.times_s.push_back(numbers[0]);
        for (size_t t = 0; t < capture.names.size(); ++t) {
            capture.values[t].push_back(static_cast<float>(numbers[t + 1]));
        }
    }
    if (capture.times_s.empty()) return Refuse("The file holds no samples.");
    return {std::move(capture), ""};
}

CsvLoad ReadScopeCsv(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Refuse("The file cannot be read.");
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) return Refuse("The file cannot be read.");
    // Checked before reading, so that an oversized file is never loaded into memory.
    if (static_cast<size_t>(size) > kScopeCsvMaxBytes) {
        return Refuse("The file is too large for a capture.");
    }
    file.seekg(0);
    std::ostringstream text;
    text << file.rdbuf();
    return ParseScopeCsv(text.str());
}

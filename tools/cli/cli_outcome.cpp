/*
 * Builds error outcomes and prints finished ones: AlignedText measures every row before laying out
 * any, and PrintOutcome sends the answer and the error to separate streams, so a failed command
 * can still show a partial answer.
 */
#include "tools/cli/cli_outcome.h"

#include <algorithm>
#include <cstdio>

Outcome Failure(int status, const std::string& error) {
    Outcome outcome;
    outcome.status = status;
    outcome.error = error;
    return outcome;
}

std::string AlignedText(const std::vector<TextRow>& rows) {
    std::vector<size_t> widths;
    for (const TextRow& row : rows) {
        // Rows may differ in length; the widths grow to the longest.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    std::string text;
    for (const TextRow& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            if (column > 0) line += "  ";
            line += row[column];
            if (column + 1 < row.size()) line.append(widths[column] - row[column].size(), ' ');
        }
        // For a line of blanks only, the search gives npos, and adding 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

void PrintOutcome(const Outcome& outcome, bool json) {
    const bool has_answer = json ? !outcome.json.empty() : !outcome.rows.empty();
    if (has_answer) {
        const std::string text = json ? outcome.json.dump(2) + "\n" : AlignedText(outcome.rows);
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    if (outcome.failed()) std::fprintf(stderr, "stagetune-cli: %s\n", outcome.error.c_str());
}

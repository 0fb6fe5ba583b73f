/*
 * Splits a search sequence into its entries and checks each entry's type letter, reporting the
 * first entry the search would pass over.
 */
#include "search_sequence.h"

#include "path_text.h"

std::vector<std::string> searchSequenceEntries(const std::string& sequence) { return nonEmptyPieces(sequence, ';'); }

bool isDirectoryEntry(char type) { return type == 'A' || type == 'B' || type == 'R'; }

bool isSearchEntryType(char type) { return isDirectoryEntry(type) || type == 'E' || type == 'S' || type == 'Y'; }

std::string searchSequenceProblem(const std::string& sequence) {
    for (const std::string& entry : searchSequenceEntries(sequence)) {
        // Entries are never empty, so the first character always exists; only the letter is
        // checked here.
        if (!isSearchEntryType(entry[0]))
            return "the entry '" + entry + "' does not begin with one of the letters A, B, R, E, S, Y";
        // E is the only type whose missing argument is reported.
        if (entry[0] == 'E' && entry.size() == 1) return "the entry 'E' names no environment variable";
    }
    return {};
}

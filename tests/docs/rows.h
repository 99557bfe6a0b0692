// The rows the document checks go through (rows.cpp).
#pragma once

#include <string>
#include <vector>

#include "docs/truths.h"

namespace doc_facts {

// A figure that is a fact of the code: every place the pattern finds it must say what the code says.
struct Quote {
    const char* row;       // what a failure names: the row to mend
    const char* document;  // from the top of the source tree
    const char* pattern;   // ECMAScript, group 1 the figure; white space runs match as one space
    Truth truth;
};

// A figure that was measured (a benchmark, a size of built files, a run on a machine): it must
// stand in a paragraph or table that says it was measured and names the script that measures it.
struct Measured {
    const char* row;
    const char* document;
    const char* pattern;  // finds the figure
    const char* script;   // must be named in the same paragraph or table
};

// A path that a staged install of this build holds: group 1, below the install prefix after
// `below`, with <triplet> for the build's multiarch folder.
struct InstalledPath {
    const char* row;
    const char* document;
    const char* pattern;
    const char* below;
};

std::vector<Quote> quotes();
std::vector<InstalledPath> installed_paths();
std::vector<Measured> measured();

}  // namespace doc_facts

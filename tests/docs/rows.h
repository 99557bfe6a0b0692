// The rows the document checks go through (rows.cpp).
#pragma once

#include <functional>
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

// A list of names a document gives in backquotes (`bad-checksum`, `rtn04`, ...): group 1 of the
// pattern is the passage; its names in backquotes, in order and joined by ", ", must be the truth's
// (a backquoted option, `--late-ms N`, within the passage is no name of the list).
struct NameList {
    const char* row;
    const char* document;
    const char* pattern;
    Truth truth;
};

// An example a document gives (a date the plug-in refuses, a code it never polls): every match's
// group 1 is handed to check, which answers what is wrong with it, or nothing when it is so.
struct Example {
    const char* row;
    const char* document;
    const char* pattern;
    std::function<std::string(const std::string& example)> check;
};

std::vector<Quote> quotes();
// The rows of quotes() worked out by calling the plug-in or running the tools (rows_runs.cpp).
std::vector<Quote> quotes_from_runs();
std::vector<NameList> name_lists();
std::vector<Example> examples();
std::vector<InstalledPath> installed_paths();
std::vector<Measured> measured();

// The rows of every kind kept in files of their own: for the numbers README.md,
// docs/host-contract.md, docs/packaging.md and docs/recordings.md quote beyond those above
// (rows_contract.cpp), and for docs/development.md and docs/field-guide.md (rows_tools.cpp: the
// build's compilers and C library, the benchmarks' arguments, and the samples of hostsim's output,
// each from a run against devsim).
struct Rows {
    std::vector<Quote> quotes;
    std::vector<Example> examples;
    std::vector<Measured> measured;
};
Rows contract_rows();
Rows tools_rows();

}  // namespace doc_facts

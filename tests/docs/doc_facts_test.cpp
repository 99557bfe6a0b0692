// The documents against the code: every figure README.md and docs/*.md quote from the code is a
// row of rows.cpp and must say what the code says; a measured figure must say that it was
// measured and by what; the README stays a newcomer's page; every relative link leads to a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <regex>
#include <iterator>
#include <set>
#include <sstream>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "docs/documents.h"
#include "docs/rows.h"
#include "docs/truths.h"
#include "testkit/frame.h"

namespace {

using namespace doc_facts;

// README.md and every docs/*.md, a document added there included.
std::vector<std::string> documents() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(source_dir()) / "docs"))
        if (entry.path().extension() == ".md") out.push_back("docs/" + entry.path().filename().string());
    std::sort(out.begin(), out.end());
    out.insert(out.begin(), "README.md");
    return out;
}
constexpr std::size_t kReadmeLines = 250;

// Every run of white space as one space: a sentence reads the same however it is wrapped.
std::string flowed(const std::string& text) { return std::regex_replace(text, std::regex(R"(\s+)"), " "); }

// Paragraphs and tables, each flowed: the blocks between blank lines. A table comes with the
// paragraph before it, which introduces it.
std::vector<std::string> blocks(const std::string& text) {
    static const std::regex blank_line(R"(\n[ \t]*\n)");
    std::vector<std::string> out;
    std::sregex_token_iterator it(text.begin(), text.end(), blank_line, -1), end;
    for (; it != end; ++it) {
        const std::string block = flowed(*it);
        const bool table = block.find_first_not_of(' ') != std::string::npos && block[block.find_first_not_of(' ')] == '|';
        if (table && !out.empty())
            out.back() += " " + block;
        else
            out.push_back(block);
    }
    return out;
}

// 4,096 reads as 4096; a list ("252, 253") keeps its commas.
std::string without_separators(const std::string& figure) {
    static const std::regex thousands(R"((\d),(\d{3})\b)");
    std::string out = figure, before;
    do {
        before = out;
        out = std::regex_replace(before, thousands, "$1$2");
    } while (out != before);
    return out;
}

// The rows of each kind, from every file of rows.
std::vector<Quote> every_quote() {
    std::vector<Quote> out = quotes();
    for (Rows (*file)() : {contract_rows, tools_rows})
        for (Quote& q : file().quotes) out.push_back(std::move(q));
    return out;
}
std::vector<Example> every_example() {
    std::vector<Example> out = examples();
    for (Rows (*file)() : {contract_rows, tools_rows})
        for (Example& e : file().examples) out.push_back(std::move(e));
    return out;
}
std::vector<Measured> every_measured() {
    std::vector<Measured> out = measured();
    for (Rows (*file)() : {contract_rows, tools_rows})
        for (const Measured& m : file().measured) out.push_back(m);
    return out;
}

}  // namespace

namespace doc_facts {
// What gtest shows of a row that fails: its name.
void PrintTo(const Quote& q, std::ostream* out) { *out << q.document << ": " << q.row; }
}  // namespace doc_facts

namespace {

// A measured figure's paragraph says when it was measured and on what machine.
const std::regex kMeasuredWhen(R"(\b20\d\d-\d\d-\d\d\b)");
const std::regex kMeasuredWhere(R"(\b(x86-64|amd64|armhf)\b)");

class QuotedFact : public testing::TestWithParam<Quote> {};

TEST_P(QuotedFact, SaysWhatTheCodeSays) {
    const Quote& q = GetParam();
    const std::string doc = flowed(read_text(q.document));
    const std::regex pattern(q.pattern);
    std::string truth;
    try {
        truth = without_separators(q.truth());
    } catch (const std::exception& e) {
        FAIL() << "row \"" << q.row << "\": its truth cannot be worked out: " << e.what();
    }
    int found = 0;
    for (std::sregex_iterator m(doc.begin(), doc.end(), pattern), end; m != end; ++m, ++found)
        EXPECT_EQ(without_separators((*m)[1].str()), truth)
            << "row \"" << q.row << "\": " << q.document << " quotes \"" << (*m)[0].str() << "\", the code gives " << truth;
    EXPECT_GT(found, 0) << "row \"" << q.row << "\": " << q.document << " no longer says this (pattern " << q.pattern
                        << "); mend the row's pattern to the new sentence, or remove the row with the figure";
}

std::string test_name(const testing::TestParamInfo<Quote>& info) {
    std::string name = std::string(info.param.document) + "_" + info.param.row;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Documents, QuotedFact, testing::ValuesIn(every_quote()), test_name);

TEST(Examples, AreWhatTheDocumentsSayTheyAre) {
    for (const Example& e : every_example()) {
        const std::string doc = flowed(read_text(e.document));
        const std::regex pattern(e.pattern);
        int found = 0;
        for (std::sregex_iterator m(doc.begin(), doc.end(), pattern), end; m != end; ++m, ++found) {
            const std::string wrong = e.check((*m)[1].str());
            EXPECT_EQ(wrong, "") << "row \"" << e.row << "\": " << e.document << " gives \"" << (*m)[1].str() << "\" as an example";
        }
        EXPECT_GT(found, 0) << "row \"" << e.row << "\": " << e.document << " no longer says this (pattern " << e.pattern << ")";
    }
}

TEST(NameLists, NameWhatTheCodeNames) {
    const std::regex name("`([a-z0-9][a-z0-9-]*)`");
    for (const NameList& n : name_lists()) {
        const std::string doc = flowed(read_text(n.document));
        std::smatch passage;
        ASSERT_TRUE(std::regex_search(doc, passage, std::regex(n.pattern)))
            << "row \"" << n.row << "\": " << n.document << " no longer says this (pattern " << n.pattern << ")";
        const std::string listed = passage[1].str();
        std::string names;
        for (std::sregex_iterator m(listed.begin(), listed.end(), name), end; m != end; ++m)
            names += (names.empty() ? "" : ", ") + (*m)[1].str();
        EXPECT_EQ(names, n.truth()) << "row \"" << n.row << "\": " << n.document << " lists other names than the code";
    }
}

TEST(MeasuredFigures, SayTheyWereMeasuredAndByWhat) {
    for (const Measured& m : every_measured()) {
        const std::regex pattern(m.pattern);
        int found = 0;
        for (const std::string& block : blocks(read_text(m.document))) {
            if (!std::regex_search(block, pattern)) continue;
            ++found;
            EXPECT_TRUE(std::regex_search(block, std::regex("measured", std::regex::icase)))
                << "row \"" << m.row << "\": " << m.document << " quotes a measured figure without saying so: " << block;
            EXPECT_NE(block.find(m.script), std::string::npos)
                << "row \"" << m.row << "\": " << m.document << " does not name " << m.script << " beside the figure: " << block;
            EXPECT_TRUE(std::regex_search(block, kMeasuredWhen) && std::regex_search(block, kMeasuredWhere))
                << "row \"" << m.row << "\": " << m.document << " does not say when (a date, 2027-01-02) and on what machine "
                << "(x86-64, amd64 or armhf) the figure was measured: " << block;
        }
        EXPECT_GT(found, 0) << "row \"" << m.row << "\": " << m.document << " no longer quotes " << m.pattern << "; mend or remove the row";
    }
}

// Figures in these units are measurements wherever they stand: each such paragraph or table
// says so and names its script (one of the measured rows' scripts).
TEST(MeasuredFigures, TimingsAndInstructionCountsAreNeverBare) {
    const std::regex measurement(R"([0-9][0-9,.]* ?(µs|instructions per|MB\b|kB\b))");
    std::set<std::string> scripts;
    for (const Measured& m : every_measured()) scripts.insert(m.script);
    const std::vector<Quote> facts = every_quote();
    for (const std::string& document : documents()) {
        for (std::string block : blocks(read_text(document))) {
            // A figure that is a fact of the code (a bound, say) is no measurement.
            for (const Quote& q : facts) {
                if (q.document != document) continue;
                const std::regex pattern(q.pattern);
                std::vector<std::pair<std::size_t, std::size_t>> spans;
                for (std::sregex_iterator m(block.begin(), block.end(), pattern), end; m != end; ++m)
                    spans.emplace_back(static_cast<std::size_t>(m->position(1)), static_cast<std::size_t>(m->length(1)));
                for (auto span = spans.rbegin(); span != spans.rend(); ++span) block.replace(span->first, span->second, "#");
            }
            if (!std::regex_search(block, measurement)) continue;
            bool named = false;
            for (const std::string& s : scripts) named = named || block.find(s) != std::string::npos;
            EXPECT_TRUE(named && std::regex_search(block, std::regex("measured", std::regex::icase)))
                << document << " quotes a measurement without saying it was measured and by which script: " << block;
        }
    }
}

// This build installed below a folder of its own, all components, once.
std::filesystem::path staged_install() {
    std::filesystem::path prefix(DRV0960_STAGED_INSTALL);
    std::filesystem::remove_all(prefix);
    const std::string command = std::string("'") + CMAKE_COMMAND + "' --install '" + DRV0960_BINARY_DIR + "' --prefix '" + prefix.string() +
                                "' >'" + prefix.string() + ".log' 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the staged install failed: " + prefix.string() + ".log");
    return prefix;
}

TEST(InstalledPaths, AreWhereTheDocumentsSay) {
    const std::filesystem::path prefix = staged_install();
    for (const InstalledPath& p : installed_paths()) {
        const std::string doc = flowed(read_text(p.document));
        const std::regex pattern(p.pattern);
        int found = 0;
        for (std::sregex_iterator m(doc.begin(), doc.end(), pattern), end; m != end; ++m, ++found) {
            std::string path = p.below + (*m)[1].str();
            for (std::size_t at; (at = path.find("<triplet>")) != std::string::npos;) path.replace(at, 9, DRV0960_TRIPLET);
            EXPECT_TRUE(std::filesystem::exists(prefix / path))
                << "row \"" << p.row << "\": " << p.document << " names " << path << ", which an install does not hold";
        }
        EXPECT_GT(found, 0) << "row \"" << p.row << "\": " << p.document << " no longer says this (pattern " << p.pattern
                            << "); mend the row's pattern to the new sentence, or remove the row";
    }
}

TEST(Readme, IsANewcomersPage) {
    const std::string readme = read_text("README.md");
    const auto lines = static_cast<std::size_t>(std::count(readme.begin(), readme.end(), '\n'));
    EXPECT_LE(lines, kReadmeLines) << "README.md has " << lines << " lines; reference belongs in docs/";
}

TEST(Links, EveryRelativeLinkLeadsToAFile) {
    const std::regex link(R"(\]\(([^)\s]+)\))");
    for (const std::string& document : documents()) {
        const std::string text = read_text(document);
        const std::filesystem::path folder = std::filesystem::path(source_dir()) / document;
        for (std::sregex_iterator m(text.begin(), text.end(), link), end; m != end; ++m) {
            std::string target = (*m)[1].str();
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
            target = target.substr(0, target.find('#'));
            if (target.empty()) continue;
            EXPECT_TRUE(std::filesystem::exists(folder.parent_path() / target))
                << document << " links to " << target << ", which is not there";
        }
    }
}

// A frame a document shows in full (`~` to its `\r`) is one the protocol allows: its LENGTH
// fits its INFO and its CHKSUM is right.
TEST(QuotedFrames, CarryTheirRightLengthAndChecksum) {
    const std::regex frame(R"(~([0-9A-F]{12,})\\r)");
    int frames = 0;
    for (const std::string& document : documents()) {
        const std::string text = read_text(document);
        for (std::sregex_iterator m(text.begin(), text.end(), frame), end; m != end; ++m, ++frames) {
            const std::string body = (*m)[1].str();  // VER to CHKSUM
            const std::string info = body.substr(12, body.size() - 16);
            const std::string expected = testkit::frame_text(static_cast<std::uint8_t>(std::stoul(body.substr(0, 2), nullptr, 16)),
                                                             static_cast<std::uint8_t>(std::stoul(body.substr(2, 2), nullptr, 16)),
                                                             static_cast<std::uint8_t>(std::stoul(body.substr(4, 2), nullptr, 16)),
                                                             static_cast<std::uint8_t>(std::stoul(body.substr(6, 2), nullptr, 16)), info);
            EXPECT_EQ("~" + body + "\r", expected) << document << " shows a frame the protocol does not allow";
        }
    }
    EXPECT_GT(frames, 0) << "no frame found in the documents: the pattern no longer finds them";
}

// ---- Every number a document quotes is checked by a row.
//
// The documents whose numbers are all checked; a document joins the check with one line here.
const std::vector<const char*> kEveryNumberChecked = {kReadme, kContract, kPackaging, kRecordings, kDevelopment, kField};

// A document as the rows match it (flowed), and for each of its characters whether the numbers
// check looks at it. It does not look at:
// - code blocks, fenced or indented: the loop's blocks are compiled into the C host of
//   tests/tools, the rest are commands to type and lines to expect, whose numbers a row checks
//   where the text says something of them (a row's pattern runs over the whole document);
// - the number of a numbered list's item, or of a heading;
// - the arguments of an example command: a code span in the text that holds an option
//   (`--units 2`, `taskset -c 13,14`), whose numbers a row checks where the text says something
//   of them.
struct Scanned {
    std::string text;          // flowed, as the rows match it
    std::vector<bool> looked;  // per character of text
    // Where each paragraph ends, as blocks() cuts them (a table stays with the paragraph before it).
    std::vector<std::size_t> breaks;
};

std::size_t indent(const std::string& line) {
    const std::size_t at = line.find_first_not_of(' ');
    return at == std::string::npos ? 0 : at;
}

Scanned scanned(const std::string& raw) {
    Scanned out;
    bool fence = false, previous_blank = true, previous_code = false;
    std::size_t text_indent = 0;
    bool space = false;
    std::istringstream lines(raw);
    for (std::string line; std::getline(lines, line);) {
        const bool blank = line.find_first_not_of(" \t\r") == std::string::npos;
        if (blank && !previous_blank) out.breaks.push_back(out.text.size());
        if (!blank && previous_blank && !out.breaks.empty() && line[indent(line)] == '|' && out.breaks.back() == out.text.size())
            out.breaks.pop_back();
        const bool fence_line = line.compare(indent(line), 3, "```") == 0;
        bool code = fence || fence_line;
        if (fence_line) fence = !fence;
        if (!code && !blank && indent(line) >= text_indent + 4 && (previous_blank || previous_code)) code = true;
        if (!code && !blank) text_indent = indent(line);
        previous_blank = blank;
        previous_code = code;
        std::size_t ordinal_end = 0;
        static const std::regex ordinal(R"(^\s*(\d+\. |#+ (\d+(\.\d+)*\.? )?))");
        std::smatch m;
        if (!code && std::regex_search(line, m, ordinal)) ordinal_end = static_cast<std::size_t>(m.length(0));
        line += '\n';
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (std::isspace(static_cast<unsigned char>(line[i]))) {
                space = true;
                continue;
            }
            if (space) {
                out.text += ' ';
                out.looked.push_back(false);
                space = false;
            }
            out.text += line[i];
            out.looked.push_back(!code && i >= ordinal_end);
        }
    }
    if (space) {
        out.text += ' ';
        out.looked.push_back(false);
    }
    static const std::regex option(R"((^| )--?[A-Za-z])");
    for (std::size_t open = out.text.find('`'); open != std::string::npos; open = out.text.find('`', open + 1)) {
        if (!out.looked[open]) continue;
        const std::size_t close = out.text.find('`', open + 1);
        if (close == std::string::npos) break;
        if (std::regex_search(out.text.substr(open + 1, close - open - 1), option))
            std::fill(out.looked.begin() + static_cast<std::ptrdiff_t>(open), out.looked.begin() + static_cast<std::ptrdiff_t>(close),
                      false);
        open = close;
    }
    return out;
}

// The number in a pattern as its own token, outside a class or a repetition count: a pattern
// that holds it does not match once the document's number changes.
bool literal_in(const std::string& pattern, const std::string& number) {
    static const std::regex not_literal(R"(\\[dDwWsSb]|\{\d+(,\d*)?\}|\[[^\]]*\])");
    std::string plain = std::regex_replace(pattern, not_literal, " ");
    plain.erase(std::remove(plain.begin(), plain.end(), '\\'), plain.end());
    plain = without_separators(plain);
    for (std::size_t at = plain.find(number); at != std::string::npos; at = plain.find(number, at + 1)) {
        const bool digit_before = at > 0 && std::isdigit(static_cast<unsigned char>(plain[at - 1]));
        const std::size_t end = at + number.size();
        const bool digit_after =
            end < plain.size() &&
            (std::isdigit(static_cast<unsigned char>(plain[end])) ||
             (plain[end] == '.' && end + 1 < plain.size() && std::isdigit(static_cast<unsigned char>(plain[end + 1]))));
        if (!digit_before && !digit_after) return true;
    }
    return false;
}

// What the rows check of a document: group 1 of each match (the figure the truth or the check is
// given), and the numbers a pattern spells out around it within its match.
struct Checked {
    struct Match {
        std::size_t from, to;
        const char* pattern;
    };
    std::vector<bool> figure;  // per character: in a group 1
    std::vector<Match> matches;
};

void add_row(Checked& checked, const std::string& text, const char* pattern) {
    const std::regex r(pattern);
    for (std::sregex_iterator m(text.begin(), text.end(), r), end; m != end; ++m) {
        if (m->size() > 1 && (*m)[1].matched) std::fill_n(checked.figure.begin() + m->position(1), m->length(1), true);
        checked.matches.push_back(
            {static_cast<std::size_t>(m->position(0)), static_cast<std::size_t>(m->position(0) + m->length(0)), pattern});
    }
}

// Not figures, though they are written in digits: a part of a name (x86-64, a 32-bit type, a
// manual page's section as in hostsim(1), a standard as ISO 8601).
bool part_of_a_name(const std::string& text, std::size_t at, std::size_t end) {
    const auto before = [&](const char* s) {
        const std::size_t n = std::strlen(s);
        return at >= n && text.compare(at - n, n, s) == 0;
    };
    const auto after = [&](const char* s) { return text.compare(end, std::strlen(s), s) == 0; };
    return before("x86-") || before("ISO ") || after("-bit") ||
           (after(")") && at > 0 && text[at - 1] == '(' && at > 1 && std::isalpha(static_cast<unsigned char>(text[at - 2])));
}

// A measurement's date: in the paragraph or table of a measured figure, whose row checks that
// the date stands there.
bool date_of_a_measurement(const std::string& text, std::size_t at,
                           const std::vector<std::pair<std::size_t, std::size_t>>& measured_blocks) {
    static const std::regex date(R"(\d{4}-\d\d-\d\d)");
    if (!std::regex_match(text.substr(at, 10), date)) return false;
    for (const auto& [from, to] : measured_blocks)
        if (at >= from && at < to) return true;
    return false;
}

// The numbers of a document (raw text) that none of these patterns checks, each with the text
// around it; measured: the patterns of its measured figures, whose paragraphs' dates they check.
std::vector<std::string> unchecked_numbers(const std::string& raw, const std::vector<const char*>& patterns,
                                           const std::vector<const char*>& measured) {
    // A date (with its time), a time of day, a number (with thousands separators, decimals, or
    // dotted as an address): each one figure.
    static const std::regex number(R"(\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?|\d\d:\d\d(:\d\d(\.\d+)?)?|\d+(,\d{3})*(\.\d+)*)");
    const Scanned doc = scanned(raw);
    Checked checked{std::vector<bool>(doc.text.size()), {}};
    for (const char* p : patterns) add_row(checked, doc.text, p);
    const std::size_t measured_from = checked.matches.size();
    for (const char* p : measured) add_row(checked, doc.text, p);
    // The paragraph or table around each measured figure, as the measured rows read it.
    std::vector<std::pair<std::size_t, std::size_t>> measured_blocks;
    for (std::size_t i = measured_from; i < checked.matches.size(); ++i) {
        const auto next = std::upper_bound(doc.breaks.begin(), doc.breaks.end(), checked.matches[i].from);
        measured_blocks.emplace_back(next == doc.breaks.begin() ? 0 : *std::prev(next), next == doc.breaks.end() ? doc.text.size() : *next);
    }
    const auto word_char = [&](std::size_t i) { return std::isalnum(static_cast<unsigned char>(doc.text[i])) || doc.text[i] == '_'; };
    std::vector<std::string> out;
    for (std::sregex_iterator m(doc.text.begin(), doc.text.end(), number), end; m != end; ++m) {
        const auto at = static_cast<std::size_t>(m->position(0));
        const std::size_t stop = at + static_cast<std::size_t>(m->length(0));
        if (at > 0 && (word_char(at - 1) || doc.text[at - 1] == '.' || doc.text[at - 1] == '#')) continue;  // in a word, a version
        if (stop < doc.text.size() && word_char(stop)) continue;
        if (!doc.looked[at] || checked.figure[at] || part_of_a_name(doc.text, at, stop)) continue;
        const std::string figure = without_separators(m->str());
        bool spelt_out = false;
        for (const Checked::Match& match : checked.matches)
            spelt_out = spelt_out || (at >= match.from && stop <= match.to && literal_in(match.pattern, figure));
        if (spelt_out || date_of_a_measurement(doc.text, at, measured_blocks)) continue;
        const std::size_t from = at >= 40 ? at - 40 : 0;
        out.push_back(doc.text.substr(from, at - from) + "[" + m->str() + "]" + doc.text.substr(stop, 20));
    }
    return out;
}

TEST(DocFacts, EveryNumberADocumentQuotesIsCheckedByARow) {
    const std::vector<Quote> quoted = every_quote();
    const std::vector<Example> examples_given = every_example();
    const std::vector<Measured> measurements = every_measured();
    const std::vector<NameList> lists = name_lists();
    const std::vector<InstalledPath> paths = installed_paths();
    for (const char* document : kEveryNumberChecked) {
        ASSERT_EQ(scanned(read_text(document)).text, flowed(read_text(document)))
            << document << ": the scan must read the text the rows read";
        std::vector<const char*> patterns, measured_patterns;
        const auto add = [&](const auto& rows, std::vector<const char*>& to) {
            for (const auto& r : rows)
                if (std::string(r.document) == document) to.push_back(r.pattern);
        };
        add(quoted, patterns);
        add(examples_given, patterns);
        add(lists, patterns);
        add(paths, patterns);
        add(measurements, measured_patterns);
        const std::vector<std::string> unchecked = unchecked_numbers(read_text(document), patterns, measured_patterns);
        std::string list;
        for (const std::string& u : unchecked) list += "\n  ..." + u + "...";
        EXPECT_TRUE(unchecked.empty()) << document << " quotes " << unchecked.size() << " numbers that no row checks:" << list;
    }
}

// The scan on small texts: what counts as checked and what is no figure.
TEST(DocFacts, TheScanReportsEveryNumberNoRowChecks) {
    struct Case {
        const char* text;
        std::vector<const char*> patterns, measured;
        std::vector<std::string> unchecked;
    };
    const std::vector<Case> cases = {
        {"It waits 100 ms.", {}, {}, {"It waits [100] ms."}},
        {"It waits 100 ms.", {R"(waits (\d+) ms)"}, {}, {}},
        {"It waits 100 ms at 9600 baud.", {R"(waits (\d+) ms at 9600 baud)"}, {}, {}},  // spelt out: a change fails the row
        {"It waits 100 ms at 9600 baud.", {R"(waits (\d+) ms at \d+ baud)"}, {}, {"100 ms at [9600] baud."}},  // matched by a class only
        {"It waits 4,096 bytes, 1.5 s, at 10:00:00.020.", {}, {}, {"It waits [4,096] bytes", "bytes, [1.5] s", "at [10:00:00.020]."}},
        {"Run:\n\n```\nhostsim --gap-ms 100\n```\n\n    devsim --late-ms 7\n", {}, {}, {}},              // code blocks
        {"1. Step one\n2. Step two\n### 3. A heading\n", {}, {}, {}},                                    // ordinals
        {"On x86-64 a 32-bit count in ISO 8601; see hostsim(1).", {}, {}, {}},                           // names
        {"Run `--units 2`, `taskset -c 1,2`; not `105`, `OK - 1`.", {}, {}, {"`[105]`", "`OK - [1]`"}},  // a command's arguments
        {"Measured on x86-64 on 2027-01-02: 5 s.", {}, {R"(5 s)"}, {}},                                  // a measurement's date
        {"Made on 2027-01-02.\n\nMeasured on x86-64: 5 s.", {}, {R"(5 s)"}, {"Made on [2027-01-02]."}},  // a date elsewhere
        {"CMake 3.25, GLIBC_2.31, C++98 and rtn04.", {}, {}, {"CMake [3.25]", "C++[98] and"}},           // a version, unless in a name
    };
    for (const Case& c : cases) {
        const std::vector<std::string> found = unchecked_numbers(c.text, c.patterns, c.measured);
        EXPECT_EQ(found.size(), c.unchecked.size()) << c.text;
        for (std::size_t i = 0; i < std::min(found.size(), c.unchecked.size()); ++i)
            EXPECT_NE(found[i].find(c.unchecked[i]), std::string::npos) << c.text << ": " << found[i];
    }
}

}  // namespace

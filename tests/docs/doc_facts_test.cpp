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
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// Every row of a kind, from rows.cpp, rows_runs.cpp and rows_tools.cpp.
template <typename Row>
std::vector<Row> joined(std::vector<Row> rows, const std::vector<Row>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}
std::vector<Quote> all_quotes() { return joined(quotes(), tools_rows().quotes); }
std::vector<Example> all_examples() { return joined(examples(), tools_rows().examples); }
std::vector<Measured> all_measured() { return joined(measured(), tools_rows().measured); }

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

INSTANTIATE_TEST_SUITE_P(Documents, QuotedFact, testing::ValuesIn(all_quotes()), test_name);

TEST(Examples, AreWhatTheDocumentsSayTheyAre) {
    for (const Example& e : all_examples()) {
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
    for (const Measured& m : all_measured()) {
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
    for (const Measured& m : all_measured()) scripts.insert(m.script);
    const std::vector<Quote> facts = all_quotes();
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

}  // namespace

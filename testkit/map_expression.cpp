/*
 * Evaluates an integer expression while reading it, without building a tree. evaluate runs a
 * Parser over the text, whose functions call one another from the loosest binding to the tightest:
 * or, and, comparison, sum, product, unary minus, and at last numbers, names and parentheses,
 * which lead back to the top. They share one read position, and an empty optional carries a
 * failure up to parse. The right side of and/or is evaluated even when the left already decides,
 * so an unknown name there still fails the expression.
 */
#include "testkit/map_expression.h"

#include <cctype>
#include <charconv>

namespace testkit {

namespace {

bool is_name_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Recursive descent over the expression text; one function per precedence level. The first
// failure is the one `why` tells.
class Parser {
public:
    // The text and the variables are referred to, not copied, so both must outlive the parser.
    Parser(std::string_view text, const MapVariables& vars, std::string* why) : text_(text), vars_(vars), why_(why) {}

    std::optional<long long> parse() {
        const auto v = disjunction();
        skip_space();
        // Text left over is an error too: in "1 2" the value 1 is complete, but the position stops
        // before the 2.
        if (!v || pos_ != text_.size()) return fail("malformed");
        return v;
    }

private:
    std::optional<long long> fail(const std::string& why) {
        // Outer levels may call fail again on the way up. In "(1/0)" the division reports first,
        // and the later "unbalanced parenthesis" is ignored.
        if (!failed_ && why_ != nullptr) *why_ = why;
        failed_ = true;
        return std::nullopt;
    }
    void skip_space() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    // Moves past the token only on a match, though leading spaces are skipped either way. The
    // token must not be empty, since its first character is read.
    bool take(std::string_view token) {
        skip_space();
        if (text_.substr(pos_, token.size()) != token) return false;
        const bool word = std::isalpha(static_cast<unsigned char>(token[0])) != 0;
        const std::size_t end = pos_ + token.size();
        // A word must end where the token ends, so "or" is not taken from the front of "order".
        if (word && end < text_.size() && is_name_character(text_[end])) return false;
        pos_ = end;
        return true;
    }
    std::optional<long long> disjunction() {
        auto v = conjunction();
        while (v && take("or")) {
            const auto r = conjunction();
            if (!r) return std::nullopt;
            v = (*v != 0 || *r != 0) ? 1 : 0;
        }
        return v;
    }
    std::optional<long long> conjunction() {
        auto v = comparison();
        while (v && take("and")) {
            const auto r = comparison();
            if (!r) return std::nullopt;
            v = (*v != 0 && *r != 0) ? 1 : 0;
        }
        return v;
    }
    std::optional<long long> comparison() {
        auto v = sum();
        if (!v) return v;
        // The two-character operators come first; otherwise "<=" would be taken as "<" and leave a
        // stray "=". There is no loop over further comparisons: "1 < 2 < 3" stops before the
        // second "<", and parse calls it malformed.
        for (const char* op : {"<=", ">=", "==", "!=", "<", ">"}) {
            if (!take(op)) continue;
            const auto r = sum();
            if (!r) return std::nullopt;
            const std::string_view o = op;
            if (o == "<=") return *v <= *r;
            if (o == ">=") return *v >= *r;
            if (o == "==") return *v == *r;
            if (o == "!=") return *v != *r;
            if (o == "<") return *v < *r;
            return *v > *r;
        }
        return v;
    }
    std::optional<long long> sum() {
        auto v = product();
        // Working from left to right makes 10 - 3 - 2 equal (10 - 3) - 2 = 5.
        while (v) {
            if (take("+")) {
                const auto r = product();
                if (!r) return std::nullopt;
                v = *v + *r;
            } else if (take("-")) {
                const auto r = product();
                if (!r) return std::nullopt;
                v = *v - *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<long long> product() {
        auto v = unary();
        while (v) {
            char op = 0;
            if (take("*"))
                op = '*';
            else if (take("/"))
                op = '/';
            else if (take("%"))
                op = '%';
            else
                break;
            const auto r = unary();
            if (!r) return std::nullopt;
            // Tested before the operation, because dividing by zero or taking a remainder by it is
            // undefined in C++.
            if (op != '*' && *r == 0) return fail("division by zero");
            v = op == '*' ? *v * *r : op == '/' ? *v / *r : *v % *r;
        }
        return v;
    }
    std::optional<long long> unary() {
        // Calling itself allows repeated signs, and being called from product lets a sign follow
        // an operator: "--3" is 3 and "2*-3" is -6.
        if (take("-")) {
            const auto v = unary();
            if (!v) return std::nullopt;
            return -*v;
        }
        return primary();
    }
    std::optional<long long> primary() {
        skip_space();
        if (take("(")) {
            const auto v = disjunction();
            if (!v || !take(")")) return fail("unbalanced parenthesis");
            return v;
        }
        if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) return number();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_name_character(text_[pos_])) ++pos_;
        // Reached with no progress at the end of the text or at a character that starts no
        // operand, such as ")".
        if (pos_ == start) return fail("expected a number or a name");
        const std::string name(text_.substr(start, pos_ - start));
        const auto it = vars_.find(name);
        if (it == vars_.end()) return fail("unknown name " + name);
        return it->second;
    }
    // Decimal, or hexadecimal after 0x.
    std::optional<long long> number() {
        // The prefix is skipped by hand because from_chars does not accept 0x, even in base 16.
        const bool hex = text_.substr(pos_, 2) == "0x" || text_.substr(pos_, 2) == "0X";
        const std::size_t start = hex ? pos_ + 2 : pos_;
        std::size_t end = start;
        while (end < text_.size() && is_name_character(text_[end])) ++end;
        long long v = 0;
        const auto [ptr, ec] = std::from_chars(text_.data() + start, text_.data() + end, v, hex ? 16 : 10);
        // All name characters in a row belong to the number, so "12ab" is one malformed number and
        // not 12 followed by a name. A bare "0x" and a value too large for long long fail here as
        // well.
        if (ec != std::errc() || ptr != text_.data() + end) return fail("malformed number " + std::string(text_.substr(pos_, end - pos_)));
        pos_ = end;
        return v;
    }

    std::string_view text_;
    const MapVariables& vars_;
    std::string* why_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace

std::optional<long long> evaluate(std::string_view expression, const MapVariables& vars, std::string* why) {
    return Parser(expression, vars, why).parse();
}

}  // namespace testkit

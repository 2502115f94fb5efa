/*
 * Parses a formula body with a recursive descent Reader and writes it back for the engine with
 * every binary step, each negation, each percent and each bracketed group wrapped in parentheses.
 * run starts at the lowest level, comparison, and control passes down through concat, additive,
 * term, power and unary to primary. primary hands off to number, string_literal or name_or_call,
 * and brackets and call arguments recurse back to comparison. Every level shares the read position
 * pos_, the nesting count depth_, the first error in problem_ and the wholeColumns_ flag, which
 * whole_columns sets while it cuts long ranges to columnRows_.
 */
#include "sheet/formula_syntax.h"

#include <algorithm>
#include <cctype>

namespace orinsheet {

namespace {

// Returns an ASCII upper-cased copy, so a function name matches whatever case it was typed in,
// e.g. average and Average both compare as AVERAGE.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Characters that continue a reference, name or function, so text such as $B$7 or B1:B10 is read
// as one token that whole_columns then examines.
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' ||
           c == ':' || c == '!' || c == '\\';
}

// A recursive descent parser that writes what it reads; each level returns false after it has
// set `problem_`.
class Reader {
public:
    Reader(std::string_view text, int columnRows) : text_(text), columnRows_(columnRows) {}

    // The length check runs before any parsing, so an overlong text causes no recursion at all.
    FormulaSyntax run() {
        FormulaSyntax result;
        std::string out;
        if (text_.size() > kMaxFormulaLength) {
            result.error =
                "the formula is longer than " + std::to_string(kMaxFormulaLength) + " characters";
        } else if (!comparison(out)) {
            result.error = problem_;
        } else if (skip_blanks(), pos_ != text_.size()) {
            // Positions count from 1 in the text with its leading =, hence pos_ + 2: in body "1 2"
            // the 2 sits at index 2 and is reported as position 4.
            result.error = "unexpected \"" + std::string(1, text_[pos_]) + "\" at position " +
                           std::to_string(pos_ + 2);
        } else {
            result.engineText = std::move(out);
            result.wholeColumns = wholeColumns_;
        }
        return result;
    }

private:
    // Only spaces and newlines count as blanks here.
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n')) ++pos_;
    }
    // Tests for op after the blanks without consuming it; callers advance pos_ themselves, and
    // substr stops at the end, so a short tail simply does not match.
    bool at(std::string_view op) {
        skip_blanks();
        return text_.substr(pos_, op.size()) == op;
    }
    // Only the first message is kept, so the innermost cause survives while outer levels return
    // false.
    bool fail(const std::string& why) {
        if (problem_.empty()) problem_ = why;
        return false;
    }
    // Tells running off the end apart from a wrong character at a known position.
    bool fail_here(const char* what) {
        if (pos_ >= text_.size()) return fail(std::string(what) + " missing at the end");
        return fail(std::string(what) + " expected at position " + std::to_string(pos_ + 2));
    }

    // One left-associative level: operand (op operand)*, each step put in parentheses.
    template <typename Next>
    bool level(std::string& out, std::initializer_list<std::string_view> ops, Next next) {
        // The first operator in list order that matches wins; each step wraps the result so far,
        // e.g. 8/2/2 becomes (8/2) and then ((8/2)/2).
        if (!(this->*next)(out)) return false;
        for (;;) {
            std::string_view found;
            for (std::string_view op : ops) {
                if (at(op)) {
                    found = op;
                    break;
                }
            }
            if (found.empty()) return true;
            pos_ += found.size();
            std::string rhs;
            if (!(this->*next)(rhs)) return false;
            out = "(" + out + std::string(found) + rhs + ")";
        }
    }
    // Longer operators first, so that <= is not read as <.
    bool comparison(std::string& out) {
        return level(out, {"<>", "<=", ">=", "=", "<", ">"}, &Reader::concat);
    }
    bool concat(std::string& out) { return level(out, {"&"}, &Reader::additive); }
    bool additive(std::string& out) { return level(out, {"+", "-"}, &Reader::term); }
    bool term(std::string& out) { return level(out, {"*", "/"}, &Reader::power); }
    // Also left-associative: 2^3^2 is written ((2^3)^2); unary sits below, so -2^2 is written
    // ((-2)^2).
    bool power(std::string& out) { return level(out, {"^"}, &Reader::unary); }

    bool unary(std::string& out) {
        // Signs nest by recursion, each counted by Depth so a long run of them cannot exhaust the
        // stack; a + is dropped and a - gives (-x), so --3 becomes (-(-3)).
        if (at("+") || at("-")) {
            const char sign = text_[pos_++];
            Depth depth(*this);
            if (!depth.ok()) return false;
            std::string operand;
            if (!unary(operand)) return false;
            out = sign == '-' ? "(-" + operand + ")" : operand;
            return true;
        }
        if (!primary(out)) return false;
        // Percent is postfix and repeatable: 50% becomes (50/100) and 50%% becomes ((50/100)/100).
        while (at("%")) {
            ++pos_;
            out = "(" + out + "/100)";
        }
        return true;
    }

    bool primary(std::string& out);
    bool number(std::string& out);
    bool string_literal(std::string& out);
    bool name_or_call(std::string& out);
    bool arguments(std::string& out);

    // Counts one level of nesting for as long as it lives.
    class Depth {
    public:
        // The count rises on construction and falls on destruction, so every return path of the
        // nesting level restores it.
        explicit Depth(Reader& r) : r_(r) { ++r_.depth_; }
        ~Depth() { --r_.depth_; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
        // Past the limit it records the message through fail and yields false; the count still
        // falls when the guard goes.
        bool ok() {
            return r_.depth_ <= kMaxFormulaDepth ||
                   r_.fail("the formula nests deeper than " + std::to_string(kMaxFormulaDepth) +
                           " levels");
        }

    private:
        Reader& r_;
    };

    void whole_columns(std::string& name);

    // A view into the caller's text, which must outlive the Reader; read_formula uses it within
    // one call.
    std::string_view text_;
    // The rows in use; 0 leaves ranges as written, though wholeColumns_ is still set.
    int columnRows_;
    bool wholeColumns_ = false;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::string problem_;
};

bool Reader::primary(std::string& out) {
    skip_blanks();
    if (pos_ >= text_.size()) return fail_here("a value");
    const char c = text_[pos_];
    // A bracketed group counts one nesting level and is parsed from the lowest level; "(1" fails
    // with ")" missing at the end.
    if (c == '(') {
        ++pos_;
        Depth depth(*this);
        if (!depth.ok()) return false;
        std::string inner;
        if (!comparison(inner)) return false;
        if (!at(")")) return fail_here("\")\"");
        ++pos_;
        out = "(" + inner + ")";
        return true;
    }
    if (c == '"') return string_literal(out);
    // A leading dot also reads as a number, so .5 is taken.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
        // A row range such as 1:3 starts with a digit too.
        std::size_t end = pos_;
        while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
        if (end < text_.size() && text_[end] == ':') return name_or_call(out);
        return number(out);
    }
    // A # starts an error literal such as #N/A.
    if (is_name_char(c) || c == '#') return name_or_call(out);
    return fail_here("a value");
}

// Takes digits with an optional fraction, needing at least one digit in all, so 12, 1.5, .5 and 5.
// pass but a lone dot fails; an exponent needs a digit after its optional sign, so 1e fails and
// 1e-3 passes.
bool Reader::number(std::string& out) {
    const std::size_t start = pos_;
    std::size_t digits = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        ++pos_, ++digits;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_, ++digits;
        }
    }
    if (digits == 0) return fail("a number expected at position " + std::to_string(start + 2));
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        std::size_t exponent = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_, ++exponent;
        }
        if (exponent == 0)
            return fail("an exponent expected at position " + std::to_string(pos_ + 2));
    }
    // The number goes to the engine exactly as typed.
    out.assign(text_.substr(start, pos_ - start));
    return true;
}

// A doubled quote stays inside the text, and the literal is copied with its quotes untouched, so
// "a""b" passes through as written; an unclosed one reports where it opened.
bool Reader::string_literal(std::string& out) {
    const std::size_t start = pos_++;
    for (;;) {
        if (pos_ >= text_.size())
            return fail("a text that opens at position " + std::to_string(start + 2) +
                        " is not closed");
        if (text_[pos_] == '"') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                pos_ += 2;
                continue;
            }
            ++pos_;
            break;
        }
        ++pos_;
    }
    out.assign(text_.substr(start, pos_ - start));
    return true;
}

// A reference (B7, $B$7, B1:B10, B:B, 1:3), a name, TRUE, FALSE, an error (#N/A) or a call.
bool Reader::name_or_call(std::string& out) {
    const std::size_t start = pos_;
    // Error names also take / and ?, so #N/A, #NAME? and #DIV/0! are each read whole.
    if (text_[pos_] == '#') {
        ++pos_;
        while (pos_ < text_.size() &&
               (is_name_char(text_[pos_]) || text_[pos_] == '/' || text_[pos_] == '?')) {
            ++pos_;
        }
    } else {
        while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    }
    out.assign(text_.substr(start, pos_ - start));
    // The ( must follow the name directly; otherwise the token is a reference or name and may be
    // cut by whole_columns.
    if (pos_ >= text_.size() || text_[pos_] != '(') {
        whole_columns(out);
        return true;
    }
    ++pos_;
    // A call counts one nesting level while its arguments are parsed.
    Depth depth(*this);
    if (!depth.ok()) return false;
    std::string args;
    if (!arguments(args)) return false;
    // args is the comma-joined argument text and is written twice, e.g. average(B1:B3) becomes
    // (SUM(B1:B3)/COUNTA(B1:B3)); other function names keep the case they were typed in.
    if (upper(out) == "AVERAGE") {
        // ixion 0.17 divides by every cell of a range, blanks too (AVERAGE(B1:B100) over three
        // values gives a hundredth of their sum); the sum over the count of non-blank values is
        // what spreadsheets give, except that a text in a range counts as 0 (as AVERAGEA).
        out = "(SUM(" + args + ")/COUNTA(" + args + "))";
        return true;
    }
    out += "(" + args + ")";
    return true;
}

// Column letters with an optional $: "B", "$XFD".
bool is_column(std::string_view part) {
    // One to three letters after an optional $: XFD and $B pass, ABCD does not.
    if (!part.empty() && part.front() == '$') part.remove_prefix(1);
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// A cell reference with optional $ signs: its letters part (with $) and its row, or row 0.
struct CellParts {
    std::string column;  // "$B"
    bool rowDollar = false;
    long row = 0;
};
// Yields row 0 for anything other than letters then one to seven digits: $B$7 gives column "$B",
// rowDollar true and row 7, while B or B1x gives row 0.
CellParts cell_parts(std::string_view text) {
    CellParts out;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') ++i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    if (!is_column(text.substr(0, i))) return out;
    std::size_t j = i;
    const bool dollar = j < text.size() && text[j] == '$';
    if (dollar) ++j;
    if (j == text.size() || text.size() - j > 7) return out;
    long row = 0;
    for (; j < text.size(); ++j) {
        if (!std::isdigit(static_cast<unsigned char>(text[j]))) return out;
        row = row * 10 + (text[j] - '0');
    }
    out.column = std::string(text.substr(0, i));
    out.rowDollar = dollar;
    out.row = row;
    return out;
}

// Whole columns (B:B) and ranges that reach below the rows in use (B1:B100000) are cut to the
// rows in use: the cells below are empty, so a sum, a count or an extreme does not change.
void Reader::whole_columns(std::string& name) {
    // With columnRows_ 4096: B:B becomes B1:B4096, B1:B100000 becomes B1:B4096, and B1:B10 stays
    // as it is.
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) return;
    const std::string first = name.substr(0, colon), last = name.substr(colon + 1);
    if (is_column(first) && is_column(last)) {
        wholeColumns_ = true;
        if (columnRows_ > 0) name = first + "1:" + last + std::to_string(columnRows_);
        return;
    }
    const CellParts top = cell_parts(first), bottom = cell_parts(last);
    // Row ranges such as 1:3 have no letters and so top.row 0, and pass unchanged; reversed ranges
    // are kept too.
    if (top.row == 0 || bottom.row <= columnRows_ || top.row > bottom.row) return;
    wholeColumns_ = true;
    if (columnRows_ > 0) {
        // The first corner keeps its text and the last keeps its letters and $ marks; the row is
        // the larger of the top and columnRows_, so B5000:B100000 becomes B5000:B5000 and never
        // ends above its top.
        name = first + ":" + bottom.column + (bottom.rowDollar ? "$" : "") +
               std::to_string(std::max<long>(top.row, columnRows_));
    }
}

// The arguments of a call up to its closing parenthesis; an argument may be left empty.
bool Reader::arguments(std::string& out) {
    // f() gives empty args; empty slots keep their commas, so IF(A1,,2) is written A1,,2 and f(1,)
    // is written 1,.
    if (at(")")) {
        ++pos_;
        return true;
    }
    for (;;) {
        if (!at(",") && !at(")")) {
            std::string arg;
            if (!comparison(arg)) return false;
            out += arg;
        }
        if (at(")")) {
            ++pos_;
            return true;
        }
        if (!at(",")) return fail_here("\",\" or \")\"");
        ++pos_;
        out += ",";
    }
}

}  // namespace

// A fresh Reader per formula, so no position, depth or error carries over from one formula to the
// next.
FormulaSyntax read_formula(std::string_view body, int columnRows) {
    return Reader(body, columnRows).run();
}

}  // namespace orinsheet

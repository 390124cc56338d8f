#pragma once
// Regular expressions over UTF-8 text (PCRE2): Unicode classes (\d, \w, \s, \b), the dot
// stopping at a line feed, "$" at the very end only. Every match runs under match and depth
// limits, and a limit reached counts as no match, so a pattern from a data file cannot hang
// the converter on outside text. A pattern matched often runs as machine code from then on;
// where that reaches a limit of its own, the interpreter answers under the limits above.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pattern {

// A pattern that does not compile; the message names the pattern's fault and its offset.
class PatternError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One match: the subject it was made on (borrowed) and the byte spans of its groups.
class Match {
public:
    Match(std::string_view subject, std::vector<std::size_t> spans);
    // Groups of the pattern, group 0 (the whole match) not counted.
    int groups() const { return static_cast<int>(spans_.size() / 2) - 1; }
    // Whether group n took part in the match; a PatternError for a group the pattern lacks.
    bool has(int n) const;
    // The text of group n, empty where it took no part.
    std::string_view group(int n = 0) const;
    std::string str(int n = 0) const { return std::string(group(n)); }
    std::size_t start(int n = 0) const;
    std::size_t end(int n = 0) const;
    std::string_view subject() const { return subject_; }

private:
    std::string_view subject_;
    std::vector<std::size_t> spans_;
};

class Regex {
public:
    explicit Regex(std::string_view pattern);

    // Anchored at byte pos (pos counts for lookbehind and "^" only at 0).
    std::optional<Match> match(std::string_view s, std::size_t pos = 0) const;
    // The first match at or after byte pos.
    std::optional<Match> search(std::string_view s, std::size_t pos = 0) const;
    // A match covering the whole text.
    std::optional<Match> fullmatch(std::string_view s) const;
    // Every match, left to right, without overlap; an empty match right after an empty
    // match at the same place is not taken.
    std::vector<Match> find_all(std::string_view s) const;
    // Every match replaced by what f makes of it.
    std::string replace(std::string_view s, const std::function<std::string(const Match&)>& f) const;
    // Every match replaced by a fixed text.
    std::string replace(std::string_view s, std::string_view with) const;

    int groups() const { return groups_; }
    const std::string& text() const { return text_; }
    // The literal text that every match anchored at its start begins with, as far as the
    // pattern says so plainly (empty where it does not).
    const std::string& lead() const { return lead_; }

private:
    // f(m) for every match, left to right, as find_all finds them, each made and handed on.
    void each_match(std::string_view s, const std::function<void(Match&&)>& f) const;
    // `valid`: the subject is known to be valid UTF-8, and is matched without a check of it.
    std::optional<Match> run(std::string_view s, std::size_t pos, unsigned options, bool valid = false) const;
    // The machine code of the pattern for valid subjects anchored as `anchoring` asks, once the
    // pattern has been matched so often; null before, or where it cannot be made.
    void* machine_code(unsigned anchoring) const;

    // The machine-code forms of the pattern for valid subjects, made once the pattern has been
    // matched often enough to repay them (shared by the copies of the pattern).
    struct Compiled;

    std::string text_;
    std::string lead_;
    std::shared_ptr<Compiled> compiled_;
    std::shared_ptr<void> code_;
    // The same pattern for subjects known to be valid: a match of the other checks the whole
    // subject each time, which a walk over many matches would pay again at each.
    std::shared_ptr<void> valid_code_;
    int groups_ = 0;
};

// Limits every match runs under.
inline constexpr unsigned MATCH_LIMIT = 5'000'000;
inline constexpr unsigned DEPTH_LIMIT = 100'000;

}  // namespace pattern

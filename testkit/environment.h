// What a test, a fuzz target or a benchmark sets up around the plug-in: a private folder, a
// stand-in `date` first on PATH (a decoded clock reply runs `date -s`, and the machine's clock is
// never to be set), the time zone, and the random choices of the randomized tests.
#pragma once

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// A fresh folder (mkdtemp) named prefix-XXXXXX under $TMPDIR, else /tmp; "" when none can be made.
std::string make_folder(std::string_view prefix);
// Removes the folder with everything in it; links are removed, never followed.
void remove_tree(const std::string& dir);
// The whole file, byte for byte; nullopt when it cannot be opened (errno says why).
std::optional<std::string> read_text(const std::string& path);

// A stand-in `date` in a folder of its own, first on PATH while it lives (alone on PATH with
// Path::Alone, so that no other date program can be found), restored afterwards. Every call
// appends one line to its log: each argument in brackets, e.g. "[-s][2024-12-31 23:59:59]".
class StandInDate {
public:
    enum class Path { First, Alone };
    explicit StandInDate(Path how = Path::First);
    ~StandInDate();
    StandInDate(const StandInDate&) = delete;
    StandInDate& operator=(const StandInDate&) = delete;

    bool ready() const { return !dir_.empty(); }
    std::vector<std::string> calls() const;  // one entry per run, in order
    void forget() const;                     // empties the log

private:
    std::string dir_;
    std::string saved_path_;
    bool had_path_ = false;
};

// Sets TZ (setenv + tzset) while it lives, then restores what was there.
class TimeZone {
public:
    explicit TimeZone(const char* tz);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::string previous_;
    bool had_previous_ = false;
};

inline constexpr char kUtc[] = "UTC";
inline constexpr char kEightHoursAhead[] = "<+08>-8";

// The random source of the randomized tests: a seeded engine, and uniform choices from it.
using Rng = std::mt19937;
inline unsigned pick(Rng& rng, unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); }
inline unsigned below(Rng& rng, unsigned n) { return pick(rng, 0, n - 1); }  // n > 0
inline char hex_digit(Rng& rng) { return "0123456789ABCDEF"[below(rng, 16)]; }

}  // namespace testkit

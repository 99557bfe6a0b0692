#include "platform/settings.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

struct Variable {
    const char* name;
    std::size_t length;
};
constexpr Variable kVariables[] = {
    {kLogVariable, sizeof kLogVariable - 1},
    {kRequestFolderVariable, sizeof kRequestFolderVariable - 1},
};
constexpr std::size_t kCount = sizeof kVariables / sizeof kVariables[0];
static_assert(static_cast<std::size_t>(Setting::Log) == 0 && static_cast<std::size_t>(Setting::RequestFolder) == 1,
              "a setting's index is its row");

// What the names have in common: an entry without it is passed over at its first characters.
constexpr char kCommonStart[] = "DRV0960_";
constexpr std::size_t kCommonLength = sizeof kCommonStart - 1;
constexpr bool all_share_the_start() {
    for (const Variable& v : kVariables) {
        for (std::size_t i = 0; i < kCommonLength; ++i)
            if (v.name[i] != kCommonStart[i]) return false;
    }
    return true;
}
static_assert(all_share_the_start(), "a setting whose name the pass would not find");

int g_depth = 0;
std::uint32_t g_call = 0;
bool g_looked_up = false;
const char* g_values[kCount];

// Whether e starts with the n characters of text (which holds no '\0'): read no further than the
// first that differs, so never past the end of e.
bool starts_with(const char* e, const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (e[i] != text[i]) return false;
    }
    return true;
}

// An entry that starts as the names do: each setting not found yet takes its value when the
// entry is "NAME=".
__attribute__((noinline)) void take_entry(const char* e) {
    if (!starts_with(e, kCommonStart, kCommonLength)) return;
    for (std::size_t i = 0; i < kCount; ++i) {
        const Variable& v = kVariables[i];
        if (g_values[i] == nullptr && starts_with(e + kCommonLength, v.name + kCommonLength, v.length - kCommonLength) &&
            e[v.length] == '=') {
            g_values[i] = e + v.length + 1;
        }
    }
}

// Whether an entry may be one of the settings: it starts with the names' first two characters
// (the second is read only when the first is not the end).
bool may_be_a_setting(const char* e) { return e[0] == kCommonStart[0] && e[1] == kCommonStart[1]; }

// As getenv would give each: the first entry "NAME=" of the environment, its value after the '='.
// Two entries a step, each passed over at its first two characters unless they start the names:
// the pass is a few instructions a variable (an entry is read only once the one before it was
// not the end).
void look_up_all() {
    for (const char*& value : g_values) value = nullptr;
    char* const* entry = environ;
    if (entry == nullptr) return;
    for (;; entry += 2) {
        const char* const first = entry[0];
        if (first == nullptr) return;
        if (may_be_a_setting(first)) take_entry(first);
        const char* const second = entry[1];
        if (second == nullptr) return;
        if (may_be_a_setting(second)) take_entry(second);
    }
}

}  // namespace

const char* setting(Setting which) {
    const auto i = static_cast<std::size_t>(which);
    if (g_depth == 0) return std::getenv(kVariables[i].name);
    if (!g_looked_up) {
        look_up_all();
        g_looked_up = true;
    }
    return g_values[i];
}

ExchangeCall::ExchangeCall() {
    if (g_depth++ != 0) return;
    g_looked_up = false;
    g_call = g_call == UINT32_MAX ? 1 : g_call + 1;  // 0 stays "no call"
}

ExchangeCall::~ExchangeCall() { --g_depth; }

std::uint32_t exchange_call() { return g_depth == 0 ? 0 : g_call; }

}  // namespace platform

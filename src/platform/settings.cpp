#include "platform/settings.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// As getenv would give each: the first entry "NAME=" of the environment, its value after the '='.
void look_up_all() {
    for (const char*& value : g_values) value = nullptr;
    if (environ == nullptr) return;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* e = *entry;
        if (e[0] != kCommonStart[0] || std::strncmp(e, kCommonStart, kCommonLength) != 0) continue;
        for (std::size_t i = 0; i < kCount; ++i) {
            const Variable& v = kVariables[i];
            if (g_values[i] == nullptr && std::strncmp(e, v.name, v.length) == 0 && e[v.length] == '=') g_values[i] = e + v.length + 1;
        }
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

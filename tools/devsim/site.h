// What the simulated site device holds: everything its replies report and its set commands
// change. Values are kept as they travel on the wire (raw 16-bit words); what the plug-in makes of
// each, its scale among it, is the signal map's to say (docs/signals.json), not the device's.
//
// Names follow the signals the plug-in stores the fields in ("s8" goes to signal 8), since the
// device's own names for them are not ours to know.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace devsim {

using Ip = std::array<std::uint8_t, 4>;

// Group 0x40: 0x4042 values, 0x4044 states. One record per module.
struct Module {
    std::uint16_t s5 = 0;
    std::uint16_t s7 = 0;
    std::uint16_t s6 = 0;
    std::array<std::uint8_t, 3> status{};  // any 1 sets signal 62, any 2 sets signal 61
    std::uint8_t state = 0;                // not 0: signal 110 set
    std::uint8_t trailer = 0;              // first trailer byte; 0x80: signal 109 set
};

// Group 0x41: 0x4143 and 0x4144. One record per module.
struct Module41 {
    std::uint8_t s116 = 0;  // 1: signal 116 set and signal 60 = 4, else 3
    std::uint8_t s113 = 0, s114 = 0, s115 = 0;
};

// Group 0x42: 0x4242 per unit, 0x4247 parameters, 0x4244 states.
struct Unit42 {
    std::uint16_t s8 = 0;                                // unsigned
    std::int16_t s9 = 0;                                 // signed (stored by the unit-0 block only)
    std::vector<std::uint16_t> a_words{0x0102, 0x0304};  // the a words after s9
    std::vector<std::uint16_t> b_words{0x0506};          // the b words after them
};
struct Params42 {
    std::int16_t s1 = 0;       // signal 1
    std::int16_t s133 = 0;     // signals 133 and 134
    std::uint8_t code145 = 0;  // 0, 1, 2: signals 144 and 145 = 252, 253, 254
    std::int16_t s147 = 0;     // signals 146 and 147
    std::int16_t s149 = 0;     // signals 148 and 149
    std::uint8_t count = 6;    // the parameter count P
};
struct States42 {
    std::uint8_t s = 0;                       // 1: signal 107 set, 2: signal 108 set
    std::vector<std::uint8_t> skipped{0, 0};  // the A bytes before the list
    std::vector<std::uint8_t> units;          // signals 53 + k (at most seven read)
};

// Group 0x46: batteries. 0x4642 identifiers and values, 0x4644 states, 0x4647 parameters.
struct Battery {
    std::string id;                        // up to 30 characters
    std::vector<std::uint16_t> cells;      // the a words of the record
    std::vector<std::int16_t> temps;       // the b words; the last is signal 65 + unit
    std::array<std::int16_t, 6> totals{};  // six words; the third is signal 12 (unit 0)
    std::vector<std::uint16_t> extra;      // the d words
    // 0x4644
    std::uint8_t s105 = 0, s104 = 0, s99 = 0;
    std::uint8_t code101_102 = 0;  // 2: signal 101 set, 1: signal 102 set
    std::uint8_t s103 = 0, s106 = 0;
};
struct BatteryParams {
    std::int16_t s3 = 0, s4 = 0;
};

// Group 0x80.
struct Unit80 {
    std::uint16_t s13 = 0;                 // signed; 0x55AA marks a missing value
    std::vector<std::uint8_t> tail{0, 0};  // the n bytes after the count n
};

// Group 0xD8: settings of up to seven units.
struct UnitSettings {
    std::uint8_t code1 = 0;  // 0, 1, 2: signals 70/84 = 41, 43, 54
    std::uint8_t code2 = 0;  // 0, 1, 2: signals 77/91 = 201, 202, 203
    std::uint16_t s125 = 0;
    std::uint16_t s118 = 0;
    std::uint16_t s17 = 0;
    std::uint8_t control = 0;             // last control action (0x0F or 0xF0), set through signal 137 + u
    std::array<std::uint16_t, 2> d883{};  // the two 0xD883 settings (signals 29 + u, 111 + u)
};

// The network configuration read back with 0xD583 and changed with 0xD584 / 0xD58B.
struct Network {
    Ip dataip0{}, dataip1{}, dataip2{};
    std::uint16_t dataport0 = 0, dataport1 = 0, dataport2 = 0;
    Ip vpn0ip{}, vpn1ip{}, vpn2ip{};
    std::string vpn0user, vpn0psw, vpn1user, vpn1psw, vpn2user, vpn2psw;  // 20 each
    std::uint8_t nettype = 0;
    std::string apnname, apnuser, apnpsw;  // 20 each
    Ip soip{};
    std::uint16_t soport = 0;
    Ip fsuvpnip{}, fsupublicip{};
    std::string module;     // 30
    std::string modulemac;  // 20
    std::string sim;        // 20
    std::uint8_t operater = 0, signal = 0, format = 0, reg = 0, reg4g = 0;
    // Kept by the device but not part of the read-back.
    Ip local_ip{}, local_mask{}, local_gateway{}, radius_ip{};
    std::uint8_t radius_enable = 0, configuration_reset = 0, http_enable = 0;
    std::uint16_t radius_port = 0;
    std::string secret;  // 32
};

// The station description read back with 0xD58C and changed with 0xD58D.
struct Station {
    std::string jfid, zhanzhiid;        // 30 each
    std::string zhanzhiname, jfname;    // 50 each
    std::string scuser, scpsw;          // 20 each
    std::array<std::string, 20> devid;  // 30 each
};

struct Site {
    int address = 1;  // ADR it answers; -1 answers every address

    std::vector<Module> modules;      // group 0x40
    std::vector<Module41> modules41;  // group 0x41
    std::uint8_t n4143 = 1;           // the N of 0x4143: records of 2 (N + 5) bytes
    std::uint8_t n4144 = 4;           // the N of 0x4144: records of N + 3 bytes (N is at least 4)
    std::vector<Unit42> units42;
    Params42 params42;
    States42 states42;
    std::vector<Battery> batteries;
    std::uint8_t battery_cells = 15;       // the m of each 0x4644 record
    std::uint8_t battery_user_bytes = 14;  // the P of each 0x4644 record (> 1: all states reported)
    BatteryParams battery_params;
    std::vector<Unit80> units80;
    std::uint8_t state8044 = 0;            // 1: signal 136 set, 2: signal 135 set
    std::vector<std::uint8_t> codes_d043;  // per unit: signal 16 (0..6 mapped, others 16)
    std::uint8_t code_spacing = 3;         // the K of 0xD043: its records are K + 7 bytes
    std::vector<std::string> identifiers;  // 0xD047, 29 characters each at most
    std::string key;                       // last key forwarded with 0xD049
    std::vector<UnitSettings> settings;    // 0xD847, up to seven read by the plug-in
    Network network;
    Station station;
    // Configuration values the read-backs do not show, by request file name: the value's bytes.
    std::map<std::string, std::string> other_settings;

    // The device's clock, as seconds of its own calendar (read as UTC: the device has no zone).
    // The realistic site starts it at the unit's local time now: the plug-in sets the unit's
    // clock from every clock reply it decodes ("date -s"), and a caller that has not put a
    // stand-in date first on PATH then changes the clock by seconds, not by years. Tests that
    // want a fixed reading set it (and clock_running = false).
    std::int64_t clock = 0;
    bool clock_running = true;  // advances with real time between readings

    // A site of two battery units, two modules and seven settings units, with a full network
    // configuration and station description.
    static Site realistic();
    // The realistic site with every reply of the poll cycle at the size the plug-in is measured
    // with: seven settings units, four battery units, 69 identifiers (the most whose list fits
    // whole in the host's receive area), every network and station field filled; its clock stands
    // at 2024-06-15 10:30:00.
    static Site full_size();
};

// Calendar helpers for the device clock.
std::int64_t calendar_seconds(int year, int month, int day, int hour, int minute, int second);
struct Calendar {
    int year, month, day, hour, minute, second;
};
Calendar calendar_of(std::int64_t seconds);
std::int64_t local_now();  // the local calendar time now, in the same count

}  // namespace devsim

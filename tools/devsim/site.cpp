/*
 * Converts between calendar fields and a plain count of seconds, and builds two ready-filled Site
 * values. The count treats the fields as UTC, so the two conversions undo each other whatever zone
 * the host runs in; the host's zone enters just once, where the current local time is read. The
 * larger site is made by copying the realistic one and replacing parts of it, so a change to the
 * realistic values also reaches the larger site wherever it does not overwrite them.
 */
#include "devsim/site.h"

#include <cstdio>
#include <ctime>

namespace devsim {

// timegm applies no zone or daylight-saving shift, and it carries fields that are out of range: 30
// February 2024 counts as 1 March. 1970-01-01 00:00:00 gives 0.
std::int64_t calendar_seconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm));
}

// Undoes calendar_seconds, adding back the offsets std::tm uses for year and month: 86399 gives
// 1970-01-01 23:59:59.
Calendar calendar_of(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Splits the current time in the host's zone, then counts those fields as if they were UTC. The
// result is therefore off from std::time by the zone's offset: two hours ahead of UTC it is 7200
// larger, and calendar_of turns it back into the local wall-clock time.
std::int64_t local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return calendar_seconds(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

namespace {

// Pads with zeros to at least the given width, so stem "NR4471-DEV-" with 1 and width 2 gives
// "NR4471-DEV-01". Text past 63 characters is cut.
std::string numbered(const char* stem, unsigned n, int width) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%0*u", stem, width, n);
    return text;
}

}  // namespace

Site Site::realistic() {
    Site s;
    s.modules = {
        {.s5 = 230, .s7 = 500, .s6 = 5352, .status = {0, 0, 0}, .state = 0, .trailer = 0x00},
        {.s5 = 228, .s7 = 499, .s6 = 5348, .status = {1, 0, 0}, .state = 1, .trailer = 0x80},
    };
    s.modules41 = {
        {.s116 = 1, .s113 = 0, .s114 = 0, .s115 = 0},
        {.s116 = 0, .s113 = 0, .s114 = 1, .s115 = 0},
    };
    s.units42 = {{.s8 = 5352, .s9 = -1234}, {.s8 = 5349, .s9 = 860}};
    s.params42 = {.s1 = 5350, .s133 = 5640, .code145 = 1, .s147 = 40, .s149 = 4500};
    s.states42 = {.s = 1, .units = {0, 0, 1, 0, 0, 0, 0}};

    Battery b0;
    b0.id = "LB48100-2306A-0001";
    // Fifteen cells, the same number as the default battery_cells that the state records use;
    // change them together.
    b0.cells = {3312, 3315, 3310, 3318, 3309, 3314, 3316, 3311, 3313, 3317, 3310, 3312, 3315, 3314, 3311};
    b0.temps = {251, 253, 249, 262};
    b0.totals = {-123, 4968, 9200, 87, 10000, 152};
    b0.extra = {100, 0};
    b0.code101_102 = 1;
    // Starts as a copy, so whatever is not reassigned below, such as extra, stays equal to the
    // first battery's.
    Battery b1 = b0;
    b1.id = "LB48100-2306A-0002";
    b1.cells = {3301, 3304, 3302, 3299, 3303, 3305, 3300, 3302, 3301, 3304, 3303, 3300, 3302, 3301, 3303};
    b1.temps = {244, 246, 243, 248};
    b1.totals = {-118, 4953, 9100, 91, 10000, 149};
    b1.s104 = 1;
    b1.code101_102 = 2;
    s.batteries = {b0, b1};
    s.battery_params = {.s3 = 100, .s4 = 45};

    s.units80 = {{.s13 = 250}, {.s13 = 243}, {.s13 = 0x55AA}};
    s.state8044 = 1;
    s.codes_d043 = {0, 4};
    s.identifiers = {"FSU-CTRL-7731", "RECT-A-4821", "LB48100-2306A-0001", "LB48100-2306A-0002"};

    for (unsigned u = 0; u < 7; ++u) {
        UnitSettings us;
        // Units 0 to 5 get code 1 and unit 6 gets 0, so both codes occur.
        us.code1 = u < 6 ? 1 : 0;
        us.code2 = 1;
        us.s125 = static_cast<std::uint16_t>(100 + u);
        us.s118 = static_cast<std::uint16_t>(4000 + 10 * u);
        us.s17 = 540;
        s.settings.push_back(us);
    }

    Network& n = s.network;
    n.dataip0 = {10, 20, 30, 40};
    n.dataport0 = 8080;
    n.dataip1 = {10, 20, 30, 41};
    n.dataport1 = 8081;
    n.vpn0ip = {172, 16, 0, 1};
    n.vpn0user = "vpnuser1";
    n.vpn0psw = "Vpn#Pass1";
    n.vpn1ip = {172, 16, 0, 2};
    n.vpn1user = "vpnuser2";
    n.vpn1psw = "Vpn#Pass2";
    n.nettype = 11;
    n.apnname = "cmiot.apn";
    n.apnuser = "apnuser";
    n.apnpsw = "ApnPass9";
    n.soip = {10, 20, 30, 50};
    n.soport = 9000;
    n.dataip2 = {10, 20, 30, 42};
    n.dataport2 = 8082;
    n.vpn2ip = {172, 16, 0, 3};
    n.vpn2user = "vpnuser3";
    n.vpn2psw = "Vpn#Pass3";
    n.fsuvpnip = {172, 16, 1, 10};
    n.fsupublicip = {203, 0, 113, 25};
    n.module = "LTE-CAT4-EC20";
    n.modulemac = "A4:5E:60:1B:2C:3D";
    n.sim = "89860012345678901234";
    n.operater = 1;
    n.signal = 23;
    n.format = 3;
    n.reg = 1;
    n.reg4g = 1;
    n.local_ip = {192, 168, 1, 100};
    n.local_mask = {255, 255, 255, 0};
    n.local_gateway = {192, 168, 1, 1};
    n.radius_ip = {192, 168, 1, 5};
    n.radius_port = 1812;
    n.secret = "RadiusSecret";
    n.http_enable = 1;

    Station& st = s.station;
    st.jfid = "ROOM-0001";
    st.zhanzhiid = "SITE-4471";
    st.zhanzhiname = "North Ridge telecom site";
    st.jfname = "Equipment room A";
    st.scuser = "scadmin";
    st.scpsw = "Sc#Pass77";
    for (unsigned k = 0; k < st.devid.size(); ++k) st.devid[k] = numbered("NR4471-DEV-", k + 1, 2);

    s.clock = local_now();
    return s;
}

Site Site::full_size() {
    Site s = realistic();
    // A copy, not a reference: the vector it comes from is cleared on the next line.
    const Battery first = s.batteries.front();
    s.batteries.clear();
    for (unsigned i = 0; i < 4; ++i) {
        Battery b = first;
        b.id = numbered("LB48V100AH-2024-SN", 1001 + i, 6);
        // Gives 0, 1, 2, 0 over the four batteries, so each code the header lists occurs.
        b.code101_102 = static_cast<std::uint8_t>(i % 3);
        s.batteries.push_back(b);
    }
    s.identifiers.clear();
    for (unsigned k = 0; k < 69; ++k) s.identifiers.push_back(numbered("SITE-0960-LB-MOD-", 10000 + k, 6));

    Network& n = s.network;
    n.vpn0user = "vpn-user-north";
    n.vpn0psw = "Vpn;Secret#2024";
    n.vpn1user = "vpn-user-south";
    n.vpn1psw = "0042Secret";
    n.apnname = "site.apn.example";
    n.apnpsw = "apnpassword";
    n.vpn2user = "vpn-user-east";
    n.vpn2psw = "east-secret";
    n.module = "LTE-CAT4-MODULE-EC25-EUX";
    n.modulemac = "00:1A:2B:3C:4D:5E";
    n.sim = "8986011234567890123";

    Station& st = s.station;
    st.jfid = "ROOM-0960-NORTH-WING-A";
    st.zhanzhiid = "ZH-0960-000123";
    st.zhanzhiname = "Telecom site 0960, hill top station north";
    st.jfname = "Equipment room A, ground floor";
    st.scuser = "scuser-0960";
    st.scpsw = "Sc;Password!42";
    for (unsigned k = 0; k < st.devid.size(); ++k) st.devid[k] = numbered("DEV-0960-RECTIFIER-", k + 1, 4);

    // Replaces the local time realistic() put there; with the clock stopped as well, readings do
    // not depend on when the site was built.
    s.clock = calendar_seconds(2024, 6, 15, 10, 30, 0);
    s.clock_running = false;
    return s;
}

}  // namespace devsim

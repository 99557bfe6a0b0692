/*
 * Finds the signal that a set command's acknowledgement names from its type and serial, with -1
 * for a pair that names none.
 */
#include "testkit/acknowledgements.h"

namespace testkit {

int acknowledged_signal(std::uint16_t type, std::uint8_t serial) {
    if (type == 0x424E) return 2;  // the clock, whatever the serial
    if (type == 0x4249) {
        switch (serial) {
            case 0x82: return 1;
            case 0xA9: return 145;
            case 0xAA: return 147;
            case 0xAB: return 149;
            case 0x92: return 134;
            default: return -1;
        }
    }
    // Per-unit commands: serial first + u names signal first + u, units 0 to 6.
    struct Range {
        std::uint16_t type;
        int first_serial;
        int first_signal;
    };
    static const Range kRanges[] = {
        {0xD849, 0x81, 137}, {0xD849, 0x50, 17},  {0xD849, 0x10, 84}, {0xD849, 0x20, 91},
        {0xD849, 0x40, 118}, {0xD849, 0x30, 125}, {0xD883, 0x00, 29}, {0xD883, 0xF0, 111},
    };
    // Serial 0x53 of type 0xD849 falls in the range from 0x50, so it gives 17 + 3 = 20; 0x57 is
    // already outside. The sums are done in int, so the range from 0xF0 cannot wrap.
    for (const Range& r : kRanges)
        if (r.type == type && serial >= r.first_serial && serial < r.first_serial + 7) return r.first_signal + serial - r.first_serial;
    return -1;
}

// Looks at the type alone, so acknowledged_signal may still give -1 for a type accepted here.
bool is_set_acknowledgement(std::uint16_t type) { return type == 0x4249 || type == 0x424E || type == 0xD849 || type == 0xD883; }

}  // namespace testkit

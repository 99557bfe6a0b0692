// The configuration request files in the order the plug-in looks at them, each with the
// command it becomes: the test side's own reading, shared by the tests, the fuzz harness and the
// benchmarks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testkit {

// How a file's value is tested and what follows the parameter code in INFO.
enum class ValueKind {
    Address,      // dotted IPv4 address: its four bytes
    Printable,    // printable ASCII only: a zero-padded text field
    Text,         // anything, empty too: a zero-padded text field
    Byte,         // an integer whose low 8 bits are accepted: that byte
    PortBits,     // an integer: bits 15..8, then bits 7..0
    PortDivided,  // an integer: v / 256, then v % 256
};

struct ConfigurationFile {
    std::string name;
    ValueKind kind;
    unsigned cid2;                   // the command goes out as CID1 kConfigurationCid1 and this CID2
    unsigned code;                   // parameter code: INFO byte 0 and the command serial
    unsigned width;                  // text field width (Printable and Text)
    std::vector<int> accepted = {};  // Byte: the accepted values; empty accepts any
};

// Every configuration command goes out with this CID1.
inline constexpr unsigned kConfigurationCid1 = 0xD5;

const std::vector<ConfigurationFile>& configuration_files();

// The bytes of INFO after the parameter code: what the file's kind (and width) make of its value.
std::size_t value_bytes(const ConfigurationFile& f);

// The request files that are no configuration file. The given time goes out with signal 2's
// set-request and is looked for only while that is raised; the unit's time (the file's presence
// alone) and the key (forwarded with 0xD049 until its writer takes it back) are looked for on
// every call.
inline constexpr const char* kGivenTimeFile = "set_time_from_sc_setpoint";
inline constexpr const char* kUnitTimeFile = "TimeSetFromServer";
inline constexpr const char* kKeyFile = "SEND_AKEY";

// Every name a call looks for in the request folder while no set-request is raised, in the order
// it looks: the unit's time, the key, then the configuration files.
std::vector<std::string> request_file_names();

// The files whose command goes out with this CID2 and parameter code (two share one now and then).
std::vector<const ConfigurationFile*> files_for(unsigned cid2, unsigned code);

}  // namespace testkit

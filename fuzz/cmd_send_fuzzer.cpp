// libFuzzer target: CMDSend_0960 over any deviceCode, pollStep, fullPoll, mode, setRequest bytes
// and setpoints (input layout in harness/send_case.h), several calls in a row, with an empty
// private request folder. Records exact and poisoned; every invariant of harness/send_case.cpp is
// checked after each call.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "harness/sandbox.h"
#include "harness/send_case.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::prepare_sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::ExactRecords records;
    const std::string failure = fuzzing::run_and_check(records, fuzzing::SendCase::parse(data, size));
    if (!failure.empty()) {
        std::fprintf(stderr, "invariant violated: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

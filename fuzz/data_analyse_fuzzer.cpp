// libFuzzer target: DataAnalyse_0960 over any receive bytes, receive length, request in flight,
// deviceCode and timeoutCount (input layout in harness/analyse_case.h). The records are exactly
// as large as the host's and poisoned around what the analyser may touch, the receive area past
// the receive length included; every invariant of harness/analyse_case.cpp is checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "harness/analyse_case.h"
#include "harness/sandbox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::prepare_sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::ExactRecords records;
    const fuzzing::AnalyseCase c = fuzzing::AnalyseCase::parse(data, size);
    const std::string failure = fuzzing::run_and_check(records, c);
    if (!failure.empty()) {
        std::fprintf(stderr, "invariant violated: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

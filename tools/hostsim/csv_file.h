// The CSV file of a run: one row per cycle, the time and one column for every signal the signal
// map lists for each block of the run (every slot without a map), named with its device
// ("100:SIG017"). The header is fixed before the line is opened, so a signal first written late
// still has its column, and a file begun by a run of another layout of devices or another map is
// refused before anything is sent. A signal not written (yet) is an empty cell.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/host.h"
#include "hostsim/numbering.h"

namespace hostsim {

struct CsvColumn {
    int block = 0;  // across the devices, as the host counts blocks
    int slot = 0;
    std::string name;
};
std::vector<CsvColumn> csv_columns(const Numbering& numbering, const Catalogue* map);

class CsvWriter {
public:
    // Opens the file for appending; an existing file that holds a header must hold this one.
    // Throws std::runtime_error naming the file and the first column that differs.
    CsvWriter(std::string path, std::vector<CsvColumn> columns);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // tables: what each block holds, by block. Throws std::runtime_error when the file cannot be written.
    void row(double time, const std::vector<std::vector<SignalRow>>& tables);

private:
    std::string header() const;

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<CsvColumn> columns_;
};

}  // namespace hostsim

/*
 * Writes the signal values of a run to a CSV file whose layout is fixed before the first row.
 * csv_columns derives the columns from the devices and the map, and the CsvWriter constructor
 * compares the resulting header with the file's first line before it opens the file for appending.
 * Each row then looks its values up by block and slot, so every row has the same cells in the same
 * order.
 */
#include "hostsim/csv_file.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include "hostsim/view.h"

namespace hostsim {

namespace {

// Splits at every comma and knows no quoting. Empty cells are kept: "a,,b" gives three, a trailing
// comma gives a last empty one, and an empty line gives a single empty cell.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t comma = std::min(line.find(',', at), line.size());
        out.push_back(line.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

}  // namespace

std::vector<CsvColumn> csv_columns(const Numbering& numbering, const Catalogue* map) {
    std::vector<CsvColumn> out;
    // Counts on across devices while u restarts at each one: with devices of two and one units,
    // the second device's only unit is block 2.
    int block = 0;
    for (std::size_t d = 0; d < numbering.devices().size(); ++d) {
        const DeviceSetup& device = numbering.devices()[d];
        for (int u = 0; u < device.units; ++u, ++block) {
            for (int slot = 0; slot < DRV0960_SIGNALS_PER_BLOCK; ++slot) {
                if (map != nullptr && map->find(device.device_code + u, slot) == nullptr) continue;
                // Signal numbers run through the units of a device, so the unit's offset is added
                // to the slot to get the device's own numbering.
                const SignalRef s{static_cast<int>(d), u * DRV0960_SIGNALS_PER_BLOCK + slot};
                out.push_back({block, slot, numbering.device_id(s)});
            }
        }
    }
    return out;
}

std::string CsvWriter::header() const {
    std::string h = "time";
    for (const CsvColumn& c : columns_) h += "," + c.name;
    return h;
}

CsvWriter::CsvWriter(std::string path, std::vector<CsvColumn> columns) : path_(std::move(path)), columns_(std::move(columns)) {
    std::string first;
    {
        // A missing file and an empty one both leave the line empty, which later means that the
        // header has to be written. The inner scope closes this stream before the file is opened
        // for appending.
        std::ifstream existing(path_);
        if (existing) std::getline(existing, first);
    }
    while (!first.empty() && first.back() == '\r') first.pop_back();
    if (!first.empty() && first != header()) {
        const std::vector<std::string> theirs = cells(first), ours = cells(header());
        std::size_t i = 0;
        while (i < theirs.size() && i < ours.size() && theirs[i] == ours[i]) ++i;
        // Holds when this run's header is a complete prefix of the file's; the branches below
        // replace it for a differing name or a file with fewer columns. Columns are reported from
        // 1, so "time" is column 1.
        std::string what = "it has more columns";
        if (i < theirs.size() && i < ours.size()) {
            what = "'" + theirs[i] + "' where this run has '" + ours[i] + "'";
        } else if (i < ours.size()) {
            what = "it ends before this run's column '" + ours[i] + "'";
        }
        throw std::runtime_error("--csv " + path_ + ": the file was begun by a run of another layout (column " + std::to_string(i + 1) +
                                 ": " + what + "); name another file");
    }
    // Append mode keeps the rows of earlier runs, and by now the layout is known to match.
    file_ = std::fopen(path_.c_str(), "a");
    if (file_ == nullptr) throw std::runtime_error("--csv " + path_ + ": cannot be opened for writing");
    if (first.empty() && (std::fprintf(file_, "%s\n", header().c_str()) < 0 || std::fflush(file_) != 0))
        throw std::runtime_error("--csv " + path_ + ": write failed");
}

CsvWriter::~CsvWriter() {
    if (file_ != nullptr) (void)std::fclose(file_);  // every row was flushed and checked
}

void CsvWriter::row(double time, const std::vector<std::vector<SignalRow>>& tables) {
    // Keyed by block and slot like the columns. The remainder below turns a number counted through
    // the device back into a slot, undoing the offset that csv_columns adds.
    std::map<std::pair<int, int>, double> values;
    for (std::size_t k = 0; k < tables.size(); ++k)
        for (const SignalRow& r : tables[k]) values[{static_cast<int>(k), r.number % DRV0960_SIGNALS_PER_BLOCK}] = r.value;
    std::string line = local_date(time);
    for (const CsvColumn& c : columns_) {
        line += ",";
        const auto it = values.find({c.block, c.slot});
        // The comma is already written, so a signal without a value leaves an empty cell and later
        // columns keep their place.
        if (it != values.end()) line += plain_number(it->second);
    }
    // Flushing every row brings a full disk or similar failure to light at the row it hits, not at
    // closing.
    if (std::fprintf(file_, "%s\n", line.c_str()) < 0 || std::fflush(file_) != 0 || std::ferror(file_) != 0)
        throw std::runtime_error("--csv " + path_ + ": write failed");
}

}  // namespace hostsim

/*
 * Follows a run as it happens: takes in exchanges and finished cycles, keeps the last known signal
 * tables, and prints text, JSON lines or a watch view. exchange() is the centre: it counts,
 * compares the tables, shows the result and then settles pending requests. cycle_done() prints and
 * exports the tables that exchange() has kept current; settle_the_rest() and summary() belong at
 * the end. In JSON mode the summary text and divergences go to standard error, so that standard
 * output holds JSON alone.
 */
#include "hostsim/run_view.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "hostsim/trace.h"
#include "hostsim/view.h"
#include "serial/serial_line.h"
#include "testkit/commands.h"

namespace hostsim {

namespace {

// In block order, so that a position in the result is the block's number.
std::vector<int> device_codes(Host& host) {
    std::vector<int> codes;
    for (int k = 0; k < host.block_count(); ++k) codes.push_back(host.block(k)->deviceCode);
    return codes;
}

// Wall-clock seconds since the epoch, not a monotonic time: a clock set during the run shows up as
// a jump.
double tables_time() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// "  [first byte 4.2 ms, end 49.9 ms]", as far as the times are known.
std::string timing_note(const ReplyTiming& t) {
    // A negative time means not known. With one known, that one is printed alone; the comma
    // appears only between two.
    if (t.first_byte_ms < 0 && t.end_ms < 0) return "";
    char part[48];
    std::string note = "  [";
    if (t.first_byte_ms >= 0) {
        std::snprintf(part, sizeof part, "first byte %.1f ms", t.first_byte_ms);
        note += part;
    }
    if (t.end_ms >= 0) {
        std::snprintf(part, sizeof part, "%send %.1f ms", t.first_byte_ms >= 0 ? ", " : "", t.end_ms);
        note += part;
    }
    return note + "]";
}

}  // namespace

// Sets the starting point before the first exchange: tables_ takes what the host already holds, so
// that later comparisons report changes rather than the whole table, and the planned sets and
// request files are raised so that the first exchange can already settle one.
Run::Run(const Options& o, const Catalogue* map, Host& host, RequestFolder& folder, std::unique_ptr<CsvWriter> csv,
         const Numbering& numbering, FieldRun& field)
    : o_(o),
      map_(map),
      host_(host),
      folder_(folder),
      counters_(device_codes(host)),
      csv_(std::move(csv)),
      fates_(map, numbering, folder, o.host.retries),
      field_(field) {
    for (int k = 0; k < host.block_count(); ++k) tables_.push_back(host.written(k));
    for (const PlannedSet& p : o.planned) fates_.raise_set(p.signal, p.value, p.unchecked);
    for (const auto& r : o.requests) fates_.raise_file(r.name, r.value);
}

void Run::exchange(const Exchange& ex) {
    // An exchange that was not sent gets no number and is not shown, yet it still goes to
    // counters_, field_ and fates_.
    if (ex.sent()) ++number_;
    const Verdict verdict = counters_.count(ex);
    const auto k = static_cast<std::size_t>(ex.block);
    std::vector<SignalRow> now = host_.written(ex.block);
    // The changes must be found before the new table replaces the old one. After the move below,
    // now must not be read again.
    const std::vector<SignalRow> changed = changed_rows(tables_[k], now);
    tables_[k] = std::move(now);
    // Masked once for both outputs; code below has to print message, not ex.message, or passwords
    // would show.
    const std::string message = o_.show_passwords ? ex.message : mask_passwords(ex.message);
    field_.exchange(ex);
    if (ex.sent() && !o_.field.watch) {
        if (o_.json) {
            if (!ex.divergence.empty()) std::fprintf(stderr, "%s\n", ex.divergence.c_str());
            nlohmann::json j = exchange_json(ex, place(ex.block), verdict, changed, message, map_);
            add_line_details(j, ex, verdict);
            emit(j);
        } else {
            show(ex, verdict, message);
        }
    }
    // Comes after the exchange's own lines, so that a settled request reads as their consequence.
    // It runs in watch mode too.
    tell(fates_.after(ex, verdict, host_));
    // The writer of SEND_AKEY takes it back once the key is through.
    if (ex.type == testkit::kKeyForwardType && ex.result == 1 && folder_.exists(kKeyFile)) folder_.remove(kKeyFile);
    // Checked last, so that the exchange during which the signal came is still counted, shown and
    // settled before the exception ends the run.
    if (stop_signal() != 0) throw Stopped{};
}

void Run::cycle_done(int c) {
    // The time field_ returns goes into both the JSON and the CSV row, so the two agree.
    const double now = field_.cycle_done(c, tables_time(), tables_);
    if (o_.json) {
        std::vector<BlockTable> blocks;
        for (int k = 0; k < host_.block_count(); ++k) blocks.push_back({k, place(k), tables_[static_cast<std::size_t>(k)], labels_of(k)});
        nlohmann::json j = cycle_json(c, now, blocks, counters_, map_);
        field_.annotate_cycle(j, counters_);
        emit(j);
    } else if (o_.field.watch) {
        std::printf("%s", field_.watch_view(c, tables_, counters_, isatty(STDOUT_FILENO) != 0).c_str());
        std::fflush(stdout);
    } else {
        table_view(c);
    }
    if (csv_) {
        try {
            csv_->row(now, tables_);
        } catch (const std::exception& e) {
            // Gives a failed CSV row a type of its own, so that a caller can tell it from other
            // errors of the run.
            throw OutputFailed(e.what());
        }
    }
}

// The text view's table of every block.
void Run::table_view(int c) {
    std::printf("--- signals written by the plug-in after cycle %d (* out of use%s) ---\n", c, map_ != nullptr ? ", !! alarm set" : "");
    for (int k = 0; k < host_.block_count(); ++k) {
        const auto& rows = tables_[static_cast<std::size_t>(k)];
        std::printf("block %d, deviceCode %d:\n%s", k, device_code(k),
                    (map_ != nullptr ? format_view(rows, device_code(k), *map_, labels_of(k)) : format_table(rows)).c_str());
    }
    std::fflush(stdout);
}

// Returns the texts of the whole run, not just those settled now, since tell() has been gathering
// them from the first exchange on.
const std::vector<std::string>& Run::settle_the_rest(bool interrupted, bool replaying) {
    tell(fates_.at_end(interrupted, replaying, host_));
    return fate_texts_;
}

void Run::summary(const std::string& ended_by) {
    std::FILE* out = o_.json ? stderr : stdout;
    std::fprintf(out, "%s", counters_.summary().c_str());
    // The reason "end" stands for a normal finish; any other text is reported as an early one.
    if (ended_by != "end") std::fprintf(out, "hostsim: the run ended early: %s\n", ended_by.c_str());
    std::fflush(out);
    if (o_.json) emit(summary_json(counters_, ended_by));
}

void Run::tell(const std::vector<Settled>& settled) {
    for (const Settled& s : settled) {
        fate_texts_.push_back(s.text);
        if (o_.json) {
            emit(fate_json(s));
        } else {
            std::printf("      %s\n", s.text.c_str());
        }
    }
}

// One object per line: dump(-1) adds no line breaks, and those inside texts are escaped. The flush
// lets a reader at the other end of a pipe see it at once.
void Run::emit(const nlohmann::json& j) {
    // Device texts need not be UTF-8: such bytes become U+FFFD rather than ending the run.
    std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(stdout);
}

void Run::show(const Exchange& ex, const Verdict& verdict, const std::string& message) {
    std::string note;
    if (ex.attempt > 0) note += " (sent again)";
    if (ex.reply.empty()) note += " (no reply, timeoutCount " + std::to_string(ex.timeout_count) + ")";
    if (ex.discarded > 0) note += " (" + std::to_string(ex.discarded) + " bytes discarded before it)";
    // The return code takes precedence over the reason's name: an rtn of 4 shows as (RTN 04), even
    // when the refusal was by design, which the line itself then says.
    if (verdict.reason == Reject::Rtn) {
        char rtn[16];
        std::snprintf(rtn, sizeof rtn, " (RTN %02X)", verdict.rtn);
        note += rtn;
    } else if (verdict.by_design || verdict.reason != Reject::None) {
        note += std::string(" (") + reject_name(verdict.reason) + ")";
    }
    note += timing_note(ex.timing);
    std::printf("[%3d] block %d  %-7s %-11s %4zu ch -> %4zu ch  %d %s%s\n", number_, ex.block, command_on_line(ex.type, ex.serial).c_str(),
                send_result_name(ex.send_result), ex.request.size(), ex.reply.size(), ex.result,
                verdict.by_design ? "refused by design" : analyse_result_name(ex.result), note.c_str());
    if (o_.trace) {
        // With several devices on the line the trace needs the device code to tell their signals
        // apart; with one it is left empty.
        const SignalNaming names{host_.first_number_of(ex.block),
                                 o_.host.devices.size() == 1 ? "" : std::to_string(place(ex.block).device_code)};
        std::printf("%s", format_trace(ex, device_code(ex.block), names, map_).c_str());
    }
    if (!message.empty()) std::printf("      host message: %s\n", message.c_str());
    if (ex.serial_applied) std::printf("      serial settings applied: %s\n", serial::describe(ex.line).c_str());
    if (!ex.divergence.empty()) std::printf("%s\n", ex.divergence.c_str());
    std::fflush(stdout);
}

}  // namespace hostsim

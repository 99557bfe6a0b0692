// The signal catalogue against the library: every reply family and every set-request is driven
// through the plug-in, and what it writes is compared with what docs/signals.json says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/reply_support.h"
#include "signals/catalogue.h"
#include "signals/replies.h"
#include "support/block_diff.h"
#include "support/frames.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "testkit/commands.h"
#include "testkit/set_commands.h"
#include "testkit/signal_map.h"

namespace {

using namespace signal_map;
using support::HostRecords;

// Signal numbers run from 1, and both bounds are inclusive. The set-request test walks this whole
// span, so numbers without a catalogue entry are driven as well.
constexpr int kFirstSignal = 1;
constexpr int kLastSignal = 149;  // the plug-in's own decoders use the slots of one block
// With three values of `own` this makes 72 replies per family. The family test ends by requiring
// that each flag was seen at both 0 and 1, so a much smaller number can leave a rare bit or a
// record count unseen and fail there.
constexpr int kRounds = 24;       // random replies per family and block

// Commands are compared as text throughout, so the spelling has to match the catalogue's exactly:
// "0x", then four upper-case digits, zero-padded. A 16-bit type takes six characters and the
// terminator, which fits the buffer.
std::string cmd(unsigned type) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%04X", type);
    return s;
}

// ---- The catalogue on its own ---------------------------------------------------------------

// Each kind has the decodings that make it what it is.
bool kind_fits(const Json& entry) {
    const auto kind = entry.at("kind").get<std::string>();
    const Json& writes = entry.at("writes");
    // These two kinds stand for signals that no reply writes, so their `writes` must be empty and
    // the section that explains them must be there instead.
    if (kind == "acknowledgement") return writes.empty() && !entry.at("set").is_null();
    if (kind == "presence") return writes.empty() && !entry.at("presence").is_null();
    // Without this test an entry of any other kind with no writes would skip the loop and pass.
    if (writes.empty()) return false;
    for (const auto& w : writes) {
        const Json& d = w.at("decoding");
        const auto type = d.at("type").get<std::string>();
        const bool flag = type == "flag";
        // `flag` is tested first because `event` is looked up only for flag decodings; at() on a
        // decoding without that key would throw. An alarm's event follows the bit (1 when set, 0
        // when clear), while a flag counted as a state has event 0 either way.
        const bool event_is_state = flag && d.at("event").at("set") == 1.0 && d.at("event").at("clear") == 0.0;
        const bool event_is_zero = flag && d.at("event").at("set") == 0.0 && d.at("event").at("clear") == 0.0;
        // Every write has to fit the kind, and a kind not named in this chain ends in false, so a
        // misspelt kind in the catalogue is reported as unfit.
        const bool ok = kind == "measured" ? type == "number"
                        : kind == "alarm"  ? event_is_state
                        : kind == "state"  ? type == "code" || event_is_zero
                        : kind == "clock"  ? type == "clock"
                                           : false;
        if (!ok) return false;
    }
    return true;
}

TEST(SignalMap, CatalogueEntriesAreWellFormed) {
    const Json& doc = catalogue();
    ASSERT_EQ(doc.at("format"), 1);
    std::set<std::string> replies;
    // Collected first so that each write further down can be checked to name a command that has a
    // reply entry.
    for (const auto& r : doc.at("replies")) replies.insert(r.at("command").get<std::string>());
    std::map<int, std::set<std::string>> blocks_of;
    for (const auto& e : doc.at("signals")) {
        const int n = e.at("number").get<int>();
        SCOPED_TRACE("signal " + std::to_string(n));
        EXPECT_GE(n, kFirstSignal);
        EXPECT_LE(n, kLastSignal);
        const auto blocks = e.at("blocks").get<std::string>();
        EXPECT_TRUE(blocks == "all" || blocks == "first" || blocks == "others") << blocks;
        // A number may have two entries, one for "first" and one for "others". insert() reports
        // false when the same pair comes again, and the loop after this one rejects "all" standing
        // beside either of them.
        EXPECT_TRUE(blocks_of[n].insert(blocks).second) << "two entries for (number, blocks)";
        EXPECT_FALSE(e.at("description").get<std::string>().empty());
        EXPECT_TRUE(kind_fits(e)) << e.at("kind");
        for (const auto& w : e.at("writes")) EXPECT_TRUE(replies.count(w.at("command").get<std::string>())) << w;
        const Json& set = e.at("set");
        // The null test has to come first, since value() looks up a key and needs an object. A
        // range with a `min` is later checked at its ends by reading the value back out of the
        // sent frame, and that needs the `value` section.
        if (!set.is_null() && set.value("range", Json::object()).contains("min")) {
            EXPECT_TRUE(set.contains("value")) << set;
        }
    }
    for (const auto& [n, blocks] : blocks_of)
        EXPECT_TRUE(blocks.size() == 1 || !blocks.count("all")) << "signal " << n << ": all and a block-specific entry";
}

// Signal n's set command as the plug-in sends it (deviceCode 100, a setpoint the map lets through):
// with the rung's command type and serial, and the next turn reads the setting back with the
// rung's read-back request, from the pollStep the map names.
void expect_sent_and_read_back(int n, const Json& set, const testkit::RungOf& r) {
    const Json& range = set.at("range");
    const double setpoint = range.contains("values") ? range.at("values").at(0).get<double>() : range.at("min").get<double>();
    HostRecords host = support::polling_host(100);
    host.request_set(n, setpoint);
    EXPECT_EQ(support::send_captured(host).result, 66);
    const auto serial = static_cast<unsigned>(r.rung->first_serial + r.unit);
    // Shifts bind tighter than `|`, so the tag is 0x01 in the top byte, the type in the middle two
    // and the serial in the lowest: type 0xD849 with serial 0x05 gives 0x01D84905. The tag is held
    // signed, hence the cast before comparing.
    EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), 0x01000000u | unsigned{r.rung->type} << 8 | serial);
    // Checked between the two sends, because this is the step the set-request leaves behind and
    // the next send starts from it.
    EXPECT_EQ(host.block()->pollStep, set.at("poll_step").get<int>());
    EXPECT_EQ(support::send_captured(host).result, 1);
    const std::uint16_t then = r.rung->then;
    // Poll steps count from 1 while kPollCycle is indexed from 0, hence the subtraction.
    EXPECT_EQ(host.transmitted(), support::frame(1, testkit::find_command(then)->wire_cid1, testkit::cid2_of(then),
                                                 testkit::kPollCycle[testkit::step_of(then) - 1].info_ff ? "FF" : ""));
}

// The map's reply families and set commands against the test side's command catalogue and set
// rungs (testkit/commands.h, testkit/set_commands.h), and the set commands against the plug-in:
// the readings must not drift apart.
TEST(SignalMap, RepliesAndSetCommandsAgreeWithTheCommandCatalogue) {
    const Json& doc = catalogue();
    // Both are sets, so comparing them catches a command missing from either side as well as a
    // surplus one.
    std::set<unsigned> mapped, decoded;
    for (const auto& r : doc.at("replies")) {
        const unsigned type = hex_number(r.at("command"));
        SCOPED_TRACE(cmd(type));
        mapped.insert(type);
        const testkit::Command* c = testkit::find_command(static_cast<std::uint16_t>(type));
        // An ASSERT and not an EXPECT, because `c` is dereferenced from here on.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(hex_number(r.at("cid1")), testkit::cid1_of(c->type));
        EXPECT_EQ(r.at("gate").is_null(), c->gate == testkit::Gate::Open);
        const auto request = r.at("request").get<std::string>();
        const int step = testkit::step_of(c->type);
        if (c->type == testkit::kClosingRow.type) {
            EXPECT_EQ(request, "closing poll request");
        } else {
            // rfind() with position 0 looks only at the start of the string, so this is a
            // starts-with test. The two checks after it compare booleans: the phrase must be
            // present exactly when the table has the property.
            EXPECT_EQ(request.rfind("poll step " + std::to_string(step), 0), 0u) << request;
            EXPECT_EQ(request.find("own index 1 only") != std::string::npos, testkit::kPollCycle[step - 1].stand_in != 0) << request;
            EXPECT_EQ(request.find("fullPoll is 0") != std::string::npos, step == testkit::kPinnedStep) << request;
        }
    }
    for (const testkit::Command& c : testkit::kCommands)
        if (c.origin == testkit::Origin::Poll && c.intake == testkit::Intake::Decoded) decoded.insert(c.type);
    EXPECT_EQ(mapped, decoded) << "the map's reply families are not the catalogue's decoded reads";
    // The replies built for the family test: every type whose reply is taken, but the set
    // commands' acknowledgements (the set-request test drives those).
    std::set<unsigned> built, taken;
    for (const Family& f : families()) built.insert(f.type);
    for (const testkit::Command& c : testkit::kCommands)
        if (c.intake == testkit::Intake::Decoded || c.intake == testkit::Intake::Accepted) taken.insert(c.type);
    EXPECT_EQ(built, taken) << "a reply family without its builder, or a builder of no family";

    std::set<int> rungs;
    for (const auto& e : doc.at("signals")) {
        const Json& set = e.at("set");
        if (set.is_null()) continue;
        const int n = e.at("number").get<int>();
        SCOPED_TRACE("signal " + std::to_string(n));
        // The tag can carry another type than the command on the wire. `tag_type` wins when given,
        // and the test catalogue is looked up by that type; the wire command is then rebuilt from
        // the row's `wire_cid1` and the type's CID2 and compared with the map's `command`.
        const auto type = static_cast<std::uint16_t>(hex_number(set.value("tag_type", set.at("command"))));
        const testkit::Command* c = testkit::find_command(type);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(hex_number(set.at("command")), testkit::command_type(c->wire_cid1, testkit::cid2_of(type)));
        EXPECT_EQ(set.at("acknowledged").get<bool>(), testkit::is_set_acknowledgement(type));
        const auto serial = static_cast<std::uint8_t>(hex_number(set.at("serial")));
        // A set-request fed from a file must be kClockSet's. It leaves the loop before the rung
        // checks and is not added to `rungs`, so the comparison with set_request_signals() at the
        // end holds only if that list leaves it out too.
        if (set.contains("request_file")) {
            EXPECT_EQ(n, testkit::kClockSet.signal);
            EXPECT_EQ(type, testkit::kClockSet.type);
            EXPECT_EQ(serial, testkit::kClockSet.serial);
            continue;
        }
        rungs.insert(n);
        // The reverse lookup, from type and serial back to the signal, must give this signal for
        // commands with an Acknowledged intake and -1 for the others.
        EXPECT_EQ(testkit::acknowledged_signal(type, serial), c->intake == testkit::Intake::Acknowledged ? n : -1);
        const testkit::RungOf r = testkit::rung_of(n);
        ASSERT_NE(r.rung, nullptr);
        EXPECT_EQ(r.rung->type, type);
        // Signals sharing a rung have consecutive serials: with a first serial of 0x10, unit 2
        // must have serial 0x12 in the map.
        EXPECT_EQ(r.rung->first_serial + r.unit, serial);
        EXPECT_EQ(set.at("poll_step").get<int>(), testkit::poll_step_after_set(*r.rung)) << "the map's pollStep is not testkit's";
        expect_sent_and_read_back(n, set, r);
    }
    const std::vector<int>& walk = testkit::set_request_signals();
    EXPECT_EQ(rungs, std::set<int>(walk.begin(), walk.end())) << "the map's set-requests are not testkit's rungs";
}

// ---- Reply families -------------------------------------------------------------------------

// What the catalogue says the block holds after the reply, and which writes happened.
DeviceBlock expected_after(const DeviceBlock& before, const std::string& command, const std::string& frame, const Vars& vars, unsigned own,
                           std::set<std::pair<int, std::string>>& written, std::map<int, std::set<double>>& flag_values) {
    // Starting from a copy of the block makes every field the catalogue does not mention an
    // expected "unchanged", so the caller's comparison also catches writes to places where none
    // should happen.
    DeviceBlock want = before;
    const Json& signals = catalogue().at("signals");
    for (const auto& e : signals) {
        const Json& presence = e.at("presence");
        if (presence.is_null() || presence.at("command") != command || !applies_to_block(e, own)) continue;
        // `in_use` is empty when the condition cannot be evaluated for these variables; that
        // counts as not in use, so the signal is expected to be disabled.
        const auto in_use = evaluate(presence.at("in_use_when").get<std::string>(), vars);
        want.config[e.at("number").get<int>()].disabled = in_use && *in_use ? 0 : 1;
    }
    for (const auto& e : signals) {
        if (!applies_to_block(e, own)) continue;
        const int n = e.at("number").get<int>();
        for (const auto& w : e.at("writes")) {
            // apply_write() returning false means that the write does not happen for this reply,
            // for instance because a count is too small. It then changes no expectation and does
            // not count towards coverage.
            if (w.at("command") != command || !apply_write(w, n, frame, vars, want)) continue;
            written.insert({n, command});
            if (w.at("decoding").at("type") == "flag") flag_values[n].insert(want.signal[n].value);
        }
    }
    return want;
}

// One generator with a fixed seed runs through all families, so a failure repeats, but adding a
// family or a round shifts the random contents of everything after it. `written`, `flag_values`
// and `driven` gather over the whole run and are judged only at the end.
TEST(SignalMap, EveryReplyFamilyWritesWhatTheCatalogueSays) {
    analyser_test::FakeDate date;  // the clock reply runs `date -s`
    analyser_test::Zone zone("UTC");
    std::mt19937 rng(0x0960);
    std::set<std::pair<int, std::string>> written;
    std::map<int, std::set<double>> flag_values;
    std::set<std::string> driven;
    for (const Family& f : families()) {
        const std::string command = cmd(f.type);
        driven.insert(command);
        // Entries can be limited to the first block or to the others, and the coverage check at
        // the end needs each of them written, so one value of `own` would not do.
        for (const unsigned own : {0u, 1u, 2u}) {
            for (int round = 0; round < kRounds; ++round) {
                BuiltReply reply = f.build(rng, own);
                // The catalogue's expressions are evaluated with these variables, so they must
                // describe the same unit as the block the host is primed with.
                reply.vars["own"] = own;
                reply.vars["own_index"] = 1;
                const std::string frame = support::reply(static_cast<std::uint8_t>(f.type >> 8), reply.info);
                HostRecords host = analyser_test::primed(own);
                const auto o = analyser_test::analyse(host, f.type, frame);
                SCOPED_TRACE(command + " own " + std::to_string(own) + " info " + reply.info);
                // The expectation is built from the snapshot taken before the reply was analysed,
                // then compared with the block as it is now. An empty field list means the two
                // agree.
                const DeviceBlock want = expected_after(o.before[0], command, frame, reply.vars, own, written, flag_values);
                EXPECT_EQ(support::changed_fields(&want, host.block()), analyser_test::Fields{});
                // Returning here also skips the coverage checks below, which would report many
                // unwritten signals merely because the run was cut short.
                if (::testing::Test::HasFailure()) return;  // one reply's report is enough to read
            }
        }
    }
    // Every write the catalogue states was seen to happen, and every flag both set and cleared.
    for (const auto& e : catalogue().at("signals")) {
        const int n = e.at("number").get<int>();
        for (const auto& w : e.at("writes")) {
            const auto command = w.at("command").get<std::string>();
            // Two separate checks, because a command can be driven without this particular write
            // ever taking place.
            EXPECT_TRUE(driven.count(command)) << "no reply of " << command << " was driven";
            EXPECT_TRUE(written.count({n, command})) << "signal " << n << " never written by " << command;
            if (w.at("decoding").at("type") == "flag") {
                // Values are pooled by signal number over all commands and blocks. The set must be
                // exactly {0, 1}, so any third value fails as well.
                EXPECT_EQ(flag_values[n], (std::set<double>{0.0, 1.0})) << "signal " << n;
            }
        }
    }
}

// ---- Texts ----------------------------------------------------------------------------------

const Json& text_entry(const std::string& command) {
    for (const auto& t : catalogue().at("texts"))
        for (const auto& c : t.at("commands"))
            if (c == command) return t;
    // The function returns a reference, so the null value has to be static to outlive the call.
    // ADD_FAILURE records the failure but does not stop the test.
    static const Json none;
    ADD_FAILURE() << "no text for " << command;
    return none;
}

// Formats "%d" and "%s" in turn with the given texts (the catalogue's formats carry no others).
std::string format(const std::string& f, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A '%' at the very end, or before another letter, is copied as it stands. For example
        // "%d:%s;" with {"1", "id-005"} gives "1:id-005;".
        if (f[i] == '%' && i + 1 < f.size() && (f[i + 1] == 'd' || f[i + 1] == 's')) {
            out += next < args.size() ? args[next++] : "<missing>";
            ++i;
        } else {
            out += f[i];
        }
    }
    // This catches arguments left over. Too few arguments pass here but leave "<missing>" in the
    // text, which then fails the caller's comparison.
    EXPECT_EQ(next, args.size()) << f;
    return out;
}

// Bytes of a field up to the first zero byte, at most `width`.
std::string text_at(const std::string& frame, long long pos, unsigned width) {
    std::string s;
    for (unsigned i = 0; i < width; ++i) {
        // Each byte is two hex characters in the frame, so byte i of the field starts at pos + 2 *
        // i.
        const auto b = byte_at(frame, static_cast<std::size_t>(pos + 2 * i));
        if (b == 0) break;
        s += static_cast<char>(b);
    }
    return s;
}

// Takes all `width` bytes, zero bytes included, unlike text_at(), and leaves their reading to the
// testkit function of the same name. An unknown value name is recorded as a failure and yields an
// empty string.
std::string piece_value(const Json& piece, const std::string& frame, long long pos) {
    std::vector<unsigned> bytes;
    for (unsigned i = 0; i < piece.at("width").get<unsigned>(); ++i) bytes.push_back(byte_at(frame, static_cast<std::size_t>(pos + 2 * i)));
    const std::optional<std::string> value = testkit::map::piece_value(piece.at("value").get<std::string>(), bytes);
    if (!value) ADD_FAILURE() << "unknown piece value " << piece.at("value");
    return value.value_or("");
}

// The text the catalogue describes for this reply in a block of this unit and own index.
std::string expected_text(const Json& t, const std::string& frame, const BuiltReply& reply) {
    const Vars& vars = reply.vars;
    if (!applies_to_block(t, static_cast<unsigned>(vars.at("own")))) return "";
    if (t.contains("own_index") && t.at("own_index").get<long long>() != vars.at("own_index")) return "";
    // Texts come in two shapes. With `pieces`, the label is followed by key:value; for each piece,
    // so keys A and B with values 1 and 2 append "A:1;B:2;". Otherwise a head format is followed
    // by one formatted item per listed identifier.
    if (t.contains("pieces")) {
        std::string out = t.at("label").get<std::string>();
        for (const auto& p : t.at("pieces"))
            out += p.at("key").get<std::string>() + ":" + piece_value(p, frame, p.at("position").get<long long>()) + ";";
        return out;
    }
    // The name "id" stands for the identifier text and every other name is a variable. at() throws
    // on an unknown name, so a misspelt one in the catalogue cannot go unnoticed.
    const auto args = [](const Json& names, const Vars& v, const std::string& id) {
        std::vector<std::string> out;
        for (const auto& name : names) out.push_back(name == "id" ? id : std::to_string(v.at(name.get<std::string>())));
        return out;
    };
    std::string out = format(t.at("format").get<std::string>(), args(t.at("args"), vars, ""));
    const Json& item = t.at("item");
    for (const Vars& item_vars : reply.items) {
        Vars v = vars;
        // insert() keeps keys that are already there, so an item adds its own index and offset but
        // cannot override a variable of the whole reply.
        v.insert(item_vars.begin(), item_vars.end());
        const auto pos = evaluate(item.at("id").at("position").get<std::string>(), v);
        // An identifier whose position cannot be worked out makes the whole expected text empty,
        // not just this item.
        if (!pos) return "";
        const std::string id = text_at(frame, *pos, item.at("id").at("width").get<unsigned>());
        out += format(item.at("format").get<std::string>(), args(item.at("args"), v, id));
    }
    return out;
}

TEST(SignalMap, ReplyTextsAreWhatTheCatalogueSays) {
    std::mt19937 rng(0x1234);
    for (const testkit::Command& c : testkit::kCommands) {
        if (c.text_label == nullptr) continue;
        const std::uint16_t type = c.type;
        const Json& t = text_entry(cmd(type));
        const std::string start = t.value("label", t.value("format", std::string()));
        EXPECT_EQ(start.rfind(c.text_label, 0), 0u) << start;
        const Family* family = nullptr;
        for (const Family& f : families())
            if (f.type == type) family = &f;
        // The loop above leaves the pointer null when no builder has this type, and the rounds
        // below dereference it.
        ASSERT_NE(family, nullptr);
        // Some texts are given for one own index only; the second index checks that the plug-in
        // then stays silent, as expected_text() returns an empty string.
        for (const unsigned own_index : {1u, 2u}) {
            for (const unsigned own : {0u, 1u}) {
                for (int round = 0; round < 6; ++round) {
                    BuiltReply reply = family->build(rng, own);
                    reply.vars["own"] = own;
                    reply.vars["own_index"] = own_index;
                    const std::string frame = support::reply(static_cast<std::uint8_t>(type >> 8), reply.info);
                    HostRecords host = analyser_test::primed(own, own_index);
                    const auto o = analyser_test::analyse(host, type, frame);
                    SCOPED_TRACE(cmd(type) + " own index " + std::to_string(own_index) + " own " + std::to_string(own));
                    EXPECT_EQ(o.text, expected_text(t, frame, reply)) << reply.info;
                }
            }
        }
    }
}

// ---- Set-requests ---------------------------------------------------------------------------

// The setpoint as the catalogue's conversion turns it into v; nullopt: the request is dropped.
std::optional<long long> converted(const Json& set, double setpoint) {
    const double x = setpoint * (set.contains("multiply") ? set.at("multiply").get<double>() : 1.0);
    // NaN is tested first because it fails both comparisons and casting it to an integer is
    // undefined. Other values are clamped to 32 bits and cut towards zero: 3e9 becomes 2147483647
    // and -1.5 becomes -1.
    long long v = std::isnan(x) ? 0 : x >= 2147483647.0 ? 2147483647 : x <= -2147483648.0 ? -2147483648LL : static_cast<long long>(x);
    // Wrapping follows the clamp and keeps the low 16 bits as a signed number: 70000 becomes 4464
    // and 40000 becomes -25536.
    if (set.value("wrap16", false)) v = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
    // The accept list is compared with the converted number, before `map` replaces it, so its
    // entries are in the units of the request and not of the wire. A number without a `map` entry
    // passes unchanged.
    if (set.contains("accept")) {
        bool accepted = false;
        for (const auto& a : set.at("accept")) accepted = accepted || a.get<long long>() == v;
        if (!accepted) return std::nullopt;
    }
    const std::string key = std::to_string(v);
    if (set.contains("map") && set.at("map").contains(key)) v = set.at("map").at(key).get<long long>();
    return v;
}

// A request as the scheduler sends it for deviceCode 100 (unit address 1).
std::string request_frame(unsigned command, const std::string& info) {
    // The high byte of the command is CID1 and the low byte CID2: 0xD849 goes out as 0xD8 and
    // 0x49.
    return support::frame(1, static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command), info);
}

std::string info_bytes(const Json& set, const Vars& vars) {
    std::string info;
    for (const auto& expr : set.at("info")) {
        const auto b = evaluate(expr.get<std::string>(), vars);
        // Each expression gives one INFO byte and only its low 8 bits count, so 300 is written as
        // 2C and -1 as FF. An expression that cannot be evaluated gives 00.
        info += support::hex_byte(b ? static_cast<unsigned>(*b & 0xFF) : 0u);
    }
    return info;
}

// Setpoints for one signal: the ends of its range and values inside and outside it.
std::vector<double> setpoints(const Json& set, std::mt19937& rng) {
    const Json& range = set.at("range");
    std::vector<double> out;
    if (range.contains("values")) {
        for (const auto& v : range.at("values")) out.push_back(v.get<double>());
        // This pick may or may not be among the listed values; converted() decides whether it
        // should be sent or dropped.
        out.push_back(analyser_test::pick(rng, 0, 300));
        return out;
    }
    const double lo = range.at("min").get<double>(), hi = range.at("max").get<double>();
    // For a range of 0 to 100 these are 0, 100, a random point between, 317.25, -105.5 and NaN.
    // The fractions exercise the cut towards zero.
    out = {lo,
           hi,
           lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(rng),
           hi * 3 + 17.25,
           -hi - 5.5,
           std::numeric_limits<double>::quiet_NaN()};
    return out;
}

// Gives each signal a telling name, such as "id-007" for signal 7, so that an acknowledgement
// naming a neighbour is noticed. It must run before any check that goes through
// expect_acknowledgement().
void name_signals(HostRecords& host) {
    for (int n = 0; n < DRV0960_SIGNALS_PER_BLOCK; ++n)
        std::snprintf(host.block()->signalId[n], sizeof host.block()->signalId[n], "id-%03u", static_cast<unsigned>(n) % 1000u);
}

// Copies of what one send left behind, so they stay as they were when the host goes on to analyse
// an acknowledgement.
struct Sending {
    int result;
    std::string frame;
    std::string out;
    std::int32_t tag;
    std::int32_t poll_step;
};

// One CMDSend_0960 call of a freshly named block (deviceCode 100) with nothing or one request.
Sending send(HostRecords& host) {
    const auto s = support::send_captured(host);
    return {s.result, host.transmitted(), s.out, host.block()->commandTag, host.block()->pollStep};
}

struct SetCommand {
    unsigned command;   // CID1 and CID2 of what goes out
    std::uint32_t tag;  // commandTag for own index 1
    bool acknowledged;
};

// The frame is built from `command` while the tag takes `tag_type` when the entry has one, so the
// two must be kept apart.
SetCommand set_command(const Json& set) {
    const unsigned command = hex_number(set.at("command"));
    const unsigned tag_type = set.contains("tag_type") ? hex_number(set.at("tag_type")) : command;
    return {command, 0x01000000u | tag_type << 8 | hex_number(set.at("serial")), set.at("acknowledged").get<bool>()};
}

// The device acknowledges what was sent; the text names signal n again, or nothing is said.
void expect_acknowledgement(HostRecords& host, const SetCommand& c, int n) {
    // The host must have just sent the command: the reply has an empty INFO and nothing in it
    // names the signal, so the plug-in can tell what is acknowledged only from what it kept of the
    // request.
    host.receive(support::reply(static_cast<std::uint8_t>(c.command >> 8), ""));
    int result = 0;
    support::capture_stdout([&] { result = host.analyse(); });
    if (!c.acknowledged) {
        EXPECT_EQ(host.result(), "");
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(host.result(), format(text_entry(cmd(c.command)).at("format").get<std::string>(), {"1", host.block()->signalId[n]}));
}

// Setpoints across the signal's range and beyond: each goes out as the conversion and INFO say, or
// is dropped.
void expect_setpoint_commands(int n, const Json& set, const Sending& nothing, std::mt19937& rng) {
    const SetCommand c = set_command(set);
    int sent = 0;
    for (const double p : setpoints(set, rng)) {
        SCOPED_TRACE(testing::Message() << "setpoint " << p);
        const auto v = converted(set, p);
        // A new host for each setpoint, so that no tag, poll step or pending request carries over
        // from the one before.
        HostRecords host(100);
        name_signals(host);
        host.request_set(n, p);
        const Sending s = send(host);
        // The request must be cleared whether it was sent or dropped, otherwise it would be taken
        // up again on the next turn.
        EXPECT_EQ(host.block()->signal[n].setRequest, 0);
        if (!v) {  // dropped: as if nothing had been asked
            EXPECT_EQ(s.frame, nothing.frame);
            continue;
        }
        ++sent;
        EXPECT_EQ(s.result, 66);
        EXPECT_EQ(s.frame, request_frame(c.command, info_bytes(set, {{"v", *v}, {"own_index", 1}})));
        EXPECT_EQ(static_cast<std::uint32_t>(s.tag), c.tag);
        EXPECT_EQ(s.poll_step, set.at("poll_step").get<int>());
        if (set.contains("printed")) {
            const std::string line = format(set.at("printed").get<std::string>(), {std::to_string(*v)}) + "\r\n";
            EXPECT_NE(s.out.find(line), std::string::npos) << s.out;
        }
        expect_acknowledgement(host, c, n);
    }
    // Guards against a loop in which every setpoint was dropped and no command was ever compared.
    EXPECT_GT(sent, 0) << "no setpoint of the range goes out";
}

// The value the command carries, read from the sent frame as the device reads that field;
// nullopt when the bytes are no such encoding.
std::optional<long long> value_sent(const Json& value, const std::string& frame) {
    // `at` counts bytes from character 13 of the frame, two characters each: 2 reads the bytes at
    // characters 17 and 19.
    const std::size_t at = 13 + 2 * value.at("at").get<std::size_t>();
    const unsigned high = byte_at(frame, at), low = byte_at(frame, at + 2);
    const auto encoding = value.at("encoding").get<std::string>();
    // The same bytes mean different things by encoding: 01 2C is 300 as a byte pair, 144 as a
    // decimal pair, and no value at all as "zero and byte", because the high byte is not zero.
    if (encoding == "byte pair") return high * 256 + low;
    if (encoding == "decimal pair") return low < 100 ? std::optional<long long>(high * 100 + low) : std::nullopt;
    if (encoding == "zero and byte") return high == 0 ? std::optional<long long>(low) : std::nullopt;
    ADD_FAILURE() << "unknown encoding " << encoding;
    return std::nullopt;
}

// The range is exactly what reaches the device as it is: its ends do, a step beyond either does not.
void expect_range_goes_out_whole(int n, const Json& set) {
    const Json& range = set.at("range");
    const double lo = range.at("min").get<double>(), hi = range.at("max").get<double>();
    // The change of setpoint that moves the converted value by one: 0.1 for a multiplier of 10.
    // The outer points lie 1.5 steps out, so rounding and the cut towards zero cannot bring them
    // back: with `hi` at 50, 50.15 converts to 501, not 500.
    const double step = 1.0 / (set.contains("multiply") ? set.at("multiply").get<double>() : 1.0);
    for (const auto& [p, inside] : {std::pair{lo, true}, std::pair{hi, true}, std::pair{(lo + hi) / 2, true},
                                    std::pair{lo - 1.5 * step, false}, std::pair{hi + 1.5 * step, false}}) {
        SCOPED_TRACE(testing::Message() << "setpoint " << p);
        HostRecords host(100);
        host.request_set(n, p);
        const Sending s = send(host);
        const auto v = converted(set, p);
        ASSERT_TRUE(v.has_value());
        const auto carried = value_sent(set.at("value"), s.frame);
        // Inside the range the device must read exactly the converted value. Outside it, the bytes
        // must be no valid encoding or must read as another number.
        EXPECT_EQ(carried.has_value() && *carried == *v, inside) << s.frame;
    }
}

// A set-request that takes its value from a request file: the time it holds goes out as the local
// date and time.
void expect_request_file_commands(int n, const Json& set, std::mt19937& rng) {
    const SetCommand c = set_command(set);
    for (const std::time_t t :
         {std::time_t{0}, std::time_t{1700000000}, static_cast<std::time_t>(analyser_test::pick(rng, 1, 2000000000))}) {
        SCOPED_TRACE(testing::Message() << "time " << t);
        std::tm tm{};
        localtime_r(&t, &tm);
        // `tm` counts years from 1900 and months from 0, so both are shifted: time 0 in UTC gives
        // 1970, 1, 1 and midnight.
        const Vars fields{{"year", tm.tm_year + 1900}, {"month", tm.tm_mon + 1}, {"day", tm.tm_mday},
                          {"hour", tm.tm_hour},        {"minute", tm.tm_min},    {"second", tm.tm_sec}};
        support::RequestFolder folder;
        const std::string content = set.at("key").get<std::string>() + "=" + std::to_string(t) + "\n";
        // The file has to be in place before the send, which is when the request is served. The
        // setpoint of 7.0 only raises the request; the expected INFO is built from the time alone.
        folder.put(set.at("request_file").get<std::string>(), content);
        HostRecords host(100);
        name_signals(host);
        host.request_set(n, 7.0);
        const Sending s = send(host);
        EXPECT_EQ(s.frame, request_frame(c.command, info_bytes(set, fields)));
        EXPECT_EQ(static_cast<std::uint32_t>(s.tag), c.tag);
        expect_acknowledgement(host, c, n);
    }
}

TEST(SignalMap, EverySetRequestGoesOutAsTheCatalogueSays) {
    std::mt19937 rng(0x5e7);
    std::map<int, const Json*> settable;
    std::set<std::string> acknowledging;
    for (const auto& e : catalogue().at("signals")) {
        const Json& set = e.at("set");
        if (set.is_null()) continue;
        settable[e.at("number").get<int>()] = &set;
        if (set.at("acknowledged").get<bool>()) acknowledging.insert(set.at("command").get<std::string>());
    }
    HostRecords idle(100);
    name_signals(idle);
    // The baseline: what a block with no request sends. Dropped and ignored setpoints are
    // recognised by producing this same frame.
    const Sending nothing = send(idle);

    for (int n = kFirstSignal; n <= kLastSignal; ++n) {
        SCOPED_TRACE("signal " + std::to_string(n));
        const auto it = settable.find(n);
        // Signals fed from a request file belong here too, because no file has been put in place
        // at this point; they then go on to their own check below.
        if (it == settable.end() || it->second->contains("request_file")) {
            // A setpoint alone changes nothing that goes out.
            HostRecords host(100);
            name_signals(host);
            host.request_set(n, 7.0);
            const Sending s = send(host);
            EXPECT_EQ(s.frame, nothing.frame);
            EXPECT_EQ(s.result, nothing.result);
        }
        if (it == settable.end()) continue;
        if (it->second->contains("request_file"))
            expect_request_file_commands(n, *it->second, rng);
        else
            expect_setpoint_commands(n, *it->second, nothing, rng);
        if (it->second->value("range", Json::object()).contains("min")) expect_range_goes_out_whole(n, *it->second);
    }
    // The acknowledgement text lists exactly the commands whose acknowledgements name a signal.
    std::set<std::string> listed;
    // Comparing whole sets catches a command the text lists without a matching signal as well as
    // an acknowledged one it leaves out.
    for (const auto& c : text_entry("0xD849").at("commands")) listed.insert(c.get<std::string>());
    EXPECT_EQ(listed, acknowledging);
}

}  // namespace

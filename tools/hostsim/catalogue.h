// The signal map as hostsim reads it: testkit's reader (testkit/signal_map.h), and the catalogue
// hostsim prints from it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "testkit/signal_map.h"

namespace hostsim {

using testkit::map::Catalogue;
using testkit::map::describe_decoding;
using testkit::map::Kind;
using testkit::map::kind_name;
using testkit::map::map_number;
using testkit::map::Range;
using testkit::map::ReplyLayout;
using testkit::map::SetRule;
using testkit::map::SignalEntry;
using testkit::map::SignalWrite;
using testkit::map::TextItem;
using testkit::map::TextPiece;

// The catalogue as a reference table: per signal its blocks, kind and description, and for a
// settable one its set command, range or allowed values, and where it is read back.
std::string format_catalogue(const Catalogue& c);
// The same, one JSON object per signal ({"record": "signal", ...}), one per line.
std::string catalogue_json_lines(const Catalogue& c);

}  // namespace hostsim

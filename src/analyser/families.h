// The decoder of every command's reply, declared from the command's catalogue row
// (protocol/commands.h): analyser::<family>::<decoder>, bound to the CID1 that the row's replies
// show. Each family file under src/analyser/ defines its decoders, one for each row that names
// them, as FamilyDecoder<the family's CID1> (or kAnyCid1 when it reads nothing of the layout):
//
// - a row that names a decoder of another family, or gives its reply another CID1 than the
//   decoder's family, conflicts with the decoder's definition and does not compile;
// - a row that names a decoder no family file defines does not link;
// - the intake routes every row to its decoder (analyser/intake.cpp), so no command is without
//   its route.
#pragma once

#include "analyser/decoder.h"
#include "protocol/commands.h"

// Declarations only, so no initialiser to judge: every definition is constexpr in its family file.
// The decoder's name is a declarator, which no parentheses may enclose.
// NOLINTBEGIN(bugprone-dynamic-static-initializers, bugprone-macro-parentheses)
// clang-format off
#define DRV0960_DECLARE_DECODER(name, cid1, cid2, tag_cid1, reply, family, decoder)                \
    namespace analyser::family {                                                                   \
    extern const FamilyDecoder<::protocol::facts(::protocol::Command::name).reply_cid1> decoder;  \
    }
DRV0960_COMMANDS(DRV0960_DECLARE_DECODER)
#undef DRV0960_DECLARE_DECODER
// clang-format on
// NOLINTEND(bugprone-dynamic-static-initializers, bugprone-macro-parentheses)

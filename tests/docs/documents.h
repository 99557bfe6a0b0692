// The documents the rows check, from the top of the source tree.
#pragma once

namespace doc_facts {

constexpr const char* kReadme = "README.md";
constexpr const char* kContract = "docs/host-contract.md";
constexpr const char* kField = "docs/field-guide.md";
constexpr const char* kPackaging = "docs/packaging.md";
constexpr const char* kDevelopment = "docs/development.md";
constexpr const char* kRecordings = "docs/recordings.md";

}  // namespace doc_facts

// A decoder defined for another family than its command's row gives: the row of ModuleModes says
// its replies show CID1 0x41, and this file defines the decoder the row names as one of the 0x41
// family (built so, with the tests) or, with DRV0960_PROBE_OTHER_FAMILY, of the 0x40 family, which
// must not compile (test decoder_of_another_family_does_not_compile). Never linked.
#include "analyser/families.h"

#ifdef DRV0960_PROBE_OTHER_FAMILY
#define DRV0960_PROBE_CID1 0x40
#else
#define DRV0960_PROBE_CID1 0x41
#endif

namespace analyser::group41 {

constexpr FamilyDecoder<DRV0960_PROBE_CID1> module_modes{{nothing_to_decode}};

}  // namespace analyser::group41

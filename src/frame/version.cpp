/*
 * Gives each tier its own constant version record and returns its address, which the caller must
 * not free.
 */
#include "zeb.h"

namespace zeb {
namespace {

// Only the library name varies; editing another field here changes all three tiers.
constexpr LibVersion versionRecord(const char* libraryName) {
    return LibVersion{4, 5, 0, libraryName, "4.5 ", "[4.5.2.82, 09/06/00]", "Sep  7 2000",
                      "Microsoft*"};
}

constexpr LibVersion kTier0Version = versionRecord("zebgnl.lib");
constexpr LibVersion kTier4Version = versionRecord("zebs1l.lib");
constexpr LibVersion kTier5Version = versionRecord("zebs2l.lib");

}  // namespace

// Static storage keeps the returned pointer valid while the library is loaded.
const LibVersion* ZEB_CALL tier0::zebGetLibVersion() { return &kTier0Version; }
const LibVersion* ZEB_CALL tier4::zebGetLibVersion() { return &kTier4Version; }
const LibVersion* ZEB_CALL tier5::zebGetLibVersion() { return &kTier5Version; }

}  // namespace zeb

// Time limits of tests that guard against runaway work (a hang, an
// exponential match). A sanitizer build runs several times slower, and CI
// runs its tests side by side, so its limits are wider.
#pragma once

namespace docsuite::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kSlowBuildFactor = 8.0;
#else
inline constexpr double kSlowBuildFactor = 1.0;
#endif

// Seconds a check that takes `seconds` in an optimised build may take here.
inline constexpr double TimeBudget(double seconds) { return seconds * kSlowBuildFactor; }

}  // namespace docsuite::testing

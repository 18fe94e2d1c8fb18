#pragma once
// The two fixed text patterns of the Antigravity provider, as small linear
// matchers with RE2's semantics (leftmost match, Perl's greedy preferences):
//
//   emailPattern      (?i)[a-z0-9._%+\-]+@[a-z0-9.\-]+\.[a-z]{2,}   unanchored
//   safeGroupPattern  ^[A-Za-z0-9][A-Za-z0-9 .&+()/\-]{0,62}$
//
// A regular-expression engine is not used: std::regex backtracks and recurses,
// which tool output of up to 1 MiB must not be able to exploit. Both matchers
// run in one pass without allocating. Like RE2's case folding, the e-mail
// matcher also takes U+017F (long s) and U+212A (Kelvin sign) as letters.
// Both are stateless and safe to use from any thread.
#include <optional>
#include <string_view>

namespace pelloquin {

struct EmailPattern {
  // The leftmost match in `text`, or nothing.
  std::optional<std::string_view> find(std::string_view text) const;
};

struct SafeGroupPattern {
  // True when the whole of `text` matches.
  bool matches(std::string_view text) const;
};

inline constexpr EmailPattern emailPattern{};
inline constexpr SafeGroupPattern safeGroupPattern{};

}  // namespace pelloquin

#pragma once
// The one shape of every assistant's usage: a `Reading` of state word and
// meter rows, produced by a `Provider`. Shared by the providers, which make
// readings, and the dashboard, which serves them.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/context.h"

namespace pelloquin {

// What a reading says; it leaves the server as its word ("ready",
// "unavailable", "signedOut", "missing", "error").
enum class ReadingState { Ready, Unavailable, SignedOut, Missing, Error };

// One usage meter: a percent row (Available absent) or a count row.
struct Row {
  std::string label;
  double remaining = 0;                   // percent left, 0 to 100
  std::int64_t resetsAt = 0;              // Unix seconds; 0 means unknown
  std::optional<std::int64_t> available;  // uses left, for counted allowances

  bool operator==(const Row&) const = default;
};

// What an account may still spend once a limit is reached, as its tool
// reports it.
struct Credits {
  // The tool's own balance text, kept exactly ("120", "12.50") so it is never
  // rounded into another figure; empty when it is not a plain decimal number.
  std::string balance;
  bool unlimited = false;

  bool operator==(const Credits&) const = default;
};

struct Reading {
  ReadingState state = ReadingState::Error;
  std::string account;  // never sent; only feeds the account tag
  std::vector<Row> rows;
  std::int64_t checkedAt = 0;  // 0 from a provider: the moment of the request
  // The tool's own word for the account's plan ("max", "pro", "plus", "team",
  // …) as it reports it; empty when unknown. Shown beside "Signed in"; never
  // part of the account or its tag.
  std::string plan;
  // Present only when the tool says the account has credits; shown only,
  // never part of the account or its tag.
  std::optional<Credits> credits;

  bool operator==(const Reading&) const = default;
};

// Never fails otherwise: every failure is a state word. Must give up promptly
// when the context ends, stopping any tool it started.
using Provider = std::function<Reading(const Context&)>;

// One assistant as the server knows it: the command its tool is found by
// ("agy" for Antigravity), its provider, and its name as the page and the
// desktop show it ("Claude Code").
struct RegisteredTool {
  std::string command;
  Provider provider;
  std::string name;
};

// Tool id ("claude", "codex", "antigravity") to its tool, built once at
// start-up and only read afterwards.
using ProviderRegistry = std::map<std::string, RegisteredTool, std::less<>>;

}  // namespace pelloquin

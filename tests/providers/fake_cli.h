#pragma once
// A recorded stand-in for runCLI: answers each command line ("agy usage
// --json") with a fixed output and error, and notes every call.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "providers/tool_seams.h"
#include "tools/cli_error.h"

namespace pelloquin::test_support {

class FakeCLI {
 public:
  void answer(const std::string& commandLine, std::string output, Error error = {}) {
    state_->answers[commandLine] = CLIRun{.output = std::move(output), .error = std::move(error)};
  }
  const std::vector<std::string>& calls() const { return state_->calls; }
  // The deadline of the context of each call (none: the context had none).
  const std::vector<std::optional<Context::Clock::time_point>>& deadlines() const {
    return state_->deadlines;
  }

  RunCLIFunction function() const {
    return [state = state_](const Context& ctx, std::string_view tool,
                            const std::vector<std::string>& args) {
      std::string line(tool);
      for (const std::string& a : args) line += " " + a;
      state->calls.push_back(line);
      state->deadlines.push_back(ctx.deadline());
      auto it = state->answers.find(line);
      if (it == state->answers.end()) return CLIRun{.output = {}, .error = errCLINotFound()};
      return it->second;
    };
  }

 private:
  struct State {
    std::map<std::string, CLIRun> answers;
    std::vector<std::string> calls;
    std::vector<std::optional<Context::Clock::time_point>> deadlines;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline Error exitCode(std::int64_t code, std::string stderrText = {}) {
  return makeCLIError(code, std::move(stderrText));
}

}  // namespace pelloquin::test_support

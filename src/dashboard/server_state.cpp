#include "dashboard/server_state.h"

#include <algorithm>
#include <vector>

namespace pelloquin {

net::thread_pool& ServerState::workersFor(JobKind kind) {
  std::optional<net::thread_pool>& pool =
      kind == JobKind::Provider ? providerWorkers_ : lookupWorkers_;
  if (!pool)
    pool.emplace(kind == JobKind::Provider ? options.providerThreads : options.lookupThreads);
  return *pool;
}

void ServerState::joinWorkers() {
  for (auto* pool : {&providerWorkers_, &lookupWorkers_}) {
    if (*pool) {
      (*pool)->stop();
      (*pool)->join();
    }
  }
}

void ServerState::opened(const std::shared_ptr<Connection>& connection) {
  connections_.emplace(connection.get(), connection);
}

void ServerState::openedStream(const std::shared_ptr<Connection>& stream) {
  opened(stream);
  streams_.push_back(stream.get());
  while (streams_.size() > options.presenceLimit) {
    Connection* oldest = streams_.front();
    streams_.pop_front();
    auto open = connections_.find(oldest);
    if (open == connections_.end()) continue;
    if (std::shared_ptr<Connection> connection = open->second.lock()) connection->close();
  }
}

void ServerState::ended(Connection& connection) {
  connections_.erase(&connection);
  std::erase(streams_, &connection);
}

std::shared_ptr<Connection> ServerState::firstToEvict() const {
  std::shared_ptr<Connection> first;
  std::optional<Waiting> firstWaiting;
  for (const auto& [raw, weak] : connections_) {
    std::shared_ptr<Connection> connection = weak.lock();
    if (!connection) continue;
    std::optional<Waiting> waiting = connection->waiting();
    if (waiting && (!firstWaiting || *waiting < *firstWaiting)) {
      first = std::move(connection);
      firstWaiting = waiting;
    }
  }
  return first;
}

void ServerState::closeAll() {
  std::vector<std::shared_ptr<Connection>> open;
  for (const auto& [raw, weak] : connections_) {
    if (auto connection = weak.lock()) open.push_back(std::move(connection));
  }
  for (const auto& connection : open) connection->close();
}

}  // namespace pelloquin

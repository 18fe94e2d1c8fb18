#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/file_watch.h"
#include "platform/posix/unique_descriptor.h"

namespace pelloquin {
namespace {

// inotify on the folder, and a pipe whose closing write end stops the thread.
class InotifyWatch final : public FileWatch {
 public:
  // `stopEnds` is a pipe's read and write ends, owned from here on.
  InotifyWatch(posix::UniqueDescriptor events, const int (&stopEnds)[2], std::string fileName,
               std::function<void()> changed)
      : events_(std::move(events)), stopRead_(stopEnds[0]), stopWrite_(stopEnds[1]) {
    fileName_ = std::move(fileName);
    changed_ = std::move(changed);
    thread_ = std::thread([this] { run(); });
  }
  ~InotifyWatch() override {
    stopWrite_.reset();  // the read end sees its end
    thread_.join();
  }

 private:
  void run() {
    pollfd waits[2] = {{.fd = events_.get(), .events = POLLIN},
                       {.fd = stopRead_.get(), .events = POLLIN}};
    while (true) {
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents != 0) return;
      if ((waits[0].revents & POLLIN) && namedFileChanged()) changed_();
    }
  }

  // Reads every pending event; true if one names the file.
  bool namedFileChanged() {
    alignas(inotify_event) char buffer[4096];
    bool named = false;
    while (true) {
      ssize_t got = ::read(events_.get(), buffer, sizeof buffer);
      if (got <= 0) return named;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && fileName_ == event->name)) {
          named = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  posix::UniqueDescriptor events_;
  posix::UniqueDescriptor stopRead_;
  posix::UniqueDescriptor stopWrite_;
  std::string fileName_;
  std::function<void()> changed_;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<FileWatch>> FileWatch::start(const std::string& path,
                                                    std::function<void()> changed) {
  auto [folder, fileName] = splitFilePath(path, "/");
  posix::UniqueDescriptor events(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!events) return Error::fromErrno("could not start watching " + folder, errno);
  if (::inotify_add_watch(events.get(), folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) <
      0) {
    return Error::fromErrno("could not watch " + folder, errno);
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Error::fromErrno("could not watch " + folder, errno);
  return std::unique_ptr<FileWatch>(
      std::make_unique<InotifyWatch>(std::move(events), ends, fileName, std::move(changed)));
}

}  // namespace pelloquin

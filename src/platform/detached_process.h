#pragma once
// A program started so that it owes the starter nothing and nothing done to
// the starter reaches it: it inherits no handle or descriptor of ours, its
// standard streams are the null device, and it is not our child once started.
// On POSIX it is started through a middle process that puts itself in a new
// session, starts it and exits at once, so the program's parent becomes the
// system's; on Windows it leaves our job when the job allows that. Used for
// work that must outlive a short process whose caller ends it at will.
#include <string>
#include <vector>

#include "platform/result.h"

namespace pelloquin {

// The absolute path of this program's own executable, from the system
// (/proc/self/exe, GetModuleFileNameW), never from the command line.
Result<std::string> ownExecutablePath();

// Starts `program` (an absolute path) with `arguments`, detached as above.
// An error when it could not be started, and on Windows when this process
// sits in a job that lets no child break away (the child would end with it).
Error startDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace pelloquin

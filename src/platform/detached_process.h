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

// Starts `program` (an absolute path, such as `programPath()`, which comes
// from the system and never from the command line) with `arguments`,
// detached as above.
// An error when it could not be started, and on Windows when this process
// sits in a job that lets no child break away (the child would end with it).
Error startDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace pelloquin

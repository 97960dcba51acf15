#pragma once
// How the stand-in application hears that the system stops the process: SIGTERM (the ordinary way a
// process is stopped here) and SIGINT become the application's will-terminate notification, posted on
// the main run loop as a platform tells an app before it ends it; then the process ends as the
// signal's default action would have ended it (by that signal), so whoever waits for it sees the same
// end. A handler or an ignored disposition that the host set before the application was created is
// kept: that signal is left alone.
//
// The handler only writes the signal number to a pipe; a watcher thread hands it to the main queue.
// A main thread that does not turn its run loop within a few seconds does not keep the process alive:
// the watcher then ends it by the signal itself. A second signal while the first is handled ends the
// process at once. A forked child gets the default dispositions back (it has no watcher).
namespace tovik::platform {

// Installs the forwarding once per process (Application::shared() does, when it creates the app).
void installTerminationSignalForwarding();

}  // namespace tovik::platform

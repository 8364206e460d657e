#pragma once

// Starting the application again, so that a new interface language takes effect (the language is
// settled once per process).
namespace AppRelaunch {

// Starts a new instance of this program with the same arguments and, once it was started, asks
// this one to quit through the normal path (as if the user quit). False, with nothing quit, when
// the new instance could not be started.
bool now();

} // namespace AppRelaunch

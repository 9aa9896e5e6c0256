#pragma once
#include <string_view>

// Standard error, shared by messages, library log lines and the progress line, which may come
// from several threads at once.
namespace tsr::cli::console {

// "tessaro-decode: " + text on a line of its own (an open progress line is cleared first).
void message(std::string_view text);

// Shows a progress line: redrawn in place on a terminal, else printed as a line of its own.
void status(std::string_view text, bool inPlace);
// Ends an in-place progress line so that what follows starts on a new line.
void endStatus();

// Sends the library's log lines here: warnings and errors, information too when verbose, only
// errors when quiet. Errors that became the failing call's last error are left out, since the
// tool reports them itself with what it was doing.
void routeLibraryLog(bool quiet, bool verbose);

}  // namespace tsr::cli::console

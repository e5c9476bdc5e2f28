// Starting the server in the background, and the stop command.
#pragma once

#include <string>

namespace galss {

// Starts a server for the Windows directory in a background process and returns, once it
// serves or has failed, one of the ServerStartCode values.
int startServer(const std::string& windowsDir);

// Serves in this process until stopped (for a person debugging the layer).
int runServerInForeground(const std::string& windowsDir);

// Asks a running server to stop and waits for it briefly; 0 whether or not one ran.
int stopServer(const std::string& windowsDir);

} // namespace galss

// The checks on the layer's runtime folder: it and what it holds must be this user's own.
#pragma once

#include <string>

namespace galss {

// Makes the runtime folder of a Windows directory (and the private folder under /tmp that
// holds it) when missing, then checks that the folders are this user's and closed to others,
// and that the lock, socket and trace there, when present, are this user's and of their kind.
// On refusal returns false with a sentence naming what is refused and why; nothing there is used.
bool prepareRuntimeFolder(const std::string& windowsDir, std::string& error);

enum class FolderCheck {
    Ready,
    Refused, // a folder or file there is another user's, open to others, or of another kind
    Unmade,  // a folder could not be made
};

// prepareRuntimeFolder, telling a refusal from a folder that could not be made.
FolderCheck checkRuntimeFolder(const std::string& windowsDir, std::string& error);

// Opens a file of the runtime folder without following a link; refuses (-1 with a sentence) a
// file that is not a regular file of this user.
int openOwnFile(const std::string& path, int flags, std::string& error);

} // namespace galss

// Saving and putting back a file of the set as it stood: a regular file keeps its owner
// and mode, a link stays a link. A run as root must not leave the operator's folder full of
// files that only root may change, nor turn a link into a copy of what it led to.
#pragma once

#include <string>

// The text of the link at `path` (platform form); empty when it is no link.
std::string LinkTarget(const std::string& path);

// Makes `to` a link with the same text as the link `from`, owned as it is. False with errno
// when it cannot be made (EEXIST when something stands at `to`).
bool CopyLink(const std::string& from, const std::string& to);

// Gives `to` the owner, group and mode of `from`. Only root can give a file to another user;
// for anyone else a copy is already the user's, and what cannot be changed stays as it is.
void KeepOwnerAndMode(const std::string& from, const std::string& to);

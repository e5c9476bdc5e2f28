// Compares a picture with a reference PNG, tolerantly: a few pixels may differ (font
// rendering), none may differ much in number. On a mismatch the picture and an error
// image (differing pixels in red) are written beside the test program.
#pragma once

#include "draw/Surface.h"

#include <string>

namespace looktest {

// Empty when the picture matches, else what is wrong. With UPDATE_REFERENCES=1 in
// the environment the reference is rewritten instead.
std::string compareWithReference(const platform::draw::Surface& picture, const std::string& name);

} // namespace looktest

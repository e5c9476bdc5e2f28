// The tool's version, as the build names it (the project's version in CMakeLists.txt):
// the same in --version, the run report and the packages.
#pragma once

constexpr const char* TOOL_VERSION = MAJLECTEUR_VERSION;

// The platform's framework classes and window functions, as the tool's code uses them.
#pragma once

#include "framework/Afx.h"

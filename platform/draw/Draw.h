// Everything the drawing house offers, for code that wants the whole of GDI at once.
#pragma once

#include "draw/Gdi.h"
#include "draw/Icons.h"
#include "draw/ImageList.h"
#include "draw/Resources.h"
#include "draw/Text.h"

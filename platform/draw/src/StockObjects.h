// Stock objects that only the drawing house knows of.
#pragma once

// The 1 x 1 monochrome bitmap every memory context starts with.
#define STOCK_DEFAULT_BITMAP 0x100

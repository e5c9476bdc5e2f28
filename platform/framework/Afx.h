// The whole framework at once, for the program's sources.
#pragma once

#include "framework/CButton.h"
#include "framework/CDC.h"
#include "framework/CDialog.h"
#include "framework/CImageList.h"
#include "framework/CPaintDC.h"
#include "framework/CStatic.h"
#include "framework/CString.h"
#include "framework/CWinApp.h"
#include "framework/CWnd.h"
#include "framework/GdiObjects.h"
#include "framework/Geometry.h"
#include "kernel/Kernel.h"

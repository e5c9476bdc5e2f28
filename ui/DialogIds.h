// Identifiers of the main dialog: its template, controls and images.
#pragma once

// The step indicators and the picture, as the procedure names them.
#include "update/ProgressIds.h"

// Dialog template and resources.
constexpr int IDD_UPDATER_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;
constexpr int IDB_STEP_PENDING = 138;
constexpr int IDB_STEP_DONE = 139;
constexpr int IDB_STEP_ACTIVE = 140;
constexpr int IDB_LOGO = 152;

// Controls.
constexpr int IDC_START = 101;
constexpr int IDC_QUIT = 1002;
constexpr int IDC_PICTURE = 1007;
constexpr int IDC_RETURN = 1009;
constexpr int IDC_LOG = 1010;
constexpr int IDC_CLOCK = 1011;
constexpr int IDC_STEP_LABELS = 1012;

// Strip bitmaps, one per phase, cut into frames of this size.
constexpr int IDB_STRIP_DETECTING = 131;
constexpr int IDB_STRIP_CONNECTED = 132;
constexpr int IDB_STRIP_IDLE = 133;
constexpr int IDB_STRIP_SENDING = 134;
constexpr int IDB_STRIP_WAITING = 135;
constexpr int STRIP_FRAME_WIDTH = 84;

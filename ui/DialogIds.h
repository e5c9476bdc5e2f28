// Identifiers of the main dialog: its template, controls, images, and the two small
// enumerations that choose what a step indicator and the picture show.
#pragma once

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
constexpr int IDC_STEP1 = 1014;
constexpr int IDC_STEP2 = 1015;
constexpr int IDC_STEP3 = 1016;
constexpr int IDC_STEP4 = 1017;
constexpr int IDC_STEP5 = 1018;

// The image of a step indicator.
using StepState = int;
constexpr StepState STEP_PENDING = 0;
constexpr StepState STEP_ACTIVE = 1;
constexpr StepState STEP_DONE = 2;

// Which strip the picture plays.
using AnimationPhase = int;
constexpr AnimationPhase ANIM_SENDING = 1;
constexpr AnimationPhase ANIM_IDLE = 2;
constexpr AnimationPhase ANIM_DETECTING = 3;
constexpr AnimationPhase ANIM_CONNECTED = 4;
constexpr AnimationPhase ANIM_WAITING = 5;

// Strip bitmaps, one per phase, cut into frames of this size.
constexpr int IDB_STRIP_DETECTING = 131;
constexpr int IDB_STRIP_CONNECTED = 132;
constexpr int IDB_STRIP_IDLE = 133;
constexpr int IDB_STRIP_SENDING = 134;
constexpr int IDB_STRIP_WAITING = 135;
constexpr int STRIP_FRAME_WIDTH = 84;

// What the procedure shows of its progress: the step indicators it sets, the image
// each shows, and which strip the picture plays.
#pragma once

// The step indicators (controls of the main dialog).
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

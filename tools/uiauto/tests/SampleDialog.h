// A small dialog to drive from outside: button 100 counts clicks into static 101,
// button 102 asks a yes/no question, edit 103 logs what happened. Esc ends it.
#pragma once

// Runs the dialog modally on the calling thread; returns the number of clicks counted.
int runSampleDialog();

// The built-in window classes (the dialog and the controls), there for every program.
#pragma once

namespace platform::win {

// Registers them once; safe from any thread.
void registerBuiltInClasses();

} // namespace platform::win

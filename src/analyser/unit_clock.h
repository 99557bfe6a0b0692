// The one thing a reply makes this unit do outside its signal table: set the unit's clock.
#pragma once

namespace analyser {

// Runs the program "date" found on PATH with "-s" and the date text, in this process's
// environment, and waits for it. Its outcome is not looked at.
void set_unit_clock(char* date_text);

}  // namespace analyser

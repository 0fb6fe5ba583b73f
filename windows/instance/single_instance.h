// Refusing a second start of the same launcher.
#pragma once

// Returns when this process may go on. Not built yet: every start goes on.
void guardSingleInstance(bool forwardCommandLine);

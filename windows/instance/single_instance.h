// The mark every start of the launcher leaves (a named semaphore derived from its path), and refusing
// a second start of the same launcher in single-instance mode.
#pragma once

// Returns when this process may go on; a second start in single-instance mode activates the running
// instance's windows, forwards its command line when `forwardCommandLine` is set, and ends with 0.
// The semaphore's name goes to the Java side as "zolta.semaphoreName".
void guardSingleInstance(bool forwardCommandLine);

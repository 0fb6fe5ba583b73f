// The runtime's native splash screen.
#pragma once

// Not bound yet: no splash screen is shown, so closing has nothing to do.
void closeSplashScreen();
void showSplashScreen(int showCommand);

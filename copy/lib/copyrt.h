// The program banner.
#pragma once

// Prints the title and version majorver.minorver (two digits) unless the
// environment variable "RUR9" is set, to any value.
void copyright(const char* title, int majorver, int minorver);

// disk.dat: the speed class a player can set in place of the calibrated one.
#pragma once

// The two numbers of disk.dat, as "%i%i" reads them (missing or unreadable ones are 0).
void readDiskDat();

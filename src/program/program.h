// The program's entry point, as the platform layer runs it.
#pragma once

int programEntry(int argc, char** argv);

/*
 * Passes the command line and programEntry to plat::run, whose result becomes the exit code.
 */
#include "program/program.h"
#include "platform/run.h"

int main(int argc, char** argv) { return plat::run(argc, argv, programEntry); }

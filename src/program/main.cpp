#include "program/program.h"
#include "platform/internal/runtime.h"

int main(int argc, char** argv) { return plat::run(argc, argv, programEntry); }

/*
 * Hands the program's factory to programMain, whose result becomes the exit status.
 */
#include "platform/program.h"
#include "sortprint/sort_program.h"

int main() { return vx::programMain(vx::makeSortPrintProgram); }

/*
 * Hands the command line to tv::run and exits with its status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return tv::run(argc, argv); }

/*
 * Passes the command line to runReport and exits with its result.
 */
#include "report/report_command.h"

int main(int argc, char** argv) { return tv::report::runReport(argc, argv); }

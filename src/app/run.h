#pragma once
// The run driver: builds and wires every component of a run, runs the scan and returns the exit status.

namespace tv {

int run(int argc, char** argv);

}  // namespace tv

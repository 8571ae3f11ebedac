#include "app/run.h"

namespace tv {

int run(int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace tv

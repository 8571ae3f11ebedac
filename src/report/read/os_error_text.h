#pragma once
// The OS's text for an errno value, in the lower case of the system's messages, as in
// "open aws-tallyvane.csv: no such file or directory".

#include <string>

namespace tv::report {

std::string osErrorText(int err);

}  // namespace tv::report

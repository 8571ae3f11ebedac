/*
 * Abstract lookup of region names from a client configuration, one specified region and a log,
 * with failure returned as an error.
 */
#pragma once
#include <string>
#include <vector>

#include "interfaces/aws_types.h"
#include "interfaces/logger.h"
#include "base/error.h"

namespace tv {

class RegionsManager {
 public:
  virtual ~RegionsManager() = default;
  virtual Result<std::vector<std::string>> GetRegions(const ClientConfig& cfg, const std::string& specifiedRegion,
                                                      Logger& logger) = 0;
};

}  // namespace tv

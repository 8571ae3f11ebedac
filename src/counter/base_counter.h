#pragma once
// BaseCounter: counts every resource of one CloudFormation type through Cloud Control
// ListResources, and the seven typed counters built on it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interfaces/cloudcontrol_client.h"
#include "interfaces/counter.h"

namespace tv {

class BaseCounter : public Counter {
 public:
  BaseCounter(std::shared_ptr<CloudControlClient> client, std::string typeName,
              std::function<std::string()> permissionSuggestionFunc);

  void Call() override;
  CounterResult GetResult() override;

  std::shared_ptr<CloudControlClient> Client;
  CounterResult Result;
  std::string TypeName;
  // Gives the permission text when the count fails; may be empty (no text then).
  std::function<std::string()> PermissionSuggestionFunc;

 private:
  tv::Result<std::int64_t> paginatedCount();
};

// The typed counters: a BaseCounter with a fixed type name and permission text, nothing more.
class BucketCounter : public BaseCounter {
 public:
  using BaseCounter::BaseCounter;
};
class Ec2Counter : public BaseCounter {
 public:
  using BaseCounter::BaseCounter;
};
class DynamoDbCounter : public BaseCounter {
 public:
  using BaseCounter::BaseCounter;
};
class EbsCounter : public BaseCounter {
 public:
  using BaseCounter::BaseCounter;
};
class EfsCounter : public BaseCounter {
 public:
  using BaseCounter::BaseCounter;
};
class LambdaCounter : public BaseCounter {
 public:
  using BaseCounter::BaseCounter;
};
class RdsCounter : public BaseCounter {
 public:
  using BaseCounter::BaseCounter;
};

std::unique_ptr<BucketCounter> NewBucketCounter(std::shared_ptr<CloudControlClient> client);
std::unique_ptr<Ec2Counter> NewEc2Counter(std::shared_ptr<CloudControlClient> client);
std::unique_ptr<DynamoDbCounter> NewDynamoDbCounter(std::shared_ptr<CloudControlClient> client);
std::unique_ptr<EbsCounter> NewEbsCounter(std::shared_ptr<CloudControlClient> client);
std::unique_ptr<EfsCounter> NewEfsCounter(std::shared_ptr<CloudControlClient> client);
std::unique_ptr<LambdaCounter> NewLambdaCounter(std::shared_ptr<CloudControlClient> client);
std::unique_ptr<RdsCounter> NewRdsCounter(std::shared_ptr<CloudControlClient> client);

}  // namespace tv

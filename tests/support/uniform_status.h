#pragma once

#include <string>
#include <utility>

#include "latency/measurement_pass.h"

namespace quillark::testing {

// A status source that always answers and gives every region one label.
class UniformStatus : public RegionStatusSource {
  public:
    explicit UniformStatus(std::string label) : label_(std::move(label)) {}
    bool FetchRegionStatus() override { return true; }
    std::string LookupRegionStatus(const std::string&) const override { return label_; }

  private:
    std::string label_;
};

}  // namespace quillark::testing

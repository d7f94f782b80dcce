// What the host reports when the driver or its image breaks a rule the host relies on.
#pragma once

#include <stdexcept>

namespace wd::host {

// A broken calling contract (an unbalanced stack, an unknown code offset, a wrong word count) or
// an image the host cannot load.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace wd::host

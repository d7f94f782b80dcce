/*
 * Copies the four driver state structs out of the harness's state by value.
 */
#include "tests/fuzz/driver_view.h"

namespace wd::fuzz {

DriverFields ReadDriverFields(const host::Harness& host) {
  const DriverVariables& v = host.State();
  return {v.draw, v.display, v.cursor, v.text};
}

}  // namespace wd::fuzz

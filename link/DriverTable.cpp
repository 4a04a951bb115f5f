/*
 * Holds the program's one driver table, its pointers null until useDriver copies one in.
 */
#include "link/DriverTable.h"

namespace {
DriverTable installed;
}  // namespace

void useDriver(const DriverTable& table) { installed = table; }

const DriverTable& usbDriver() { return installed; }

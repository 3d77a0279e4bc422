/*
 * Keeps the window factory in a function-local static, ready even for registrations made during
 * static initialization.
 */
#include "app/platform.h"

PlatformFactory& WindowPlatformFactory() {
  static PlatformFactory factory = nullptr;
  return factory;
}

// The two key texts of the packaged application. They are defined in a source
// that the build generates from the key files it is configured with, so that
// no key is kept in the source tree.
#pragma once

extern const char componentPublicKeyText[];       // 320 upper-case hexadecimal digits
extern const char componentApplicationKeyText[];  // 256 upper-case hexadecimal digits

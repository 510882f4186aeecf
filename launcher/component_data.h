// The constant description of the packaged component that Kolvane hands to
// the runtime.
#pragma once

#include <cstddef>

// A list of texts as the runtime takes it: `count` entries from `entries`.
// An empty list still points at one empty text, since the runtime is handed
// a real array even when it is told to read nothing from it.
struct TextList {
  const char* const* entries;
  std::size_t count;
};

// Members are in the order in which they are passed to
// mclInitializeComponentInstance, followed by what the rest of start-up uses.
struct ComponentData {
  const char* publicKeyText;       // 320 upper-case hexadecimal digits
  const char* componentName;       // "Kolvane"
  const char* componentPrefix;     // ""
  const char* applicationKeyText;  // 256 upper-case hexadecimal digits
  TextList pathList;               // 34 directories, passed as written
  TextList firstExtraList;         // empty
  TextList secondExtraList;        // empty
  TextList applicationOptions;     // empty, for mclInitializeApplication
  const char* entryName;           // "kolvane", for mclMain
};

extern const ComponentData componentData;

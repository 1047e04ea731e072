// The shared core library is made of the core modules' objects (src/core/CMakeLists.txt); this
// file only gives the target a source of its own.

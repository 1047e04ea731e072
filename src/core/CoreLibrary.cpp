// The shared core library is made of the core archives, linked whole (src/core/CMakeLists.txt);
// this file only gives the target a source of its own.

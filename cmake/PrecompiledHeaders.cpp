// The translation unit that the precompiled headers of cmake/KrsPrecompiledHeaders.cmake are
// built with; it has no code of its own.

// Linked into every executable of the sanitizer build (KRS_SANITIZE), so that the sanitizers'
// settings hold wherever its binaries run: under ctest, a test program or krsdlg started by hand.
// LSAN_OPTIONS and ASAN_OPTIONS in the environment still add to or override these.

// The sanitizer runtime asks the program for these by name.
#define KRS_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

// Caches that fontconfig keeps for the life of the process (Qt's font database fills them), and
// the locale search path that the C library builds once when a library linked with the client
// of the PostgreSQL server (its message catalogues) first loads a locale: allocations that live
// until exit by design, not leaks.
KRS_SANITIZER_HOOK const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:argz_add_sep\n";
}

// A suppression that matched is not listed at exit: standard error stays the program's own
// (krsdlg promises one line on it for an error).
KRS_SANITIZER_HOOK const char* __lsan_default_options() {
    return "print_suppressions=0";
}

// A loadable library that is no in-process server: it exports none of the entry points.
extern "C" int krsNotAServer() {
    return 0;
}

// A loadable module that is no codec module: it has no entry point.

extern "C" int TorvexNoCodecHere() { return 0; }

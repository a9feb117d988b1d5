// A shared library that is not a phone library: it has none of the five
// exports. Put in libGBP.so's place, it shows what the program says when
// the library it loads at the first Download cannot serve it.
extern "C" __attribute__((visibility("default"))) int VelmoranNotAPhoneLibrary() {
    return 0;
}

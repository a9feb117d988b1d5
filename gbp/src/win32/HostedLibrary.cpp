// No library in GBP.dll's place on Windows (System.h): a Windows program that
// wants another phone library loads it instead of this one.
#include "gbp/src/System.h"

namespace gbp {

NamedLibrary* LibraryNamedByUser() {
    return nullptr;
}

}  // namespace gbp

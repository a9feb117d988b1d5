/*
 * Defines the single program-wide TGBPCtrl object that the header declares extern.
 */
#include "phone/GBPCtrl.h"

TGBPCtrl GBP;

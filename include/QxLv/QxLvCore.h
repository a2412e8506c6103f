#ifndef QXLVCORE_H
#define QXLVCORE_H
#include "QxLvTypes.h"

#endif

#ifndef QXLVDETECTION_H
#define QXLVDETECTION_H
#include "QxLvTypes.h"

#endif

#ifndef QXLVDEVICECONFIG_H
#define QXLVDEVICECONFIG_H
#include "QxLvTypes.h"

#endif

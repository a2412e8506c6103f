#ifndef QXLVDEVICEINFO_H
#define QXLVDEVICEINFO_H
#include <stdint.h>

#endif

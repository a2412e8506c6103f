#ifndef QXLVPOINTS_H
#define QXLVPOINTS_H
#include <stdint.h>

#endif

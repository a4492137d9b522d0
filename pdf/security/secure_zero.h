// Clearing of buffers that held keys, passwords or cipher state, in a way the
// compiler may not drop as a dead store.
#pragma once

#include <cstddef>

inline void PDFSecureZero(void* data, size_t length) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (length--) *p++ = 0;
}

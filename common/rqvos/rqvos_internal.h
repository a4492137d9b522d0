// Rules the OS layer's members share.
#pragma once
#include <sys/types.h>

namespace rqvos {

// Permission bits of files the layer creates (before the creation mask).
constexpr mode_t kNewFileMode = 0644;

// A descriptor of 255 or below moves to the lowest free one from 256 on; when
// that fails the low one is kept.
int moveDescriptor(int fd);

// Open flags for an fopen-style mode text.
int openFlagsForMode(const char* mode);

}  // namespace rqvos

// Result codes of the reader's internal operations.
#pragma once

constexpr int PDF_OK = 1;
constexpr int PDF_FATAL = 0;
constexpr int PDF_FINISHED = -2;
constexpr int PDF_NOT_FOUND = -3;
constexpr int PDF_MALFORMED = -4;
constexpr int PDF_QUEUED = -5;
constexpr int PDF_OP_STEP = -6;

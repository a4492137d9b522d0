// The stand-in services library: a host's general services table with the
// services of the export driver and the stand-alone exporters.
#pragma once
#include <cstdint>
#include <string>

#include "common/export_records.h"
#include "platform/host/host.h"

namespace hubcore {

// Document formats the stand-in recognises by content.
constexpr uint32_t kFormatDoc = 500;    // a DOC token file: first line "#!doc"
constexpr uint32_t kFormatText = 501;   // plain text
constexpr uint32_t kFormatRtf = 502;    // RTF: first bytes "{\rtf"
constexpr uint32_t kFormatHtml = 503;   // HTML: "<!DOCTYPE html" or "<html" first
constexpr uint32_t kFormatMime = 207;   // a MIME message
constexpr uint32_t kFormatSmime = 208;  // a binary PKCS #7 blob: signed or encrypted content
constexpr uint32_t kFormatTnef = 295;   // a TNEF stream
constexpr uint32_t kClassWord = 1;
constexpr uint32_t kClassMail = 30;     // mail containers: no exporter serves them

// Recognises the stream of info (the stream is left at its start).
bool recognise(FileFormatInfo* info);
// The whole content of a stream object (opened when needed, left at its start).
bool readAll(_GFTPIOobj* stream, std::string* out);

int getSummaryInfo(tag_TPZAPIServices* g, RQReaderObject* reader, tag_RQSummaryInfoEx* summary, uint32_t free,
                   FileFormatInfo* info);
int convertSummaryInfo(tag_TPZAPIServices* g, tag_RQSummaryInfoEx* summary, void* record, uint32_t, uint32_t,
                       uint32_t);
void installFileStreams(tag_TPZAPIServices* g);

}  // namespace hubcore

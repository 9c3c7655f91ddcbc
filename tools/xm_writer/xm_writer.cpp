// STUB: replaced by the XM writer.
#include "tools/xm_writer/xm_writer.h"
std::vector<std::uint8_t> writeXm(const XmModule&) { return {}; }
bool writeXmFile(const XmModule&, const std::string&) { return false; }

// STUB: replaced by the streaming thread.
#include "output/output_device.h"
int streamThread(void*) { return 0; }

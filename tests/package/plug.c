/* A plugin that carries the engine inside it: built with -shared -fPIC from the static archive,
 * with a global silentSample of its own. */
#include <duskwind/duskwind.h>

int silentSample = 1;

const char* plugVersion(void);
const char* plugVersion(void) { return silentSample ? dw_version() : ""; }

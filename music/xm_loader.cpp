// STUB: replaced by the XM loader.
#include "music/xm_loader.h"
LoadFailure loadFailure = LoadFailure::none;
const char* loadFailureText(LoadFailure) { return ""; }
Song* loadSong(StreamName, SampleLoader) { return nullptr; }
bool readXm(Song*, StreamHandle*) { return false; }
bool freeSong(Song*) { return false; }

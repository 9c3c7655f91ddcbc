// Linked only into sanitizer builds: OSMesa keeps some of its own allocations until the process
// ends, and the leak checker is told to ignore what the library itself holds, quietly, so a
// refusal still prints one line.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

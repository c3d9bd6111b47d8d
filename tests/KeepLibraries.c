// Preloaded into the program under test in the sanitizer build: libraries stay loaded until the process
// ends. The X connection's close unloads Mesa's driver before LeakSanitizer runs at exit, and the driver's
// own small leaks then come from an unknown module that no suppression can name.
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
